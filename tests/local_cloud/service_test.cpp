// The service over loopback: accounts, documents, the access rule, the origin
// rule and the stored files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "cloud_client.hpp"
#include "lib/base64.hpp"
#include "lib/file_write.hpp"
#include "local_cloud/accounts/id_token.hpp"
#include "local_cloud/accounts/id_token_verifier.hpp"
#include "local_cloud/secrets.hpp"
#include "local_cloud/server.hpp"
#include "local_cloud/service.hpp"

namespace zelt::local_cloud::testing {
namespace {

// Holds the uid and tokens from one sign-up reply; sign_up fills a field with an empty string when
// the reply lacks it.
struct Account {
    std::string uid;
    std::string id_token;
    std::string refresh_token;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// size checks then catch.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns wall-clock seconds, the unit of the token times signed below.
std::int64_t now_s() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Remembering tokens that passed must not change a single answer: the same
// as the full check at every use, a remembered token refused once it expires,
// and nothing wrong when the memory is full.
TEST(IdTokenVerifier, AnswersAsTheFullCheckAtEveryUse) {
    // Both the verifier and verify_id_token check tokens against this 32-byte key.
    const std::string key(32, 'k');
    const auto token = [&](const std::string& uid, std::int64_t exp,
                           const std::string& signing_key = std::string(32, 'k'), const char* project = k_project) {
        // Every token carries the same times apart from its expiry; only the uid, the signing key
        // and the project vary.
        return sign_id_token(IdClaims{uid, uid + "@example.com", "", 100, 100, exp, 100000123}, project, signing_key);
    };
    std::string tampered = token("ada", 1000);
    // Flips the lowest bit of one character five past the first dot, inside the payload, so the
    // signature no longer covers what is sent.
    tampered[tampered.find('.') + 5] ^= 1;
    // The list holds a good token, a second good one with a later expiry, one signed with another
    // key, one for another project, the altered one, junk and an empty string.
    const std::vector<std::string> tokens = {token("ada", 1000),
                                             token("bob", 5000),
                                             token("ada", 1000, std::string(32, 'x')),
                                             token("ada", 1000, key, "other-project"),
                                             tampered,
                                             "abc",
                                             ""};
    // Two outcomes agree when both are the same problem, or both are claims with the same uid,
    // email, times and issue stamp.
    const auto same = [](const std::variant<IdClaims, TokenProblem>& a, const std::variant<IdClaims, TokenProblem>& b) {
        if (a.index() != b.index()) return false;
        if (const auto* p = std::get_if<TokenProblem>(&a)) return *p == std::get<TokenProblem>(b);
        const auto &x = std::get<IdClaims>(a), &y = std::get<IdClaims>(b);
        return x.uid == y.uid && x.email == y.email && x.iat == y.iat && x.exp == y.exp && x.issued_us == y.issued_us;
    };
    // A capacity of one forces every new token to push out the one remembered before it.
    for (const std::size_t capacity : {std::size_t{1024}, std::size_t{1}}) {
        IdTokenVerifier verifier(k_project, key, capacity);
        // At 999 the first token is still valid, and at 1000, its expiry, it is refused; 4999 and
        // 5000 do the same for the second token. Ending at 900, after 1000 has been seen, checks
        // that nothing remembered carries over: the answer must again be the full check's.
        for (const std::int64_t now : {500, 999, 1000, 4999, 5000, 900}) {
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                SCOPED_TRACE("capacity " + std::to_string(capacity) + ", token " + std::to_string(i) + " at " +
                             std::to_string(now));
                EXPECT_TRUE(same(verifier.verify(tokens[i], now), verify_id_token(tokens[i], k_project, key, now)));
            }
        }
    }
    // With the default capacity, an acceptance at 999 is remembered, yet asking again at 1000 must
    // still give expired.
    IdTokenVerifier verifier(k_project, key);
    ASSERT_TRUE(std::holds_alternative<IdClaims>(verifier.verify(tokens[0], 999)));
    const auto later = verifier.verify(tokens[0], 1000);
    ASSERT_TRUE(std::holds_alternative<TokenProblem>(later));
    EXPECT_EQ(std::get<TokenProblem>(later), TokenProblem::expired);
}

class LocalCloudService : public ::testing::Test {
protected:
    void SetUp() override { restart(); }

    // The old server is released before a new one opens the same folder, so a restart keeps the
    // database and keys. Port 0 lets the server pick a free port, and the client is pointed at
    // whatever port() reports.
    void restart() {
        m_server.reset();
        Tuning tuning;
        // Three failed sign-ins are allowed before refusals start, which the repeated-failure test
        // relies on.
        tuning.sign_in.free_tries = 3;
        // Longer than any test, so a refusal never lapses on a slow machine.
        tuning.sign_in.first_delay_ms = 60000;
        tuning.sign_in.max_delay_ms = 60000;
        // Small password hashing costs keep each sign-up quick.
        tuning.password_time_cost = 1;
        tuning.password_memory_kib = 64;
        // "k" is the API key that every request passes as key=k.
        auto server = Server::start(Options{m_dir.path.string(), 0, "zelt://localhost", k_project, "k"}, tuning);
        ASSERT_TRUE(server) << server.error();
        m_server = std::move(*server);
        m_client = std::make_unique<CloudClient>(m_server->port());
    }

    // Lists every mail file written so far. The order of directory_iterator is unspecified, so the
    // tests only count the mails or read a single one.
    std::vector<std::filesystem::path> outbox() const {
        std::vector<std::filesystem::path> mails;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.path / "outbox")) mails.push_back(e.path());
        return mails;
    }

    // Uses EXPECT rather than ASSERT, so a failed sign-up lets the test go on with empty strings
    // in the Account.
    Account sign_up(const std::string& email, const std::string& password = "secret123") {
        const auto r =
            client().account("signUp", {{"email", email}, {"password", password}, {"returnSecureToken", true}});
        EXPECT_EQ(r.status, 200) << r.raw;
        return Account{r.body.value("localId", ""), r.body.value("idToken", ""), r.body.value("refreshToken", "")};
    }

    // Sends all the writes in one commit, which the tests below show is applied whole or not at
    // all.
    Reply commit(const std::vector<Json>& writes, const std::string& token) {
        return client().rpc(":commit", {{"writes", Json(writes)}}, token);
    }

    // Builds an update with no mask or precondition, which sets the whole document.
    Json set_write(const std::string& path, const Json& fields) {
        return {{"update", {{"name", CloudClient::name(path)}, {"fields", fields}}}};
    }

    // Returns the first batchGet entry, which holds "found" or "missing"; returns null Json when
    // the body is not a non-empty array.
    Json get_doc(const std::string& path, const std::string& token) {
        const auto r = client().rpc(":batchGet", {{"documents", {CloudClient::name(path)}}}, token);
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.body.is_array() && !r.body.empty() ? r.body[0] : Json();
    }

    // Returns only the status, for checks where the document itself does not matter.
    int get_doc_status(const std::string& path, const std::string& token) {
        return client().rpc(":batchGet", {{"documents", {CloudClient::name(path)}}}, token).status;
    }

