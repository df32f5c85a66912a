// The transport against hostile local callers: bodies it cannot bound or that
// never end, requests trickling in, connections held open, pipelined floods,
// oversized heads, and other local users holding workers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "abuse_fixture.hpp"
#include "local_cloud/http/client_identity.hpp"
#include "local_cloud/http/http_transport.hpp"

namespace zelt::local_cloud::testing {
namespace {

using namespace std::chrono_literals;

// --- bodies ---

TEST_F(LocalCloudAbuse, ChunkedBodiesAreCutOffAtTheCapWhileStillArriving) {
    start();
    const std::string token = sign_up("ada@example.com");
    RawConnection c(port());
    ASSERT_TRUE(c.connected());
    const std::string path = std::string("/v1/projects/") + k_project + "/databases/(default)/documents:commit?key=k";
    // Only the head is sent here; the chunked body follows from the sender thread.
    ASSERT_TRUE(c.send(head("POST " + path, "Authorization: Bearer " + token + "\r\nTransfer-Encoding: chunked\r\n")));
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        // Each chunk declares 10000 in hex, 0x10000 = 65,536 bytes, matching the data that follows
        // it.
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        // The sender stops once the reply has been read or after 256 MiB, so the test ends even if
        // the server never refuses.
        while (!answered && sent < (256u << 20)) {
            if (!c.send(chunk)) break;
            sent += 0x10000;
        }
    });
    // Waits up to 5 s for the refusal while the body is still streaming in.
    const std::string reply = c.read_all(5000ms);
    answered = true;
    sender.join();
    EXPECT_EQ(status_of(reply), 413) << reply.substr(0, 200);
    EXPECT_NE(reply.find("Access-Control-Allow-Origin: zelt://localhost"), std::string::npos);
    EXPECT_LT(sent.load(), 32u << 20);  // the rest was never taken in
}

TEST_F(LocalCloudAbuse, BodiesTheServiceCannotBoundAreRefusedFromTheHead) {
    start();
    const std::string signup = "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k";
    // Each case pairs a raw request with the status it must draw: an oversized declared length, a
    // gzip-encoded body, a compressed transfer coding, a length beside chunking, two disagreeing
    // lengths, a negative length, an incomplete chunked body on a GET, and a multipart body.
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {head(signup, "Content-Length: 900000000\r\n"), 413},
        {head(signup, "Content-Length: 5\r\nContent-Encoding: gzip\r\n") + "\x1f\x8b\x08\x00\x00", 415},
        {head(signup, "Transfer-Encoding: gzip, chunked\r\n"), 501},
        {head(signup, "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n") + "{}", 400},
        {head(signup, "Content-Length: 2\r\nContent-Length: 3\r\n") + "{}", 400},
        {head(signup, "Content-Length: -1\r\n"), 400},
        {head("GET /v1/projects/x", "Transfer-Encoding: chunked\r\n") + "10\r\n", 400},
        {head(signup, "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 4\r\n") + "--b\r", 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 120));
        RawConnection conn(port());
        ASSERT_TRUE(conn.send(c.request));
        const auto start_time = Clock::now();
        const std::string reply = conn.read_all(3000ms);
        EXPECT_EQ(status_of(reply), c.status) << reply.substr(0, 200);
        EXPECT_LT(ms_since(start_time), 5000);  // answered and closed, not left waiting the request's 10 s for a body
    }
    // The service still answers an ordinary request afterwards; the unknown email gives
    // EMAIL_NOT_FOUND.
    EXPECT_EQ(error_message(
                  client().account("signInWithPassword", {{"email", "eve@example.com"}, {"password", "secret123"}})),
              "EMAIL_NOT_FOUND");
}

// --- slow and many connections ---

TEST_F(LocalCloudAbuse, ARequestTricklingInIsCutOffAtItsTimeLimit) {
    Tuning t = quick_tuning();
    // 600 ms for the whole request; the head goes out one byte at a time with a 100 ms check after
    // each, so its many bytes take far longer than that and the server must cut it off partway.
    t.request_timeout_ms = 600;
    start(t);
    RawConnection slow(port());
    const std::string request =
        head("POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", "Content-Length: 2\r\n");
    const auto started = Clock::now();
    bool cut = false;
    for (std::size_t i = 0; i < request.size() && !cut; ++i) {
        cut = !slow.send(request.substr(i, 1)) || slow.closed_by_peer(100ms);
    }
    // If every byte went out unrefused, the server gets one more second to close.
    if (!cut) cut = slow.closed_by_peer(1000ms);
    EXPECT_TRUE(cut);
    EXPECT_LT(ms_since(started), 2000);
}

