#include "local_cloud/http_transport.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "local_cloud/client_identity.hpp"
#include "local_cloud/wire.hpp"

namespace zelt::local_cloud {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;

constexpr const char* k_unreadable = "The request could not be read.";
constexpr const char* k_too_large = "Request payload size exceeds the limit.";
constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::chrono::milliseconds k_linger{2000};       // at most, draining what follows a refusal
constexpr std::chrono::milliseconds k_linger_quiet{200};  // a client that stopped sending
constexpr std::chrono::milliseconds k_accept_retry{50};   // after running out of descriptors

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool starts_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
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
    if (encodings == 1 && !equals_ignoring_case(encoding, "chunked"))
        return Refusal{501, "Transfer-Encoding " + std::string(encoding) + " is not supported."};
    // The parser has read the length's digits.
    const std::uint64_t length = lengths == 1 ? parser.content_length().value_or(0) : 0;
    if (length > cap) return Refusal{413, k_too_large};
    const auto content_encoding = req.find(http::field::content_encoding);
    if (content_encoding != req.end() && !equals_ignoring_case(content_encoding->value(), "identity"))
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

}  // namespace

struct HttpTransport::Impl {
    TransportLimits limits;
    TransportHandlers handlers;
    ConnectionGate gate;
    std::string busy_reply;
    // Last, so that connections still queued in it go before what they use.
    net::io_context io;
    tcp::acceptor acceptor{io};
    net::steady_timer accept_retry{io};
    std::vector<std::thread> threads;

    Impl(TransportLimits l, TransportHandlers h)
        : limits(std::move(l)),
          handlers(std::move(h)),
          gate(limits.connections_per_client),
          io(static_cast<int>(std::max<std::size_t>(limits.threads, 1))) {}

    void accept();
    void admit(tcp::socket socket);
};

namespace {

// One client connection: reads a request, answers it in one write, and waits
// for the next, never with more than one operation in flight.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HttpTransport::Impl& transport, ConnectionGate::Ticket ticket)
        : m_stream(std::move(socket)),
          m_transport(transport),
          m_limits(transport.limits),
          m_buffer(m_limits.head_bytes + 64 * 1024),
          m_ticket(std::move(ticket)) {}

