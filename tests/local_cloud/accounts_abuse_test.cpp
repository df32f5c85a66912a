// The account endpoints against hostile local callers: guessing passwords,
// calls without the installation's key, flooding reset mail, stale reset
// links, and tokens a password change revokes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "abuse_fixture.hpp"
#include "local_cloud/accounts/password_hash.hpp"
#include "local_cloud/accounts/sign_in_limiter.hpp"
#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud::testing {
namespace {

// --- guessing passwords ---

TEST(SignInLimiter, CountsEachTryAsItStartsAndSpacesTriesPastTheFreeOnes) {
    std::int64_t now = 0;
    // The limiter reads time only through this lambda, so each try_at sets the exact millisecond
    // it sees and the test never sleeps.
    const auto clock = [&now] { return now; };
    SignInLimiter limiter(
        {.free_tries = 3, .quiet_window_ms = 60000, .first_delay_ms = 100, .max_delay_ms = 400, .clock_ms = clock});
    // Returns begin_try's answer for the account. Zero lets the try go ahead, and a positive value
    // is the milliseconds left before one is allowed.
    const auto try_at = [&](const std::string& account, std::int64_t at) {
        now = at;
        return limiter.begin_try(account);
    };
    EXPECT_EQ(try_at("a", 0), 0);
    EXPECT_EQ(try_at("a", 0), 0);
    EXPECT_EQ(try_at("a", 0), 0);  // the third: the next must wait
    // The third free try at 0 sets the next allowed time to 0 + 100, so a try at 50 waits 50. That
    // refusal does not push the time back, which is why the try at 100 passes.
    EXPECT_EQ(try_at("a", 50), 50);
    EXPECT_EQ(try_at("a", 100), 0);
    // The try at 100 doubles the delay to 200, so the next is allowed at 300 and a try at 150
    // waits 150.
    EXPECT_EQ(try_at("a", 150), 150);  // the delay doubles...
    EXPECT_EQ(try_at("a", 300), 0);
    EXPECT_EQ(try_at("a", 301), 399);  // ...up to its cap
    EXPECT_EQ(try_at("a", 700), 0);
    // Doubling 400 would give 800, but max_delay_ms keeps it at 400. The next try is allowed at
    // 1100, so one at 701 waits 399.
    EXPECT_EQ(try_at("a", 701), 399);
    EXPECT_EQ(try_at("b", 701), 0);  // per account

    // A flood of other accounts neither evicts nor resets a live entry.
    for (int i = 0; i < 20000; ++i) (void)try_at("other" + std::to_string(i), 702);
    // "a" was last let in at 700 with a 400 delay, so at 703 it must still wait. A zero here would
    // mean the flood dropped its entry.
    EXPECT_GT(try_at("a", 703), 0);
    // Entries whose quiet window has passed are the ones that go.
    (void)try_at("late", 200000);
    // At 200000 every earlier entry is far past the 60000 quiet window. The count falling below
    // the 20000 accounts added at 702 shows those entries were removed, not kept alongside.
    for (int i = 0; i < 15000; ++i) (void)try_at("later" + std::to_string(i), 200000);
    EXPECT_LT(limiter.tracked(), 20000u);

    // clear drops the account's record, so "a" is free again although it was mid-delay.
    limiter.clear("a");
    EXPECT_EQ(try_at("a", 704), 0);
}

TEST_F(LocalCloudAbuse, ParallelGuessesGetNoMoreTriesThanTheLimit) {
    // A delay longer than the test, so no guess is judged once the free tries are gone.
    Tuning t = quick_tuning();
    // With both delays at 60000, every try after the free ones waits longer than the test runs, so
    // no later guess reaches the password check.
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 60000;
    start(t);
    sign_up("ada@example.com");
    std::atomic<int> judged{0};
    std::atomic<int> refused{0};
    // The 64 guesses race each other. The exact count below holds only if each try is counted as
    // it starts, before its password check finishes.
    std::vector<std::thread> guessers;
    for (int i = 0; i < 64; ++i)
        guessers.emplace_back([&, i] {
            const auto r = sign_in("ada@example.com", "guess-" + std::to_string(i));
            const std::string message = error_message(r);
            if (message == "INVALID_PASSWORD") ++judged;
            // rfind at position 0 is a starts-with test, since the refusal may carry more text
            // after this prefix.
            if (message.rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0) == 0) ++refused;
        });
    for (auto& g : guessers) g.join();
    // The rest are refused (or, with every worker taken, turned away as busy).
    EXPECT_EQ(judged.load(), 3);
    EXPECT_GT(refused.load(), 0);
}

