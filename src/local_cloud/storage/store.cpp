/*
 * Implements Store on one SQLite file. A write connection guarded by m_mutex carries every change,
 * while reads lease pooled query-only connections and use their cached statements. Documents are
 * kept as JSON text, with one field_keys row per orderable field. put_order_keys rewrites those
 * rows whenever a document is written, so query can order and limit through the (collection,
 * field, key, path) key instead of sorting in memory. migrate runs before the store is handed out;
 * it brings older files up to the current schema and seeds the commit clock. Revocation times are
 * cached in memory, and each writer of valid_since_us drops the entry once its write is done.
 */
#include "local_cloud/storage/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "lib/unique_fd.hpp"
#include "local_cloud/storage/order_key.hpp"

namespace zelt::local_cloud {

namespace {

// Wall-clock microseconds since the epoch; commit keeps its results strictly increasing even if
// this steps back.
std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Column indexes follow the order of k_user_columns, so the two must change together.
UserRecord read_user(const sql::Statement& s) {
    return UserRecord{s.text(0),    s.text(1),    s.text(2),    s.text(3),
                      s.integer(4), s.integer(5), s.integer(6), s.integer(7)};
}

constexpr const char* k_user_columns =
    "uid, email, password_hash, display_name, created_ms, last_login_ms, password_updated_ms, valid_since_us";

// Expects the columns path, fields, create_us, update_us in that order, as every document SELECT
// here lists them.
DocumentText read_document_text(const sql::Statement& s) {
    return DocumentText{s.text(0), s.text(1), s.integer(2), s.integer(3)};
}

// nlohmann::json::parse throws on malformed text, so a damaged row surfaces as an exception, not
// an empty document.
StoredDocument parsed(DocumentText doc) {
    return StoredDocument{std::move(doc.path), nlohmann::json::parse(doc.fields_json), doc.create_us, doc.update_us};
}

// Accounts whose revocation time is kept; past it the memory starts over.
constexpr std::size_t k_remembered_revocations = 4096;
// A reader leaves this many connections open while idle; more are closed.
constexpr std::size_t k_idle_readers = 16;
// Each ordered field is one join; SQLite allows 64 tables in one.
constexpr std::size_t k_max_ordered_fields = 48;

// Gives the join aliases k0, k1, ..., and the SQL built in query depends on exactly these names.
std::string alias(std::size_t i) { return std::string("k").append(std::to_string(i)); }

void put_order_keys(sql::Database& db, const std::string& path, const std::string& collection, const Json& fields) {
    // Every old key of the document goes first, so a field that was removed or changed leaves no
    // stale row behind.
    db.prepare("DELETE FROM field_keys WHERE path = ?1").bind(1, path).run();
    auto insert = db.prepare("INSERT INTO field_keys (collection, field, key, path) VALUES (?1, ?2, ?3, ?4)");
    for_each_order_key(fields, [&](const std::string& field, const std::string& key) {
        // Field and key are bound as blobs so that SQLite compares them bytewise, which is the
        // order order_key promises; reset readies the statement for the next pair.
        insert.bind(1, collection).bind_blob(2, field).bind_blob(3, key).bind(4, path).run();
        insert.reset();
    });
}

class TransactionWriter final : public DocumentWriter {
public:
    explicit TransactionWriter(sql::Database& db) : m_db(db) {}
    // Runs on the write connection inside the open transaction, so it sees puts and erases made
    // earlier in the same commit.
    std::optional<StoredDocument> get(const std::string& path) override {
        auto s = m_db.prepare("SELECT path, fields, create_us, update_us FROM documents WHERE path = ?1");
        s.bind(1, path);
        if (!s.step()) return std::nullopt;
        return parsed(read_document_text(s));
    }
    void put(const StoredDocument& doc) override {
        // On conflict only fields and update_us change, so an existing document keeps its
        // create_us and collection.
        auto s = m_db.prepare(
            "INSERT INTO documents (path, collection, fields, create_us, update_us) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(path) DO UPDATE SET fields = excluded.fields, update_us = excluded.update_us");
        const std::string collection = collection_of(doc.path);
        s.bind(1, doc.path).bind(2, collection).bind(3, doc.fields.dump()).bind(4, doc.create_us);
        s.bind(5, doc.update_us).run();
        put_order_keys(m_db, doc.path, collection, doc.fields);
    }
    // Erasing a path that does not exist changes nothing and raises no error.
    void erase(const std::string& path) override {
        m_db.prepare("DELETE FROM documents WHERE path = ?1").bind(1, path).run();
        m_db.prepare("DELETE FROM field_keys WHERE path = ?1").bind(1, path).run();
    }

private:
    sql::Database& m_db;
};

}  // namespace

std::string collection_of(const std::string& document_path) {
    // Splits at the last slash: "users/U/activities/A" gives "users/U/activities", and a path
    // without a slash gives an empty string.
    const auto slash = document_path.rfind('/');
    return slash == std::string::npos ? std::string() : document_path.substr(0, slash);
}

Store::Store(sql::Database db, std::string file) : m_db(std::move(db)), m_readers(std::move(file)) {}

Store::Readers::Lease Store::Readers::lease() {
    {
        std::lock_guard lock(m_mutex);
        // Only the pop happens under the lock; opening a new connection is done outside it so
        // other lessees are not held up.
        if (!m_idle.empty()) {
            sql::Database db = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    auto db = sql::Database::open(m_file);
    if (!db) throw sql::SqliteError{db.error()};
    // The leased connection refuses writes, so a read path cannot modify the file by mistake.
    db->exec("PRAGMA query_only = 1");
    return Lease(*this, std::move(*db));
}

void Store::Readers::give_back(sql::Database db) {
    std::lock_guard lock(m_mutex);
    // Past k_idle_readers the connection is not kept; its destructor closes it when db goes out of
    // scope.
    if (m_idle.size() < k_idle_readers) m_idle.push_back(std::move(db));
}

Result<std::unique_ptr<Store>> Store::open(const std::string& file) {
    // Created owner-only before SQLite sees it; its journal files inherit the mode.
    UniqueFd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)).reset();
    auto db = sql::Database::open(file);
    if (!db) return std::move(db).take_error();
    auto store = std::make_unique<Store>(std::move(*db), file);
    try {
        // Schema statements throw SqliteError, which is turned into a failed Result here so open
        // never throws for them.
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
    // Needed for the ON DELETE CASCADE clauses of refresh_tokens and reset_codes; SQLite leaves
    // foreign keys off by default.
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
            valid_since INTEGER NOT NULL,
            valid_since_us INTEGER NOT NULL DEFAULT 0);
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
    )");
    // Revocation was kept in whole seconds before; a second's start keeps its meaning.
    const bool has_us = [&] {
        // CREATE TABLE IF NOT EXISTS leaves an older users table untouched, so the column has to
        // be looked for explicitly.
        auto q = m_db.prepare("SELECT COUNT(*) FROM pragma_table_info('users') WHERE name = 'valid_since_us'");
        return q.step() && q.integer(0) > 0;
    }();
    if (!has_us) {
        sql::Transaction tx(m_db);
        m_db.exec("ALTER TABLE users ADD COLUMN valid_since_us INTEGER NOT NULL DEFAULT 0");
        // Converts seconds to microseconds: a valid_since of 1700 becomes 1700000000.
        m_db.exec("UPDATE users SET valid_since_us = valid_since * 1000000");
        tx.commit();
    }
    // Version 1: documents are listed through (collection, path), and every
    // field a query may order by has its sort key in field_keys. Version 2:
    // the keys are bounded (see for_each_order_key), so they are made again.
    auto version = m_db.prepare("PRAGMA user_version");
    // user_version is 0 in a file that never set it, which sends it through the rebuild.
    const std::int64_t at = version.step() ? version.integer(0) : 0;
    if (at < 2) {
        sql::Transaction tx(m_db);
        m_db.exec(R"(
            DROP INDEX IF EXISTS documents_collection;
            CREATE INDEX IF NOT EXISTS documents_by_collection ON documents(collection, path);
            CREATE TABLE IF NOT EXISTS field_keys (
                collection TEXT NOT NULL,
                field BLOB NOT NULL,
                key BLOB NOT NULL,
                path TEXT NOT NULL,
                PRIMARY KEY (collection, field, key, path)) WITHOUT ROWID;
            CREATE INDEX IF NOT EXISTS field_keys_path ON field_keys(path);
            DELETE FROM field_keys;
        )");
        // Keys are rebuilt for every stored document from its JSON inside the same transaction as
        // the schema change.
        auto all = m_db.prepare("SELECT path, collection, fields FROM documents");
        while (all.step()) put_order_keys(m_db, all.text(0), all.text(1), Json::parse(all.text(2)));
        // The version is written inside the transaction, so an interrupted rebuild leaves the old
        // version and runs again at the next open.
        m_db.exec("PRAGMA user_version = 2");
        tx.commit();
    }
    auto s = m_db.prepare("SELECT COALESCE(MAX(update_us), 0) FROM documents");
    // Seeds the commit clock from the newest stored document, so commit times stay above earlier
    // ones after a restart even if the clock went back.
    if (s.step()) m_last_commit_us = s.integer(0);
}

