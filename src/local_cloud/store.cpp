#include "local_cloud/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace zelt::local_cloud {

namespace {

// Wall-clock time, which can step backwards; commit clamps it against m_last_commit_us instead of
// trusting it.
std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Column indices 0 to 7 must follow the order of k_user_columns, which every user SELECT uses.
UserRecord read_user(const sql::Statement& s) {
    return UserRecord{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4), s.integer(5), s.integer(6), s.integer(7)};
}

// Shared by the SELECTs and the INSERT, so read_user's indices and insert_user's ?1 to ?8 bindings
// all follow this one order.
constexpr const char* k_user_columns =
    "uid, email, password_hash, display_name, created_ms, last_login_ms, password_updated_ms, valid_since";

// Expects the columns path, fields, create_us, update_us. fields is stored as JSON text, and
// nlohmann::json::parse throws if that text does not parse.
StoredDocument read_document(const sql::Statement& s) {
    return StoredDocument{s.text(0), nlohmann::json::parse(s.text(1)), s.integer(2), s.integer(3)};
}

// Runs statements on the Store's connection without taking the lock, because it is only built
// inside commit, which already holds it.
class TransactionWriter final : public DocumentWriter {
public:
    explicit TransactionWriter(sql::Database& db) : m_db(db) {}
    std::optional<StoredDocument> get(const std::string& path) override {
        auto s = m_db.prepare("SELECT path, fields, create_us, update_us FROM documents WHERE path = ?1");
        s.bind(1, path);
        if (!s.step()) return std::nullopt;
        return read_document(s);
    }
    // Upsert: on an existing path only fields and update_us change, so the create_us of the first
    // write is kept whatever doc carries. The collection column is derived from the path, so
    // collection() can query it through its index.
    void put(const StoredDocument& doc) override {
        auto s = m_db.prepare(
            "INSERT INTO documents (path, collection, fields, create_us, update_us) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(path) DO UPDATE SET fields = excluded.fields, update_us = excluded.update_us");
        s.bind(1, doc.path).bind(2, collection_of(doc.path)).bind(3, doc.fields.dump()).bind(4, doc.create_us);
        s.bind(5, doc.update_us).run();
    }
    void erase(const std::string& path) override {
        m_db.prepare("DELETE FROM documents WHERE path = ?1").bind(1, path).run();
    }

private:
    sql::Database& m_db;
};

}  // namespace

// A path with no slash yields an empty string, for example "a" gives "". "users/U" gives "users".
std::string collection_of(const std::string& document_path) {
    const auto slash = document_path.rfind('/');
    return slash == std::string::npos ? std::string() : document_path.substr(0, slash);
}

