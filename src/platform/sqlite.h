// A thin RAII wrapper over SQLite: one Database owns one connection; statements are prepared,
// parameters are always bound (no SQL text is ever assembled from values), rows come back as
// column maps. Prepared statements are kept per connection and reused for the same SQL text.
// A Database closes its connection when destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sql {

// One column value: NULL, integer, real or text (blobs are read as text).
using Value = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::map<std::string, Value>;

// Reading helpers: NULL reads as 0 / "", numbers and texts convert into each other.
int64_t asInt(const Value& v);
double asReal(const Value& v);
std::string asText(const Value& v);
bool isNull(const Value& v);
// Column lookup that tolerates a missing column (reads as NULL).
const Value& col(const Row& row, const std::string& name);

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Mode { ReadOnly, ReadWrite };

class Database {
  public:
    // Opens (and in ReadWrite mode creates) the file. Throws Error when it cannot.
    static std::unique_ptr<Database> open(const std::string& path, Mode mode = Mode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs SQL text that holds no values (schema, PRAGMA, "DELETE FROM t"). Throws Error.
    void exec(const std::string& sql);
    // Runs one statement with bound parameters (?1, ?2 ... or ?) and returns every row.
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {});
    // First row only, or nothing.
    std::optional<Row> queryOne(const std::string& sql, const std::vector<Value>& params = {});
    // Runs a statement that returns no rows; gives the number of changed rows.
    int run(const std::string& sql, const std::vector<Value>& params = {});
    int64_t lastInsertId() const;
    // Write-ahead journal with synchronous=NORMAL: a commit no longer waits for the disk (one
    // fsync each costs milliseconds); a power cut may lose the last commits but never corrupts
    // the file. For local stores whose few last writes can be redone. Throws Error.
    void useWriteAheadLog();
    const std::string& path() const { return path_; }
    sqlite3* handle() { return db_; }

  private:
    Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    // The prepared statement of this SQL text, from the cache or new; null when the cache is full.
    sqlite3_stmt* cached(const std::string& sql);
    sqlite3* db_;
    std::string path_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace platform::sql
