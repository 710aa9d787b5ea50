/*
 * Runs SQL with bound values on one SQLite connection and returns rows of typed values, throwing
 * Error on failure. query(), queryOne() and run() share one path: find or prepare the statement,
 * bind, step, and let the Statement destructor reset or finalise it, also when an exception passes
 * through. exec() goes around the cache and takes no parameters. The connection is opened without
 * SQLite's own mutex, so two threads must not use it at the same time.
 */
#include "platform/sqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

namespace platform::sql {
namespace {

// A full cache evicts nothing: further SQL texts are prepared and finalised on each call.
constexpr size_t kMaxCachedStatements = 512;

// The caller owns the result. The persistent flag tells SQLite that the statement will be kept for
// long.
sqlite3_stmt* prepare(sqlite3* db, const std::string& sql, bool persistent) {
    const char* tail = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                           persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail) != SQLITE_OK)
        throw Error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    // SQLite reports success with a null statement when the text is blank or only a comment.
    if (!stmt) throw Error("sqlite prepare: empty statement");
    // tail points just past the first statement: "SELECT 1; " passes, while "SELECT 1; SELECT 2"
    // and a comment after the ";" are refused.
    if (tail && *tail) {
        // Only blanks and a final ";" may follow: one call runs one statement.
        for (const char* p = tail; *p; ++p)
            if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r' && *p != ';') {
                // The caller never receives the pointer once this throws, so it is released here.
                sqlite3_finalize(stmt);
                throw Error("sqlite prepare: more than one statement");
            }
    }
    return stmt;
}

// One prepared statement for the length of a call: a cached one is reset and kept afterwards,
// an uncached one is finalised.
class Statement {
  public:
    // A null cached pointer means the cache was full; the statement is then prepared here and
    // owned by this object.
    Statement(sqlite3* db, sqlite3_stmt* cached, const std::string& sql)
        : db_(db), stmt_(cached ? cached : prepare(db, sql, false)), owned_(!cached) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            // Reset ends the run, so an unfinished read does not stay open and the next use starts
            // at the first row. It leaves the bindings in place, hence the separate clearing.
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The count must match exactly because SQLite treats an unbound parameter as NULL and would
    // not report the omission.
    void bind(const std::vector<Value>& params) {
        int expected = sqlite3_bind_parameter_count(stmt_);
        if (static_cast<int>(params.size()) != expected)
            throw Error("sqlite bind: expected " + std::to_string(expected) + " parameters, got " +
                        std::to_string(params.size()));
        // SQLite counts parameters from 1, so params[0] goes to position 1.
        for (int i = 0; i < expected; ++i) {
            const Value& v = params[i];
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::monostate>(v))
                rc = sqlite3_bind_null(stmt_, i + 1);
            else if (auto n = std::get_if<int64_t>(&v))
                rc = sqlite3_bind_int64(stmt_, i + 1, *n);
            else if (auto d = std::get_if<double>(&v))
                rc = sqlite3_bind_double(stmt_, i + 1, *d);
            else {
                const auto& s = std::get<std::string>(v);
                // SQLITE_TRANSIENT makes SQLite copy the bytes, and the explicit length preserves
                // embedded zero bytes.
                rc = sqlite3_bind_text(stmt_, i + 1, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) throw Error(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
        }
    }

    // Steps once; true while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw Error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
    }

    // Valid only after step() returned true. Columns with equal names share one entry and the last
    // wins, so a join needs aliases to keep both.
    Row row() const {
        Row r;
        int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(stmt_, i);
            Value v;
            switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER:
                    v = static_cast<int64_t>(sqlite3_column_int64(stmt_, i));
                    break;
                case SQLITE_FLOAT:
                    v = sqlite3_column_double(stmt_, i);
                    break;
                case SQLITE_NULL:
                    break;
                default: {
                    // Text and blobs both end up here as strings. SQLite wants the pointer fetched
                    // before the length; an empty blob gives a null pointer and becomes an empty
                    // string.
                    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
                    int len = sqlite3_column_bytes(stmt_, i);
                    v = std::string(p ? p : "", p ? len : 0);
                }
            }
            r[name ? name : std::to_string(i)] = std::move(v);
        }
        return r;
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_;
};

}  // namespace