// A failed ::open is skipped, and Database::open then reports whatever went wrong.
Result<std::unique_ptr<Store>> Store::open(const std::string& file) {
    // Created owner-only before SQLite sees it; its journal files inherit the mode.
    if (const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    auto db = sql::Database::open(file);
    if (!db) return std::move(db).take_error();
    auto store = std::make_unique<Store>(std::move(*db));
    // Only sql::SqliteError from migrate becomes a failed Result; any other exception leaves this
    // function.
    try {
        store->migrate();
    } catch (const sql::SqliteError& e) {
        return fail("cannot prepare the database " + file + ": " + e.message);
    }
    return store;
}

void Store::migrate() {
    m_db.exec("PRAGMA journal_mode = WAL");
    // Full sync: an acknowledged commit survives power loss, not only a crash.
    m_db.exec("PRAGMA synchronous = FULL");
    m_db.exec("PRAGMA foreign_keys = ON");
    m_db.exec(R"(
        CREATE TABLE IF NOT EXISTS users (
            uid TEXT PRIMARY KEY,
            email TEXT NOT NULL UNIQUE,
            password_hash TEXT NOT NULL,
            display_name TEXT NOT NULL DEFAULT '',
            created_ms INTEGER NOT NULL,
            last_login_ms INTEGER NOT NULL,
            password_updated_ms INTEGER NOT NULL,
            valid_since INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS refresh_tokens (
            token_hash BLOB PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
            created_ms INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS refresh_tokens_uid ON refresh_tokens(uid);
        CREATE TABLE IF NOT EXISTS reset_codes (
            code_hash BLOB PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
            expires_ms INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS documents (
            path TEXT PRIMARY KEY,
            collection TEXT NOT NULL,
            fields TEXT NOT NULL,
            create_us INTEGER NOT NULL,
            update_us INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS documents_collection ON documents(collection);
    )");
    // Seeds the commit clock from the newest stored update_us, so that after a restart new commit
    // times still exceed stored ones even if the wall clock went back. An empty table gives 0.
    auto s = m_db.prepare("SELECT COALESCE(MAX(update_us), 0) FROM documents");
    if (s.step()) m_last_commit_us = s.integer(0);
}

std::optional<UserRecord> Store::user_by_email(const std::string& email) {
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare(std::string("SELECT ") + k_user_columns + " FROM users WHERE email = ?1");
    s.bind(1, email);
    if (!s.step()) return std::nullopt;
    return read_user(s);
}

std::optional<UserRecord> Store::user_by_uid(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare(std::string("SELECT ") + k_user_columns + " FROM users WHERE uid = ?1");
    s.bind(1, uid);
    if (!s.step()) return std::nullopt;
    return read_user(s);
}

// ON CONFLICT DO NOTHING covers both the uid key and the unique email, so sqlite3_changes is 0,
// and the result false, when either already exists.
bool Store::insert_user(const UserRecord& u) {
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare(std::string("INSERT INTO users (") + k_user_columns +
                          ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT DO NOTHING");
    s.bind(1, u.uid).bind(2, u.email).bind(3, u.password_hash).bind(4, u.display_name).bind(5, u.created_ms);
    s.bind(6, u.last_login_ms).bind(7, u.password_updated_ms).bind(8, u.valid_since).run();
    return sqlite3_changes(m_db.handle()) == 1;
}

void Store::set_display_name(const std::string& uid, const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE users SET display_name = ?2 WHERE uid = ?1").bind(1, uid).bind(2, name).run();
}

void Store::set_last_login(const std::string& uid, std::int64_t ms) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE users SET last_login_ms = ?2 WHERE uid = ?1").bind(1, uid).bind(2, ms).run();
}

// The new hash, the deletion of every refresh token and the deletion of every reset code of the
// account run in one transaction, committed at the end.
void Store::set_password(const std::string& uid, const std::string& hash, std::int64_t ms, std::int64_t valid_since) {
    std::lock_guard lock(m_mutex);
    sql::Transaction tx(m_db);
    m_db.prepare("UPDATE users SET password_hash = ?2, password_updated_ms = ?3, valid_since = ?4 WHERE uid = ?1")
        .bind(1, uid)
        .bind(2, hash)
        .bind(3, ms)
        .bind(4, valid_since)
        .run();
    m_db.prepare("DELETE FROM refresh_tokens WHERE uid = ?1").bind(1, uid).run();
    m_db.prepare("DELETE FROM reset_codes WHERE uid = ?1").bind(1, uid).run();
    tx.commit();
}

void Store::add_refresh_token(const std::string& token_hash, const std::string& uid, std::int64_t ms) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("INSERT INTO refresh_tokens (token_hash, uid, created_ms) VALUES (?1, ?2, ?3)")
        .bind_blob(1, token_hash)
        .bind(2, uid)
        .bind(3, ms)
        .run();
}

std::optional<std::string> Store::refresh_token_owner(const std::string& token_hash) {
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare("SELECT uid FROM refresh_tokens WHERE token_hash = ?1");
    s.bind_blob(1, token_hash);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

void Store::add_reset_code(const std::string& code_hash, const std::string& uid, std::int64_t expires_ms) {
    std::lock_guard lock(m_mutex);
    // Prunes codes that expired more than a day before the new code's expiry. For expires_ms
    // 1,000,000,000 it deletes rows below 913,600,000 (86,400,000 ms earlier).
    m_db.prepare("DELETE FROM reset_codes WHERE expires_ms < ?1").bind(1, expires_ms - 24 * 3600 * 1000).run();
    m_db.prepare("INSERT INTO reset_codes (code_hash, uid, expires_ms) VALUES (?1, ?2, ?3)")
        .bind_blob(1, code_hash)
        .bind(2, uid)
        .bind(3, expires_ms)
        .run();
}

// An expired code is deleted on lookup whether or not consume is set, while a live one is deleted
// only when consume is true. A code whose expires_ms equals now_ms counts as expired.
std::optional<std::string> Store::reset_code_owner(const std::string& code_hash, std::int64_t now_ms, bool consume) {
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare("SELECT uid, expires_ms FROM reset_codes WHERE code_hash = ?1");
    s.bind_blob(1, code_hash);
    if (!s.step()) return std::nullopt;
    std::string uid = s.text(0);
    const bool live = s.integer(1) > now_ms;
    if (consume || !live) m_db.prepare("DELETE FROM reset_codes WHERE code_hash = ?1").bind_blob(1, code_hash).run();
    if (!live) return std::nullopt;
    return uid;
}

std::optional<StoredDocument> Store::document(const std::string& path) {
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare("SELECT path, fields, create_us, update_us FROM documents WHERE path = ?1");
    s.bind(1, path);
    if (!s.step()) return std::nullopt;
    return read_document(s);
}

// Matches the collection column exactly, so nested documents deeper down are not included. With no
// ORDER BY, the order of the rows is whatever SQLite returns.
std::vector<StoredDocument> Store::collection(const std::string& collection_path) {
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare("SELECT path, fields, create_us, update_us FROM documents WHERE collection = ?1");
    s.bind(1, collection_path);
    std::vector<StoredDocument> out;
    while (s.step()) out.push_back(read_document(s));
    return out;
}

// For example, if the last commit was at 5,000,000 and the clock reads 4,999,000, then at is
// 5,000,001. m_last_commit_us moves only after tx.commit() returns, so a body that throws leaves
// it unchanged.
void Store::commit(const std::function<void(DocumentWriter&, std::int64_t)>& body) {
    std::lock_guard lock(m_mutex);
    const std::int64_t at = std::max(now_us(), m_last_commit_us + 1);
    sql::Transaction tx(m_db);
    TransactionWriter writer(m_db);
    body(writer, at);
    tx.commit();
    m_last_commit_us = at;
}

}  // namespace zelt::local_cloud
