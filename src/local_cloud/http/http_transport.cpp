#include "local_cloud/http/http_transport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "local_cloud/http/client_identity.hpp"
#include "local_cloud/protocol/wire.hpp"

#include "lib/text.hpp"
#include "lib/unique_fd.hpp"

namespace zelt::local_cloud {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;

constexpr const char* k_unreadable = "The request could not be read.";
constexpr const char* k_too_large = "Request payload size exceeds the limit.";
constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::chrono::milliseconds k_linger{2000};       // at most, draining what follows a refusal
constexpr std::chrono::milliseconds k_linger_quiet{200};  // a client that stopped sending
constexpr std::chrono::milliseconds k_accept_retry{50};   // after running out of descriptors
constexpr int k_wait_slice_ms = 100;                      // how soon a waiting thread notices the server stopping
constexpr std::size_t k_first_read = 16 * 1024;           // most requests whole, in one call
// After a request or answer this large, the memory it cost goes back to the
// system: each worker's allocator arena would otherwise keep its peak.
constexpr std::size_t k_trim_after_bytes = 1024 * 1024;

bool starts_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

struct Refusal {
    int status;
    std::string message;
};

// Decides from the head alone whether a body may be read: only POST and PATCH
// carry one, of a known length or chunked, never compressed, within the cap.
std::optional<Refusal> check_head(const http::request_parser<http::string_body>& parser, std::size_t cap) {
    const Request& req = parser.get();
    const auto lengths = req.count(http::field::content_length);
    const auto encodings = req.count(http::field::transfer_encoding);
    if (lengths > 1 || encodings > 1 || (lengths == 1 && encodings == 1)) return Refusal{400, k_unreadable};
    const std::string_view encoding = req[http::field::transfer_encoding];
    if (encodings == 1 && !equals_ignoring_ascii_case(encoding, "chunked"))
        return Refusal{501, "Transfer-Encoding " + std::string(encoding) + " is not supported."};
    // The parser has read the length's digits.
    const std::uint64_t length = lengths == 1 ? parser.content_length().value_or(0) : 0;
    if (length > cap) return Refusal{413, k_too_large};
    const auto content_encoding = req.find(http::field::content_encoding);
    if (content_encoding != req.end() && !equals_ignoring_ascii_case(content_encoding->value(), "identity"))
        return Refusal{415, "Content-Encoding " + std::string(content_encoding->value()) + " is not supported."};
    const bool has_body = encodings == 1 || length > 0;
    const auto method = req.method();
    if (has_body && method != http::verb::post && method != http::verb::patch) return Refusal{400, k_unreadable};
    if (has_body && starts_ignoring_case(req[http::field::content_type], "multipart/form-data"))
        return Refusal{415, "Multipart bodies are not supported."};
    return std::nullopt;
}

// What a failed read of the request is answered with, if anything.
std::optional<Refusal> refusal_for(const beast::error_code& ec, bool head_done) {
    if (ec == http::error::body_limit) return Refusal{413, k_too_large};
    if (ec == http::error::header_limit || (ec == http::error::buffer_overflow && !head_done))
        return Refusal{431, "Request header fields too large."};
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
    if (ec.category() == http::make_error_code(http::error::bad_method).category()) return Refusal{400, k_unreadable};
    return std::nullopt;  // the connection itself failed or timed out
}

http::response<http::string_body> to_response(HttpReply reply, unsigned version, bool keep_alive) {
    http::response<http::string_body> res;
    res.version(version);
    res.result(static_cast<unsigned>(reply.status));
    for (auto& [name, value] : reply.headers) res.insert(name, value);
    if (!reply.content_type.empty()) res.set(http::field::content_type, reply.content_type);
    res.body() = std::move(reply.body);
    res.keep_alive(keep_alive);
    res.prepare_payload();
    return res;
}

std::string serialized(const http::response<http::string_body>& res) {
    std::ostringstream out;
    out << res;
    return out.str();
}

beast::error_code timed_out() { return net::error::timed_out; }
beast::error_code last_error() { return {errno, boost::system::system_category()}; }

// A connected socket as the stream Beast reads and writes, each call bounded
// by the deadline in force. The socket blocks, in slices of its receive and
// send timeouts, so a request that is already waiting costs one call and a
// stopping server is still noticed within a slice. A write gathers every
// buffer it is given into one sendmsg, so a head and its body leave together.
class SocketStream {
public:
    // Both directions start with a whole slice; shorter ones are set near a deadline.
    SocketStream(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {
        set_timeout(fd, SO_RCVTIMEO, k_wait_slice_ms);
        set_timeout(fd, SO_SNDTIMEO, k_wait_slice_ms);
    }

    void expires_at(Clock::time_point deadline) { m_deadline = deadline; }

    template <typename MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, beast::error_code& ec) {
        std::array<iovec, 16> iov{};
        msghdr msg{};
        msg.msg_iov = iov.data();
        msg.msg_iovlen = to_iovecs(buffers, iov);
        const std::size_t n =
            when_ready(m_read_slice_ms, SO_RCVTIMEO, ec, [&](int flags) { return ::recvmsg(m_fd, &msg, flags); });
        if (!ec && n == 0) ec = net::error::eof;
        return n;
    }