TEST_F(LocalCloudAbuse, UnknownAddressesCannotFlushAnAccountsCount) {
    Tuning t = quick_tuning();
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 60000;
    start(t);
    sign_up("ada@example.com");
    // Ada's three wrong passwords use up the free tries before the flood begins.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(error_message(sign_in("ada@example.com", "wrong-" + std::to_string(i))), "INVALID_PASSWORD");
    CloudClient flood = client();
    // Every address in the flood is unknown and answers EMAIL_NOT_FOUND, and ada's count must
    // survive all of them.
    for (int i = 0; i < 10500; ++i)
        ASSERT_EQ(
            error_message(flood.account("signInWithPassword", {{"email", "nobody" + std::to_string(i) + "@example.com"},
                                                               {"password", "x1234567"}})),
            "EMAIL_NOT_FOUND");
    // Still counted: the next guess must wait.
    EXPECT_EQ(error_message(sign_in("ada@example.com", "wrong-4")).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
}

TEST_F(LocalCloudAbuse, TheOwnerIsSlowedNotLockedOutAndAResetLiftsTheDelay) {
    // The service's clock stands still but where the test moves it.
    const auto now = std::make_shared<std::atomic<std::int64_t>>(0);
    Tuning t = quick_tuning();
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 300;
    t.sign_in.clock_ms = [now] { return now->load(); };
    start(t);
    sign_up("ada@example.com");
    for (int i = 0; i < 3; ++i) (void)sign_in("ada@example.com", "wrong");
    // After three wrong tries even the right password is refused, because the delay belongs to the
    // account, not to the guess.
    EXPECT_EQ(error_message(sign_in("ada@example.com", "secret123")).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
    *now += 299;
    // With the 300 ms delay, 299 ms later is still one short. The extra 1 reaches 300 and the
    // owner gets in.
    EXPECT_EQ(error_message(sign_in("ada@example.com", "secret123")).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
    *now += 1;
    EXPECT_EQ(sign_in("ada@example.com", "secret123").status, 200);

    // Guessing again; now the owner resets the password and is let in at once.
    t.sign_in.first_delay_ms = t.sign_in.max_delay_ms = 60000;
    // The service starts again with a delay longer than the test, so only the reset below can let
    // the owner in at once.
    start(t);
    // Four wrong tries use up the free ones and one more, so the right password is refused next.
    for (int i = 0; i < 4; ++i) (void)sign_in("ada@example.com", "wrong");
    EXPECT_EQ(error_message(sign_in("ada@example.com", "secret123")).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);
    const std::string code = reset_code("ada@example.com");
    ASSERT_EQ(client().account("resetPassword", {{"oobCode", code}, {"newPassword", "fresh-pass-1"}}).status, 200);
    EXPECT_EQ(sign_in("ada@example.com", "fresh-pass-1").status, 200);
}

TEST(PasswordHasherGate, RunsNoMoreHashesAtOnceThanItsBound) {
    // At most 3 hashes run together through this gate. The small cost settings keep 24 hashes
    // quick.
    PasswordHasher hasher({.time_cost = 1, .memory_kib = 2048, .lanes = 1}, 3);
    std::vector<std::thread> callers;
    std::atomic<int> verified{0};
    for (int i = 0; i < 24; ++i)
        callers.emplace_back([&, i] {
            const std::string password = "pw-" + std::to_string(i);
            auto hash = hasher.hash(password);
            // Each thread also checks that a wrong password fails against its own hash, so
            // verified counts only hashes that tell passwords apart.
            if (hash && hasher.verify(password, *hash) && !hasher.verify("other", *hash)) ++verified;
        });
    for (auto& c : callers) c.join();
    EXPECT_EQ(verified.load(), 24);
    // The peak must stay within the bound of 3 given at construction, and at least one hash ran.
    EXPECT_LE(hasher.peak(), 3u);
    EXPECT_GE(hasher.peak(), 1u);
}

// --- the installation's key ---

TEST_F(LocalCloudAbuse, CallsWithoutAUserTokenMustNameTheKey) {
    start();
    const std::string token = sign_up("ada@example.com");
    // Each endpoint comes with a body and content type it accepts, so any refusal here comes from
    // the key check and not from a malformed request.
    const struct {
        std::string path;
        std::string body;
        const char* type;
    } calls[] = {
        {"/identitytoolkit.googleapis.com/v1/accounts:signUp", R"({"email":"eve@example.com","password":"secret123"})",
         "application/json"},
        {"/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword",
         R"({"email":"ada@example.com","password":"secret123"})", "application/json"},
        {"/identitytoolkit.googleapis.com/v1/accounts:sendOobCode",
         R"({"requestType":"PASSWORD_RESET","email":"ada@example.com"})", "application/json"},
        {"/identitytoolkit.googleapis.com/v1/accounts:lookup", R"({"idToken":")" + token + R"("})", "application/json"},
        {"/securetoken.googleapis.com/v1/token", "grant_type=refresh_token&refresh_token=x",
         "application/x-www-form-urlencoded"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.path);
        // The path carries no key at all, and no user token is sent.
        const auto missing = client().post(c.path, c.body, {}, {}, c.type);
        EXPECT_EQ(missing.status, 403) << missing.raw;
        const auto wrong = client().post(c.path + "?key=guess", c.body, {}, {}, c.type);
        // A wrong key gives 400, not the 403 of a missing key, along with the fixed message
        // checked next.
        EXPECT_EQ(wrong.status, 400);
        EXPECT_EQ(error_message(wrong), "API key not valid. Please pass a valid API key.");
        // Naming the key twice, once right and once guessed, is refused as well.
        EXPECT_EQ(client().post(c.path + "?key=k&key=guess", c.body, {}, {}, c.type).status, 400);
    }
    // No reset mail went out and eve was never created, so the refused calls did their work only
    // after the key check, if at all.
    EXPECT_EQ(mails(), 0u);
    EXPECT_EQ(error_message(
                  client().account("signInWithPassword", {{"email", "eve@example.com"}, {"password", "secret123"}})),
              "EMAIL_NOT_FOUND");

    // Documents need a token anyway; a key, when named, must be right.
    const std::string batch = std::string("/v1/projects/") + k_project + "/databases/(default)/documents:batchGet";
    const std::string body = Json{{"documents", {CloudClient::name("users/x/p/d")}}}.dump();
    EXPECT_EQ(client().post(batch + "?key=guess", body, token).status, 400);
    // post adds no key, so this call has none. Its 403 comes from the document rule denying ada
    // another user's path.
    EXPECT_EQ(client().post(batch, body, token).status, 403);  // another user's path: the rule, not the key
}

TEST_F(LocalCloudAbuse, TheInstallationKeyIsMadeOnceAndKeptPrivate) {
    // Here the service makes its own key. It must look like an API key, match cloud-api.key in the
    // data directory, and that file must have mode 0600, meaning owner read and write only.
    start(quick_tuning(), "");
    const std::string key = m_server->api_key();
    EXPECT_TRUE(plausible_api_key(key)) << key;
    EXPECT_EQ(read_file(m_dir.path / "cloud-api.key"), key);
    struct stat st {};
    ASSERT_EQ(::stat((m_dir.path / "cloud-api.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // CloudClient is used directly so the request carries the generated key instead of the k that
    // account() appends.
    const auto r = CloudClient(port()).post_json("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=" + key,
                                                 {{"email", "ada@example.com"}, {"password", "secret123"}});
    EXPECT_EQ(r.status, 200) << r.raw;

    start(quick_tuning(), "");
    // Starting again must return the stored key rather than make a new one.
    EXPECT_EQ(m_server->api_key(), key);  // so the client's stored sign-in, filed under it, is found again
}

// --- reset mail and codes ---

TEST_F(LocalCloudAbuse, ResetMailsPerAccountAreLimited) {
    start();
    sign_up("ada@example.com");
    sign_up("bob@example.com");
    // The first five reset mails for ada are accepted and sent.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(
            client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "ada@example.com"}}).status,
            200);
    CloudClient flood = client();
    // The flood spells the address with capitals, so the per-account limit must match addresses
    // regardless of case. All 300 are refused and the mail count stays at five.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(error_message(
                      flood.account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "ADA@example.com"}})),
                  "RESET_PASSWORD_EXCEED_LIMIT");  // the client's auth/too-many-requests
    EXPECT_EQ(mails(), 5u);
    // Bob's allowance is untouched, which shows the limit is per account, not shared.
    EXPECT_EQ(client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "bob@example.com"}}).status,
              200);
}