TEST_F(LocalCloudAbuse, SlowConnectionsDoNotStarveEveryoneElse) {
    Tuning t = quick_tuning();
    // Twelve slow clients against eight workers: without the time limit they would hold every
    // worker.
    t.worker_threads = 8;
    t.request_timeout_ms = 500;
    start(t);
    std::atomic<bool> stop{false};
    std::vector<std::thread> slowloris;
    for (int n = 0; n < 12; ++n)
        slowloris.emplace_back([&] {
            // Reconnects as soon as it is cut off, one header byte every 50 ms.
            while (!stop) {
                RawConnection c(port());
                // A 1000-byte padding header at 50 ms per byte would take over 50 s, so every
                // attempt runs into the 500 ms limit and reconnects.
                const std::string request = head("POST /v1/x", "X-Padding: " + std::string(1000, 'p') + "\r\n");
                for (std::size_t i = 0; i < request.size() && !stop; ++i) {
                    if (!c.send(request.substr(i, 1))) break;
                    std::this_thread::sleep_for(50ms);
                }
            }
        });
    // Lets the slow clients take their connections before the measured request.
    std::this_thread::sleep_for(200ms);
    const auto started = Clock::now();
    CloudClient patient(port());
    const auto r = patient.account("signUp", {{"email", "ada@example.com"}, {"password", "secret123"}});
    const auto waited = ms_since(started);
    stop = true;
    for (auto& s : slowloris) s.join();
    EXPECT_EQ(r.status, 200);
    // The ordinary client must be answered within 5 s despite the churn.
    EXPECT_LT(waited, 5000);
}

TEST_F(LocalCloudAbuse, OneClientHoldsOnlyItsShareOfConnections) {
    Tuning t = quick_tuning();
    t.connections_per_client = 3;
    t.keep_alive_ms = 5000;
    start(t);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(held.back()->connected());
    }
    std::this_thread::sleep_for(200ms);  // all three admitted and waiting for a request
    // A fourth connection from the same client is refused with 503 at once, without sending a
    // request.
    RawConnection extra(port());
    const std::string reply = extra.read_all(2000ms);
    EXPECT_EQ(status_of(reply), 503) << reply;
    EXPECT_NE(reply.find("Access-Control-Allow-Origin: zelt://localhost"), std::string::npos);

    held.pop_back();  // a share comes free again
    std::this_thread::sleep_for(200ms);
    // With one slot free an ordinary request gets through; the unknown email shows it was
    // answered.
    EXPECT_EQ(
        error_message(client().account("signInWithPassword", {{"email", "a@example.com"}, {"password", "secret123"}})),
        "EMAIL_NOT_FOUND");
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Counts non-overlapping matches, resuming just past each one.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string pipelined_requests(std::size_t n) {
    std::string requests;
    // Every path is unknown, so each request draws a 404.
    for (std::size_t i = 0; i < n; ++i) requests += head("GET /nowhere/" + std::to_string(i), "");
    return requests;
}

TEST_F(LocalCloudAbuse, PipelinedRequestsPastTheShareKeepTheirConnectionWhileWorkersAreFree) {
    start();
    // Five requests past the per-connection share, plus a closing one.
    const std::size_t past_share = TransportLimits{}.requests_per_connection + 5;
    RawConnection c(port());
    ASSERT_TRUE(c.send(pipelined_requests(past_share) + head("GET /last", "Connection: close\r\n")));
    const std::string replies = c.read_all(3000ms);
    // With workers free the connection is not cut at its share: all past_share + 1 requests are
    // answered.
    EXPECT_EQ(count_of(replies, "HTTP/1.1 404 Not Found\r\n"), past_share + 1);
    EXPECT_EQ(count_of(replies, "Access-Control-Allow-Origin: zelt://localhost\r\n"), past_share + 1);
    EXPECT_EQ(count_of(replies, "Connection: close\r\n"), 1u);  // the last one's own
}

TEST_F(LocalCloudAbuse, AKeptConnectionSaysHowLongItStaysOpenWhenIdle) {
    Tuning t = quick_tuning();
    // 5000 ms of keep-alive is advertised in whole seconds, as timeout=5.
    t.keep_alive_ms = 5000;
    start(t);
    RawConnection c(port());
    ASSERT_TRUE(c.send(head("GET /kept", "") + head("GET /last", "Connection: close\r\n")));
    const std::string replies = c.read_all(3000ms);
    EXPECT_EQ(count_of(replies, "HTTP/1.1 404 Not Found\r\n"), 2u);
    EXPECT_EQ(count_of(replies, "Keep-Alive: timeout=5\r\n"), 1u);  // not on the closing one
}

TEST_F(LocalCloudAbuse, AConnectionPastItsShareMakesWayWhenEveryWorkerIsBusy) {
    Tuning t = quick_tuning();
    // Two workers: the idle and busy connections take one each, so the third connection is queued.
    t.worker_threads = 2;
    t.keep_alive_ms = 10 * 1000;  // the idle connection below keeps its worker throughout
    start(t);
    const std::size_t share = TransportLimits{}.requests_per_connection;
    RawConnection idle(port());
    RawConnection busy(port());
    std::this_thread::sleep_for(100ms);  // both taken: no worker is free
    RawConnection waiting(port());
    ASSERT_TRUE(waiting.send(head("GET /waiting", "Connection: close\r\n")));
    // The busy connection pipelines five requests past its share.
    ASSERT_TRUE(busy.send(pipelined_requests(share + 5)));
    const std::string replies = busy.read_all(3000ms);
    // Only its share is answered; the last of those says Connection: close and the connection then
    // closes, handing its worker to the queued connection.
    EXPECT_EQ(count_of(replies, "HTTP/1.1 404 Not Found\r\n"), share);
    EXPECT_EQ(count_of(replies, "Connection: close\r\n"), 1u);
    EXPECT_TRUE(busy.closed_by_peer(100ms));
    // By the freed worker: the idle connection would keep its own for 10 s.
    EXPECT_EQ(status_of(waiting.read_all(3000ms)), 404);
}

