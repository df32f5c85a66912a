/*
 * Serves each accepted connection of an httplib server itself, in place of the library's
 * per-socket loop, and bounds every request in time and bytes. process_and_close_socket first asks
 * the connection gate for a ticket for the client. If refused, it sends the busy reply and closes.
 * Otherwise it loops over keep-alive requests: it waits for bytes, resets DeadlineStream's
 * deadlines and budget, and hands the stream to httplib's process_request. A handler that calls
 * close_after_reply sets a thread-local flag, so the loop drains the client with linger and stops.
 * Every wait polls in slices of at most 100 ms and gives up once the listening socket turns
 * invalid, which is how a server stop reaches busy workers.
 */
#include "local_cloud/http_transport.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>

#include "lib/unique_fd.hpp"

namespace zelt::local_cloud {

namespace {

// This flag is per worker thread. close_after_reply sets it from inside a handler, and
// process_and_close_socket clears it before each request, so a flag never carries over to the next
// request on the same thread.
thread_local bool t_close_after_reply = false;

using Clock = std::chrono::steady_clock;
// This also caps each poll call, so a long deadline is reached through repeated short polls rather
// than one long one.
constexpr int k_poll_slice_ms = 100;  // how soon a waiting worker notices the server stopping

// Fills ip and port with the peer's address (peer true) or the socket's own IPv4 address. If the
// lookup fails or the family is not IPv4, it returns without touching either, so callers keep
// whatever values they passed in.
void address_of(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                        : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0 || addr.ss_family != AF_INET) return;
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    ip = text;
    // ntohs converts from network byte order: the bytes 0x1F 0x90 become port 8080.
    port = ntohs(in.sin_port);
}

// One connection's bytes, read through a small buffer. Reading stops for good
// at the request's deadline or past its byte budget; writing at its own deadline.
class DeadlineStream final : public httplib::Stream {
public:
    // `listener` turns invalid when the server stops.
    DeadlineStream(int sock, const TransportLimits& limits, const std::atomic<socket_t>& listener)
        : m_sock(sock), m_limits(limits), m_listener(listener) {}

    // Must be called before each request. The read deadline counts from now, so a request that
    // trickles in slowly still ends at request_timeout_ms, and the byte budget starts full again.
    // Bytes already buffered are kept, so a pipelined request read along with the previous one is
    // not lost. Clearing the write deadline lets the next reply's first write start a fresh timer.
    void begin_request() {
        m_read_deadline = Clock::now() + std::chrono::milliseconds(m_limits.request_timeout_ms);
        m_write_deadline.reset();
        m_budget = m_limits.request_bytes;
    }
    // True once a read or write has failed, timed out, hit the budget or seen end of stream; the
    // request loop then ends the connection.
    bool broken() const { return m_broken; }

    // Buffered bytes count as readable without polling; otherwise it waits on the socket until the
    // request's read deadline.
    bool is_readable() const override { return m_start < m_end || wait(POLLIN, m_read_deadline); }
    // Before the reply's first write, write_deadline() yields a deadline starting now, so probing
    // does not start the reply's timer.
    bool is_writable() const override { return !m_broken && wait(POLLOUT, write_deadline()); }

    // Serves from the buffer first and refills only when it is empty, so one call returns at most
    // what one recv got (at most 4096 bytes). Returns 0 for an orderly close by the peer and -1
    // for any other failure, including a timeout or a spent budget.
    ssize_t read(char* ptr, std::size_t size) override {
        if (m_start == m_end && !fill()) return m_eof ? 0 : -1;
        const std::size_t n = std::min(size, m_end - m_start);
        std::copy_n(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start), n, ptr);
        m_start += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        if (m_broken) return -1;
        // The deadline is set on the first write after begin_request and shared by every later
        // write of that reply, so write_timeout_ms bounds the whole reply, not each chunk.
        if (!m_write_deadline) m_write_deadline = Clock::now() + std::chrono::milliseconds(m_limits.write_timeout_ms);
        while (true) {
            if (!wait(POLLOUT, *m_write_deadline)) return fail();
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. MSG_DONTWAIT keeps the worker
            // from blocking past the deadline; EAGAIN just loops back to poll. A short count is
            // returned as it is.
            const ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return fail();
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    // Gives the set deadline, or, when no write has happened yet, one starting now.
    Clock::time_point write_deadline() const {
        return m_write_deadline.value_or(Clock::now() + std::chrono::milliseconds(m_limits.write_timeout_ms));
    }

    ssize_t fail() {
        m_broken = true;
        return -1;
    }

    // Waits in short slices, so that stopping the server is seen promptly.
    bool wait(short events, Clock::time_point deadline) const {
        // Checks the listener before each slice. Any reported event counts as ready, errors and
        // hang-ups included, so the following recv or send surfaces them. Returns false on
        // deadline, on a poll error other than EINTR, or on server stop.
        while (m_listener != INVALID_SOCKET) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{m_sock, events, 0};
            // Each poll waits the smaller of the time left and the slice: with 250 ms left it
            // polls 100, 100, then 50 ms.
            const int rc = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, k_poll_slice_ms)));
            if (rc > 0) return true;
            if (rc < 0 && errno != EINTR) return false;
        }
        return false;
    }

    // Refills the empty buffer with one recv, never asking for more than the budget left, so a
    // request never takes in more than request_bytes in total. A spent budget or a timeout breaks
    // the stream. EAGAIN after a wakeup goes back to waiting.
    bool fill() {
        if (m_broken || m_eof) return false;
        ssize_t n = -1;
        while (n < 0) {
            if (m_budget == 0 || !wait(POLLIN, m_read_deadline)) {
                m_broken = true;
                return false;
            }
            // With 1000 bytes of budget left, at most 1000 are read even though the buffer holds
            // 4096.
            n = ::recv(m_sock, m_buffer.data(), std::min(m_buffer.size(), m_budget), MSG_DONTWAIT);
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
        }
        if (n <= 0) {
            // n == 0 means the peer closed, and read then reports 0 instead of -1.
            m_eof = n == 0;
            m_broken = true;
            return false;
        }
        m_budget -= static_cast<std::size_t>(n);
        // The unread window becomes the whole fresh chunk.
        m_start = 0;
        m_end = static_cast<std::size_t>(n);
        return true;
    }

    // Not owned here: process_and_close_socket closes the descriptor.
    int m_sock;
    // Both references point into the server, so the stream must not outlive it.
    const TransportLimits& m_limits;
    const std::atomic<socket_t>& m_listener;
    std::array<char, 4096> m_buffer{};
    // The unread bytes are m_buffer[m_start, m_end).
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    // Bytes this request may still receive; begin_request refills it.
    std::size_t m_budget = 0;
    Clock::time_point m_read_deadline{};
    // Empty until the reply's first write.
    std::optional<Clock::time_point> m_write_deadline;
    bool m_broken = false;
    bool m_eof = false;
};

}  // namespace