    CloudClient& client() { return *m_client; }

    TempDir m_dir;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<CloudClient> m_client;
};

TEST_F(LocalCloudService, SignUpRejectsBadInputWithTheProtocolsCodes) {
    // The address is registered first, so a differently cased copy below meets EMAIL_EXISTS;
    // addresses are compared without regard to case.
    sign_up("taken@example.com");
    const struct {
        Json body;
        std::string message_prefix;
    } cases[] = {
        {{{"email", "Taken@Example.com"}, {"password", "secret123"}}, "EMAIL_EXISTS"},
        {{{"email", "not-an-email"}, {"password", "secret123"}}, "INVALID_EMAIL"},
        {{{"email", "a b@example.com"}, {"password", "secret123"}}, "INVALID_EMAIL"},
        {{{"email", "new@example.com"}, {"password", "123"}}, "WEAK_PASSWORD : "},
        {{{"email", "new@example.com"}}, "MISSING_PASSWORD"},
        {{{"password", "secret123"}}, "MISSING_EMAIL"},
        {{{"email", 5}, {"password", "secret123"}}, "INVALID_ARGUMENT"},
    };
    for (const auto& c : cases) {
        const auto r = client().account("signUp", c.body);
        EXPECT_EQ(r.status, 400) << c.body;
        // rfind with position 0 is a starts-with test, since WEAK_PASSWORD carries further text
        // after the prefix.
        EXPECT_EQ(error_message(r).rfind(c.message_prefix, 0), 0u) << c.body << " -> " << r.raw;
    }
    // A body that is not JSON at all is refused with 400.
    EXPECT_EQ(client().post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", "{not json").status, 400);
}

TEST_F(LocalCloudService, SignInAndLookupDescribeTheAccountWithoutItsHash) {
    const auto ada = sign_up("ada@example.com");
    // The uid is 28 characters, and the ID token has three dot-separated parts.
    ASSERT_EQ(ada.uid.size(), 28u);
    ASSERT_EQ(std::count(ada.id_token.begin(), ada.id_token.end(), '.'), 2);

    // The address is written with different case yet still signs in, and the token lasts 3600
    // seconds.
    const auto good = client().account("signInWithPassword", {{"email", "ADA@example.com"}, {"password", "secret123"}});
    ASSERT_EQ(good.status, 200) << good.raw;
    EXPECT_EQ(good.body["localId"], ada.uid);
    EXPECT_EQ(good.body["expiresIn"], "3600");

    // A wrong password and an unknown address give distinct codes.
    EXPECT_EQ(
        error_message(client().account("signInWithPassword", {{"email", "ada@example.com"}, {"password", "wrong!!"}})),
        "INVALID_PASSWORD");
    EXPECT_EQ(
        error_message(client().account("signInWithPassword", {{"email", "bob@example.com"}, {"password", "x1234567"}})),
        "EMAIL_NOT_FOUND");

    const auto look = client().account("lookup", {{"idToken", good.body["idToken"]}});
    ASSERT_EQ(look.status, 200) << look.raw;
    const Json& user = look.body["users"][0];
    EXPECT_EQ(user["localId"], ada.uid);
    EXPECT_EQ(user["email"], "ada@example.com");
    // The client persists these and insists on strings when it restores the user.
    EXPECT_TRUE(user["createdAt"].is_string());
    EXPECT_TRUE(user["lastLoginAt"].is_string());
    EXPECT_EQ(user["providerUserInfo"][0]["providerId"], "password");
    // The stored password hash, recognisable by its "$argon2" prefix, never appears in the reply.
    EXPECT_EQ(look.raw.find("$argon2"), std::string::npos);
}

TEST_F(LocalCloudService, DisplayNameIsEchoedStoredAndCarriedByRefreshedTokens) {
    const auto ada = sign_up("ada@example.com");
    // returnSecureToken is asked for, yet a name change alone brings no tokens.
    const auto upd =
        client().account("update", {{"idToken", ada.id_token}, {"displayName", "Ada L"}, {"returnSecureToken", true}});
    ASSERT_EQ(upd.status, 200) << upd.raw;
    EXPECT_EQ(upd.body["displayName"], "Ada L");
    EXPECT_FALSE(upd.body.contains("idToken"));  // tokens only come as a full set

    EXPECT_EQ(client().account("lookup", {{"idToken", ada.id_token}}).body["users"][0]["displayName"], "Ada L");

    // The refresh goes as a form-encoded body and is answered with the same refresh token and a
    // new access token.
    const auto refreshed = client().post("/securetoken.googleapis.com/v1/token?key=k",
                                         "grant_type=refresh_token&refresh_token=" + ada.refresh_token, {}, {},
                                         "application/x-www-form-urlencoded");
    ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
    EXPECT_EQ(refreshed.body["refresh_token"], ada.refresh_token);
    EXPECT_EQ(refreshed.body["expires_in"], "3600");
    const std::string token = refreshed.body["access_token"];
    // The token's middle part is base64url JSON; decoding it shows that the new name and the uid
    // are carried in the claims.
    const auto payload = Json::parse(*zelt::decode_base64_to_string(
        token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1), zelt::base64_url));
    EXPECT_EQ(payload["name"], "Ada L");
    EXPECT_EQ(payload["user_id"], ada.uid);

    // An unknown refresh token is answered with TOKEN_EXPIRED.
    EXPECT_EQ(error_message(client().post("/securetoken.googleapis.com/v1/token?key=k",
                                          "grant_type=refresh_token&refresh_token=nope", {}, {},
                                          "application/x-www-form-urlencoded")),
              "TOKEN_EXPIRED");
}

TEST_F(LocalCloudService, ChangingThePasswordEndsOlderSessions) {
    const auto ada = sign_up("ada@example.com");
    const std::string older = ada.id_token;
    // The older token still works before the change.
    ASSERT_EQ(client().account("lookup", {{"idToken", older}}).status, 200);
    // Sessions are told apart by the second they began in.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    const auto changed = client().account(
        "update", {{"idToken", ada.id_token}, {"password", "brand-new-1"}, {"returnSecureToken", true}});
    ASSERT_EQ(changed.status, 200) << changed.raw;
    ASSERT_TRUE(changed.body.contains("idToken") && changed.body.contains("refreshToken") &&
                changed.body.contains("expiresIn"));

    // After the change, the older token is refused with TOKEN_EXPIRED for lookup and with 401 for
    // documents. The new token reads the same path with 200, although nothing is stored there.
    EXPECT_EQ(error_message(client().account("lookup", {{"idToken", older}})), "TOKEN_EXPIRED");
    EXPECT_EQ(get_doc_status("users/" + ada.uid + "/p/d", older), 401);
    EXPECT_EQ(get_doc_status("users/" + ada.uid + "/p/d", changed.body["idToken"]), 200);
    // The refresh token from sign-up is ended too.
    EXPECT_EQ(error_message(client().post("/securetoken.googleapis.com/v1/token?key=k",
                                          "grant_type=refresh_token&refresh_token=" + ada.refresh_token, {}, {},
                                          "application/x-www-form-urlencoded")),
              "TOKEN_EXPIRED");
    EXPECT_EQ(
        client().account("signInWithPassword", {{"email", "ada@example.com"}, {"password", "brand-new-1"}}).status,
        200);
    // A password update applies the same length rule as sign-up.
    EXPECT_EQ(error_message(client().account("update", {{"idToken", changed.body["idToken"]}, {"password", "123"}}))
                  .rfind("WEAK_PASSWORD", 0),
              0u);
}

