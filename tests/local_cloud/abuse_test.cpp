// The service against hostile local callers: guessing, flooding, slow and
// oversized requests, stale reset links, and the key every caller must name.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "cloud_client.hpp"
#include "lib/unique_fd.hpp"
#include "local_cloud/http/client_identity.hpp"
#include "local_cloud/http/http_transport.hpp"
#include "local_cloud/accounts/password_hash.hpp"
#include "local_cloud/secrets.hpp"
#include "local_cloud/server.hpp"
#include "local_cloud/accounts/sign_in_limiter.hpp"
#include "lib/base64.hpp"

namespace zelt::local_cloud::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::int64_t ms_since(Clock::time_point start) {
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
            // MSG_NOSIGNAL: writing to a connection the server closed fails with an error rather
            // than killing the test with SIGPIPE.
            const ssize_t n = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // Partial writes are resumed; a failed write tells the caller the server has stopped
            // taking bytes.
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
            // 50 ms poll steps keep the deadline check frequent; a timeout just loops.
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(m_fd.get(), buf, sizeof buf, 0);
            // 0 means the peer closed, negative an error; either way the bytes so far are
            // returned.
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
            // Anything received is discarded; only a close or error ends the wait early.
            if (n <= 0) return true;
        }
        return false;
    }

private:
    UniqueFd m_fd;
    bool m_connected = false;
};

int status_of(const std::string& response) {
    std::smatch m;
    // 0 for any reply that does not start with an HTTP/1.1 status line, including an empty one.
    if (!std::regex_search(response, m, std::regex(R"(^HTTP/1\.1 (\d{3}))"))) return 0;
    return std::stoi(m[1]);
}

std::string head(const std::string& request_line, const std::string& headers) {
    // Headers must each carry their own CRLF; the final CRLF ends the head, and no body is added.
    return request_line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Three free tries and a fixed 400 ms delay after them, low password cost settings and room for
// 200 connections per client.
Tuning quick_tuning() {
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
        // The running server goes first, so a second start restarts the service on the same
        // directory and data.
        m_server.reset();
        auto server = Server::start(Options{m_dir.path.string(), 0, "zelt://localhost", k_project, std::move(api_key)}, tuning);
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
        // Outbox snapshot before asking, so the one new file is the reset mail.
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
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_dir.path / "outbox"),
                                                      std::filesystem::directory_iterator()));
    }

    TempDir m_dir;
    std::unique_ptr<Server> m_server;
};

// --- guessing passwords ---

TEST(SignInLimiter, CountsEachTryAsItStartsAndSpacesTriesPastTheFreeOnes) {
    // begin_try returns how many ms the caller must still wait, 0 meaning the try may go ahead.
    // Trace: three tries at 0 are free; at 50 the next slot is 0 + 100, so 50; at 100 it goes; the
    // delay doubles to 200, so at 150 the wait is 300 - 150 = 150; at 300 it goes; doubling would
    // give 400, the cap, so at 301 the wait is 700 - 301 = 399; at 701 the cap holds, 1100 - 701 =
    // 399.
    SignInLimiter limiter({.free_tries = 3, .quiet_window_ms = 60000, .first_delay_ms = 100, .max_delay_ms = 400});
    EXPECT_EQ(limiter.begin_try("a", 0), 0);
    EXPECT_EQ(limiter.begin_try("a", 0), 0);
    EXPECT_EQ(limiter.begin_try("a", 0), 0);  // the third: the next must wait
    EXPECT_EQ(limiter.begin_try("a", 50), 50);
    EXPECT_EQ(limiter.begin_try("a", 100), 0);
    EXPECT_EQ(limiter.begin_try("a", 150), 150);  // the delay doubles...
    EXPECT_EQ(limiter.begin_try("a", 300), 0);
    EXPECT_EQ(limiter.begin_try("a", 301), 399);  // ...up to its cap
    EXPECT_EQ(limiter.begin_try("a", 700), 0);
    EXPECT_EQ(limiter.begin_try("a", 701), 399);
    EXPECT_EQ(limiter.begin_try("b", 701), 0);  // per account

    // A flood of other accounts neither evicts nor resets a live entry.
    for (int i = 0; i < 20000; ++i) (void)limiter.begin_try("other" + std::to_string(i), 702);
    // "a" was last let in at 700 with a 400 ms delay, so at 703 it must still wait.
    EXPECT_GT(limiter.begin_try("a", 703), 0);
    // Entries whose quiet window has passed are the ones that go.
    (void)limiter.begin_try("late", 200000);
    for (int i = 0; i < 15000; ++i) (void)limiter.begin_try("later" + std::to_string(i), 200000);
    // Over 35000 keys have been seen by now; fewer than 20000 tracked shows the stale ones were
    // dropped.
    EXPECT_LT(limiter.tracked(), 20000u);

    limiter.clear("a");
    // clear forgets the account, so even straight after a refused try the next one is free.
    EXPECT_EQ(limiter.begin_try("a", 704), 0);
}

