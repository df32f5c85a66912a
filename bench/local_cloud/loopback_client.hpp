#pragma once
// A keep-alive HTTP/1.1 client that costs as little as a client can: the
// request leaves in one send, the answer is framed by its Content-Length and
// only the status is read. The service's figures then carry the service's
// work, not a client library's (the direct side has no client at all).
// Reconnects when the server ends a connection; answers the service never
// gives (no length, chunked) count as failures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace zelt::bench {

// What the head of a buffered HTTP/1.1 message says about its framing.
struct MessageHead {
    std::size_t head_bytes = 0;  // through the blank line
    long content_length = -1;    // -1: none named
    bool closing = false;        // Connection: close
    std::string_view start_line;
    // The whole message, head and body; a head naming no length has no body here.
    std::size_t message_bytes() const { return head_bytes + static_cast<std::size_t>(std::max(0L, content_length)); }
};

inline bool header_is(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((line[i] | 0x20) != (name[i] | 0x20)) return false;
    return true;
}

// Empty while the head is not whole yet.
inline std::optional<MessageHead> read_head(std::string_view buffered) {
    const std::size_t end = buffered.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    MessageHead head;
    head.head_bytes = end + 4;
    const std::string_view text = buffered.substr(0, end + 2);
    const std::size_t first = text.find("\r\n");
    head.start_line = text.substr(0, first);
    for (std::size_t at = first + 2; at < text.size();) {
        const std::size_t eol = text.find("\r\n", at);
        const std::string_view line = text.substr(at, eol - at);
        if (header_is(line, "content-length")) head.content_length = std::atol(std::string(line.substr(15)).c_str());
        if (header_is(line, "connection") && line.find("close") != std::string_view::npos) head.closing = true;
        at = eol + 2;
    }
    return head;
}

class LoopbackClient {
public:
    LoopbackClient(int port, bool keep_alive) : m_port(port), m_keep_alive(keep_alive) {}
    ~LoopbackClient() { disconnect(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // The request text with its head, for post().
    std::string request(std::string_view path, std::string_view authorization, std::string_view body) const {
        std::string r;
        r.reserve(path.size() + authorization.size() + body.size() + 160);
        r.append("POST ").append(path).append(" HTTP/1.1\r\nHost: 127.0.0.1:").append(std::to_string(m_port));
        if (!authorization.empty()) r.append("\r\nAuthorization: ").append(authorization);
        r.append("\r\nContent-Type: text/plain\r\nContent-Length: ").append(std::to_string(body.size()));
        if (!m_keep_alive) r.append("\r\nConnection: close");
        r.append("\r\n\r\n").append(body);
        return r;
    }

    // The answer's status, or 0 when the exchange failed.
    int post(const std::string& request) {
        if (m_fd < 0 && !connect()) return 0;
        if (!send_all(request)) {
            disconnect();
            return 0;
        }
        const int status = read_answer();
        if (status == 0 || m_closing || !m_keep_alive) disconnect();
        return status;
    }

private:
    bool connect() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return false;
        const int one = 1;
        (void)::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(m_port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            disconnect();
            return false;
        }
        m_buffer.clear();
        return true;
    }
    void disconnect() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_closing = false;
    }
    bool send_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool fill() {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    int read_answer() {
        std::optional<MessageHead> head;
        while (!(head = read_head(m_buffer)))
            if (!fill()) return 0;
        if (head->start_line.size() < 12 || head->start_line.substr(0, 9) != "HTTP/1.1 " || head->content_length < 0)
            return 0;
        const int status = std::atoi(std::string(head->start_line.substr(9, 3)).c_str());
        m_closing = head->closing;
        const std::size_t total = head->message_bytes();
        while (m_buffer.size() < total)
            if (!fill()) return 0;
        m_buffer.erase(0, total);
        return status;
    }

    int m_port;
    bool m_keep_alive;
    int m_fd = -1;
    bool m_closing = false;
    std::string m_buffer;
};

}  // namespace zelt::bench