TEST_F(LocalCloudAbuse, HeadsAreBoundedAndAnAnnouncedBodyIsInvitedOnce) {
    start();
    {
        RawConnection c(port());
        // A single header of 70 KiB must be refused with 431.
        ASSERT_TRUE(c.send(head("GET /v1/x", "X-Padding: " + std::string(70 * 1024, 'p') + "\r\n")));
        const std::string reply = c.read_all(3000ms);
        EXPECT_EQ(status_of(reply), 431) << reply.substr(0, 200);
        EXPECT_NE(reply.find("Access-Control-Allow-Origin: zelt://localhost"), std::string::npos);
    }
    RawConnection c(port());
    const std::string body = R"({"email":"a@example.com","password":"secret123"})";
    ASSERT_TRUE(c.send(head("POST /identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k",
                            "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n")));
    // The interim 100 Continue arrives exactly, before any body is sent.
    EXPECT_EQ(c.read_all(300ms), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(c.send(body));
    const std::string reply = c.read_all(300ms);
    EXPECT_EQ(status_of(reply), 400);
    // The final reply is the real answer to the body.
    EXPECT_NE(reply.find("EMAIL_NOT_FOUND"), std::string::npos);
}

TEST(LocalCloudClients, APeerIsKnownByTheUserOwningItsSocket) {
    // A loopback listener bound to port 0, so the kernel picks a free port that getsockname then
    // reads back.
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    socklen_t len = sizeof local;
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&local), &len), 0);
    PeerOwners owners;  // one netlink socket for every question below
    const std::string me = "uid:" + std::to_string(::getuid());
    // Two rounds show that the same PeerOwners keeps answering correctly.
    for (int round = 0; round < 2; ++round) {
        RawConnection client(ntohs(local.sin_port));
        ASSERT_TRUE(client.connected());
        sockaddr_in peer{};
        len = sizeof peer;
        UniqueFd accepted(::accept(listener.get(), reinterpret_cast<sockaddr*>(&peer), &len));
        ASSERT_TRUE(accepted.valid());
        const auto uid = owners.owner(local, peer);
        // Where the owner cannot be looked up the test is skipped, not failed.
        if (!uid) GTEST_SKIP() << "the kernel does not answer socket queries here";
        EXPECT_EQ(*uid, ::getuid());
        // A known owner is named as uid: followed by its number.
        EXPECT_EQ(owners.client(local, peer), me);

        // Nobody connects from here: no owner, and the next answer is still the right one's.
        sockaddr_in stranger = peer;
        // Flipping the low bit of the peer's port gives a neighbouring port with no connection
        // from it.
        stranger.sin_port = htons(static_cast<std::uint16_t>(ntohs(peer.sin_port) ^ 1));
        EXPECT_EQ(owners.owner(local, stranger), std::nullopt);
        // Without an owner the client identity falls back to addr: followed by the address.
        EXPECT_EQ(owners.client(local, stranger), "addr:127.0.0.1");
        EXPECT_EQ(owners.client(local, peer), me);
    }
}

TEST_F(LocalCloudAbuse, AnotherUsersConnectionsLeaveWorkersForTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    Tuning t = quick_tuning();
    t.worker_threads = 6;
    t.connections_per_client = 4;
    // Long time limits, so the other user's idle connections are not cut during the test.
    t.request_timeout_ms = 20000;
    t.keep_alive_ms = 20000;
    start(t);
    int ready[2];
    // The pipe lets the child say when its connections are held.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Another local user: holds as many connections as it can, idle.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        std::vector<std::unique_ptr<RawConnection>> held;
        // Twelve connections, three times the per-client share of four.
        for (int i = 0; i < 12; ++i) held.push_back(std::make_unique<RawConnection>(port()));
        // Gives the server time to admit whatever it will of them.
        std::this_thread::sleep_for(300ms);
        (void)!::write(ready[1], "x", 1);
        std::this_thread::sleep_for(5s);
        ::_exit(0);
    }
    char c;
    // Blocks until the child's connections are in place.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto started = Clock::now();
    const auto r = client().account("signUp", {{"email", "ada@example.com"}, {"password", "secret123"}});
    EXPECT_EQ(r.status, 200);
    // The owner must be answered within 2 s while the other user holds its connections.
    EXPECT_LT(ms_since(started), 2000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace zelt::local_cloud::testing