TEST_F(LocalCloudAbuse, ParallelGuessesGetNoMoreTriesThanTheLimit) {
    // A delay longer than the test, so no guess is judged once the free tries are gone.
    Tuning t = quick_tuning();
    // With a 60 s delay, a guess past the free tries can only be refused, never judged late.
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 60000;
    start(t);
    sign_up("ada@example.com");
    std::atomic<int> judged{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> guessers;
    // 64 threads at once: if tries were counted only after the slow password check, many could
    // pass the limit before any was counted.
    for (int i = 0; i < 64; ++i)
        guessers.emplace_back([&, i] {
            const auto r = sign_in("ada@example.com", "guess-" + std::to_string(i));
            const std::string message = error_message(r);
            if (message == "INVALID_PASSWORD") ++judged;
            // A prefix test, since the refusal message may carry more after its code.
            if (message.rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0) == 0) ++refused;
        });
    for (auto& g : guessers) g.join();
    // The rest are refused (or, with every worker taken, turned away as busy).
    EXPECT_EQ(judged.load(), 3);
    // At least one extra guess must meet the limiter itself, not only a busy refusal.
    EXPECT_GT(refused.load(), 0);
}

TEST_F(LocalCloudAbuse, UnknownAddressesCannotFlushAnAccountsCount) {
    Tuning t = quick_tuning();
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 60000;
    start(t);
    sign_up("ada@example.com");
    // These three use up every free try, so the next guess for ada must wait 60 s.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(error_message(sign_in("ada@example.com", "wrong-" + std::to_string(i))), "INVALID_PASSWORD");
    CloudClient flood = client();
    // 10500 sign-ins for unknown addresses, each of which could add an entry; ASSERT stops at the
    // first reply that is not EMAIL_NOT_FOUND.
    for (int i = 0; i < 10500; ++i)
        ASSERT_EQ(error_message(flood.account("signInWithPassword",
                                              {{"email", "nobody" + std::to_string(i) + "@example.com"}, {"password", "x1234567"}})),
                  "EMAIL_NOT_FOUND");
    // Still counted: the next guess must wait.
    EXPECT_EQ(error_message(sign_in("ada@example.com", "wrong-4")).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
}

TEST_F(LocalCloudAbuse, TheOwnerIsSlowedNotLockedOutAndAResetLiftsTheDelay) {
    Tuning t = quick_tuning();
    // A 300 ms delay, short enough to wait out within the test.
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 300;
    start(t);
    sign_up("ada@example.com");
    for (int i = 0; i < 3; ++i) (void)sign_in("ada@example.com", "wrong");
    // Even the right password is refused while the delay runs.
    EXPECT_EQ(error_message(sign_in("ada@example.com", "secret123")).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
    // 350 ms is past the 300 ms delay, so the owner gets in with the right password.
    std::this_thread::sleep_for(350ms);
    EXPECT_EQ(sign_in("ada@example.com", "secret123").status, 200);

    // Guessing again; now the owner resets the password and is let in at once.
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 60000;
    // Restarts on the same directory, so ada's account is still there.
    start(t);
    // Four wrong tries: the three free ones, then one that starts the 60 s delay.
    for (int i = 0; i < 4; ++i) (void)sign_in("ada@example.com", "wrong");
    EXPECT_EQ(error_message(sign_in("ada@example.com", "secret123")).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
    const std::string code = reset_code("ada@example.com");
    // Changing the password by reset code must clear the delay, since the sign-in right after it
    // is accepted despite the 60 s wait.
    ASSERT_EQ(client().account("resetPassword", {{"oobCode", code}, {"newPassword", "fresh-pass-1"}}).status, 200);
    EXPECT_EQ(sign_in("ada@example.com", "fresh-pass-1").status, 200);
}

TEST(PasswordHasherGate, RunsNoMoreHashesAtOnceThanItsBound) {
    // The last argument bounds how many hashes run at once; 24 callers race through hash and
    // verify.
    PasswordHasher hasher({.time_cost = 1, .memory_kib = 2048, .lanes = 1}, 3);
    std::vector<std::thread> callers;
    std::atomic<int> verified{0};
    for (int i = 0; i < 24; ++i)
        callers.emplace_back([&, i] {
            const std::string password = "pw-" + std::to_string(i);
            auto hash = hasher.hash(password);
            // Counts a caller only if its hash verifies its own password and rejects another.
            if (hash && hasher.verify(password, *hash) && !hasher.verify("other", *hash)) ++verified;
        });
    for (auto& c : callers) c.join();
    EXPECT_EQ(verified.load(), 24);
    // peak() is the highest concurrency seen, so it must stay within 3 yet show at least one hash
    // ran.
    EXPECT_LE(hasher.peak(), 3u);
    EXPECT_GE(hasher.peak(), 1u);
}

// --- the installation's key ---

TEST_F(LocalCloudAbuse, CallsWithoutAUserTokenMustNameTheKey) {
    start();
    const std::string token = sign_up("ada@example.com");
    const struct {
        std::string path;
        std::string body;
        const char* type;
    } calls[] = {
        {"/identitytoolkit.googleapis.com/v1/accounts:signUp", R"({"email":"eve@example.com","password":"secret123"})", "application/json"},
        {"/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword", R"({"email":"ada@example.com","password":"secret123"})", "application/json"},
        {"/identitytoolkit.googleapis.com/v1/accounts:sendOobCode", R"({"requestType":"PASSWORD_RESET","email":"ada@example.com"})", "application/json"},
        {"/identitytoolkit.googleapis.com/v1/accounts:lookup", R"({"idToken":")" + token + R"("})", "application/json"},
        {"/securetoken.googleapis.com/v1/token", "grant_type=refresh_token&refresh_token=x", "application/x-www-form-urlencoded"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.path);
        const auto missing = client().post(c.path, c.body, {}, {}, c.type);
        // No key at all gives 403, while a wrong one below gives 400 with the fixed message.
        EXPECT_EQ(missing.status, 403) << missing.raw;
        const auto wrong = client().post(c.path + "?key=guess", c.body, {}, {}, c.type);
        EXPECT_EQ(wrong.status, 400);
        EXPECT_EQ(error_message(wrong), "API key not valid. Please pass a valid API key.");
        // The right key named beside a wrong one is still refused.
        EXPECT_EQ(client().post(c.path + "?key=k&key=guess", c.body, {}, {}, c.type).status, 400);
    }
    // None of the refused reset calls sent a mail.
    EXPECT_EQ(mails(), 0u);
    // The refused sign-up for eve created no account.
    EXPECT_EQ(error_message(client().account("signInWithPassword", {{"email", "eve@example.com"}, {"password", "secret123"}})),
              "EMAIL_NOT_FOUND");

    // Documents need a token anyway; a key, when named, must be right.
    const std::string batch = std::string("/v1/projects/") + k_project + "/databases/(default)/documents:batchGet";
    const std::string body = Json{{"documents", {CloudClient::name("users/x/p/d")}}}.dump();
    // A wrong key is refused even when a valid user token comes with it.
    EXPECT_EQ(client().post(batch + "?key=guess", body, token).status, 400);
    EXPECT_EQ(client().post(batch, body, token).status, 403);  // another user's path: the rule, not the key
}

TEST_F(LocalCloudAbuse, TheInstallationKeyIsMadeOnceAndKeptPrivate) {
    // An empty key makes the server produce its own and store it in the data directory.
    start(quick_tuning(), "");
    const std::string key = m_server->api_key();
    EXPECT_TRUE(plausible_api_key(key)) << key;
    EXPECT_EQ(read_file(m_dir.path / "cloud-api.key"), key);
    struct stat st{};
    ASSERT_EQ(::stat((m_dir.path / "cloud-api.key").c_str(), &st), 0);
    // Masking with 0777 leaves the permission bits, which must be owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto r = CloudClient(port()).post_json("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=" + key,
                                                 {{"email", "ada@example.com"}, {"password", "secret123"}});
    EXPECT_EQ(r.status, 200) << r.raw;

    // Restarting with an empty key again reads back the stored key instead of making a new one.
    start(quick_tuning(), "");
    EXPECT_EQ(m_server->api_key(), key);  // so the client's stored sign-in, filed under it, is found again
}

// --- reset mail and codes ---

TEST_F(LocalCloudAbuse, ResetMailsPerAccountAreLimited) {
    start();
    sign_up("ada@example.com");
    sign_up("bob@example.com");
    // Five reset mails for ada go out.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "ada@example.com"}}).status, 200);
    CloudClient flood = client();
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(error_message(flood.account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "ADA@example.com"}})),
                  "RESET_PASSWORD_EXCEED_LIMIT");  // the client's auth/too-many-requests
    // Exactly five mails: none of the 300 refused requests wrote one.
    EXPECT_EQ(mails(), 5u);
    // The limit is per account: bob can still ask.
    EXPECT_EQ(client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "bob@example.com"}}).status, 200);
}