TEST_F(LocalCloudAbuse, AResetLinkFromAnEarlierRunIsWorthlessAndSaysSo) {
    start();
    sign_up("ada@example.com");
    const std::string code = reset_code("ada@example.com");
    start();  // the app was restarted; someone else may have held the port meanwhile

    // The code from the previous run opens a 400 page that asks for a new link and has no password
    // form.
    const auto english = client().get("/__/auth/action?mode=resetPassword&oobCode=" + code + "&lang=en");
    EXPECT_EQ(english.status, 400);
    EXPECT_NE(english.raw.find("Ask for a new link"), std::string::npos);
    EXPECT_EQ(english.raw.find("name=\"newPassword\""), std::string::npos);
    const auto arabic = client().get("/__/auth/action?mode=resetPassword&oobCode=" + code + "&lang=ar");
    // The same page in Arabic is marked right-to-left and carries its own wording.
    EXPECT_NE(arabic.raw.find("<html lang=\"ar\" dir=\"rtl\">"), std::string::npos);
    EXPECT_NE(arabic.raw.find("اطلب رابطاً جديداً"), std::string::npos);

    // Posting the form directly and calling resetPassword with the old code both fail, and the
    // password stays secret123.
    const auto posted =
        client().post("/__/auth/action", "mode=resetPassword&oobCode=" + code + "&newPassword=taken-over&lang=en", {},
                      {}, "application/x-www-form-urlencoded");
    EXPECT_NE(posted.raw.find("Ask for a new link"), std::string::npos);
    EXPECT_EQ(error_message(client().account("resetPassword", {{"oobCode", code}, {"newPassword", "taken-over"}})),
              "EXPIRED_OOB_CODE");
    EXPECT_EQ(error_message(sign_in("ada@example.com", "taken-over")), "INVALID_PASSWORD");
    EXPECT_EQ(sign_in("ada@example.com", "secret123").status, 200);

    // A code of this run still works, and a made-up one is only "expired".
    const std::string fresh = reset_code("ada@example.com");
    EXPECT_EQ(client().get("/__/auth/action?mode=resetPassword&oobCode=" + fresh + "&lang=en").status, 200);
    // This keeps the first eight characters of a code from this run and pads it with 43 'A's. The
    // result is refused with 400 but without the earlier-run wording.
    const auto made_up = client().get("/__/auth/action?mode=resetPassword&oobCode=" + fresh.substr(0, 8) +
                                      std::string(43, 'A') + "&lang=en");
    EXPECT_EQ(made_up.status, 400);
    EXPECT_EQ(made_up.raw.find("Ask for a new link"), std::string::npos);
}