std::optional<UserRecord> Store::user_by_email(const std::string& email) {
    auto db = m_readers.lease();
    // The statement is declared after the lease, so it is destroyed and reset first, before the
    // connection goes back to the pool.
    auto s = db->prepare_cached(std::string("SELECT ") + k_user_columns + " FROM users WHERE email = ?1");
    s.bind(1, email);
    if (!s.step()) return std::nullopt;
    return read_user(s);
}

std::optional<UserRecord> Store::user_by_uid(const std::string& uid) {
    auto db = m_readers.lease();
    auto s = db->prepare_cached(std::string("SELECT ") + k_user_columns + " FROM users WHERE uid = ?1");
    s.bind(1, uid);
    if (!s.step()) return std::nullopt;
    return read_user(s);
}

std::optional<std::int64_t> Store::revocation_time(const std::string& uid) {
    // The generation read under the lock marks the cache state that this read starts from.
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_revocation_mutex);
        if (const auto it = m_revocation_times.find(uid); it != m_revocation_times.end()) return it->second;
        generation = m_revocation_generation;
    }
    std::int64_t at = 0;
    {
        // The database read runs outside the revocation lock, so slow reads do not block cache
        // hits.
        auto db = m_readers.lease();
        auto s = db->prepare_cached("SELECT valid_since_us FROM users WHERE uid = ?1");
        s.bind(1, uid);
        if (!s.step()) return std::nullopt;
        at = s.integer(0);
    }
    std::lock_guard lock(m_revocation_mutex);
    // A changed generation means a forget ran meanwhile, so the value may be stale: it is returned
    // but not kept. Example: generation 3 when read starts, set_password bumps it to 4, and the
    // value is not cached.
    if (generation == m_revocation_generation) {
        // When full, the whole cache is dropped instead of evicting single entries; emplace keeps
        // any entry another thread added first.
        if (m_revocation_times.size() >= k_remembered_revocations) m_revocation_times.clear();
        m_revocation_times.emplace(uid, at);
    }
    return at;
}

