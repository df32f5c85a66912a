#pragma once
// The service's durable state in one SQLite file (WAL, full sync): accounts,
// hashed refresh tokens and reset codes, and documents with their times and
// the sort keys of their fields. Writes go through one connection behind one
// lock, each document commit one transaction; reads run in parallel on
// connections of their own, which WAL lets see every finished commit.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "local_cloud/protocol/values.hpp"
#include "local_cloud/storage/sqlite.hpp"

namespace zelt::local_cloud {

struct UserRecord {
    std::string uid;
    std::string email;  // lower-cased
    std::string password_hash;
    std::string display_name;
    std::int64_t created_ms = 0;
    std::int64_t last_login_ms = 0;
    std::int64_t password_updated_ms = 0;
    std::int64_t valid_since_us = 0;  // ID tokens issued earlier are refused
};

struct StoredDocument {
    std::string path;       // "users/U/progress/data"
    nlohmann::json fields;  // normalised values
    std::int64_t create_us = 0;
    std::int64_t update_us = 0;
};

// A document as stored, its fields still JSON text (`fields.dump()` of the
// normalised value).
struct DocumentText {
    std::string path;
    std::string fields_json;
    std::int64_t create_us = 0;
    std::int64_t update_us = 0;
};

// One term of a query's order: a field, or the document name.
struct DocumentOrder {
    FieldPath field;
    bool by_name = false;
    bool descending = false;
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
    // The account's revocation time (`valid_since_us`), none without such an
    // account. Kept in memory once read: every write that changes it goes
    // through this store and drops it, so the next call reads it again.
    std::optional<std::int64_t> revocation_time(const std::string& uid);
    // False when the e-mail address is taken.
    bool insert_user(const UserRecord& user);
    void set_display_name(const std::string& uid, const std::string& name);
    void set_last_login(const std::string& uid, std::int64_t ms);
    // Also revokes every refresh token of the account.
    void set_password(const std::string& uid, const std::string& hash, std::int64_t ms, std::int64_t valid_since_us);

    void add_refresh_token(const std::string& token_hash, const std::string& uid, std::int64_t ms);
    std::optional<std::string> refresh_token_owner(const std::string& token_hash);

    void add_reset_code(const std::string& code_hash, const std::string& uid, std::int64_t expires_ms);
    // Codes of an earlier run of the service are never redeemable.
    void forget_reset_codes();
    // The account of a live code; `consume` removes it (codes are single-use).
    std::optional<std::string> reset_code_owner(const std::string& code_hash, std::int64_t now_ms, bool consume);

    std::optional<StoredDocument> document(const std::string& path);
    std::optional<DocumentText> document_text(const std::string& path);
    // Direct children of a collection path such as "users/U/activities" that
    // hold every ordered field, in `order` (which must end with the name, so
    // no two documents tie), at most `limit` of them.
    std::vector<DocumentText> query(const std::string& collection_path, const std::vector<DocumentOrder>& order,
                                    std::optional<std::int64_t> limit);
    // The same, one document at a time, until `visit` answers false.
    void query(const std::string& collection_path, const std::vector<DocumentOrder>& order,
               std::optional<std::int64_t> limit, const std::function<bool(DocumentText&&)>& visit);
    // Runs `body` in one transaction at a commit time later than any before;
    // an exception from `body` rolls everything back.
    void commit(const std::function<void(DocumentWriter&, std::int64_t commit_us)>& body);

    Store(sql::Database db, std::string file);

private:
    // Read connections, opened on demand and kept while idle.
    class Readers {
    public:
        explicit Readers(std::string file) : m_file(std::move(file)) {}
        class Lease {
        public:
            Lease(Readers& pool, sql::Database db) : m_pool(pool), m_db(std::move(db)) {}
            ~Lease() { m_pool.give_back(std::move(m_db)); }
            Lease(const Lease&) = delete;
            Lease& operator=(const Lease&) = delete;
            sql::Database& operator*() { return m_db; }
            sql::Database* operator->() { return &m_db; }

        private:
            Readers& m_pool;
            sql::Database m_db;
        };
        Lease lease();

    private:
        void give_back(sql::Database db);
        std::string m_file;
        std::mutex m_mutex;
        std::vector<sql::Database> m_idle;
    };

    void migrate();
    // After a write to the account's revocation time has committed.
    void forget_revocation_time(const std::string& uid);

    std::mutex m_mutex;  // the write connection
    sql::Database m_db;
    std::int64_t m_last_commit_us = 0;
    Readers m_readers;

    std::mutex m_revocation_mutex;
    // Counts forgets, so a read that raced one does not keep what it read.
    std::uint64_t m_revocation_generation = 0;
    std::unordered_map<std::string, std::int64_t> m_revocation_times;
};

// The collection part of a document path: "users/U/activities/A" -> "users/U/activities".
std::string collection_of(const std::string& document_path);

}  // namespace zelt::local_cloud
