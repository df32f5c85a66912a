#pragma once
// A thin RAII layer over SQLite: one connection, prepared statements with
// bound parameters only.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace zelt::local_cloud::sql {

struct SqliteError {
    std::string message;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view text);
    // A statement of the connection's cache: reset, not finalised, when done.
    Statement(sqlite3* db, sqlite3_stmt* cached);
    Statement& bind(int index, std::string_view text);
    Statement& bind_blob(int index, std::string_view bytes);
    Statement& bind(int index, std::int64_t value);
    Statement& bind_null(int index);
    // True while a row is available; throws SqliteError on failure.
    bool step();
    void run() {
        while (step()) {
        }
    }
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool is_null(int column) const;
    void reset();

private:
    struct Finalizer {
        explicit Finalizer(bool owns = true) : owned(owns) {}
        bool owned;
        void operator()(sqlite3_stmt* s) const {
            if (owned) {
                sqlite3_finalize(s);
            } else {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        }
    };
    sqlite3* m_db;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
};

class Database {
public:
    static Result<Database> open(const std::string& path);
    void exec(std::string_view text);  // fixed statements only, never outside input
    Statement prepare(std::string_view text) { return Statement(m_db.get(), text); }
    // Prepared once per connection and kept, for statements run over and
    // over; at most one use at a time, so only for a connection one thread holds.
    Statement prepare_cached(std::string_view text);
    sqlite3* handle() const { return m_db.get(); }

private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    explicit Database(sqlite3* db) : m_db(db) {}
    std::unique_ptr<sqlite3, Closer> m_db;
    // Declared after the connection, so finalised before it closes.
    std::map<std::string, std::unique_ptr<sqlite3_stmt, StatementFinalizer>, std::less<>> m_cache;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

}  // namespace zelt::local_cloud::sql