TEST_F(LocalCloudAbuse, AResetLinkFromAnEarlierRunIsWorthlessAndSaysSo) {
    start();
    sign_up("ada@example.com");
    const std::string code = reset_code("ada@example.com");
    // start replaces the server on the same directory, so codes issued by the first run are now
    // from an earlier run.
    start();  // the app was restarted; someone else may have held the port meanwhile

    const auto english = client().get("/__/auth/action?mode=resetPassword&oobCode=" + code + "&lang=en");
    // The reset page refuses the old code with a page asking for a new link and showing no
    // password form.
    EXPECT_EQ(english.status, 400);
    EXPECT_NE(english.raw.find("Ask for a new link"), std::string::npos);
    EXPECT_EQ(english.raw.find("name=\"newPassword\""), std::string::npos);
    const auto arabic = client().get("/__/auth/action?mode=resetPassword&oobCode=" + code + "&lang=ar");
    // The lang parameter picks both the page language and its right-to-left direction.
    EXPECT_NE(arabic.raw.find("<html lang=\"ar\" dir=\"rtl\">"), std::string::npos);
    EXPECT_NE(arabic.raw.find("اطلب رابطاً جديداً"), std::string::npos);

    // Posting the form with the old code is refused the same way.
    const auto posted = client().post("/__/auth/action", "mode=resetPassword&oobCode=" + code + "&newPassword=taken-over&lang=en",
                                      {}, {}, "application/x-www-form-urlencoded");
    EXPECT_NE(posted.raw.find("Ask for a new link"), std::string::npos);
    EXPECT_EQ(error_message(client().account("resetPassword", {{"oobCode", code}, {"newPassword", "taken-over"}})),
              "EXPIRED_OOB_CODE");
    // The refused reset changed nothing: the new password fails and the old one still works.
    EXPECT_EQ(error_message(sign_in("ada@example.com", "taken-over")), "INVALID_PASSWORD");
    EXPECT_EQ(sign_in("ada@example.com", "secret123").status, 200);

    // A code of this run still works, and a made-up one is only "expired".
    const std::string fresh = reset_code("ada@example.com");
    EXPECT_EQ(client().get("/__/auth/action?mode=resetPassword&oobCode=" + fresh + "&lang=en").status, 200);
    // Keeps the first 8 characters of a code of this run and replaces the rest with 43 letters.
    const auto made_up = client().get("/__/auth/action?mode=resetPassword&oobCode=" + fresh.substr(0, 8) +
                                      std::string(43, 'A') + "&lang=en");
    EXPECT_EQ(made_up.status, 400);
    // Still 400, but not the earlier run's ask-for-a-new-link page.
    EXPECT_EQ(made_up.raw.find("Ask for a new link"), std::string::npos);
}