// Marks only the calling thread, so it takes effect only when called on the worker thread serving
// the request.
void GuardedHttpServer::close_after_reply() { t_close_after_reply = true; }

// After an answer that left the request's rest unread: stop sending and take
// in (and drop) what the client is still sending, while it keeps coming, so
// that the answer is not lost to a reset before the client reads it.
void GuardedHttpServer::linger(int sock) const {
    // Lingers at most 2 s (or the request timeout, if shorter) and stops after 200 ms without
    // incoming data.
    constexpr std::int64_t k_linger_ms = 2000;
    constexpr std::int64_t k_quiet_ms = 200;
    ::shutdown(sock, SHUT_WR);
    // With request_timeout_ms at 10000 the cap is 2000 ms. Each received chunk moves the quiet
    // deadline 200 ms on, so a client that goes silent for 200 ms is let go.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::min(m_limits.request_timeout_ms, k_linger_ms));
    auto quiet_deadline = Clock::now() + std::chrono::milliseconds(k_quiet_ms);
    std::array<char, 16384> scratch{};
    // Draining counts against request_bytes too, so a client cannot keep the worker reading
    // without end.
    std::size_t budget = m_limits.request_bytes;
    while (budget > 0 && !stopping()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, quiet_deadline) - Clock::now()).count();
        if (left <= 0) return;
        pollfd p{sock, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, k_poll_slice_ms)));
        if (rc < 0 && errno != EINTR) return;
        // A timeout or EINTR goes round to recheck the deadlines and the stop flag.
        if (rc <= 0) continue;
        const ssize_t n = ::recv(sock, scratch.data(), std::min(scratch.size(), budget), MSG_DONTWAIT);
        // End of stream or a hard error ends the linger early.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
        if (n > 0) {
            budget -= static_cast<std::size_t>(n);
            quiet_deadline = Clock::now() + std::chrono::milliseconds(k_quiet_ms);
        }
    }
}

// Waits up to keep_alive_ms for the next request's first byte, in 100 ms slices. It returns false
// on idle timeout, poll error or server stop, and false ends the connection loop.
bool GuardedHttpServer::wait_for_request(int sock) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_limits.keep_alive_ms);
    while (!stopping()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{sock, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, k_poll_slice_ms)));
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) return false;
    }
    return false;
}

// Handles one accepted socket and owns its descriptor from here on; it is closed on every return
// path.
bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    // Shut down before the descriptor closes, so that the peer sees the end
    // even while a copy of the socket lives on elsewhere.
    struct ShutdownOnExit {
        int fd;
        ~ShutdownOnExit() { ::shutdown(fd, SHUT_RDWR); }
    };
    const UniqueFd owned(sock);
    // Declared after owned so it is destroyed first: the shutdown happens before the close.
    const ShutdownOnExit shutdown_first{sock};

    // A refused ticket means the client already holds its share of connections.
    const auto ticket = m_gate.enter(client_of(sock));
    if (!ticket) {
        (void)::send(sock, m_limits.busy_reply.data(), m_limits.busy_reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return false;
    }
    DeadlineStream stream(sock, m_limits, svr_sock_);
    bool ok = true;
    // Serves at most keep_alive_max_count_ requests. On the last allowed one, left == 1 is passed
    // to process_request as its close flag.
    for (std::size_t left = keep_alive_max_count_; left > 0 && ok; --left) {
        if (!wait_for_request(sock)) break;
        stream.begin_request();
        t_close_after_reply = false;
        bool connection_closed = false;
        ok = process_request(stream, left == 1, connection_closed, nullptr);
        // Lingers only while the stream still works, since a broken stream has nothing left worth
        // draining.
        if (t_close_after_reply && !stream.broken()) linger(sock);
        // The connection ends when httplib chose to close, I/O failed, the handler left request
        // bytes unread, or the server is stopping.
        if (connection_closed || stream.broken() || t_close_after_reply || stopping()) break;
    }
    // Returns the last process_request result; a refused connection returns false.
    return ok;
}

}  // namespace zelt::local_cloud
