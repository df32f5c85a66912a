/*
 * Shared pieces of the local cloud service's abuse tests. RawConnection opens a plain TCP socket
 * to the loopback port and sends or reads raw bytes, so a test can send trickled, malformed or
 * oversized requests and see whether the server answers or hangs up. head builds a minimal
 * HTTP/1.1 request head, and status_of reads the three-digit status back from a reply.
 * LocalCloudAbuse owns a temporary directory and at most one Server on it; start must run before
 * port(), client() or any account helper, and calling it again restarts the service on the same
 * data. reset_code finds its mail by comparing the outbox listing before and after the request.
 */
#pragma once
// What the service's abuse tests share: a raw loopback connection for requests
// no well-behaved client sends, and a fixture that starts the service with
// limits small enough to reach within a test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cloud_client.hpp"
#include "lib/unique_fd.hpp"
#include "local_cloud/server.hpp"

namespace zelt::local_cloud::testing {

using Clock = std::chrono::steady_clock;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// error.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::int64_t ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A raw loopback connection, for requests no well-behaved client sends.
class RawConnection {
public:
    explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    bool connected() const { return m_connected; }
    int fd() const { return m_fd.get(); }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL makes a write to a connection the server has closed return an error
            // instead of raising SIGPIPE and ending the test process.
            const ssize_t n = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // A partial write loops on the rest; an error or a zero-byte write gives false, which
            // tests treat as the server having cut the connection.
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Everything until the peer closes or `timeout` passes.
    std::string read_all(std::chrono::milliseconds timeout) {
        std::string out;
        const auto deadline = Clock::now() + timeout;
        char buf[4096];
        while (Clock::now() < deadline) {
            pollfd p{m_fd.get(), POLLIN, 0};
            // Polls in 50 ms steps, so the deadline is checked at least that often; a poll timeout
            // or error simply loops again.
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(m_fd.get(), buf, sizeof buf, 0);
            // A recv of 0 is an orderly close by the peer and a negative one an error; either ends
            // the read with whatever had arrived.
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // True once the peer has closed the connection (within `timeout`).
    bool closed_by_peer(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        char buf[4096];
        while (Clock::now() < deadline) {
            pollfd p{m_fd.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(m_fd.get(), buf, sizeof buf, 0);
            // Data that arrives is read and thrown away; only a close or an error counts as
            // closed.
            if (n <= 0) return true;
        }
        return false;
    }

private:
    UniqueFd m_fd;
    bool m_connected = false;
};

inline int status_of(const std::string& response) {
    std::smatch m;
    // Gives 0 when the reply does not begin with an HTTP/1.1 status line, as with an empty read.
    if (!std::regex_search(response, m, std::regex(R"(^HTTP/1\.1 (\d{3}))"))) return 0;
    return std::stoi(m[1]);
}

inline std::string head(const std::string& request_line, const std::string& headers) {
    return request_line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Three free sign-in tries, then a fixed 400 ms wait (first and largest delay are equal), low
// password cost settings and a wide per-client connection share.
inline Tuning quick_tuning() {
    Tuning t;
    t.sign_in.free_tries = 3;
    t.sign_in.first_delay_ms = 400;
    t.sign_in.max_delay_ms = 400;
    t.password_time_cost = 1;
    t.password_memory_kib = 1024;
    t.connections_per_client = 200;
    return t;
}

class LocalCloudAbuse : public ::testing::Test {
protected:
    void start(const Tuning& tuning = quick_tuning(), std::string api_key = "k") {
        // The old server is destroyed before the new one starts on the same directory, so the two
        // never run at once.
        m_server.reset();
        auto server =
            Server::start(Options{m_dir.path.string(), 0, "zelt://localhost", k_project, std::move(api_key)}, tuning);
        ASSERT_TRUE(server) << server.error();
        m_server = std::move(*server);
    }
    int port() const { return m_server->port(); }
    CloudClient client() const { return CloudClient(port()); }

    std::string sign_up(const std::string& email, const std::string& password = "secret123") {
        const auto r = client().account("signUp", {{"email", email}, {"password", password}});
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.body.value("idToken", "");
    }
    Reply sign_in(const std::string& email, const std::string& password) {
        return client().account("signInWithPassword", {{"email", email}, {"password", password}});
    }
    // Asks for a reset mail and answers the code in the newest mail.
    std::string reset_code(const std::string& email) {
        std::set<std::filesystem::path> before;
        // Outbox names as they were before the request; the file not among them is the new mail.
        for (const auto& e : std::filesystem::directory_iterator(m_dir.path / "outbox")) before.insert(e.path());
        const auto sent = client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", email}});
        EXPECT_EQ(sent.status, 200) << sent.raw;
        std::filesystem::path added;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.path / "outbox"))
            if (!before.count(e.path())) added = e.path();
        std::smatch m;
        const std::string mail = read_file(added);
        EXPECT_TRUE(std::regex_search(mail, m, std::regex("oobCode=([A-Za-z0-9_-]+)")));
        return m[1];
    }
    std::size_t mails() const {
        // Counts every outbox entry, which the tests read as the number of mails sent.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_dir.path / "outbox"),
                                                      std::filesystem::directory_iterator()));
    }

    TempDir m_dir;
    std::unique_ptr<Server> m_server;
};

}  // namespace zelt::local_cloud::testing