// --- revocation ---

TEST_F(LocalCloudAbuse, APasswordChangeRevokesTokensIssuedInTheSameSecond) {
    start();
    sign_up("ada@example.com");
    // The rounds chain passwords: round 0 signs in with secret123 and sets new-pass-0, round 1
    // signs in with new-pass-0 and sets new-pass-1, and so on. The old token must be refused and
    // the new one accepted each time.
    for (int round = 0; round < 3; ++round) {
        const auto before =
            sign_in("ada@example.com", round == 0 ? "secret123" : "new-pass-" + std::to_string(round - 1));
        ASSERT_EQ(before.status, 200) << before.raw;
        const std::string old_token = before.body["idToken"];
        const auto changed =
            client().account("update", {{"idToken", old_token}, {"password", "new-pass-" + std::to_string(round)}});
        ASSERT_EQ(changed.status, 200) << changed.raw;
        EXPECT_EQ(error_message(client().account("lookup", {{"idToken", old_token}})), "TOKEN_EXPIRED");
        EXPECT_EQ(client().account("lookup", {{"idToken", changed.body["idToken"]}}).status, 200);
    }
}

// A token already accepted on document requests, with the account's
// revocation time read, must still be refused on the very next one once a
// password change (by the signed-in user or by a reset link) revokes it.
TEST_F(LocalCloudAbuse, ATokenRevokedAfterUseIsRefusedOnTheNextDocumentRequest) {
    start();
    sign_up("ada@example.com");
    // Reads one document under the user's own path and returns only the status.
    const auto batch_get = [&](const std::string& uid, const std::string& token) {
        return client().rpc(":batchGet", {{"documents", {CloudClient::name("users/" + uid + "/p/d")}}}, token).status;
    };
    // The password-change round runs first and sets new-pass-0, which the reset round then signs
    // in with. Swapping the order would break that sign-in.
    for (const bool by_reset : {false, true}) {
        SCOPED_TRACE(by_reset ? "reset link" : "password change");
        const auto before = sign_in("ada@example.com", by_reset ? "new-pass-0" : "secret123");
        ASSERT_EQ(before.status, 200) << before.raw;
        const std::string uid = before.body["localId"], old_token = before.body["idToken"];
        // Three accepted reads come first, so the old token has been used on document requests
        // before it is revoked.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(batch_get(uid, old_token), 200);

        std::string fresh_token;
        if (by_reset) {
            const std::string code = reset_code("ada@example.com");
            ASSERT_EQ(client().account("resetPassword", {{"oobCode", code}, {"newPassword", "new-pass-1"}}).status,
                      200);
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
        // Asking again after the fresh token is accepted shows that its success does not bring the
        // old token back.
        EXPECT_EQ(batch_get(uid, old_token), 401);
    }
}

}  // namespace
}  // namespace zelt::local_cloud::testing