// --- revocation ---

TEST_F(LocalCloudAbuse, APasswordChangeRevokesTokensIssuedInTheSameSecond) {
    start();
    sign_up("ada@example.com");
    for (int round = 0; round < 3; ++round) {
        // Round 0 signs in with the first password; each later round uses the one the round before
        // set.
        const auto before = sign_in("ada@example.com", round == 0 ? "secret123" : "new-pass-" + std::to_string(round - 1));
        ASSERT_EQ(before.status, 200) << before.raw;
        const std::string old_token = before.body["idToken"];
        const auto changed = client().account("update", {{"idToken", old_token}, {"password", "new-pass-" + std::to_string(round)}});
        ASSERT_EQ(changed.status, 200) << changed.raw;
        // The change comes right after the token was issued, usually in the same second, yet the
        // old token must be refused.
        EXPECT_EQ(error_message(client().account("lookup", {{"idToken", old_token}})), "TOKEN_EXPIRED");
        // The token returned by the change itself stays valid.
        EXPECT_EQ(client().account("lookup", {{"idToken", changed.body["idToken"]}}).status, 200);
    }
}

// A token already accepted on document requests, with the account's
// revocation time read, must still be refused on the very next one once a
// password change (by the signed-in user or by a reset link) revokes it.
TEST_F(LocalCloudAbuse, ATokenRevokedAfterUseIsRefusedOnTheNextDocumentRequest) {
    start();
    sign_up("ada@example.com");
    // Reads a document under the user's own path, so any refusal comes from the token and not from
    // the path rules.
    const auto batch_get = [&](const std::string& uid, const std::string& token) {
        return client().rpc(":batchGet", {{"documents", {CloudClient::name("users/" + uid + "/p/d")}}}, token).status;
    };
    for (const bool by_reset : {false, true}) {
        SCOPED_TRACE(by_reset ? "reset link" : "password change");
        // The reset round runs after the password change round, so it signs in with new-pass-0.
        const auto before = sign_in("ada@example.com", by_reset ? "new-pass-0" : "secret123");
        ASSERT_EQ(before.status, 200) << before.raw;
        const std::string uid = before.body["localId"], old_token = before.body["idToken"];
        // Several accepted reads first, so the old token has already been checked against the
        // account.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(batch_get(uid, old_token), 200);

        std::string fresh_token;
        if (by_reset) {
            const std::string code = reset_code("ada@example.com");
            ASSERT_EQ(client().account("resetPassword", {{"oobCode", code}, {"newPassword", "new-pass-1"}}).status, 200);
            const auto after = sign_in("ada@example.com", "new-pass-1");
            ASSERT_EQ(after.status, 200) << after.raw;
            fresh_token = after.body["idToken"];
        } else {
            const auto changed = client().account("update", {{"idToken", old_token}, {"password", "new-pass-0"}});
            ASSERT_EQ(changed.status, 200) << changed.raw;
            fresh_token = changed.body["idToken"];
        }
        EXPECT_EQ(batch_get(uid, old_token), 401);
        EXPECT_EQ(batch_get(uid, fresh_token), 200);
        // Using the fresh token in between must not bring the old one back.
        EXPECT_EQ(batch_get(uid, old_token), 401);
    }
}