void Store::forget_revocation_time(const std::string& uid) {
    std::lock_guard lock(m_revocation_mutex);
    ++m_revocation_generation;
    m_revocation_times.erase(uid);
}

// ON CONFLICT DO NOTHING turns a clash on uid or email into zero changed rows, which is reported
// as false.
bool Store::insert_user(const UserRecord& u) {
    {
        std::lock_guard lock(m_mutex);
        auto s =
            m_db.prepare(std::string("INSERT INTO users (") + k_user_columns +
                         ", valid_since) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8 / 1000000) ON CONFLICT DO NOTHING");
        s.bind(1, u.uid).bind(2, u.email).bind(3, u.password_hash).bind(4, u.display_name).bind(5, u.created_ms);
        s.bind(6, u.last_login_ms).bind(7, u.password_updated_ms).bind(8, u.valid_since_us).run();
        if (sqlite3_changes(m_db.handle()) != 1) return false;
    }
    // Runs after the insert and outside m_mutex; the cache may hold a not-found answer for this
    // uid from before.
    forget_revocation_time(u.uid);
    return true;
}

void Store::set_display_name(const std::string& uid, const std::string& name) {
    std::lock_guard lock(m_mutex);
    // An unknown uid updates no row and reports nothing.
    m_db.prepare("UPDATE users SET display_name = ?2 WHERE uid = ?1").bind(1, uid).bind(2, name).run();
}

void Store::set_last_login(const std::string& uid, std::int64_t ms) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE users SET last_login_ms = ?2 WHERE uid = ?1").bind(1, uid).bind(2, ms).run();
}

