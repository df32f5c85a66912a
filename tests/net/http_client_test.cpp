// The HTTP client against a peer that misbehaves at the socket level.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/unique_fd.hpp"
#include "net/http_client.hpp"

namespace {

using zelt::UniqueFd;

// Keeps connections alive and answers every GET; the first POST it reads is
// met by closing its connection without an answer, later ones are answered.
class DroppingServer {
public:
    DroppingServer() {
        m_listener = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listener.get(), 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t len = sizeof addr;
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~DroppingServer() {
        m_stopping = true;
        ::shutdown(m_listener.get(), SHUT_RDWR);
        {
            // Kept-alive connections would hold their readers forever.
            std::lock_guard lock(m_mutex);
            for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
        }
        m_thread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int posts_seen() const { return m_posts; }
    int connections() const { return m_connections; }

private:
    void serve() {
        std::vector<std::thread> workers;
        while (!m_stopping) {
            int fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) break;
            ++m_connections;
            {
                std::lock_guard lock(m_mutex);
                m_open.insert(fd);
            }
            workers.emplace_back([this, fd] {
                converse(fd);
                std::lock_guard lock(m_mutex);
                m_open.erase(fd);
                ::close(fd);
            });
        }
        for (auto& w : workers) w.join();
    }

    void converse(int fd) {
        std::string buffer;
        char chunk[4096];
        while (true) {
            auto end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0) return;
                buffer.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            std::string head = buffer.substr(0, end);
            std::size_t length = 0;
            if (auto at = head.find("Content-Length: "); at != std::string::npos)
                length = std::stoul(head.substr(at + 16));
            while (buffer.size() < end + 4 + length) {
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0) return;
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
            buffer.erase(0, end + 4 + length);
            if (head.starts_with("POST") && ++m_posts == 1) return;  // dropped after the whole request arrived
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
            if (::write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return;
        }
    }

    UniqueFd m_listener;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_posts{0};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::set<int> m_open;
    std::thread m_thread;
};

zelt::Result<zelt::net::Response> send(const zelt::net::Client& client, zelt::net::Request request) {
    std::promise<zelt::Result<zelt::net::Response>> answer;
    auto done = answer.get_future();
    client.send(std::move(request), [&](zelt::Result<zelt::net::Response> r) { answer.set_value(std::move(r)); });
    return done.get();
}

TEST(HttpClient, ASubmissionIsNeverSentTwiceWhenItsConnectionDrops) {
    DroppingServer server;
    auto client = zelt::net::Client::create({std::chrono::seconds(10)});
    ASSERT_TRUE(client) << client.error();

    // A kept-alive connection the submission could otherwise reuse.
    auto first = send(*client, {"GET", server.url("/warm"), {}, {}});
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->status, 200);

    auto submitted =
        send(*client, {"POST", server.url("/urls"), {{"content-type", "text/plain"}}, zelt::net::RawBody{"url=x"}});
    EXPECT_FALSE(submitted) << "the dropped submission was answered, so it was sent again";
    EXPECT_EQ(server.posts_seen(), 1);

    // Reads may still share a connection.
    auto again = send(*client, {"GET", server.url("/warm"), {}, {}});
    ASSERT_TRUE(again) << again.error();
}

TEST(HttpClient, SaysATimeOutInWords) {
    using namespace std::chrono;
    for (auto [limit, text] : std::vector<std::pair<milliseconds, std::string>>{
             {minutes(2), "The service did not answer within 2 minutes."},
             {seconds(1), "The service did not answer within 1 second."},
             {seconds(90), "The service did not answer within 90 seconds."},
             {milliseconds(200), "The service did not answer within 200 milliseconds."},
         })
        EXPECT_EQ(zelt::net::timed_out_text(limit), text);
}

}  // namespace
