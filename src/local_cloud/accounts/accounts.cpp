/*
 * Serves the account endpoints over a Store: sign-up, sign-in, lookup, profile update, reset mail,
 * reset and token refresh, each parsing a JSON or form body into an HttpReply. Sign-up, sign-in
 * and a password change in update go through issue_tokens, which stores only the SHA-256 of a
 * fresh refresh token and signs an ID token lasting token_lifetime_s. A password change moves the
 * account's valid_since time, so verify and signed_in_uid refuse ID tokens issued before it. Reset
 * codes begin with a tag drawn once per run, which tells codes of an earlier run apart.
 */
#include "local_cloud/accounts/accounts.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "lib/base64.hpp"
#include "lib/text.hpp"
#include "local_cloud/accounts/id_token.hpp"
#include "local_cloud/protocol/wire.hpp"
#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {

namespace {

using Json = nlohmann::json;

// Shortest password accepted at sign-up, update and reset; size() counts bytes, not characters.
constexpr std::size_t k_min_password = 6;
// Longest address plausible_email accepts, in bytes.
constexpr std::size_t k_max_email = 254;
constexpr const char* k_weak_password = "WEAK_PASSWORD : Password should be at least 6 characters";
constexpr const char* k_too_many =
    "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled due to many failed login "
    "attempts. You can immediately restore it by resetting your password or you can try again later.";
constexpr std::size_t k_run_tag_length = 8;
// 43 is the unpadded base64url length of 32 bytes (256 bits / 6 = 42.7, rounded up), so a
// well-formed code is 51 characters.
constexpr std::size_t k_reset_code_length = k_run_tag_length + 43;  // + 32 random bytes in base64url

// Wall-clock microseconds since the epoch, the unit of issue times and valid_since.
std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t now_ms() { return now_us() / 1000; }

// A token carrying a microsecond issue time is judged by it; otherwise iat is scaled up (iat 5
// gives 5000000). With seconds alone, a token signed just after a password change, in the same
// second, would scale to below valid_since_us and be refused.
std::int64_t issued_us_of(const IdClaims& claims) {
    return claims.issued_us != 0 ? claims.issued_us : claims.iat * 1000000;
}

// One @ with text on both sides; no spaces or control characters, so the
// address is also safe in a mail header.
bool plausible_email(const std::string& email) {
    if (email.empty() || email.size() > k_max_email) return false;
    const auto at = email.find('@');
    // "a@b" passes; "@b", "a@", "ab" and "a@b@c" fail.
    if (at == 0 || at == std::string::npos || at + 1 == email.size() || email.find('@', at + 1) != std::string::npos)
        return false;
    // Bytes 0x20 and below and DEL refuse the address; bytes above 0x7F pass.
    return std::none_of(email.begin(), email.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

Json provider_info(const UserRecord& u) {
    // The account's only provider entry is the password one, keyed by its e-mail.
    Json info = {{"providerId", "password"}, {"federatedId", u.email}, {"email", u.email}, {"rawId", u.email}};
    if (!u.display_name.empty()) info["displayName"] = u.display_name;
    return Json::array({info});
}

// Reads the body, turning malformed input into the account protocol's error.
template <class F>
HttpReply guarded(const std::string& body, F&& handler) {
    try {
        // Only InvalidInput becomes INVALID_ARGUMENT; any other exception from the handler reaches
        // the caller.
        return handler(read_json_object(body));
    } catch (const InvalidInput& e) {
        return account_error("INVALID_ARGUMENT : " + e.message);
    }
}

}  // namespace

Json describe_user(const UserRecord& u) {
    Json user = {
        {"localId", u.uid},
        {"email", u.email},
        {"passwordHash", "UkVEQUNURUQ="},  // a fixed stand-in; the real hash never leaves the store
        {"emailVerified", false},
        {"passwordUpdatedAt", u.password_updated_ms},
        {"providerUserInfo", provider_info(u)},
        {"validSince", std::to_string(u.valid_since_us / 1000000)},
        {"lastLoginAt", std::to_string(u.last_login_ms)},
        {"createdAt", std::to_string(u.created_ms)},
    };
    if (!u.display_name.empty()) user["displayName"] = u.display_name;
    return user;
}

// m_tokens reads m_key and m_hasher reads m_settings; members start in declaration order, not in
// the order of this list.
Accounts::Accounts(Store& store, std::string signing_key, AccountSettings settings, ResetMailer mailer)
    : m_store(store),
      m_key(std::move(signing_key)),
      m_tokens(settings.project_id, m_key),
      m_settings(std::move(settings)),
      m_mailer(std::move(mailer)),
      m_hasher(m_settings.password_cost, m_settings.max_concurrent_hashes),
      m_sign_in_limiter(m_settings.sign_in),
      m_reset_mail_limiter(m_settings.max_reset_mails, m_settings.reset_mail_window_ms),
      m_run_tag(random_alnum(k_run_tag_length)) {
    // Codes of an earlier run carry another tag and are answered EXPIRED_OOB_CODE before any
    // lookup, so their stored hashes are dropped here.
    m_store.forget_reset_codes();
}

std::string Accounts::id_token_for(const UserRecord& user, std::int64_t auth_time_s, std::int64_t now_us_) {
    // Never before the account's revocation time, even if the clock steps back.
    const std::int64_t issued_us = std::max(now_us_, user.valid_since_us);
    // iat and exp are whole seconds; issued_us keeps the full precision the revocation checks
    // compare.
    const std::int64_t iat = issued_us / 1000000;
    IdClaims claims{user.uid, user.email, user.display_name, auth_time_s, iat, iat + m_settings.token_lifetime_s,
                    issued_us};
    return sign_id_token(claims, m_settings.project_id, m_key);
}

Json Accounts::issue_tokens(const UserRecord& user, std::int64_t auth_time_s) {
    // The client gets the token once; only its hash is stored, so a refresh hashes what the client
    // sends back.
    const std::string refresh = encode_base64(random_bytes(32), base64_url);
    // The auth second is handed to the store in milliseconds, e.g. 1700 s as 1700000.
    m_store.add_refresh_token(sha256(refresh), user.uid, auth_time_s * 1000);
    return Json{{"idToken", id_token_for(user, auth_time_s, now_us())},
                {"refreshToken", refresh},
                {"expiresIn", std::to_string(m_settings.token_lifetime_s)}};
}

std::variant<UserRecord, std::string> Accounts::verify(std::string_view id_token) {
    // Signature and expiry are checked against the current second; expired maps to TOKEN_EXPIRED,
    // every other problem to INVALID_ID_TOKEN.
    const auto checked = m_tokens.verify(id_token, now_ms() / 1000);
    if (const auto* problem = std::get_if<TokenProblem>(&checked))
        return std::string(*problem == TokenProblem::expired ? "TOKEN_EXPIRED" : "INVALID_ID_TOKEN");
    const auto& claims = std::get<IdClaims>(checked);
    auto user = m_store.user_by_uid(claims.uid);
    if (!user) return std::string("USER_NOT_FOUND");
    // A token issued before the last password change counts as expired even while its exp is still
    // ahead.
    if (issued_us_of(claims) < user->valid_since_us) return std::string("TOKEN_EXPIRED");
    return std::move(*user);
}

std::optional<std::string> Accounts::signed_in_uid(std::string_view id_token) {
    auto checked = m_tokens.verify(id_token, now_ms() / 1000);
    auto* claims = std::get_if<IdClaims>(&checked);
    if (!claims) return std::nullopt;
    const auto revoked_before = m_store.revocation_time(claims->uid);
    // No revocation time for the uid refuses the token, as does an issue time before it.
    if (!revoked_before || issued_us_of(*claims) < *revoked_before) return std::nullopt;
    return std::move(claims->uid);
}

HttpReply Accounts::sign_up(const std::string& body) {
    return guarded(body, [&](const Json& req) {
        const auto email = string_member(req, "email");
        const auto password = string_member(req, "password");
        const auto display_name = string_member(req, "displayName");
        // Checks run in a fixed order, so a request with several problems reports the first:
        // missing email, invalid email, missing password, weak password.
        if (!email || email->empty()) return account_error("MISSING_EMAIL");
        if (!plausible_email(*email)) return account_error("INVALID_EMAIL");
        if (!password || password->empty()) return account_error("MISSING_PASSWORD");
        if (password->size() < k_min_password) return account_error(k_weak_password);
        // Addresses are stored and looked up in ASCII lower case, so "A@B" and "a@b" are one
        // account.
        const std::string address = ascii_lower(*email);
        // This early check spares a hash; a failed insert_user below is answered with the same
        // code.
        if (m_store.user_by_email(address)) return account_error("EMAIL_EXISTS");

        auto hash = m_hasher.hash(*password);
        if (!hash) return rpc_error(500, "INTERNAL_ERROR");
        const std::int64_t now = now_ms();
        // The four times are one instant: three in milliseconds, the last in microseconds.
        UserRecord user{random_alnum(28), address, *hash, display_name.value_or(""), now, now, now, now * 1000};
        if (!m_store.insert_user(user)) return account_error("EMAIL_EXISTS");

        // auth_time is the sign-up second.
        Json reply = issue_tokens(user, now / 1000);
        reply["kind"] = "identitytoolkit#SignupNewUserResponse";
        reply["localId"] = user.uid;
        reply["email"] = user.email;
        if (!user.display_name.empty()) reply["displayName"] = user.display_name;
        return json_reply(200, reply);
    });
}

HttpReply Accounts::sign_in(const std::string& body) {
    return guarded(body, [&](const Json& req) {
        const auto email = string_member(req, "email");
        const auto password = string_member(req, "password");
        if (!email || !plausible_email(*email)) return account_error("INVALID_EMAIL");
        if (!password || password->empty()) return account_error("MISSING_PASSWORD");
        const auto user = m_store.user_by_email(ascii_lower(*email));
        // No password is tried for an unknown address, so there is nothing to count.
        if (!user) return account_error("EMAIL_NOT_FOUND");
        const std::int64_t now = now_ms();
        // A positive answer from begin_try refuses the attempt before the password is hashed, so a
        // right password does not help while it lasts.
        if (m_sign_in_limiter.begin_try(user->uid) > 0) return account_error(k_too_many);
        if (!m_hasher.verify(*password, user->password_hash)) return account_error("INVALID_PASSWORD");
        // The count is cleared only after a correct password.
        m_sign_in_limiter.clear(user->uid);
        // Refresh later takes this login time as the auth_time of the tokens it signs.
        m_store.set_last_login(user->uid, now);

        Json reply = issue_tokens(*user, now / 1000);
        reply["kind"] = "identitytoolkit#VerifyPasswordResponse";
        reply["localId"] = user->uid;
        reply["email"] = user->email;
        // displayName is sent even when empty, unlike the sign-up reply.
        reply["displayName"] = user->display_name;
        reply["registered"] = true;
        return json_reply(200, reply);
    });
}

HttpReply Accounts::lookup(const std::string& body) {
    return guarded(body, [&](const Json& req) {
        const auto token = string_member(req, "idToken");
        if (!token) return account_error("MISSING_ID_TOKEN");
        auto user = verify(*token);
        if (const auto* code = std::get_if<std::string>(&user)) return account_error(*code);
        return json_reply(200, {{"kind", "identitytoolkit#GetAccountInfoResponse"},
                                {"users", Json::array({describe_user(std::get<UserRecord>(user))})}});
    });
}

HttpReply Accounts::update(const std::string& body) {
    return guarded(body, [&](const Json& req) {
        const auto token = string_member(req, "idToken");
        if (!token) return account_error("MISSING_ID_TOKEN");
        auto verified = verify(*token);
        if (const auto* code = std::get_if<std::string>(&verified)) return account_error(*code);
        UserRecord user = std::get<UserRecord>(std::move(verified));
        // An address change is refused only after the token check, so a bad token reports its own
        // error first.
        if (req.contains("email")) return account_error("OPERATION_NOT_ALLOWED");

        const auto password = string_member(req, "password");
        // A present password shorter than six bytes stops the request before any change, the
        // display name included.
        if (password && password->size() < k_min_password) return account_error(k_weak_password);

        // The name is set before deleteAttribute is read, so a request that sets a name and
        // deletes DISPLAY_NAME ends with none.
        if (const auto name = string_member(req, "displayName")) {
            user.display_name = *name;
            m_store.set_display_name(user.uid, user.display_name);
        }
        if (const auto it = req.find("deleteAttribute"); it != req.end()) {
            if (!it->is_array()) return account_error("INVALID_ARGUMENT");
            if (std::find(it->begin(), it->end(), Json("DISPLAY_NAME")) != it->end()) {
                user.display_name.clear();
                m_store.set_display_name(user.uid, "");
            }
        }

        Json reply = {{"kind", "identitytoolkit#SetAccountInfoResponse"},
                      {"localId", user.uid},
                      {"email", user.email},
                      {"providerUserInfo", provider_info(user)},
                      {"passwordHash", "UkVEQUNURUQ="},
                      {"emailVerified", false}};
        if (!user.display_name.empty()) reply["displayName"] = user.display_name;

        // The password is set last: its new valid_since ends the token just used, so fresh tokens
        // dated from the change are merged into the reply.
        if (password) {
            auto hash = m_hasher.hash(*password);
            if (!hash) return rpc_error(500, "INTERNAL_ERROR");
            user.valid_since_us = set_password(user.uid, *hash);
            reply.update(issue_tokens(user, user.valid_since_us / 1000000));
        }
        return json_reply(200, reply);
    });
}

HttpReply Accounts::send_oob_code(const std::string& body, const std::string& locale) {
    return guarded(body, [&](const Json& req) {
        const auto type = string_member(req, "requestType");
        // Only password-reset mails are served; a missing requestType compares unequal and is
        // refused too.
        if (type != "PASSWORD_RESET") return account_error("OPERATION_NOT_ALLOWED");
        const auto email = string_member(req, "email");
        if (!email || email->empty()) return account_error("MISSING_EMAIL");
        if (!plausible_email(*email)) return account_error("INVALID_EMAIL");
        const auto user = m_store.user_by_email(ascii_lower(*email));
        if (!user) return account_error("EMAIL_NOT_FOUND");
        // The limiter counts per account uid, so differently cased spellings of one address share
        // a count.
        if (!m_reset_mail_limiter.allow(user->uid, now_ms())) return account_error("RESET_PASSWORD_EXCEED_LIMIT");

        // Code = run tag + 43 base64url characters; the store keeps its SHA-256 and an expiry of
        // now plus reset_code_lifetime_ms.
        const std::string code = m_run_tag + encode_base64(random_bytes(32), base64_url);
        m_store.add_reset_code(sha256(code), user->uid, now_ms() + m_settings.reset_code_lifetime_ms);
        // The code stays stored when the mail cannot be handed over.
        if (!m_mailer(user->email, code, locale)) return rpc_error(500, "INTERNAL_ERROR");
        return json_reply(200, {{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", user->email}});
    });
}

std::int64_t Accounts::set_password(const std::string& uid, const std::string& hash) {
    const std::int64_t now = now_us();
    // Older sessions end: their refresh tokens go and their ID tokens are refused.
    m_store.set_password(uid, hash, now / 1000, now);
    // A new password also lifts any sign-in lock on the account.
    m_sign_in_limiter.clear(uid);
    // The change instant in microseconds lets update date the new tokens from it.
    return now;
}

ResetCodeCheck Accounts::check_reset_code(const std::string& code) {
    using State = ResetCodeCheck::State;
    // A code of another length or with bytes outside the base64url alphabet is answered as unknown
    // without a store lookup.
    const bool well_formed =
        code.size() == k_reset_code_length &&
        std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
    if (!well_formed) return {};
    // A tag from another run is reported as expired rather than invalid.
    if (code.compare(0, k_run_tag_length, m_run_tag) != 0) return {State::earlier_run, {}};
    // The same lookup takes false here and true in apply_reset, which alone goes on to set a
    // password.
    const auto uid = m_store.reset_code_owner(sha256(code), now_ms(), false);
    if (!uid) return {};
    const auto user = m_store.user_by_uid(*uid);
    if (!user) return {};
    return {State::live, user->email};
}

std::string Accounts::apply_reset(const std::string& code, const std::string& new_password) {
    // The length is checked before the code, so a short password is reported even for a bad code.
    if (new_password.size() < k_min_password) return k_weak_password;
    // Repeating the check lets a direct caller such as the reset page get EXPIRED_OOB_CODE too.
    if (check_reset_code(code).state == ResetCodeCheck::State::earlier_run) return "EXPIRED_OOB_CODE";
    const auto uid = m_store.reset_code_owner(sha256(code), now_ms(), true);
    if (!uid) return "INVALID_OOB_CODE";
    auto hash = m_hasher.hash(new_password);
    if (!hash) return "INTERNAL_ERROR";
    set_password(*uid, *hash);
    return {};
}

HttpReply Accounts::reset_password(const std::string& body) {
    return guarded(body, [&](const Json& req) {
        const auto code = string_member(req, "oobCode");
        if (!code || code->empty()) return account_error("MISSING_OOB_CODE");
        const auto checked = check_reset_code(*code);
        if (checked.state == ResetCodeCheck::State::earlier_run) return account_error("EXPIRED_OOB_CODE");
        if (checked.state != ResetCodeCheck::State::live) return account_error("INVALID_OOB_CODE");
        Json reply = {{"kind", "identitytoolkit#ResetPasswordResponse"},
                      {"email", checked.email},
                      {"requestType", "PASSWORD_RESET"}};
        // Without newPassword the request only checks the code and echoes its address, changing
        // nothing.
        if (const auto password = string_member(req, "newPassword")) {
            // apply_reset checks the code again and can still fail, for instance when it expired
            // in between.
            const std::string problem = apply_reset(*code, *password);
            if (!problem.empty()) return account_error(problem);
        }
        return json_reply(200, reply);
    });
}

HttpReply Accounts::refresh(const std::string& form_body) {
    std::map<std::string, std::string> form;
    try {
        // Refresh takes a form body, not JSON, so it has its own parse guard.
        form = read_form(form_body);
    } catch (const InvalidInput&) {
        return account_error("INVALID_ARGUMENT");
    }
    // operator[] inserts an empty entry for an absent key, so a missing field reads as an empty
    // string.
    if (form["grant_type"] != "refresh_token") return account_error("INVALID_GRANT_TYPE");
    const std::string& refresh = form["refresh_token"];
    if (refresh.empty()) return account_error("MISSING_REFRESH_TOKEN");
    const auto uid = m_store.refresh_token_owner(sha256(refresh));
    // Unknown covers revoked (password changed): the client must sign in again.
    if (!uid) return account_error("TOKEN_EXPIRED");
    const auto user = m_store.user_by_uid(*uid);
    if (!user) return account_error("USER_NOT_FOUND");

    // auth_time is the last sign-in second, not the refresh instant; id_token_for still lifts the
    // issue time to valid_since.
    const std::string token = id_token_for(*user, user->last_login_ms / 1000, now_us());
    // One ID token goes out as both access_token and id_token, and the refresh token is returned
    // unchanged.
    return json_reply(200, {{"access_token", token},
                            {"expires_in", std::to_string(m_settings.token_lifetime_s)},
                            {"token_type", "Bearer"},
                            {"refresh_token", refresh},
                            {"id_token", token},
                            {"user_id", user->uid},
                            {"project_id", m_settings.project_id}});
}

}  // namespace zelt::local_cloud