// --- bodies ---

TEST_F(LocalCloudAbuse, ChunkedBodiesAreCutOffAtTheCapWhileStillArriving) {
    start();
    const std::string token = sign_up("ada@example.com");
    RawConnection c(port());
    ASSERT_TRUE(c.connected());
    const std::string path = std::string("/v1/projects/") + k_project + "/databases/(default)/documents:commit?key=k";
    // Only the head is sent here; the chunked body follows from the sender thread while the main
    // thread reads the reply.
    ASSERT_TRUE(c.send(head("POST " + path, "Authorization: Bearer " + token + "\r\nTransfer-Encoding: chunked\r\n")));
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        // Chunk size 10000 in hex is 0x10000, so each chunk carries 65536 bytes.
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        // Stops once the reply is in or after 256 MiB (256 << 20 bytes), so the thread ends even
        // if the server never answers.
        while (!answered && sent < (256u << 20)) {
            if (!c.send(chunk)) break;
            sent += 0x10000;
        }
    });
    const std::string reply = c.read_all(5000ms);
    // Set only after read_all returns; a send failing on the closed socket also ends the sender.
    answered = true;
    sender.join();
    EXPECT_EQ(status_of(reply), 413) << reply.substr(0, 200);
    // The refusal still carries the allowed-origin header, so the caller can read it.
    EXPECT_NE(reply.find("Access-Control-Allow-Origin: zelt://localhost"), std::string::npos);
    // 32u << 20 is 32 MiB of chunk payload.
    EXPECT_LT(sent.load(), 32u << 20);  // the rest was never taken in
}

TEST_F(LocalCloudAbuse, BodiesTheServiceCannotBoundAreRefusedFromTheHead) {
    start();
    const std::string signup = "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k";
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
        // A fresh connection per case, since a refusal may close the one it came on.
        RawConnection conn(port());
        ASSERT_TRUE(conn.send(c.request));
        const auto start_time = Clock::now();
        const std::string reply = conn.read_all(3000ms);
        EXPECT_EQ(status_of(reply), c.status) << reply.substr(0, 200);
        EXPECT_LT(ms_since(start_time), 5000);  // answered and closed, not left waiting the request's 10 s for a body
    }
    // None of the refused sign-ups created an account.
    EXPECT_EQ(error_message(client().account("signInWithPassword", {{"email", "eve@example.com"}, {"password", "secret123"}})),
              "EMAIL_NOT_FOUND");
}

// --- slow and many connections ---

TEST_F(LocalCloudAbuse, ARequestTricklingInIsCutOffAtItsTimeLimit) {
    Tuning t = quick_tuning();
    // 600 ms for a whole request, far below the time the trickle below would take.
    t.request_timeout_ms = 600;
    start(t);
    RawConnection slow(port());
    // The head is 110 bytes and announces a 2-byte body that is never sent.
    const std::string request = head("POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", "Content-Length: 2\r\n");
    const auto started = Clock::now();
    bool cut = false;
    for (std::size_t i = 0; i < request.size() && !cut; ++i) {
        // After each byte, waits up to 100 ms for a close, so about six bytes cover the 600 ms
        // limit; at that pace the whole head would take about 11 s.
        cut = !slow.send(request.substr(i, 1)) || slow.closed_by_peer(100ms);
    }
    // The whole head went out uncut: waits for the close while the body never comes.
    if (!cut) cut = slow.closed_by_peer(1000ms);
    EXPECT_TRUE(cut);
    // 2000 ms leaves room over the 600 ms limit but far below the 11 s the trickle needs.
    EXPECT_LT(ms_since(started), 2000);
}