void Store::set_password(const std::string& uid, const std::string& hash, std::int64_t ms,
                         std::int64_t valid_since_us) {
    std::lock_guard lock(m_mutex);
    sql::Transaction tx(m_db);
    // The new password, the revocation time and the removal of tokens and codes land in one
    // transaction, all or none.
    m_db.prepare(
            "UPDATE users SET password_hash = ?2, password_updated_ms = ?3, valid_since_us = ?4, "
            "valid_since = ?4 / 1000000 WHERE uid = ?1")
        .bind(1, uid)
        .bind(2, hash)
        .bind(3, ms)
        .bind(4, valid_since_us)
        .run();
    m_db.prepare("DELETE FROM refresh_tokens WHERE uid = ?1").bind(1, uid).run();
    m_db.prepare("DELETE FROM reset_codes WHERE uid = ?1").bind(1, uid).run();
    tx.commit();
    // Forgetting after the commit matters: a forget before it would let a concurrent read re-cache
    // the old time.
    forget_revocation_time(uid);
}

void Store::add_refresh_token(const std::string& token_hash, const std::string& uid, std::int64_t ms) {
    std::lock_guard lock(m_mutex);
    // A duplicate hash or an unknown uid violates a constraint, and step throws SqliteError.
    m_db.prepare("INSERT INTO refresh_tokens (token_hash, uid, created_ms) VALUES (?1, ?2, ?3)")
        .bind_blob(1, token_hash)
        .bind(2, uid)
        .bind(3, ms)
        .run();
}

