#pragma once
// The account endpoints (sign-up, sign-in, lookup, update, reset mail, reset,
// token refresh) and the ID-token check the document endpoints rely on.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "local_cloud/http.hpp"
#include "local_cloud/password_hash.hpp"
#include "local_cloud/sign_in_limiter.hpp"
#include "local_cloud/store.hpp"

namespace zelt::local_cloud {

struct AccountSettings {
    std::string project_id;
    std::int64_t token_lifetime_s = 3600;
    int max_failed_sign_ins = 10;
    std::int64_t failure_window_ms = 15 * 60 * 1000;
    std::int64_t reset_code_lifetime_ms = 60 * 60 * 1000;
    PasswordCost password_cost;
};

// Hands a reset code to the user (the outbox); answers false when it cannot.
using ResetMailer = std::function<bool(const std::string& email, const std::string& code)>;

class Accounts {
public:
    Accounts(Store& store, std::string signing_key, AccountSettings settings, ResetMailer mailer);

    HttpReply sign_up(const std::string& body);
    HttpReply sign_in(const std::string& body);
    HttpReply lookup(const std::string& body);
    HttpReply update(const std::string& body);
    HttpReply send_oob_code(const std::string& body);
    HttpReply reset_password(const std::string& body);
    HttpReply refresh(const std::string& form_body);

    // The account of a valid, unexpired, unrevoked ID token, or the account
    // protocol's error code for it.
    std::variant<UserRecord, std::string> verify(std::string_view id_token);

    // For the reset page: the e-mail address of a live code.
    std::optional<std::string> reset_code_email(const std::string& code);
    // Empty on success, else the error code (INVALID_OOB_CODE, WEAK_PASSWORD...).
    std::string apply_reset(const std::string& code, const std::string& new_password);

private:
    nlohmann::json issue_tokens(const UserRecord& user, std::int64_t auth_time);
    std::string id_token_for(const UserRecord& user, std::int64_t auth_time, std::int64_t now);

    Store& m_store;
    std::string m_key;
    AccountSettings m_settings;
    ResetMailer m_mailer;
    SignInLimiter m_limiter;
};

// A user as the lookup and update replies describe it.
nlohmann::json describe_user(const UserRecord& user);

}  // namespace zelt::local_cloud
