#pragma once
// The account endpoints (sign-up, sign-in, lookup, update, reset mail, reset,
// token refresh) and the ID-token check the document endpoints rely on.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "local_cloud/accounts/id_token_verifier.hpp"
#include "local_cloud/accounts/password_hash.hpp"
#include "local_cloud/accounts/reset_mail_limiter.hpp"
#include "local_cloud/accounts/sign_in_limiter.hpp"
#include "local_cloud/http/http.hpp"
#include "local_cloud/storage/store.hpp"

namespace zelt::local_cloud {

struct AccountSettings {
    std::string project_id;
    std::int64_t token_lifetime_s = 3600;
    SignInLimits sign_in;
    std::int64_t reset_code_lifetime_ms = 60 * 60 * 1000;
    int max_reset_mails = 5;
    std::int64_t reset_mail_window_ms = 60 * 60 * 1000;
    PasswordCost password_cost;
    unsigned max_concurrent_hashes = 4;
};

// What a reset code is worth to this run of the service.
struct ResetCodeCheck {
    enum class State { live, earlier_run, unknown } state = State::unknown;
    std::string email;  // for a live code
};

// Hands a reset code to the user (the outbox), in the language of the
// locale the request named; answers false when it cannot.
using ResetMailer = std::function<bool(const std::string& email, const std::string& code, const std::string& locale)>;

class Accounts {
public:
    Accounts(Store& store, std::string signing_key, AccountSettings settings, ResetMailer mailer);

    HttpReply sign_up(const std::string& body);
    HttpReply sign_in(const std::string& body);
    HttpReply lookup(const std::string& body);
    HttpReply update(const std::string& body);
    HttpReply send_oob_code(const std::string& body, const std::string& locale = {});
    HttpReply reset_password(const std::string& body);
    HttpReply refresh(const std::string& form_body);

    // The account of a valid, unexpired, unrevoked ID token, or the account
    // protocol's error code for it.
    std::variant<UserRecord, std::string> verify(std::string_view id_token);
    // The uid of a token `verify` accepts, none for one it refuses; reads no
    // more of the account than its revocation time.
    std::optional<std::string> signed_in_uid(std::string_view id_token);

    // For the reset page. Codes carry the tag of the run that issued them, so
    // a link from before a restart is told apart from a used or made-up one.
    ResetCodeCheck check_reset_code(const std::string& code);
    // Empty on success, else the error code (INVALID_OOB_CODE, WEAK_PASSWORD...).
    std::string apply_reset(const std::string& code, const std::string& new_password);

private:
    nlohmann::json issue_tokens(const UserRecord& user, std::int64_t auth_time_s);
    std::string id_token_for(const UserRecord& user, std::int64_t auth_time_s, std::int64_t now_us);
    // Ends older sessions and lifts the sign-in delay; the revocation time.
    std::int64_t set_password(const std::string& uid, const std::string& hash);

    Store& m_store;
    std::string m_key;
    IdTokenVerifier m_tokens;
    AccountSettings m_settings;
    ResetMailer m_mailer;
    PasswordHasher m_hasher;
    SignInLimiter m_sign_in_limiter;
    ResetMailLimiter m_reset_mail_limiter;
    std::string m_run_tag;  // random, new at every start
};

// A user as the lookup and update replies describe it.
nlohmann::json describe_user(const UserRecord& user);

}  // namespace zelt::local_cloud
