#pragma once
// The service's durable state in one SQLite file (WAL, full sync): accounts,
// hashed refresh tokens and reset codes, and documents with their times.
// One connection behind one lock; each document commit is one transaction.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "local_cloud/sqlite.hpp"

namespace zelt::local_cloud {

struct UserRecord {
    std::string uid;
    std::string email;  // lower-cased
    std::string password_hash;
    std::string display_name;
    std::int64_t created_ms = 0;
    std::int64_t last_login_ms = 0;
    std::int64_t password_updated_ms = 0;
    std::int64_t valid_since = 0;  // seconds; ID tokens issued earlier are refused
};

struct StoredDocument {
    std::string path;        // "users/U/progress/data"
    nlohmann::json fields;   // normalised values
    std::int64_t create_us = 0;
    std::int64_t update_us = 0;
};

// What a document commit sees inside its transaction.
class DocumentWriter {
public:
    virtual ~DocumentWriter() = default;
    virtual std::optional<StoredDocument> get(const std::string& path) = 0;
    virtual void put(const StoredDocument& doc) = 0;
    virtual void erase(const std::string& path) = 0;
};

class Store {
public:
    static Result<std::unique_ptr<Store>> open(const std::string& file);

    std::optional<UserRecord> user_by_email(const std::string& email);
    std::optional<UserRecord> user_by_uid(const std::string& uid);
    // False when the e-mail address is taken.
    bool insert_user(const UserRecord& user);
    void set_display_name(const std::string& uid, const std::string& name);
    void set_last_login(const std::string& uid, std::int64_t ms);
    // Also revokes every refresh token of the account.
    void set_password(const std::string& uid, const std::string& hash, std::int64_t ms, std::int64_t valid_since);

    void add_refresh_token(const std::string& token_hash, const std::string& uid, std::int64_t ms);
    std::optional<std::string> refresh_token_owner(const std::string& token_hash);

    void add_reset_code(const std::string& code_hash, const std::string& uid, std::int64_t expires_ms);
    // The account of a live code; `consume` removes it (codes are single-use).
    std::optional<std::string> reset_code_owner(const std::string& code_hash, std::int64_t now_ms, bool consume);

    std::optional<StoredDocument> document(const std::string& path);
    // Direct children of a collection path such as "users/U/activities".
    std::vector<StoredDocument> collection(const std::string& collection_path);
    // Runs `body` in one transaction at a commit time later than any before;
    // an exception from `body` rolls everything back.
    void commit(const std::function<void(DocumentWriter&, std::int64_t commit_us)>& body);

    explicit Store(sql::Database db) : m_db(std::move(db)) {}

private:
    void migrate();

    std::mutex m_mutex;
    sql::Database m_db;
    std::int64_t m_last_commit_us = 0;
};

// The collection part of a document path: "users/U/activities/A" -> "users/U/activities".
std::string collection_of(const std::string& document_path);

}  // namespace zelt::local_cloud