    template <typename ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers, beast::error_code& ec) {
        std::array<iovec, IOV_MAX> iov{};
        msghdr msg{};
        msg.msg_iov = iov.data();
        msg.msg_iovlen = to_iovecs(buffers, iov);
        return when_ready(m_write_slice_ms, SO_SNDTIMEO, ec,
                          [&](int flags) { return ::sendmsg(m_fd, &msg, flags | MSG_NOSIGNAL); });
    }

    // The throwing forms Beast's stream concepts ask for as well.
    template <typename MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers) {
        beast::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return n;
    }
    template <typename ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers) {
        beast::error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return n;
    }

private:
    static void set_timeout(int fd, int option, std::int64_t ms) {
        timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
    }

    // Runs a transfer until it moves bytes, fails, or the deadline passes.
    // Each blocking call waits at most a slice, or what is left of the
    // deadline when that is shorter (a zero timeout would never end); once it
    // has passed, only what is ready at once still moves.
    template <typename Transfer>
    std::size_t when_ready(std::int64_t& slice_ms, int option, beast::error_code& ec, Transfer transfer) {
        ec = {};
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
            const bool waits = left > 0 && !m_stopping.load(std::memory_order_relaxed);
            if (waits) {
                const std::int64_t wanted = std::min<std::int64_t>(left, k_wait_slice_ms);
                if (wanted != slice_ms) {
                    set_timeout(m_fd, option, wanted);
                    slice_ms = wanted;
                }
            }
            const ssize_t n = transfer(waits ? 0 : MSG_DONTWAIT);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ec = last_error();
                return 0;
            }
            if (!waits) {
                ec = timed_out();
                return 0;
            }
        }
    }

    template <typename Buffers, std::size_t N>
    static std::size_t to_iovecs(const Buffers& buffers, std::array<iovec, N>& iov) {
        std::size_t count = 0;
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers) && count < N;
             ++it) {
            const auto b = *it;
            if (b.size() == 0) continue;
            iov[count++] = iovec{const_cast<void*>(static_cast<const void*>(b.data())), b.size()};
        }
        return count;
    }

    int m_fd;
    const std::atomic<bool>& m_stopping;
    Clock::time_point m_deadline{};
    std::int64_t m_read_slice_ms = k_wait_slice_ms;  // as the socket is set now
    std::int64_t m_write_slice_ms = k_wait_slice_ms;
};

}  // namespace

struct HttpTransport::Impl {
    TransportLimits limits;
    TransportHandlers handlers;
    ConnectionGate gate;
    std::string busy_reply;
    UniqueFd listener;
    sockaddr_in address{};  // the listener's, so every connection's own end
    std::atomic<bool> stopping{false};
    // Workers waiting in accept. While one is, a new connection is taken at
    // once, so no connection has to end to make way for it.
    std::atomic<std::size_t> idle_workers{0};
    std::vector<std::thread> workers;

    Impl(TransportLimits l, TransportHandlers h)
        : limits(std::move(l)),
          handlers(std::move(h)),
          gate(limits.connections_per_client,
               limits.threads > limits.owner_share ? limits.threads - limits.owner_share : 0,
               "uid:" + std::to_string(::geteuid())) {}
    void work();
};