TEST_F(LocalCloudAbuse, SlowConnectionsDoNotStarveEveryoneElse) {
    Tuning t = quick_tuning();
    // 12 slow clients against 8 workers: more than could ever be served at once.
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
                // A 1000-byte header at one byte per 50 ms takes 50 s, so each head is cut by the
                // 500 ms timeout long before it ends, and the loop reconnects.
                const std::string request = head("POST /v1/x", "X-Padding: " + std::string(1000, 'p') + "\r\n");
                for (std::size_t i = 0; i < request.size() && !stop; ++i) {
                    if (!c.send(request.substr(i, 1))) break;
                    std::this_thread::sleep_for(50ms);
                }
            }
        });
    // Lets the slow connections reach the server before the measured request starts.
    std::this_thread::sleep_for(200ms);
    const auto started = Clock::now();
    CloudClient patient(port());
    const auto r = patient.account("signUp", {{"email", "ada@example.com"}, {"password", "secret123"}});
    const auto waited = ms_since(started);
    stop = true;
    for (auto& s : slowloris) s.join();
    EXPECT_EQ(r.status, 200);
    // The sign-up must be served while the slow clients keep reconnecting, not after they stop.
    EXPECT_LT(waited, 5000);
}

TEST_F(LocalCloudAbuse, OneClientHoldsOnlyItsShareOfConnections) {
    Tuning t = quick_tuning();
    t.connections_per_client = 3;
    // A long keep-alive so the held connections are not closed for idleness during the test.
    t.keep_alive_ms = 5000;
    start(t);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(held.back()->connected());
    }
    std::this_thread::sleep_for(200ms);  // all three admitted and waiting for a request
    RawConnection extra(port());
    const std::string reply = extra.read_all(2000ms);
    // The fourth connection from the same client is refused with 503 without sending a request.
    EXPECT_EQ(status_of(reply), 503) << reply;
    EXPECT_NE(reply.find("Access-Control-Allow-Origin: zelt://localhost"), std::string::npos);

    // Destroying one held connection closes its socket; the 200 ms sleep gives the server time to
    // see it.
    held.pop_back();  // a share comes free again
    std::this_thread::sleep_for(200ms);
    // EMAIL_NOT_FOUND shows the request was handled by the service rather than refused.
    EXPECT_EQ(error_message(client().account("signInWithPassword", {{"email", "a@example.com"}, {"password", "secret123"}})),
              "EMAIL_NOT_FOUND");
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Counts matches that do not overlap: count_of("aaaa", "aa") is 2.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string pipelined_requests(std::size_t n) {
    std::string requests;
    // Back-to-back GET heads with no body, each to a different path, all unknown to the service.
    for (std::size_t i = 0; i < n; ++i) requests += head("GET /nowhere/" + std::to_string(i), "");
    return requests;
}

TEST_F(LocalCloudAbuse, PipelinedRequestsPastTheShareKeepTheirConnectionWhileWorkersAreFree) {
    start();
    // Five requests past the per-connection share, with every worker otherwise free.
    const std::size_t past_share = TransportLimits{}.requests_per_connection + 5;
    RawConnection c(port());
    // The closing request is sent last, so the connection ends after all replies.
    ASSERT_TRUE(c.send(pipelined_requests(past_share) + head("GET /last", "Connection: close\r\n")));
    const std::string replies = c.read_all(3000ms);
    // Every request is answered, the extra five included, plus the final one.
    EXPECT_EQ(count_of(replies, "HTTP/1.1 404 Not Found\r\n"), past_share + 1);
    EXPECT_EQ(count_of(replies, "Access-Control-Allow-Origin: zelt://localhost\r\n"), past_share + 1);
    EXPECT_EQ(count_of(replies, "Connection: close\r\n"), 1u);  // the last one's own
}

