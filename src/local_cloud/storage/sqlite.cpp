/*
 * Wraps the SQLite C API so that failures become a thrown SqliteError with the connection's
 * message, and each handle is released by its owner's destructor. A Database owns one connection
 * and a map from SQL text to persistent prepared statements. A Statement finalises a statement it
 * prepared itself, but only resets one borrowed from that cache, which keeps it. Transaction opens
 * with BEGIN IMMEDIATE and rolls back in its destructor unless commit ran.
 */
#include "local_cloud/storage/sqlite.hpp"

#include <mutex>

namespace zelt::local_cloud::sql {

namespace {

// A null handle means open could not allocate a connection, so no error message exists to read.
[[noreturn]] void raise(sqlite3* db, const char* what) {
    throw SqliteError{std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory")};
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view text) : m_db(db), m_stmt(nullptr, Finalizer{true}) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed explicitly, so the view need not be NUL-terminated; only the first
    // statement in the text is compiled.
    if (sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
        raise(db, "prepare");
    m_stmt.reset(stmt);
}

Statement::Statement(sqlite3* db, sqlite3_stmt* cached) : m_db(db), m_stmt(cached, Finalizer{false}) {}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may die right after the call; indexes
// are 1-based, like ?N.
Statement& Statement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text(m_stmt.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        raise(m_db, "bind");
    return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(m_stmt.get(), index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        raise(m_db, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_stmt.get(), index, value) != SQLITE_OK) raise(m_db, "bind");
    return *this;
}

Statement& Statement::bind_null(int index) {
    if (sqlite3_bind_null(m_stmt.get(), index) != SQLITE_OK) raise(m_db, "bind");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code, BUSY after the busy timeout included, becomes an exception.
    raise(m_db, "step");
}

std::string Statement::text(int column) const {
    // Read as a blob, a TEXT column's bytes come back unchanged; NULL yields a null pointer and an
    // empty string.
    const auto* p = sqlite3_column_blob(m_stmt.get(), column);
    const int n = sqlite3_column_bytes(m_stmt.get(), column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_stmt.get(), column); }

bool Statement::is_null(int column) const { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL; }

void Statement::reset() {
    sqlite3_reset(m_stmt.get());
    sqlite3_clear_bindings(m_stmt.get());
}

Result<Database> Database::open(const std::string& path) {
    // Memory statistics take one process-wide mutex on every allocation, so
    // concurrent readers queue on it; nothing here reads them. Once SQLite
    // is initialised (by another user in the process) the call is refused,
    // which leaves only that cost.
    static std::once_flag without_statistics;
    std::call_once(without_statistics, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // Wrapping the handle before rc is checked closes it on failure too, since SQLite can hand
    // back a handle even when opening fails.
    Database db(raw);
    if (rc != SQLITE_OK) return fail("cannot open the database " + path + ": " + (raw ? sqlite3_errmsg(raw) : ""));
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

Statement Database::prepare_cached(std::string_view text) {
    // Queries differ in shape with the client's order; past this many shapes
    // they are prepared afresh each time rather than kept.
    constexpr std::size_t k_max_cached = 64;
    // A hit lends the kept statement; the borrower's Finalizer resets it when done instead of
    // finalising it.
    if (const auto it = m_cache.find(text); it != m_cache.end()) return Statement(m_db.get(), it->second.get());
    if (m_cache.size() >= k_max_cached) return prepare(text);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db.get(), text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
        raise(m_db.get(), "prepare");
    // The key is an owned copy, since the caller's view may not outlive the call.
    const auto [it, added] = m_cache.emplace(std::string(text), stmt);
    return Statement(m_db.get(), it->second.get());
}

void Database::exec(std::string_view text) {
    const std::string owned(text);
    // sqlite3_exec needs a NUL-terminated string, which a string_view does not promise; every
    // statement in the text runs.
    if (sqlite3_exec(m_db.get(), owned.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) raise(m_db.get(), "exec");
}

// IMMEDIATE takes the write lock at once, so a competing writer waits in BEGIN rather than failing
// at its first write.
Transaction::Transaction(Database& db) : m_db(db) { m_db.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    // Calls SQLite directly instead of exec, so a failed rollback cannot throw out of a
    // destructor.
    if (!m_done) sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeds; if COMMIT throws, the destructor still attempts a rollback.
    m_done = true;
}

}  // namespace zelt::local_cloud::sql