namespace {

// One client connection on one worker: reads a request, answers it in one
// write, and waits for the next while the connection is kept alive.
class Connection {
public:
    Connection(int fd, HttpTransport::Impl& transport)
        : m_fd(fd),
          m_transport(transport),
          m_limits(transport.limits),
          m_stream(fd, transport.stopping),
          m_buffer(m_limits.head_bytes + 64 * 1024) {}

    void serve() {
        for (std::size_t served = 1;; ++served) {
            // Idle until the first bytes, then the request's own deadline runs.
            if (m_buffer.size() == 0 && !read_first_bytes()) return;
            m_stream.expires_at(after(m_limits.request_timeout_ms));
            auto request = read_request();
            if (!request) return;
            const bool keep_alive = request->keep_alive() && !makes_way(served);
            const unsigned version = request->version();
            bool sent = false;
            bool large = request->body().size() >= k_trim_after_bytes;
            {
                auto response = to_response(answer(std::move(*request)), version, keep_alive);
                // Said, so a client stops reusing the connection before it is
                // closed here: one that sends as the close arrives loses its request.
                if (keep_alive) response.set(http::field::keep_alive, keep_alive_hint());
                large = large || response.body().size() >= k_trim_after_bytes;
                sent = send(response);
            }
            if (large) ::malloc_trim(0);
            if (!sent || !keep_alive) return;
        }
    }

private:
    static Clock::time_point after(std::int64_t ms) { return Clock::now() + std::chrono::milliseconds(ms); }

    std::string keep_alive_hint() const {
        return "timeout=" + std::to_string(std::max<std::int64_t>(1, m_limits.keep_alive_ms / 1000));
    }

    // Past its share of requests a connection ends when every worker is
    // busy, so one waiting in the backlog gets a worker. Ending it while a
    // worker is free would only move its client to a cold thread.
    bool makes_way(std::size_t served) const {
        return served >= m_limits.requests_per_connection &&
               m_transport.idle_workers.load(std::memory_order_relaxed) == 0;
    }

    bool read_first_bytes() {
        m_stream.expires_at(after(m_limits.keep_alive_ms));
        beast::error_code ec;
        const std::size_t n = m_stream.read_some(m_buffer.prepare(k_first_read), ec);
        m_buffer.commit(n);
        return !ec;
    }

    // The whole request, or nothing when it was refused or the connection failed.
    std::optional<Request> read_request() {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(m_limits.head_bytes, UINT32_MAX)));
        parser.body_limit(m_limits.body_bytes);
        parser.eager(false);  // stop after the head, so it is checked before the body is read
        std::size_t taken = 0;
        bool head_checked = false;
        while (!parser.is_done()) {
            beast::error_code ec;
            taken += http::read_some(m_stream, m_buffer, parser, ec);
            if (ec) {
                if (auto refused = refusal_for(ec, parser.is_header_done())) refuse(*refused);
                return std::nullopt;
            }
            if (taken > m_limits.request_bytes) return std::nullopt;
            if (!head_checked && parser.is_header_done()) {
                head_checked = true;
                if (auto refused = check_head(parser, m_limits.body_bytes)) {
                    refuse(*refused);
                    return std::nullopt;
                }
                parser.eager(true);
                if (!parser.is_done() &&
                    equals_ignoring_ascii_case(parser.get()[http::field::expect], "100-continue") &&
                    !send_raw(k_continue))
                    return std::nullopt;
            }
        }
        return parser.release();
    }

    HttpReply answer(Request req) {
        try {
            auto target = read_request_target(req.target());
            HttpRequest request;
            request.method = std::string(req.method_string());
            request.path = std::move(target.path);
            request.query = std::move(target.query);
            request.authorization = std::string(req[http::field::authorization]);
            request.origin = std::string(req[http::field::origin]);
            request.locale = std::string(req["X-Firebase-Locale"]);
            request.body = std::move(req.body());
            return m_transport.handlers.serve(std::move(request));
        } catch (const InvalidInput&) {
            return m_transport.handlers.refuse(400, k_unreadable);
        } catch (const std::exception&) {
            return m_transport.handlers.refuse(500, "Internal error.");
        }
    }

    bool send(const http::response<http::string_body>& res) {
        m_stream.expires_at(after(m_limits.write_timeout_ms));
        beast::error_code ec;
        http::write(m_stream, res, ec);
        return !ec;
    }

    bool send_raw(std::string_view bytes) {
        m_stream.expires_at(after(m_limits.write_timeout_ms));
        beast::error_code ec;
        while (!bytes.empty() && !ec)
            bytes.remove_prefix(m_stream.write_some(net::buffer(bytes.data(), bytes.size()), ec));
        return !ec;
    }

    // What is left of the request was not read: the connection cannot go on.
    void refuse(const Refusal& refusal) {
        if (send(to_response(m_transport.handlers.refuse(refusal.status, refusal.message), 11, false))) linger();
    }

    // After an answer that left the request's rest unread: stop sending and
    // take in (and drop) what the client is still sending, while it keeps
    // coming, so the answer is not lost to a reset before the client reads it.
    void linger() {
        ::shutdown(m_fd, SHUT_WR);
        const auto until = Clock::now() + std::min(std::chrono::milliseconds(m_limits.request_timeout_ms), k_linger);
        std::array<char, 16384> scratch{};
        std::size_t taken = 0;
        while (taken < m_limits.request_bytes) {
            m_stream.expires_at(std::min(until, Clock::now() + k_linger_quiet));
            beast::error_code ec;
            taken += m_stream.read_some(net::buffer(scratch), ec);
            if (ec) return;
        }
    }

    int m_fd;
    HttpTransport::Impl& m_transport;
    const TransportLimits& m_limits;
    SocketStream m_stream;
    beast::flat_buffer m_buffer;  // bounded: a head, or a chunk's framing, must fit
};

}  // namespace