TEST_F(LocalCloudService, RepeatedFailedSignInsAreRefusedEvenWithTheRightPassword) {
    sign_up("ada@example.com");
    // Each wrong try is answered INVALID_PASSWORD until the three free tries are spent.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(error_message(
                      client().account("signInWithPassword", {{"email", "ada@example.com"}, {"password", "nope123"}})),
                  "INVALID_PASSWORD");
    // The fourth try has the right password and is refused all the same; the 60-second delay set
    // in restart keeps the refusal in force for the rest of the test.
    const auto blocked =
        client().account("signInWithPassword", {{"email", "ada@example.com"}, {"password", "secret123"}});
    EXPECT_EQ(error_message(blocked).rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u) << blocked.raw;
    // Another address is not affected.
    sign_up("bob@example.com");
    // The count of failures is kept per address.
    EXPECT_EQ(client().account("signInWithPassword", {{"email", "bob@example.com"}, {"password", "secret123"}}).status,
              200);
}

TEST_F(LocalCloudService, PasswordResetMailLeadsToAPageThatSetsANewPassword) {
    const auto ada = sign_up("ada@example.com");
    // An unknown address gets EMAIL_NOT_FOUND and no mail, as the single mail counted below shows.
    EXPECT_EQ(error_message(
                  client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "zed@example.com"}})),
              "EMAIL_NOT_FOUND");
    const auto sent =
        client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "ada@example.com"}});
    ASSERT_EQ(sent.status, 200) << sent.raw;

    const auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].extension(), ".eml");
    // Only the owner may read or write the mail file.
    EXPECT_EQ(std::filesystem::status(mails[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string mail = read_file(mails[0]);
    EXPECT_NE(mail.find("To: <ada@example.com>"), std::string::npos);
    EXPECT_NE(mail.find("Subject: Reset your password for ZELT"), std::string::npos);
    std::smatch link;
    // Captures the port, the path with its query, and the code; the link points at the loopback
    // address.
    ASSERT_TRUE(std::regex_search(
        mail, link, std::regex("http://127\\.0\\.0\\.1:(\\d+)(/__/auth/action\\?\\S*oobCode=([A-Za-z0-9_-]+)\\S*)")));
    // The link's port is the one the server actually listens on.
    EXPECT_EQ(std::stoi(link[1]), m_server->port());
    EXPECT_NE(link[2].str().find("&lang=en"), std::string::npos);
    const std::string code = link[3];

    const auto page = client().get(link[2]);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.raw.find("ada@example.com"), std::string::npos);
    EXPECT_NE(page.raw.find("name=\"newPassword\""), std::string::npos);
    // The form itself also asks the browser for 12 characters.
    EXPECT_NE(page.raw.find("minlength=\"12\""), std::string::npos);

    // The page asks what registration asks: 12 characters, counted as characters.
    const auto post_password = [&](const std::string& encoded) {
        return client().post("/__/auth/action",
                             "mode=resetPassword&oobCode=" + code + "&newPassword=" + encoded + "&lang=en", {}, {},
                             "application/x-www-form-urlencoded");
    };
    // Each weak password gets the form back with status 200 and the length message, so the page is
    // shown again rather than an error.
    for (const std::string weak :
         {"abc", "Abcdefghi1%21",  // 11 characters meeting every other rule
          "%D9%83%D9%84%D9%85%D8%A9%D9%83%D9%84%D9%85%D8%A9%D9%83%D9%84%D9%85"}) {  // 11 Arabic letters, 22 bytes
        const auto refused = post_password(weak);
        EXPECT_EQ(refused.status, 200);
        EXPECT_NE(refused.raw.find("Use at least 12 characters."), std::string::npos) << weak;
        EXPECT_NE(refused.raw.find("name=\"newPassword\""), std::string::npos);
    }
    // The eleven-character password was not set.
    EXPECT_EQ(error_message(
                  client().account("signInWithPassword", {{"email", "ada@example.com"}, {"password", "Abcdefghi1!"}})),
              "INVALID_PASSWORD");
    // The plus signs are sent as %2B. The sign-in with "fresh+pass+12" below shows they were
    // decoded to '+' and not to spaces.
    const auto done = post_password("fresh%2Bpass%2B12");
    EXPECT_EQ(done.status, 200);
    EXPECT_NE(done.raw.find("Password changed"), std::string::npos);

    EXPECT_EQ(
        client().account("signInWithPassword", {{"email", "ada@example.com"}, {"password", "fresh+pass+12"}}).status,
        200);
    EXPECT_EQ(error_message(
                  client().account("signInWithPassword", {{"email", "ada@example.com"}, {"password", "secret123"}})),
              "INVALID_PASSWORD");
    // The code is spent, and sessions from before the change are over.
    EXPECT_EQ(client().get("/__/auth/action?mode=resetPassword&oobCode=" + code).status, 400);
    // Opening the link again already gave 400, and the API now refuses the spent code as
    // INVALID_OOB_CODE.
    EXPECT_EQ(error_message(client().account("resetPassword", {{"oobCode", code}, {"newPassword", "another1"}})),
              "INVALID_OOB_CODE");
    // The refresh token from sign-up no longer works.
    EXPECT_EQ(error_message(client().post("/securetoken.googleapis.com/v1/token?key=k",
                                          "grant_type=refresh_token&refresh_token=" + ada.refresh_token, {}, {},
                                          "application/x-www-form-urlencoded")),
              "TOKEN_EXPIRED");
}

TEST_F(LocalCloudService, ResetMailAndItsPageSpeakTheLanguageOfTheAskingPage) {
    sign_up("ada@example.com");
    // The locale header asks for Arabic.
    const auto sent = client().account("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "ada@example.com"}},
                                       {{"X-Firebase-Locale", "ar-EG"}});
    ASSERT_EQ(sent.status, 200) << sent.raw;
    const auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    const std::string mail = read_file(mails[0]);
    // The headers end at the first empty line, "\r\n\r\n".
    const std::string headers = mail.substr(0, mail.find("\r\n\r\n"));
    // Headers stay ASCII, lines within the mail limit; the body is Arabic.
    EXPECT_TRUE(std::all_of(headers.begin(), headers.end(), [](unsigned char c) { return c < 0x80; })) << headers;
    std::istringstream lines(headers);
    // Every header line stays at or below 78 characters.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 78u) << line;
    std::string subject;
    // Non-ASCII header text is sent as UTF-8 base64 encoded words. Each word is decoded and
    // appended, and one that cannot be decoded becomes "?" so that the subject compare fails.
    const std::regex word("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]+)\\?=");
    for (auto it = std::sregex_iterator(headers.begin(), headers.end(), word); it != std::sregex_iterator(); ++it)
        if (auto decoded = decode_base64_to_string((*it)[1].str()))
            subject += *decoded;
        else
            subject += "?";
    EXPECT_EQ(subject, "إعادة تعيين كلمة مرور ZELT");
    EXPECT_NE(headers.find("Content-Language: ar"), std::string::npos);
    EXPECT_NE(mail.find("اتبع هذا الرابط لإعادة تعيين كلمة مرور حسابك"), std::string::npos);
    std::smatch link;
    ASSERT_TRUE(std::regex_search(mail, link, std::regex("(/__/auth/action\\?\\S*oobCode=([A-Za-z0-9_-]+)\\S*)")));
    // The link carries lang=ar, so the page it opens uses the same language.
    EXPECT_NE(link[1].str().find("&lang=ar"), std::string::npos);

    const auto page = client().get(link[1]);
    // The page is laid out right to left.
    EXPECT_NE(page.raw.find("<html lang=\"ar\" dir=\"rtl\">"), std::string::npos);
    EXPECT_NE(page.raw.find("كلمة المرور الجديدة"), std::string::npos);
    // A hidden lang field keeps the language on the form's post.
    EXPECT_NE(page.raw.find("name=\"lang\" value=\"ar\""), std::string::npos);
    const auto refused = client().post(
        "/__/auth/action", "mode=resetPassword&oobCode=" + std::string(link[2]) + "&newPassword=short&lang=ar", {}, {},
        "application/x-www-form-urlencoded");
    // A short password is refused with the message in that language.
    EXPECT_NE(refused.raw.find("استخدم 12 حرفاً على الأقل."), std::string::npos);
}

TEST_F(LocalCloudService, CommitAppliesSetMergeUpdateAddAndDeleteWithServerTimes) {
    const auto a = sign_up("ada@example.com");
    const std::string doc = "users/" + a.uid + "/progress/data";
    // xp is given as the number 5 and comes back below as the string "5".
    Json set = set_write(
        doc, {{"xp", {{"integerValue", 5}}},
              {"nested", {{"mapValue", {{"fields", {{"a", {{"integerValue", "1"}}}, {"b", {{"stringValue", "x"}}}}}}}}},
              {"days", {{"mapValue", {{"fields", {{"2024-01-15", {{"integerValue", "1"}}}}}}}}}});
    // The server fills updatedAt with the request time.
    set["updateTransforms"] = {{{"fieldPath", "updatedAt"}, {"setToServerValue", "REQUEST_TIME"}}};
    const auto first = commit({set}, a.id_token);
    ASSERT_EQ(first.status, 200) << first.raw;
    const std::string t1 = first.body["commitTime"];
    // Commit times are written with six fraction digits.
    EXPECT_TRUE(std::regex_match(t1, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)")));
    // The transform result equals the commit time.
    EXPECT_EQ(first.body["writeResults"][0]["transformResults"][0]["timestampValue"], t1);

    // Merge: only masked paths change; a masked path missing from fields is deleted.
    Json merge = set_write(doc, {{"nested", {{"mapValue", {{"fields", {{"c", {{"integerValue", "2"}}}}}}}}},
                                 {"days", {{"mapValue", {{"fields", {{"2024-01-16", {{"integerValue", "5"}}}}}}}}}});
    // nested.b is masked but absent from fields, so it is deleted; nested.a and xp are not masked,
    // so they stay. The day key is backquoted because it starts with a digit and holds dashes.
    merge["updateMask"] = {{"fieldPaths", {"nested.c", "nested.b", "days.`2024-01-16`"}}};
    ASSERT_EQ(commit({merge}, a.id_token).status, 200);
    Json found = get_doc(doc, a.id_token)["found"];
    EXPECT_EQ(found["fields"]["xp"], (Json{{"integerValue", "5"}}));
    EXPECT_EQ(found["fields"]["nested"]["mapValue"]["fields"],
              (Json{{"a", {{"integerValue", "1"}}}, {"c", {{"integerValue", "2"}}}}));
    // The masked day is added beside the existing one.
    EXPECT_EQ(found["fields"]["days"]["mapValue"]["fields"].size(), 2u);
    // createTime stays that of the first commit, while updateTime moves.
    EXPECT_EQ(found["createTime"], t1);
    EXPECT_NE(found["updateTime"], t1);

    // Update of a missing document: 404 and nothing written.
    Json update = set_write("users/" + a.uid + "/dailyTasks/2024-01-15", {{"n", {{"integerValue", "1"}}}});
    // exists:true on a document that is not there is answered with 404, and nothing is written.
    update["updateMask"] = {{"fieldPaths", {"n"}}};
    update["currentDocument"] = {{"exists", true}};
    const auto missing = commit({update}, a.id_token);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(error_message(missing),
              "No document to update: " + CloudClient::name("users/" + a.uid + "/dailyTasks/2024-01-15"));
    EXPECT_TRUE(get_doc("users/" + a.uid + "/dailyTasks/2024-01-15", a.id_token).contains("missing"));

    // Add: must not exist yet.
    Json add = set_write("users/" + a.uid + "/activities/A1", {{"kind", {{"stringValue", "study"}}}});
    // exists:false makes this an add: the first commit creates the document, and the repeat meets
    // 409.
    add["currentDocument"] = {{"exists", false}};
    ASSERT_EQ(commit({add}, a.id_token).status, 200);
    EXPECT_EQ(commit({add}, a.id_token).status, 409);

    // Batch delete, a missing document included.
    const auto del = commit({{{"delete", CloudClient::name("users/" + a.uid + "/activities/A1")}},
                             {{"delete", CloudClient::name("users/" + a.uid + "/activities/none")}}},
                            a.id_token);
    EXPECT_EQ(del.status, 200) << del.raw;
    EXPECT_TRUE(get_doc("users/" + a.uid + "/activities/A1", a.id_token).contains("missing"));
}

TEST_F(LocalCloudService, ACommitIsWholeOrAbsent) {
    const auto a = sign_up("ada@example.com");
    // An empty document is created so that the add below conflicts with it.
    Json later = set_write("users/" + a.uid + "/x/exists", {});
    ASSERT_EQ(commit({later}, a.id_token).status, 200);
    Json conflict = later;
    conflict["currentDocument"] = {{"exists", false}};
    // The valid first write and the conflicting add go in one commit; the 409 leaves the first
    // write absent too.
    const auto r =
        commit({set_write("users/" + a.uid + "/x/first", {{"v", {{"booleanValue", true}}}}), conflict}, a.id_token);
    EXPECT_EQ(r.status, 409);
    EXPECT_TRUE(get_doc("users/" + a.uid + "/x/first", a.id_token).contains("missing"));
}

// What a transaction of the client library sends: writes on the versions it
// read, and a verify for each document read but not written.
TEST_F(LocalCloudService, ATransactionCommitsOnlyOnTheVersionsItRead) {
    const auto a = sign_up("ada@example.com");
    const std::string record = "users/" + a.uid + "/vaultConfig/main";
    const std::string entry = "users/" + a.uid + "/vault/e1";
    const std::string fresh = "users/" + a.uid + "/vault/e2";
    ASSERT_EQ(commit({set_write(record, {{"v", {{"integerValue", "1"}}}}), set_write(entry, {})}, a.id_token).status,
              200);
    const std::string read_record = get_doc(record, a.id_token)["found"]["updateTime"];
    // Server times carry six fraction digits. nanos appends "000" before the Z to give the nine
    // digits the library sends, so T00:00:00.123456Z becomes T00:00:00.123456000Z, and both must
    // match as the same instant.
    const std::string read_entry = get_doc(entry, a.id_token)["found"]["updateTime"];
    // The library sends nine fraction digits.
    const auto nanos = [](const std::string& t) { return t.substr(0, t.size() - 1) + "000Z"; };
    // A verify carries only a precondition and writes nothing.
    const auto verify = [&](const std::string& path, const Json& condition) {
        return Json{{"verify", CloudClient::name(path)}, {"currentDocument", condition}};
    };
    // Attaches the updateTime precondition of the version that was read.
    const auto on_version = [&](Json write, const std::string& time) {
        write["currentDocument"] = {{"updateTime", time}};
        return write;
    };

    // The record changes under the transaction: nothing of it lands, and the
    // answer is the one the library retries on.
    ASSERT_EQ(commit({set_write(record, {{"v", {{"integerValue", "2"}}}})}, a.id_token).status, 200);
    // The record was changed after it was read, so this commit runs on a stale version.
    const auto stale = commit({on_version(set_write(entry, {{"x", {{"integerValue", "1"}}}}), nanos(read_entry)),
                               verify(record, {{"updateTime", nanos(read_record)}})},
                              a.id_token);
    // An updateTime that no longer matches gives 400 with FAILED_PRECONDITION, and the entry write
    // in the same commit is not applied.
    EXPECT_EQ(stale.status, 400) << stale.raw;
    EXPECT_EQ(stale.body["error"]["status"], "FAILED_PRECONDITION");
    EXPECT_FALSE(get_doc(entry, a.id_token)["found"]["fields"].contains("x"));

    // On the versions read, it lands; a verify writes nothing.
    const std::string now_record = get_doc(record, a.id_token)["found"]["updateTime"];
    // The record is verified at its current time in the six digits returned, and the fresh path is
    // verified as still missing.
    const auto fine = commit({on_version(set_write(entry, {{"x", {{"integerValue", "1"}}}}), nanos(read_entry)),
                              verify(record, {{"updateTime", now_record}}), verify(fresh, {{"exists", false}})},
                             a.id_token);
    ASSERT_EQ(fine.status, 200) << fine.raw;
    // There is one write result for each of the three writes, the verifies included.
    EXPECT_EQ(fine.body["writeResults"].size(), 3u);
    EXPECT_EQ(get_doc(record, a.id_token)["found"]["updateTime"], now_record);
    EXPECT_TRUE(get_doc(fresh, a.id_token).contains("missing"));
    EXPECT_EQ(get_doc(entry, a.id_token)["found"]["fields"]["x"], (Json{{"integerValue", "1"}}));

    // A document deleted since it was read, or created since it was read as missing.
    ASSERT_EQ(commit({{{"delete", CloudClient::name(entry)}}, set_write(fresh, {})}, a.id_token).status, 200);
    // The entry was deleted and the fresh path created after both were read. An updateTime
    // precondition on the deleted document gives 400, while exists:false on the document that now
    // exists gives 409.
    EXPECT_EQ(commit({on_version(set_write(entry, {}), nanos(read_entry))}, a.id_token).status, 400);
    EXPECT_EQ(commit({verify(fresh, {{"exists", false}})}, a.id_token).status, 409);
    EXPECT_TRUE(get_doc(entry, a.id_token).contains("missing"));

    // The access rule holds for a verify as for any write.
    const auto b = sign_up("bob@example.com");
    // Another account's verify of this record is refused with 403.
    EXPECT_EQ(commit({verify(record, {{"exists", true}})}, b.id_token).status, 403);
}

TEST_F(LocalCloudService, MalformedOrUnsupportedWritesAreRefusedWhole) {
    const auto a = sign_up("ada@example.com");
    const std::string good = CloudClient::name("users/" + a.uid + "/x/y");
    // NAME stands for a valid document name of the caller's.
    const struct {
        std::string write;
        int status;
    } table[] = {
        {R"({"update":{"name":"NAME","fields":{"v":{"integerValue":"1.5"}}}})", 400},
        {R"({"update":{"name":"NAME","fields":{"v":{"stringValue":"a","booleanValue":true}}}})", 400},
        {R"({"update":{"name":"NAME","fields":{"v":{"timestampValue":"2024-01-01T00:00:00+00:00"}}}})", 400},
        {R"({"update":{"name":"NAME/z"}})", 400},
        {R"({"update":{"name":"NAME"},"delete":"NAME"})", 400},
        {R"({"update":{"name":"NAME"},"updateMask":{"fieldPaths":["a.`b"]}})", 400},
        {R"({"update":{"name":"NAME"},"updateTransforms":[{"fieldPath":"n","increment":{"integerValue":"1"}}]})", 501},
        {R"({"update":{"name":"NAME"},"currentDocument":{"updateTime":"2024-01-01T00:00:00+00:00"}})", 400},
        {R"({"update":{"name":"NAME"},"currentDocument":{"exists":true,"updateTime":"2024-01-01T00:00:00Z"}})", 400},
        {R"({"verify":"NAME"})", 400},
        {R"({"verify":"NAME","update":{"name":"NAME"},"currentDocument":{"exists":false}})", 400},
        {R"({"transform":{"document":"NAME"}})", 501},
    };
    struct Case {
        Json write;
        int status;
    };
    std::vector<Case> cases;
    // Each NAME becomes the caller's own document name. Every case is sent after a valid write, so
    // x/before staying missing shows that no commit was applied in part. The cases include a
    // fractional integer, two value kinds in one value, offsets instead of Z, a name one segment
    // too long, an update with a delete, an unclosed backquote, and both exists and updateTime;
    // increments and transforms get 501.
    for (const auto& t : table)
        cases.push_back({Json::parse(std::regex_replace(t.write, std::regex("NAME"), good)), t.status});
    // A name in another project, otherwise the caller's own path.
    const std::string other_project =
        std::string(R"({"update":{"name":"projects/other/databases/(default)/documents/users/)") + a.uid + R"(/x/y"}})";
    cases.push_back({Json::parse(other_project), 400});
    for (const auto& c : cases) {
        const auto r = commit({set_write("users/" + a.uid + "/x/before", {}), c.write}, a.id_token);
        EXPECT_EQ(r.status, c.status) << c.write << " -> " << r.raw;
    }
    EXPECT_TRUE(get_doc("users/" + a.uid + "/x/before", a.id_token).contains("missing"));
}

TEST_F(LocalCloudService, RunQueryOrdersByTypeThenNameDropsDocumentsWithoutTheFieldAndLimits) {
    const auto a = sign_up("ada@example.com");
    const std::string col = "users/" + a.uid + "/activities/";
    // The documents hold values of several kinds in one field, one numeric tie, and one document
    // without the field.
    const std::pair<const char*, Json> docs[] = {
        {"n1", {{"at", {{"integerValue", "10"}}}}},
        {"n2", {{"at", {{"doubleValue", 2.5}}}}},
        {"t1", {{"at", {{"timestampValue", "2024-01-04T00:00:00.000000000Z"}}}}},
        {"t2", {{"at", {{"timestampValue", "2024-01-03T23:59:59.5Z"}}}}},
        {"s1", {{"at", {{"stringValue", "b"}}}}},
        {"z0", {{"at", {{"nullValue", nullptr}}}}},
        {"b1", {{"at", {{"booleanValue", true}}}}},
        {"tie", {{"at", {{"integerValue", "10"}}}}},
        {"nofield", {{"other", {{"integerValue", "1"}}}}},
    };
    std::vector<Json> writes;
    for (const auto& [id, fields] : docs) writes.push_back(set_write(col + id, fields));
    // This is not a direct child, so no query below may return it.
    writes.push_back(set_write(col + "n1/sub/deeper", {{"at", {{"integerValue", "0"}}}}));  // not a direct child
    ASSERT_EQ(commit(writes, a.id_token).status, 200);

    // Keeps the last name segment of each returned document and skips a lone readTime entry.
    const auto ids = [](const Reply& r) {
        std::vector<std::string> out;
        for (const auto& e : r.body)
            if (e.contains("document")) {
                const std::string name = e["document"]["name"];
                out.push_back(name.substr(name.rfind('/') + 1));
            }
        return out;
    };
    const std::string parent = "/users/" + a.uid + ":runQuery";
    const auto asc = client().rpc(parent,
                                  {{"structuredQuery",
                                    {{"from", {{{"collectionId", "activities"}}}},
                                     {"orderBy", {{{"field", {{"fieldPath", "at"}}}, {"direction", "ASCENDING"}}}}}}},
                                  a.id_token);
    ASSERT_EQ(asc.status, 200) << asc.raw;
    // Null comes first, then booleans, then numbers, with integers and doubles compared by value
    // (2.5 before 10) and the tie at 10 broken by name. Timestamps follow by instant (23:59:59.5
    // on the 3rd before midnight on the 4th), then strings.
    EXPECT_EQ(ids(asc), (std::vector<std::string>{"z0", "b1", "n2", "n1", "tie", "t2", "t1", "s1"}));

    const auto desc = client().rpc(parent,
                                   {{"structuredQuery",
                                     {{"from", {{{"collectionId", "activities"}}}},
                                      {"orderBy",
                                       {{{"field", {{"fieldPath", "at"}}}, {"direction", "DESCENDING"}},
                                        {{"field", {{"fieldPath", "__name__"}}}, {"direction", "DESCENDING"}}}},
                                      {"limit", 4}}}},
                                   a.id_token);
    // The name is descending too, so "tie" comes before "n1", and the limit of 4 stops there.
    EXPECT_EQ(ids(desc), (std::vector<std::string>{"s1", "t1", "t2", "tie"}));

    const auto all =
        client().rpc(parent, {{"structuredQuery", {{"from", {{{"collectionId", "activities"}}}}}}}, a.id_token);
    // With no order, the document without the field is kept as well.
    EXPECT_EQ(ids(all).size(), 9u);  // no order: every direct child, by name
    EXPECT_EQ(ids(all).front(), "b1");

    // An empty collection is answered with 200 and one entry holding only readTime.
    const auto none =
        client().rpc(parent, {{"structuredQuery", {{"from", {{{"collectionId", "empty"}}}}}}}, a.id_token);
    ASSERT_EQ(none.status, 200);
    ASSERT_EQ(none.body.size(), 1u);
    EXPECT_TRUE(none.body[0].contains("readTime"));
}

TEST_F(LocalCloudService, RestPatchCreatesOrReplacesTheWholeDocument) {
    const auto a = sign_up("ada@example.com");
    const std::string url = std::string("/v1/projects/") + k_project + "/databases/(default)/documents/users/" + a.uid;
    // The REST patch writes the document named by the URL, here the account's own users document.
    const auto created = client().patch(url,
                                        {{"fields",
                                          {{"uid", {{"stringValue", a.uid}}},
                                           {"streak", {{"integerValue", "0"}}},
                                           {"gone", {{"nullValue", nullptr}}}}}},
                                        a.id_token);
    ASSERT_EQ(created.status, 200) << created.raw;
    EXPECT_EQ(created.body["name"], CloudClient::name("users/" + a.uid));
    // A nullValue sent as JSON null comes back as the text NULL_VALUE.
    EXPECT_EQ(created.body["fields"]["gone"], (Json{{"nullValue", "NULL_VALUE"}}));

    const auto replaced = client().patch(url, {{"fields", {{"role", {{"stringValue", "user"}}}}}}, a.id_token);
    ASSERT_EQ(replaced.status, 200);
    // The second patch replaces all fields rather than merging them, and keeps the creation time.
    EXPECT_EQ(replaced.body["fields"].size(), 1u);
    EXPECT_EQ(replaced.body["createTime"], created.body["createTime"]);

    const auto read = client().get(url, a.id_token);
    EXPECT_EQ(read.body["fields"], replaced.body["fields"]);
    // A patch with updateMask is refused as unsupported.
    EXPECT_EQ(client().patch(url + "?updateMask.fieldPaths=role", {{"fields", Json::object()}}, a.id_token).status,
              501);
    // A path below that does not exist gets 404.
    EXPECT_EQ(client().get(url + "/none/x", a.id_token).status, 404);
}

TEST_F(LocalCloudService, NoAccountReachesAnotherAccountsDocuments) {
    const auto a = sign_up("ada@example.com");
    const auto b = sign_up("bob@example.com");
    const std::string b_doc = "users/" + b.uid + "/vault/config";
    ASSERT_EQ(commit({set_write(b_doc, {{"secret", {{"stringValue", "b's"}}}})}, b.id_token).status, 200);
    // This is the document as its owner sees it; it is compared at the end.
    const Json before = get_doc(b_doc, b.id_token)["found"];

    // Tokens: A's own, one signed with another key, one expired (signed right), none, junk.
    const std::string key = read_file(m_dir.path / "cloud-signing.key");
    // The signing key read from the data folder signs the expired and numeric-alg tokens exactly
    // as the service would; times are wall-clock seconds.
    const auto t = now_s();
    const std::string forged_for_b =
        sign_id_token(IdClaims{b.uid, "bob@example.com", "", t, t, t + 3600}, k_project, std::string(32, 'x'));
    const std::string expired_b =
        sign_id_token(IdClaims{b.uid, "bob@example.com", "", t - 7200, t - 7200, t - 3600}, k_project, key);
    // The forged token with its signature part dropped, keeping the final dot.
    const std::string unsigned_b = forged_for_b.substr(0, forged_for_b.rfind('.') + 1);
    const std::string signed_b = sign_id_token(IdClaims{b.uid, "bob@example.com", "", t, t, t + 3600}, k_project, key);
    // A valid payload and signature behind a header whose alg is a number.
    const std::string numeric_alg_b = encode_base64(R"({"alg":1})", base64_url) + signed_b.substr(signed_b.find('.'));
    // A token that fails its checks is answered 401, while another account's valid token or no
    // token at all gets 403.
    const struct {
        std::string name;
        std::string token;
        int status;
    } callers[] = {{"other account", a.id_token, 403},    {"forged", forged_for_b, 401}, {"expired", expired_b, 401},
                   {"unsigned", unsigned_b, 401},         {"no token", "", 403},         {"junk", "abc", 401},
                   {"alg not a text", numeric_alg_b, 401}};

    const std::string base = std::string("/v1/projects/") + k_project + "/databases/(default)/documents";
    // Each caller tries every route to the document: set, delete, batchGet, runQuery, REST get,
    // and a REST patch of the users document.
    for (const auto& c : callers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commit({set_write(b_doc, {{"secret", {{"stringValue", "overwritten"}}}})}, c.token).status, c.status);
        EXPECT_EQ(commit({{{"delete", CloudClient::name(b_doc)}}}, c.token).status, c.status);
        EXPECT_EQ(client().rpc(":batchGet", {{"documents", {CloudClient::name(b_doc)}}}, c.token).status, c.status);
        EXPECT_EQ(client()
                      .rpc("/users/" + b.uid + ":runQuery",
                           {{"structuredQuery", {{"from", {{{"collectionId", "vault"}}}}}}}, c.token)
                      .status,
                  c.status);
        EXPECT_EQ(client().get(base + "/" + b_doc, c.token).status, c.status);
        EXPECT_EQ(client().patch(base + "/users/" + b.uid, {{"fields", Json::object()}}, c.token).status, c.status);
        // The refusal body names a status.
        const auto denied = client().get(base + "/" + b_doc, c.token);
        EXPECT_TRUE(denied.body["error"].contains("status")) << denied.raw;
    }
    // A commit mixing an own and a foreign write is refused whole.
    EXPECT_EQ(commit({set_write("users/" + a.uid + "/x/y", {}), set_write(b_doc, {})}, a.id_token).status, 403);
    // A commit mixing an own write and a foreign one gets 403 as a whole, and the own write is not
    // made.
    EXPECT_TRUE(get_doc("users/" + a.uid + "/x/y", a.id_token).contains("missing"));
    // Queries over every user are not an escape either.
    EXPECT_EQ(
        client().rpc(":runQuery", {{"structuredQuery", {{"from", {{{"collectionId", "users"}}}}}}}, a.id_token).status,
        403);

    // After every attempt, including the root query over users, the document is unchanged.
    EXPECT_EQ(get_doc(b_doc, b.id_token)["found"], before);
    // No attempt created the users document.
    EXPECT_EQ(client().get(base + "/users/" + b.uid, b.id_token).status, 404);
}

TEST_F(LocalCloudService, CrossOriginRepliesNameOnlyTheApplicationsOrigin) {
    // A preflight from the application's origin is answered with 204, naming that origin, with
    // Authorization among the allowed headers and PATCH among the methods.
    const auto pre = client().options("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", "zelt://localhost");
    EXPECT_EQ(pre.status, 204);
    EXPECT_EQ(pre.headers.find("Access-Control-Allow-Origin")->second, "zelt://localhost");
    EXPECT_NE(pre.headers.find("Access-Control-Allow-Headers")->second.find("Authorization"), std::string::npos);
    EXPECT_NE(pre.headers.find("Access-Control-Allow-Methods")->second.find("PATCH"), std::string::npos);

    // Errors carry the header too, or the client could not read them.
    sign_up("ada@example.com");
    const auto err = client().post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                                   R"({"email":"ada@example.com","password":"secret123"})", {}, "zelt://localhost");
    EXPECT_EQ(err.status, 400);
    EXPECT_EQ(err.headers.find("Access-Control-Allow-Origin")->second, "zelt://localhost");

    // A request from any other origin is refused with 403, and the sign-up it carried does not
    // happen.
    const auto foreign =
        client().post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                      R"({"email":"eve@example.com","password":"secret123"})", {}, "http://evil.example");
    EXPECT_EQ(foreign.status, 403);
    // A preflight from that origin is refused as well.
    EXPECT_EQ(client().options("/v1/x", "http://evil.example").status, 403);
    EXPECT_EQ(error_message(
                  client().account("signInWithPassword", {{"email", "eve@example.com"}, {"password", "secret123"}})),
              "EMAIL_NOT_FOUND");
}

TEST_F(LocalCloudService, OversizedBodiesAreRefused) {
    const auto a = sign_up("ada@example.com");
    // Sends 5 MiB of text in one value; the reply is 413 and still carries the origin header.
    const std::string big(5 * 1024 * 1024, 'x');
    const auto r = commit({set_write("users/" + a.uid + "/x/y", {{"v", {{"stringValue", big}}}})}, a.id_token);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.headers.count("Access-Control-Allow-Origin"), 1u);
}

TEST_F(LocalCloudService, StateAndKeySurviveARestartAndStayPrivate) {
    const auto a = sign_up("ada@example.com");
    ASSERT_EQ(commit({set_write("users/" + a.uid + "/p/d", {{"v", {{"integerValue", "7"}}}})}, a.id_token).status, 200);
    const std::string key = read_file(m_dir.path / "cloud-signing.key");
    // The signing key is 32 bytes.
    EXPECT_EQ(key.size(), 32u);
    for (const char* file : {"cloud-signing.key", "cloud.sqlite3"}) {
        struct stat st {};
        ASSERT_EQ(::stat((m_dir.path / file).c_str(), &st), 0);
        // Both the key file and the database are readable and writable by their owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    restart();
    // On restart the key is read back, not made again.
    EXPECT_EQ(read_file(m_dir.path / "cloud-signing.key"), key);
    // The ID token issued before the restart still opens the same documents.
    EXPECT_EQ(get_doc("users/" + a.uid + "/p/d", a.id_token)["found"]["fields"]["v"], (Json{{"integerValue", "7"}}));
    EXPECT_EQ(client().account("lookup", {{"idToken", a.id_token}}).status, 200);
}

// ---- a first start cut short ----

Result<std::unique_ptr<Service>> open_service(const std::filesystem::path& dir) {
    // Opens the Service directly on a folder, with no HTTP server, using the same project and
    // origin as the server tests.
    ServiceConfig config;
    config.data_dir = dir.string();
    config.project_id = k_project;
    config.allowed_origin = "zelt://localhost";
    return Service::open(std::move(config));
}

// The writes a child process may make before it ends itself.
int g_steps_left = 0;
// The exit code a cut child ends with, distinct from the 0 and 1 that a finished start returns.
constexpr int k_cut = 42;

TEST(LocalCloudFirstStart, ACutAtAnyStepLeavesAFolderTheNextStartOpens) {
    int step = 1;
    // Round n ends the child at the n-th write step the start reports. Rounds go on until a child
    // finishes the start on its own.
    for (;; ++step) {
        SCOPED_TRACE("cut after write step " + std::to_string(step));
        TempDir dir;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_steps_left = step;
            // Called at each write step. _Exit ends the child at once without running destructors,
            // so its copy of TempDir does not remove the folder the parent goes on to open.
            observe_write_steps([](WriteStep) {
                if (--g_steps_left == 0) std::_Exit(k_cut);
            });
            std::_Exit(open_service(dir.path) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit code 0 means the start made every write before the count ran out.
        if (WEXITSTATUS(status) == 0) break;  // the start made every write
        ASSERT_EQ(WEXITSTATUS(status), k_cut);

        // The next start must open whatever the cut left and find both keys whole.
        auto next = open_service(dir.path);
        ASSERT_TRUE(next) << next.error();
        EXPECT_EQ(read_file(dir.path / "cloud-signing.key").size(), 32u);
        EXPECT_TRUE(plausible_api_key(read_file(dir.path / "cloud-api.key")));
        // And the one after it reads the same keys.
        const std::string api_key = (*next)->config().api_key;
        // A third start must read back the API key the second one settled on.
        auto again = open_service(dir.path);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ((*again)->config().api_key, api_key);
    }
    // Two keys, each made in four steps: a cut was tried after every one.
    EXPECT_EQ(step, 9);
}

TEST(LocalCloudFirstStart, AnEmptyKeyFileIsMadeAgainAndOtherDamageStopsTheService) {
    enum class Kind { file, folder, link_to_nothing };
    const std::string damaged = "is damaged";
    const struct {
        const char* file;
        Kind kind;
        std::string content;  // what the file holds before the start
        const char* refusal;  // the end of the error, nullptr when the service starts
    } cases[] = {
        {"cloud-signing.key", Kind::file, "", nullptr},
        {"cloud-api.key", Kind::file, "", nullptr},
        {"cloud-signing.key", Kind::file, "short", "is damaged"},
        {"cloud-signing.key", Kind::file, std::string(33, 'k'), "is damaged"},
        {"cloud-api.key", Kind::file, "zelt" + std::string(35, '-'), "is damaged"},
        {"cloud-signing.key", Kind::folder, "", "is damaged"},
        {"cloud-signing.key", Kind::link_to_nothing, "", ": No such file or directory"},
    };
    // An empty key file is treated as not yet made and is filled. A signing key of the wrong
    // length, an API key of implausible form, or a folder in the key's place counts as damaged. A
    // link to nothing fails to open with the system's message.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of kind " + std::to_string(static_cast<int>(c.kind)) + " holding " +
                     std::to_string(c.content.size()) + " bytes");
        TempDir dir;
        const auto path = dir.path / c.file;
        switch (c.kind) {
            case Kind::file: std::ofstream(path, std::ios::binary) << c.content; break;
            case Kind::folder: std::filesystem::create_directory(path); break;
            // The link points to a path that is never created.
            case Kind::link_to_nothing: std::filesystem::create_symlink(dir.path / "missing", path); break;
        }
        auto opened = open_service(dir.path);
        const bool api = std::string(c.file) == "cloud-api.key";
        if (!c.refusal) {
            ASSERT_TRUE(opened) << opened.error();
            const std::string made = read_file(path);
            // The file made is a plausible API key or a 32-byte signing key, and only its owner
            // may read or write it.
            EXPECT_TRUE(api ? plausible_api_key(made) : made.size() == 32u);
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            auto again = open_service(dir.path);
            ASSERT_TRUE(again) << again.error();
            // A second start reads the file the first one made rather than making another.
            EXPECT_EQ(read_file(path), made) << "made once";
        } else {
            ASSERT_FALSE(opened);
            const std::string file = std::string(api ? "API key" : "signing key") + " file " + path.string();
            // The expected error is "the <key> file <path> is damaged", or "cannot open the <key>
            // file <path>" followed by the refusal text.
            EXPECT_EQ(opened.error(), std::string(c.refusal) == damaged ? "the " + file + " is damaged"
                                                                        : "cannot open the " + file + c.refusal);
        }
    }
}

TEST(LocalCloudFirstStart, TwoFirstStartsAtOnceAgreeOnOneKey) {
    // 300 rounds give the two loaders many chances to overlap.
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        const auto path = (dir.path / "cloud-signing.key").string();
        std::optional<Result<std::string>> keys[2];
        // Each thread raises ready and spins until both have, so the two calls start as close
        // together as possible.
        std::atomic<int> ready{0};
        std::thread other([&] {
            ++ready;
            while (ready < 2) {
            }
            keys[1] = load_or_create_key(path);
        });
        ++ready;
        while (ready < 2) {
        }
        keys[0] = load_or_create_key(path);
        other.join();
        // Both calls succeed and return the same key, and that key is what the file holds.
        ASSERT_TRUE(*keys[0] && *keys[1]);
        EXPECT_EQ(**keys[0], **keys[1]);
        EXPECT_EQ(read_file(path), **keys[0]);
    }
}

TEST(LocalCloudFolders, EveryFolderTheServiceMakesIsItsOwnersAlone) {
    TempDir dir;
    ::chmod(dir.path.c_str(), 0755);
    // The existing folder is made 0755 and the umask set to 022, under which folders made with
    // default modes would also come out 0755; the service must still make its own folders 0700.
    const mode_t umask_before = ::umask(022);
    // "a/b" does not exist yet, so the start must make both levels.
    auto server = Server::start(Options{(dir.path / "a/b").string(), 0, "zelt://localhost", k_project, "k"});
    ::umask(umask_before);
    ASSERT_TRUE(server) << server.error();
    const auto mode_of = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode_of(dir.path), 0755u) << "a folder that was there keeps its mode";
    // Each folder the service made, the outbox included, is 0700.
    for (const char* made : {"a", "a/b", "a/b/outbox"}) EXPECT_EQ(mode_of(dir.path / made), 0700u) << made;

    std::ofstream(dir.path / "file") << "x";
    // A data folder path that names an existing file makes the start fail, with an error that
    // names the path.
    auto onto_file = Server::start(Options{(dir.path / "file").string(), 0, "zelt://localhost", k_project, "k"});
    ASSERT_FALSE(onto_file);
    EXPECT_NE(onto_file.error().find((dir.path / "file").string()), std::string::npos) << onto_file.error();
}

}  // namespace
}  // namespace zelt::local_cloud::testing