// Reals are cut toward zero, 2.9 to 2 and -2.9 to -2; NaN and infinities give 0. Text is read as
// far as it is a number: "12ab" gives 12, "ab" gives 0.
int64_t asInt(const Value& v) {
    if (auto n = std::get_if<int64_t>(&v)) return *n;
    if (auto d = std::get_if<double>(&v)) return std::isfinite(*d) ? static_cast<int64_t>(*d) : 0;
    if (auto s = std::get_if<std::string>(&v)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

// NULL and text without a leading number give 0; integers beyond 2^53 may be rounded.
double asReal(const Value& v) {
    if (auto n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

std::string asText(const Value& v) {
    if (auto n = std::get_if<int64_t>(&v)) return std::to_string(*n);
    if (auto d = std::get_if<double>(&v)) {
        // Whole values below 1e15 print like integers, 3.0 as "3". The rest get 17 significant
        // digits, enough to read the same double back: 0.1 becomes "0.10000000000000001".
        if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 1e15)
            return std::to_string(static_cast<long long>(*d));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        return buf;
    }
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return "";
}

bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// A missing column reads like NULL. The reference may point into row, so it must not outlive it.
const Value& col(const Row& row, const std::string& name) {
    static const Value null;
    auto it = row.find(name);
    return it == row.end() ? null : it->second;
}

std::unique_ptr<Database> Database::open(const std::string& path, Mode mode) {
    sqlite3* db = nullptr;
    int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which must be closed; the message belongs
        // to it and is copied first.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw Error("sqlite open " + path + ": " + msg);
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Database>(new Database(db, path));
}

Database::~Database() {
    // Finalised first, as sqlite3_close_v2 keeps a connection alive while it still has statements.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

// The map keeps ownership. The key is the exact SQL text, so values belong in parameters: each
// different literal would take another of the 512 places.
sqlite3_stmt* Database::cached(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    if (statements_.size() >= kMaxCachedStatements) return nullptr;
    sqlite3_stmt* stmt = prepare(db_, sql, true);
    statements_.emplace(sql, stmt);
    return stmt;
}

void Database::exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error("sqlite exec: " + msg);
    }
}

std::vector<Row> Database::query(const std::string& sql, const std::vector<Value>& params) {
    Statement st(db_, cached(sql), sql);
    st.bind(params);
    // All rows are copied out before returning, so the caller can run the same SQL again while
    // walking them.
    std::vector<Row> rows;
    while (st.step()) rows.push_back(st.row());
    return rows;
}

std::optional<Row> Database::queryOne(const std::string& sql, const std::vector<Value>& params) {
    Statement st(db_, cached(sql), sql);
    st.bind(params);
    // Further rows are never fetched; the destructor ends the unfinished run.
    if (!st.step()) return std::nullopt;
    return st.row();
}

int Database::run(const std::string& sql, const std::vector<Value>& params) {
    Statement st(db_, cached(sql), sql);
    st.bind(params);
    // Steps to the end so that the statement completes; rows it returns are dropped.
    while (st.step()) {
    }
    // Counts the latest INSERT, UPDATE or DELETE; a statement of another kind leaves the earlier
    // count standing.
    return sqlite3_changes(db_);
}

void Database::useWriteAheadLog() {
    // The switch itself commits; unsynced, as a first commit of a new file has nothing to lose.
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA journal_mode=WAL");
    // This setting belongs to the connection and not to the file, so each open needs it again.
    // Under WAL, NORMAL syncs at checkpoints and not at every commit.
    exec("PRAGMA synchronous=NORMAL");
}

int64_t Database::lastInsertId() const {
    // 0 while this connection has inserted nothing.
    return sqlite3_last_insert_rowid(db_);
}

}  // namespace platform::sql
