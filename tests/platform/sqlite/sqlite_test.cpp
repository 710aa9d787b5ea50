/*
 * Exercises the SQLite wrapper against real database files: binding, value conversion, change
 * counts, error handling, read-only mode and persistence. The fixture gives each test its own
 * folder and a database path inside it, but opens nothing, so a test decides when and in which
 * mode the file comes into being. Tests create their schema with exec, write with run, and read
 * back through query or queryOne, picking columns by name and converting them with the as…
 * helpers.
 */
#include "platform/sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sql = platform::sql;
namespace fs = std::filesystem;

namespace {

class SqliteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id plus test name keeps the folders of concurrent runs and of different tests
        // apart.
        dir_ = fs::temp_directory_path() / ("sqlite_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by a crashed run whose process id is now reused would make CREATE TABLE
        // fail, so it is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "data.db").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

TEST_F(SqliteTest, BoundValuesAreStoredVerbatimAndNeverRunAsSql) {
    auto db = sql::Database::open(path_);
    db->exec(
        "CREATE TABLE settings (id INTEGER PRIMARY KEY AUTOINCREMENT, var TEXT, text TEXT, int INTEGER)");
    // The values are pairwise distinct, which is what lets the lookup below expect a count of
    // exactly 1 for each.
    const std::string nasty[] = {
        "O'Brien",
        "say \"hi\"",
        "x'); DROP TABLE settings; --",
        "1; DROP TABLE settings",
        "Привет, мир",
        std::string("nul\0inside", 10),
        "",
    };
    for (const auto& v : nasty) db->run("INSERT INTO settings (var, text) VALUES (?1, ?2)", {v, v});

    // Ids rise in insertion order, so sorting by id lines rows[i] up with nasty[i].
    auto rows = db->query("SELECT var, text FROM settings ORDER BY id");
    // Must be an ASSERT: the loop indexes nasty by row number, and surplus rows would read past
    // its end.
    ASSERT_EQ(rows.size(), std::size(nasty));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(sql::asText(sql::col(rows[i], "text")), nasty[i]);
        // Lookup by the same value finds exactly its row.
        auto one = db->queryOne("SELECT COUNT(*) AS n FROM settings WHERE var = ?", {nasty[i]});
        ASSERT_TRUE(one);
        EXPECT_EQ(sql::asInt(sql::col(*one, "n")), 1) << nasty[i];
    }
    // The table survived every value.
    EXPECT_EQ(db->query("SELECT name FROM sqlite_master WHERE name = 'settings'").size(), 1u);
}

TEST_F(SqliteTest, ValueKindsRoundTripAndConvert) {
    auto db = sql::Database::open(path_);
    db->exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, n TEXT)");
    db->run("INSERT INTO t VALUES (?, ?, ?, ?)",
            {int64_t{-9007199254740993LL}, 2.5, std::string("42"), sql::Value{}});
    auto row = db->queryOne("SELECT * FROM t");
    ASSERT_TRUE(row);
    // std::get throws if the variant holds another type, so this checks the stored kind as well as
    // the value; the as… calls below check conversion instead.
    EXPECT_EQ(std::get<int64_t>(sql::col(*row, "i")), -9007199254740993LL);
    EXPECT_EQ(std::get<double>(sql::col(*row, "r")), 2.5);
    EXPECT_EQ(sql::asInt(sql::col(*row, "s")), 42);
    EXPECT_TRUE(sql::isNull(sql::col(*row, "n")));
    EXPECT_EQ(sql::asInt(sql::col(*row, "n")), 0);
    EXPECT_EQ(sql::asText(sql::col(*row, "n")), "");
    EXPECT_EQ(sql::asText(sql::col(*row, "i")), "-9007199254740993");
    EXPECT_EQ(sql::asText(sql::col(*row, "r")), "2.5");
    EXPECT_EQ(sql::asReal(sql::col(*row, "s")), 42.0);
    // A column the query does not have reads as NULL.
    EXPECT_TRUE(sql::isNull(sql::col(*row, "absent")));
}

TEST_F(SqliteTest, RunCountsChangesAndReportsInsertIds) {
    auto db = sql::Database::open(path_);
    db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)");
    EXPECT_EQ(db->run("INSERT INTO t (v) VALUES (?)", {std::string("a")}), 1);
    EXPECT_EQ(db->lastInsertId(), 1);
    db->run("INSERT INTO t (v) VALUES (?)", {std::string("b")});
    EXPECT_EQ(db->lastInsertId(), 2);
    // Both rows match, so the count is 2; the DELETE after it matches none and gives 0 rather than
    // an error.
    EXPECT_EQ(db->run("UPDATE t SET v = ?", {std::string("c")}), 2);
    EXPECT_EQ(db->run("DELETE FROM t WHERE v = ?", {std::string("none")}), 0);
    EXPECT_FALSE(db->queryOne("SELECT * FROM t WHERE id = ?", {int64_t{99}}));
}

TEST_F(SqliteTest, MisuseThrowsAndLeavesTheConnectionUsable) {
    auto db = sql::Database::open(path_);
    db->exec("CREATE TABLE t (v TEXT)");
    EXPECT_THROW(db->exec("NOT SQL"), sql::Error);
    EXPECT_THROW(db->query("SELECT * FROM missing"), sql::Error);
    // Parameter count must match: a forgotten value is not silently NULL.
    EXPECT_THROW(db->run("INSERT INTO t VALUES (?)"), sql::Error);
    EXPECT_THROW(db->run("INSERT INTO t VALUES (?)", {std::string("a"), std::string("b")}), sql::Error);
    // One call runs one statement: a second one in the text is refused, not run.
    EXPECT_THROW(db->run("INSERT INTO t VALUES ('a'); DROP TABLE t"), sql::Error);
    // Zero rows shows that the refused two-statement text did not run its first INSERT either, and
    // that the table is still there.
    EXPECT_EQ(db->query("SELECT * FROM t").size(), 0u);
    // A trailing semicolon with nothing after it still counts as one statement.
    EXPECT_EQ(db->run("INSERT INTO t VALUES (?);", {std::string("ok")}), 1);
}

TEST_F(SqliteTest, ReadOnlyOpensExistingFilesOnlyAndRefusesWrites) {
    EXPECT_THROW(sql::Database::open(path_, sql::Mode::ReadOnly), sql::Error);
    // The failed read-only open must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(path_));
    {
        auto db = sql::Database::open(path_);
        // Unlike run, exec accepts several statements in one text.
        db->exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept')");
    }
    auto ro = sql::Database::open(path_, sql::Mode::ReadOnly);
    EXPECT_EQ(sql::asText(sql::col(*ro->queryOne("SELECT v FROM t"), "v")), "kept");
    EXPECT_THROW(ro->run("INSERT INTO t VALUES (?)", {std::string("x")}), sql::Error);
    EXPECT_EQ(ro->path(), path_);
}

TEST_F(SqliteTest, DataPersistsAcrossConnections) {
    {
        auto db = sql::Database::open(path_);
        db->exec("CREATE TABLE t (v TEXT)");
        db->run("INSERT INTO t VALUES (?)", {std::string("across")});
    }
    auto db = sql::Database::open(path_);
    EXPECT_EQ(db->query("SELECT v FROM t").size(), 1u);
}

TEST_F(SqliteTest, OpenInAMissingFolderFails) {
    // dir_ exists but "no/such" does not, and open does not create parent folders.
    EXPECT_THROW(sql::Database::open((dir_ / "no" / "such" / "x.db").string()), sql::Error);
}

}  // namespace