TEST_F(LocalCloudAbuse, AConnectionPastItsShareMakesWayWhenEveryWorkerIsBusy) {
    Tuning t = quick_tuning();
    // Two workers, both about to be taken by the two connections opened next.
    t.worker_threads = 2;
    t.keep_alive_ms = 10 * 1000;  // the idle connection below keeps its worker throughout
    start(t);
    const std::size_t share = TransportLimits{}.requests_per_connection;
    RawConnection idle(port());
    RawConnection busy(port());
    std::this_thread::sleep_for(100ms);  // both taken: no worker is free
    RawConnection waiting(port());
    // This request can only be served once a worker is freed.
    ASSERT_TRUE(waiting.send(head("GET /waiting", "Connection: close\r\n")));
    // Five requests past the share on the connection that holds the other worker.
    ASSERT_TRUE(busy.send(pipelined_requests(share + 5)));
    const std::string replies = busy.read_all(3000ms);
    // Only the share is answered; the five extra requests are never served.
    EXPECT_EQ(count_of(replies, "HTTP/1.1 404 Not Found\r\n"), share);
    // The last answered reply carries Connection: close, and the server then closes the socket.
    EXPECT_EQ(count_of(replies, "Connection: close\r\n"), 1u);
    EXPECT_TRUE(busy.closed_by_peer(100ms));
    // By the freed worker: the idle connection would keep its own for 10 s.
    EXPECT_EQ(status_of(waiting.read_all(3000ms)), 404);
}

TEST_F(LocalCloudAbuse, HeadsAreBoundedAndAnAnnouncedBodyIsInvitedOnce) {
    start();
    {
        RawConnection c(port());
        // A single 70 KiB header, over the head bound, refused with 431.
        ASSERT_TRUE(c.send(head("GET /v1/x", "X-Padding: " + std::string(70 * 1024, 'p') + "\r\n")));
        const std::string reply = c.read_all(3000ms);
        EXPECT_EQ(status_of(reply), 431) << reply.substr(0, 200);
        EXPECT_NE(reply.find("Access-Control-Allow-Origin: zelt://localhost"), std::string::npos);
    }
    RawConnection c(port());
    const std::string body = R"({"email":"a@example.com","password":"secret123"})";
    ASSERT_TRUE(c.send(head("POST /identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k",
                            "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n")));
    // Exactly one 100 Continue and nothing after it within 300 ms, before any body is sent.
    EXPECT_EQ(c.read_all(300ms), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(c.send(body));
    const std::string reply = c.read_all(300ms);
    // The body sent after the invitation is read and handled: 400 with EMAIL_NOT_FOUND.
    EXPECT_EQ(status_of(reply), 400);
    EXPECT_NE(reply.find("EMAIL_NOT_FOUND"), std::string::npos);
}

TEST(LocalCloudClients, APeerIsKnownByTheUserOwningItsSocket) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port left at 0, so bind takes a free port; getsockname reads it back.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    socklen_t len = sizeof local;
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&local), &len), 0);
    PeerOwners owners;  // one netlink socket for every question below
    const std::string me = "uid:" + std::to_string(::getuid());
    // Two rounds on the same PeerOwners, showing an answer is not spoiled by the earlier question.
    for (int round = 0; round < 2; ++round) {
        RawConnection client(ntohs(local.sin_port));
        ASSERT_TRUE(client.connected());
        sockaddr_in peer{};
        len = sizeof peer;
        UniqueFd accepted(::accept(listener.get(), reinterpret_cast<sockaddr*>(&peer), &len));
        ASSERT_TRUE(accepted.valid());
        const auto uid = owners.owner(local, peer);
        // A missing owner for a live connection means the kernel gives no answer here, so the test
        // is skipped rather than failed.
        if (!uid) GTEST_SKIP() << "the kernel does not answer socket queries here";
        EXPECT_EQ(*uid, ::getuid());
        // client names a peer by its owner's uid when the owner is known.
        EXPECT_EQ(owners.client(local, peer), me);

        // Nobody connects from here: no owner, and the next answer is still the right one's.
        sockaddr_in stranger = peer;
        // Flipping the lowest bit gives a neighbouring port with no connection from it, e.g. 40001
        // ^ 1 = 40000.
        stranger.sin_port = htons(static_cast<std::uint16_t>(ntohs(peer.sin_port) ^ 1));
        EXPECT_EQ(owners.owner(local, stranger), std::nullopt);
        // With no owner found, client falls back to the peer's address.
        EXPECT_EQ(owners.client(local, stranger), "addr:127.0.0.1");
        EXPECT_EQ(owners.client(local, peer), me);
    }
}