// Each worker accepts its own next connection, so a connection costs no
// hand-off between threads, and serves it to the end.
void HttpTransport::Impl::work() {
    PeerOwners owners;
    while (!stopping.load(std::memory_order_relaxed)) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        idle_workers.fetch_add(1, std::memory_order_relaxed);
        UniqueFd fd(::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
        idle_workers.fetch_sub(1, std::memory_order_relaxed);
        if (!fd.valid()) {
            // Out of descriptors, or a listener that keeps failing: try again shortly, not in a spin.
            if (errno != EINTR && errno != ECONNABORTED && !stopping) std::this_thread::sleep_for(k_accept_retry);
            continue;
        }
        const auto ticket = gate.enter(owners.client(address, peer));
        if (ticket)
            Connection(fd.get(), *this).serve();
        else
            (void)::send(fd.get(), busy_reply.data(), busy_reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

HttpTransport::HttpTransport(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Result<std::unique_ptr<HttpTransport>> HttpTransport::listen(std::uint16_t port, TransportLimits limits,
                                                             TransportHandlers handlers) {
    auto impl = std::make_unique<Impl>(std::move(limits), std::move(handlers));
    impl->busy_reply =
        serialized(to_response(impl->handlers.refuse(503, "Too many connections from this user."), 11, false));
    const std::string failure = port == 0 ? std::string("cannot listen on a loopback port")
                                          : "cannot listen on 127.0.0.1:" + std::to_string(port);
    impl->listener = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!impl->listener.valid()) return fail(failure);
    const int one = 1;
    (void)::setsockopt(impl->listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Passed on to every accepted socket. Without it a keep-alive client waits
    // out Nagle and the delayed ACK.
    (void)::setsockopt(impl->listener.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in& at = impl->address;
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (::bind(impl->listener.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(impl->listener.get(), SOMAXCONN) != 0 ||
        ::getsockname(impl->listener.get(), reinterpret_cast<sockaddr*>(&at), &length) != 0)
        return fail(failure);
    return std::make_unique<HttpTransport>(std::move(impl));
}

std::uint16_t HttpTransport::port() const { return ntohs(m_impl->address.sin_port); }

WorkerAccounting HttpTransport::accounting() const {
    return WorkerAccounting{m_impl->idle_workers.load(std::memory_order_relaxed), m_impl->gate.held()};
}

void HttpTransport::serve() {
    if (!m_impl->workers.empty()) return;
    for (std::size_t i = 0; i < std::max<std::size_t>(m_impl->limits.threads, 1); ++i)
        m_impl->workers.emplace_back([this] { m_impl->work(); });
}

HttpTransport::~HttpTransport() {
    if (!m_impl) return;
    m_impl->stopping = true;
    // Wakes every worker waiting in accept, which then fails at once.
    ::shutdown(m_impl->listener.get(), SHUT_RDWR);
    for (auto& w : m_impl->workers) w.join();
}

}  // namespace zelt::local_cloud