std::optional<std::string> Store::refresh_token_owner(const std::string& token_hash) {
    auto db = m_readers.lease();
    auto s = db->prepare_cached("SELECT uid FROM refresh_tokens WHERE token_hash = ?1");
    // Bound as a blob to match the BLOB column; a TEXT value never equals a BLOB in SQLite.
    s.bind_blob(1, token_hash);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

void Store::add_reset_code(const std::string& code_hash, const std::string& uid, std::int64_t expires_ms) {
    std::lock_guard lock(m_mutex);
    // Prunes codes that expired over a day before the new code's expiry: with expires_ms = T, rows
    // below T - 86,400,000 are removed.
    m_db.prepare("DELETE FROM reset_codes WHERE expires_ms < ?1").bind(1, expires_ms - 24 * 3600 * 1000).run();
    m_db.prepare("INSERT INTO reset_codes (code_hash, uid, expires_ms) VALUES (?1, ?2, ?3)")
        .bind_blob(1, code_hash)
        .bind(2, uid)
        .bind(3, expires_ms)
        .run();
}

void Store::forget_reset_codes() {
    std::lock_guard lock(m_mutex);
    m_db.exec("DELETE FROM reset_codes");
}

std::optional<std::string> Store::reset_code_owner(const std::string& code_hash, std::int64_t now_ms, bool consume) {
    // Runs on the write connection under m_mutex because the lookup may delete the row.
    std::lock_guard lock(m_mutex);
    auto s = m_db.prepare("SELECT uid, expires_ms FROM reset_codes WHERE code_hash = ?1");
    s.bind_blob(1, code_hash);
    if (!s.step()) return std::nullopt;
    std::string uid = s.text(0);
    const bool live = s.integer(1) > now_ms;
    // An expired code is deleted whether or not consume is set, and is then reported as absent.
    if (consume || !live) m_db.prepare("DELETE FROM reset_codes WHERE code_hash = ?1").bind_blob(1, code_hash).run();
    if (!live) return std::nullopt;
    return uid;
}

std::optional<DocumentText> Store::document_text(const std::string& path) {
    auto db = m_readers.lease();
    auto s = db->prepare_cached("SELECT path, fields, create_us, update_us FROM documents WHERE path = ?1");
    s.bind(1, path);
    if (!s.step()) return std::nullopt;
    return read_document_text(s);
}

std::optional<StoredDocument> Store::document(const std::string& path) {
    auto text = document_text(path);
    if (!text) return std::nullopt;
    return parsed(std::move(*text));
}

std::vector<DocumentText> Store::query(const std::string& collection_path, const std::vector<DocumentOrder>& order,
                                       std::optional<std::int64_t> limit) {
    std::vector<DocumentText> out;
    // Collects every match; visit always answers true so the scan runs to the end or the limit.
    query(collection_path, order, limit, [&](DocumentText&& doc) {
        out.push_back(std::move(doc));
        return true;
    });
    return out;
}

void Store::query(const std::string& collection_path, const std::vector<DocumentOrder>& order,
                  std::optional<std::int64_t> limit, const std::function<bool(DocumentText&&)>& visit) {
    // One join per distinct ordered field: it keeps only documents that hold
    // the field and gives its key. Terms after the name (or a repeated field)
    // cannot reorder anything, but their fields still have to be present.
    std::map<std::string, std::size_t> alias_of;
    // field_path_key bytes in first-seen order; index i is bound to parameter ?(i+2) and joined as
    // alias k(i).
    std::vector<std::string> fields;
    std::vector<std::string> terms;
    bool ordered_fully = false;
    for (const auto& o : order) {
        const char* direction = o.descending ? " DESC" : " ASC";
        if (!o.by_name) {
            // A repeated field finds its existing alias, so it adds neither a join nor an order
            // term.
            const auto [it, added] = alias_of.emplace(field_path_key(o.field), fields.size());
            if (added) fields.push_back(it->first);
            if (added && !ordered_fully) terms.push_back(alias(it->second).append(".key").append(direction));
        } else if (!ordered_fully) {
            // With a field join the name orders by k0.path, equal to d.path through the join,
            // which keeps the order inside the field_keys key; with none it uses d.path of
            // documents_by_collection.
            terms.push_back(std::string(fields.empty() ? "d" : "k0").append(".path").append(direction));
            ordered_fully = true;
        }
    }
    if (fields.size() > k_max_ordered_fields)
        throw InvalidInput{"a query may order by at most " + std::to_string(k_max_ordered_fields) + " fields"};

    // The first ordered field's index drives the scan (CROSS JOIN keeps it
    // outermost), so a limited query reads only the rows it answers.
    std::string sql = "SELECT d.path, d.fields, d.create_us, d.update_us FROM ";
    if (fields.empty()) sql += "documents d";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string k = alias(i);
        if (i == 0)
            sql.append("field_keys k0 CROSS JOIN documents d ON d.path = k0.path");
        else
            sql.append(" JOIN field_keys ").append(k).append(" ON ").append(k).append(".path = d.path");
        // Example for fields a then b: field_keys k0 CROSS JOIN documents d ON d.path = k0.path
        // AND k0.collection = ?1 AND k0.field = ?2 JOIN field_keys k1 ON k1.path = d.path AND
        // k1.collection = ?1 AND k1.field = ?3.
        sql.append(" AND ").append(k).append(".collection = ?1 AND ").append(k).append(".field = ?");
        sql.append(std::to_string(i + 2));
    }
    sql.append(" WHERE d.collection = ?1 ORDER BY ");
    for (std::size_t i = 0; i < terms.size(); ++i) sql.append(i ? ", " : "").append(terms[i]);
    // The limit takes the parameter after the fields: with two fields it is ?4.
    if (limit) sql.append(" LIMIT ?").append(std::to_string(fields.size() + 2));

    auto db = m_readers.lease();
    // The SQL text differs with field count and directions, so each shape becomes its own cache
    // entry until the cap.
    auto s = db->prepare_cached(sql);
    s.bind(1, collection_path);
    for (std::size_t i = 0; i < fields.size(); ++i) s.bind_blob(static_cast<int>(i + 2), fields[i]);
    if (limit) s.bind(static_cast<int>(fields.size() + 2), *limit);
    // Stopping early leaves the statement mid-scan; its destructor resets it before the lease
    // returns the connection.
    while (s.step())
        if (!visit(read_document_text(s))) break;
}

void Store::commit(const std::function<void(DocumentWriter&, std::int64_t)>& body) {
    std::lock_guard lock(m_mutex);
    // Example: last commit at 1000, clock at 990, and the commit is stamped 1001.
    const std::int64_t at = std::max(now_us(), m_last_commit_us + 1);
    sql::Transaction tx(m_db);
    TransactionWriter writer(m_db);
    // If body throws, the Transaction destructor rolls back and m_last_commit_us keeps its old
    // value.
    body(writer, at);
    tx.commit();
    m_last_commit_us = at;
}

}  // namespace zelt::local_cloud