    void start() { next_request(); }

private:
    void next_request() {
        if (m_served == m_limits.requests_per_connection) return close();
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(m_limits.head_bytes, UINT32_MAX)));
        m_parser->body_limit(m_limits.body_bytes);
        m_parser->eager(false);  // stop after the head, so it is checked before the body is read
        m_head_checked = false;
        m_taken = 0;
        if (m_buffer.size() > 0) return begin_request();
        // Idle until the first byte, then the request's own deadline runs.
        m_stream.expires_after(std::chrono::milliseconds(m_limits.keep_alive_ms));
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec) return self->close();
                                     self->m_buffer.commit(n);
                                     self->begin_request();
                                 });
    }

    void begin_request() {
        m_stream.expires_after(std::chrono::milliseconds(m_limits.request_timeout_ms));
        read_some();
    }

    void read_some() {
        http::async_read_some(m_stream, m_buffer, *m_parser,
                              [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->on_read(ec, n); });
    }

    void on_read(beast::error_code ec, std::size_t n) {
        m_taken += n;
        if (ec) {
            auto refused = refusal_for(ec, m_parser->is_header_done());
            return refused ? refuse(*refused) : close();
        }
        if (m_taken > m_limits.request_bytes) return close();
        if (!m_head_checked && m_parser->is_header_done()) {
            m_head_checked = true;
            if (auto refused = check_head(*m_parser, m_limits.body_bytes)) return refuse(*refused);
            m_parser->eager(true);
            if (!m_parser->is_done() && equals_ignoring_case(m_parser->get()[http::field::expect], "100-continue"))
                return send_continue();
        }
        if (!m_parser->is_done()) return read_some();
        answer();
    }

    void send_continue() {
        net::async_write(m_stream, net::buffer(k_continue.data(), k_continue.size()),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->close();
                             self->read_some();
                         });
    }

    void answer() {
        Request req = m_parser->release();
        ++m_served;
        const bool keep_alive = req.keep_alive() && m_served < m_limits.requests_per_connection;
        HttpReply reply;
        try {
            auto target = read_request_target(req.target());
            HttpRequest request;
            request.method = std::string(req.method_string());
            request.path = std::move(target.path);
            request.query = std::move(target.query);
            request.authorization = std::string(req[http::field::authorization]);
            request.origin = std::string(req[http::field::origin]);
            request.body = std::move(req.body());
            reply = m_transport.handlers.serve(std::move(request));
        } catch (const InvalidInput&) {
            reply = m_transport.handlers.refuse(400, k_unreadable);
        } catch (const std::exception&) {
            reply = m_transport.handlers.refuse(500, "Internal error.");
        }
        send(to_response(std::move(reply), req.version(), keep_alive), keep_alive ? After::next : After::close);
    }

    void refuse(const Refusal& refusal) {
        // What is left of the request was not read: the connection cannot go on.
        send(to_response(m_transport.handlers.refuse(refusal.status, refusal.message), 11, false), After::linger);
    }

    enum class After { next, close, linger };

    // Head and body leave in one gathered write.
    void send(http::response<http::string_body> res, After after) {
        m_response = std::move(res);
        m_stream.expires_after(std::chrono::milliseconds(m_limits.write_timeout_ms));
        http::async_write(m_stream, *m_response,
                          [self = shared_from_this(), after](beast::error_code ec, std::size_t) {
                              self->m_response.reset();
                              if (ec) return self->close();
                              switch (after) {
                                  case After::next: return self->next_request();
                                  case After::close: return self->close();
                                  case After::linger: return self->linger();
                              }
                          });
    }

    // After an answer that left the request's rest unread: stop sending and
    // take in (and drop) what the client is still sending, while it keeps
    // coming, so the answer is not lost to a reset before the client reads it.
    void linger() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_linger_until = Clock::now() + std::min(std::chrono::milliseconds(m_limits.request_timeout_ms), k_linger);
        m_taken = 0;
        m_buffer.clear();
        drain();
    }

    void drain() {
        const auto until = std::min(m_linger_until, Clock::now() + k_linger_quiet);
        if (until <= Clock::now() || m_taken >= m_limits.request_bytes) return close();
        m_stream.expires_at(until);
        m_stream.async_read_some(m_buffer.prepare(16 * 1024),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec) return self->close();
                                     self->m_taken += n;
                                     self->drain();
                                 });
    }

    void close() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    beast::tcp_stream m_stream;
    HttpTransport::Impl& m_transport;
    const TransportLimits& m_limits;
    beast::flat_buffer m_buffer;  // bounded: a head, or a chunk's framing, must fit
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_response;
    ConnectionGate::Ticket m_ticket;
    std::size_t m_served = 0;
    std::size_t m_taken = 0;  // bytes of the current request (or of the drain)
    bool m_head_checked = false;
    Clock::time_point m_linger_until{};
};

}  // namespace

void HttpTransport::Impl::accept() {
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors, most likely: try again shortly instead of spinning.
            accept_retry.expires_after(k_accept_retry);
            accept_retry.async_wait([this](beast::error_code wait_ec) {
                if (!wait_ec) accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void HttpTransport::Impl::admit(tcp::socket socket) {
    beast::error_code ignored;
    // Without it a keep-alive client waits out Nagle and the delayed ACK.
    socket.set_option(tcp::no_delay(true), ignored);
    auto ticket = gate.enter(client_of(socket.native_handle()));
    if (!ticket) {
        (void)::send(socket.native_handle(), busy_reply.data(), busy_reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        return;
    }
    std::make_shared<Connection>(std::move(socket), *this, std::move(ticket))->start();
}

HttpTransport::HttpTransport(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Result<std::unique_ptr<HttpTransport>> HttpTransport::listen(std::uint16_t port, TransportLimits limits,
                                                             TransportHandlers handlers) {
    auto impl = std::make_unique<Impl>(std::move(limits), std::move(handlers));
    impl->busy_reply = serialized(
        to_response(impl->handlers.refuse(503, "Too many connections from this user."), 11, false));
    const tcp::endpoint at(net::ip::address_v4::loopback(), port);
    beast::error_code ec;
    auto& acceptor = impl->acceptor;
    acceptor.open(at.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return fail(port == 0 ? std::string("cannot listen on a loopback port")
                                  : "cannot listen on 127.0.0.1:" + std::to_string(port));
    return std::make_unique<HttpTransport>(std::move(impl));
}

std::uint16_t HttpTransport::port() const { return m_impl->acceptor.local_endpoint().port(); }

void HttpTransport::serve() {
    if (!m_impl->threads.empty()) return;
    m_impl->accept();
    for (std::size_t i = 0; i < std::max<std::size_t>(m_impl->limits.threads, 1); ++i)
        m_impl->threads.emplace_back([this] { m_impl->io.run(); });
}

HttpTransport::~HttpTransport() {
    if (!m_impl) return;
    m_impl->io.stop();
    for (auto& t : m_impl->threads) t.join();
}

}  // namespace zelt::local_cloud