TEST_F(LocalCloudAbuse, AnotherUsersConnectionsLeaveWorkersForTheOwner) {
    // Changing to another user with setuid needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    Tuning t = quick_tuning();
    t.worker_threads = 6;
    // Six workers with a share of four per client: the second user's 12 connections may hold at
    // most four, leaving two for the owner.
    t.connections_per_client = 4;
    t.request_timeout_ms = 20000;
    t.keep_alive_ms = 20000;
    start(t);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Another local user: holds as many connections as it can, idle.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 12; ++i) held.push_back(std::make_unique<RawConnection>(port()));
        // Gives the server time to admit or refuse the child's connections before the parent
        // starts timing.
        std::this_thread::sleep_for(300ms);
        (void)!::write(ready[1], "x", 1);
        // Holds the connections while the parent measures; the parent kills the child afterwards.
        std::this_thread::sleep_for(5s);
        ::_exit(0);
    }
    char c;
    // Blocks until the child has opened its connections.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto started = Clock::now();
    const auto r = client().account("signUp", {{"email", "ada@example.com"}, {"password", "secret123"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(ms_since(started), 2000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// --- lists and paths ---

TEST_F(LocalCloudAbuse, OverlongListsAreRefusedQuicklyAndWhole) {
    start();
    const std::string token = sign_up("ada@example.com");
    const auto uid_of = [&] {
        // The token's payload is the part between its first and last dot: for "h.p.s" that is "p",
        // base64url-encoded JSON whose user_id is the uid.
        const std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
        return Json::parse(*zelt::decode_base64_to_string(payload, zelt::base64_url))["user_id"].get<std::string>();
    };
    const std::string uid = uid_of();
    std::vector<Json> writes;
    for (int i = 0; i < 501; ++i)
        writes.push_back({{"update", {{"name", CloudClient::name("users/" + uid + "/x/d" + std::to_string(i))}}}});
    const auto commit = client().rpc(":commit", {{"writes", writes}}, token);
    EXPECT_EQ(commit.status, 400);
    EXPECT_EQ(error_message(commit), "a commit holds at most 500 writes");
    // With one removed, exactly 500 writes form a valid commit.
    writes.pop_back();
    EXPECT_EQ(client().rpc(":commit", {{"writes", writes}}, token).status, 200);

    const Json order = {{"field", {{"fieldPath", "at"}}}};
    const auto query = client().rpc("/users/" + uid + ":runQuery",
                                    {{"structuredQuery", {{"from", {{{"collectionId", "x"}}}},
                                                          {"orderBy", std::vector<Json>(120000, order)}}}},
                                    token);
    EXPECT_EQ(query.status, 400);
    EXPECT_EQ(error_message(query), "a query holds at most 32 orderings");
    const Json filter = {{"fieldFilter", {{"field", {{"fieldPath", "at"}}}, {"op", "EQUAL"}, {"value", {{"nullValue", nullptr}}}}}};
    const auto filtered = client().rpc("/users/" + uid + ":runQuery",
                                       {{"structuredQuery", {{"from", {{{"collectionId", "x"}}}},
                                                             {"where", {{"compositeFilter", {{"op", "AND"}, {"filters", std::vector<Json>(101, filter)}}}}}}}},
                                       token);
    EXPECT_EQ(filtered.status, 400);
    EXPECT_EQ(error_message(filtered), "a query holds at most 100 filters");
}

TEST_F(LocalCloudAbuse, APathThatIsNotTextIsRefusedBeforeAnyWrite) {
    start();
    const std::string token = sign_up("ada@example.com");
    // The uid comes from the token's payload, as in the test above.
    const std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
    const std::string uid = Json::parse(*zelt::decode_base64_to_string(payload, zelt::base64_url))["user_id"];
    const std::string base = std::string("/v1/projects/") + k_project + "/databases/(default)/documents/users/" + uid;
    // A first document written with a plain name, kept as the only valid entry.
    ASSERT_EQ(client().patch(base + "/notes/fine", {{"fields", Json::object()}}, token).status, 200);

    // Percent-escapes that decode to invalid UTF-8: a lone FF byte, a sequence cut short, and an
    // encoded surrogate.
    for (const char* bad : {"/notes/%FF", "/notes/a%C3", "/notes/%ED%A0%80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(client().patch(base + bad, {{"fields", Json::object()}}, token).status, 400);
        EXPECT_EQ(client().get(base + bad, token).status, 400);
    }
    // The collection still answers, with only the good document in it.
    const auto listed = client().rpc("/users/" + uid + ":runQuery", {{"structuredQuery", {{"from", {{{"collectionId", "notes"}}}}}}}, token);
    ASSERT_EQ(listed.status, 200) << listed.raw;
    // Only the valid document is listed: none of the refused writes left an entry.
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["document"]["name"], CloudClient::name("users/" + uid + "/notes/fine"));
    // A parent path with an invalid byte is refused on queries too.
    EXPECT_EQ(client().rpc("/users/" + uid + "/notes/%FF:runQuery", {{"structuredQuery", {{"from", {{{"collectionId", "n"}}}}}}}, token).status,
              400);
}

}  // namespace
}  // namespace zelt::local_cloud::testing
