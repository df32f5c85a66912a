// Other local users cannot take the workers the owner (the user the service
// runs as) keeps: with two of them holding their full shares, a connection of
// the owner still gets a worker, as the transport's own accounting shows.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/unique_fd.hpp"
#include "local_cloud/http/http_transport.hpp"

namespace zelt::local_cloud::testing {
namespace {

int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
}

std::size_t held_by(const WorkerAccounting& w, const std::string& client) {
    const auto it = w.held.find(client);
    return it == w.held.end() ? 0 : it->second;
}

template <class Done>
bool eventually(const HttpTransport& transport, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (done(transport.accounting())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done(transport.accounting());
}

TEST(LocalCloudWorkerShares, TheOwnersShareStaysFreeWhileTwoOtherUsersHoldAllOfTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as two other users";
    TransportLimits limits;         // the service's own worker count and shares
    limits.keep_alive_ms = 30'000;  // the other users' connections stay open, idle, throughout
    TransportHandlers handlers;
    handlers.serve = [](HttpRequest&&) { return HttpReply{200, "text/plain", "ok", {}}; };
    handlers.refuse = [](int status, const std::string& message) {
        return HttpReply{status, "text/plain", message, {}};
    };
    auto transport = HttpTransport::listen(0, limits, handlers);
    ASSERT_TRUE(transport) << transport.error();
    HttpTransport& server = **transport;

    // Forked before any worker thread exists; each asks for more than its share.
    struct Children {
        std::vector<pid_t> pids;
        ~Children() {
            for (const pid_t child : pids) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
    } children;
    for (const uid_t uid : {uid_t{65534}, uid_t{65533}}) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
            for (std::size_t i = 0; i < limits.connections_per_client + 4; ++i) (void)connect_to(server.port());
            ::pause();
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        children.pids.push_back(child);
    }
    server.serve();

    const bool full = eventually(server, [&](const WorkerAccounting& w) {
        return held_by(w, "uid:65534") == limits.connections_per_client &&
               held_by(w, "uid:65533") == limits.connections_per_client;
    });
    if (!full && held_by(server.accounting(), "addr:127.0.0.1") > 0)
        GTEST_SKIP() << "the kernel does not say who owns a peer's socket here";
    ASSERT_TRUE(full);

    UniqueFd mine(connect_to(server.port()));
    const std::string owner = "uid:" + std::to_string(::geteuid());
    EXPECT_TRUE(eventually(server, [&](const WorkerAccounting& w) { return held_by(w, owner) == 1; }));
    const WorkerAccounting now = server.accounting();
    EXPECT_EQ(held_by(now, "uid:65534") + held_by(now, "uid:65533"), limits.threads - limits.owner_share);

    const std::string request = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(mine.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[512];
    for (ssize_t n; (n = ::recv(mine.get(), buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
}

}  // namespace
}  // namespace zelt::local_cloud::testing
