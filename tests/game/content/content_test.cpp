/*
 * Tests lookups of levels, cards and locations by id in a SQLite content database. The fixture
 * writes a throwaway file with three small tables, closes it, reopens it through ContentDb and
 * puts a pointer to that in the current context, which the free lookup functions read from. An
 * absent row, an unusable id or no open database is expected to give an empty row, not an
 * exception. The last test opens the built database directly and needs no context.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "game/content_db.h"
#include "game/context.h"
#include "game/run_state.h"

namespace game {
namespace {

namespace sql = platform::sql;

// A small content database on disk, opened read-only like the shipped one.
class ContentTest : public ::testing::Test {
  protected:
    RunState run_;
    void SetUp() override {
        run_.makeCurrent();
        // The process id keeps test processes that run side by side off each other's file. A
        // leftover of the same name is removed first, since CREATE TABLE fails on a table that
        // exists.
        path_ = ::testing::TempDir() + "content_test_" + std::to_string(::getpid()) + ".db";
        std::remove(path_.c_str());
        {
            // The inner block ends the writing connection before the file is opened again below.
            auto db = sql::Database::open(path_);
            db->exec(
                "CREATE TABLE levels (id INTEGER PRIMARY KEY, exp INTEGER, max_card_level INTEGER, "
                "min_election_type INTEGER, max_elections INTEGER, win_exp INTEGER, max_promises INTEGER)");
            db->exec(
                "CREATE TABLE cards (id INTEGER PRIMARY KEY, type INTEGER, rarity INTEGER, level INTEGER, "
                "action_amount INTEGER, icon TEXT, name_ru TEXT, name_en TEXT, description_ru TEXT, "
                "description_en TEXT, conditions_ru TEXT, conditions_en TEXT)");
            db->exec(
                "CREATE TABLE locations (id INTEGER PRIMARY KEY, name_ru TEXT, name_en TEXT, icon TEXT, "
                "country_icon TEXT)");
            // Level 2, for example, gets exp 200, min_election_type 5 - 2 = 3, win_exp 20 and
            // max_promises 3.
            for (int i = 1; i <= 3; ++i)
                db->run("INSERT INTO levels VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                        {int64_t(i), int64_t(i * 100), int64_t(i), int64_t(5 - i), int64_t(i),
                         int64_t(10 * i), int64_t(i + 1)});
            db->run(
                "INSERT INTO cards VALUES (7, 2, 1, 3, -15, 'icon7', 'Слух', 'Rumour', 'о', 'd', 'у', 'c')");
            // Naming only three columns leaves icon and country_icon NULL for location 4.
            db->run("INSERT INTO locations (id, name_ru, name_en) VALUES (4, 'Город', 'Town')");
            db->run("INSERT INTO locations VALUES (5, 'Москва', 'Moscow', 'moscow', 'RU')");
        }
        content_ = ContentDb::open(path_);
        Context c;
        c.content = content_.get();
        setContext(std::move(c));
    }
    // The context holds a bare pointer to the object content_ owns, so it is cleared before the
    // database is closed; the file goes last.
    void TearDown() override {
        clearContext();
        content_.reset();
        std::remove(path_.c_str());
    }
    std::string path_;
    std::unique_ptr<ContentDb> content_;
};

TEST_F(ContentTest, LevelRowsAndMissingLevels) {
    LevelRow row = getLevelData(2);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(sql::asInt(sql::col(row, "id")), 2);
    EXPECT_EQ(sql::asInt(sql::col(row, "exp")), 200);
    EXPECT_EQ(sql::asInt(sql::col(row, "min_election_type")), 3);
    EXPECT_EQ(sql::asInt(sql::col(row, "max_promises")), 3);
    // Checks the stored alternative itself: an INTEGER column has to arrive as int64_t, not as
    // text or a double.
    EXPECT_TRUE(std::holds_alternative<int64_t>(row.at("win_exp")));
    for (long long missing : {4LL, 0LL, -1LL}) EXPECT_TRUE(getLevelData(missing).empty()) << missing;
}

TEST_F(ContentTest, IdsAsNumbersAndTexts) {
    CardRow byNumber = getCardData(7);
    ASSERT_FALSE(byNumber.empty());
    EXPECT_EQ(sql::asText(sql::col(byNumber, "name_en")), "Rumour");
    EXPECT_EQ(sql::asInt(sql::col(byNumber, "action_amount")), -15);
    EXPECT_TRUE(std::holds_alternative<std::string>(byNumber.at("icon")));

    // Each spelling of 7 must reach the same row, including the floating 7.0, because its value is
    // whole.
    const ContentId same[] = {ContentId("7"),
                              ContentId(std::string("7")),
                              ContentId(7.0),
                              ContentId(7L),
                              ContentId(nlohmann::json(7)),
                              ContentId(nlohmann::json("7")),
                              ContentId(nlohmann::json(7.0))};
    for (const auto& id : same) EXPECT_EQ(getCardData(id), byNumber);

    // Text has to be a plain integer in full: a leading space or trailing characters spoil it, and
    // the last entry does not fit in 64 bits. 7.5 must not be cut down to 7.
    const ContentId none[] = {ContentId("7x"),
                              ContentId(""),
                              ContentId(" 7"),
                              ContentId("7 OR 1=1"),
                              ContentId(7.5),
                              ContentId(nlohmann::json()),
                              ContentId(nlohmann::json::array({7})),
                              ContentId("99999999999999999999")};
    for (const auto& id : none) EXPECT_TRUE(getCardData(id).empty());
}

TEST_F(ContentTest, LocationWithoutPictures) {
    LocationRow bare = getLocationData("4");
    ASSERT_FALSE(bare.empty());
    EXPECT_EQ(sql::asText(sql::col(bare, "name_ru")), "Город");
    EXPECT_TRUE(sql::isNull(sql::col(bare, "icon")));
    EXPECT_TRUE(sql::isNull(sql::col(bare, "country_icon")));
    EXPECT_EQ(sql::asText(sql::col(getLocationData(5), "country_icon")), "RU");
    EXPECT_TRUE(getLocationData(6).empty());
}

TEST_F(ContentTest, NothingOpenGivesEmptyRows) {
    // Two separate cases: a context whose content is null, then no context at all.
    ctx().content = nullptr;
    EXPECT_TRUE(getLevelData(1).empty());
    clearContext();
    EXPECT_TRUE(getCardData(7).empty());
}

TEST_F(ContentTest, OpenIsReadOnlyAndDoesNotCreate) {
    EXPECT_THROW(content_->database().exec("DELETE FROM cards"), sql::Error);
    EXPECT_FALSE(getCardData(7).empty());
    // SQLite can create a file when asked to open an absent one, so the test also checks that the
    // failed open left nothing behind.
    std::string missing = path_ + ".missing";
    EXPECT_THROW(ContentDb::open(missing), sql::Error);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// The database built from assets/databases/*.sql, when the build has produced it.
TEST(ShippedContent, LevelsAreNumberedWithoutGaps) {
    std::string path = contentDbPath(QUORVANE_ASSETS_DIR);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no content database at " << path;
    auto db = ContentDb::open(path);
    // With ids 1, 2 and 4 the count would be 3 but the highest id 4. Equality plus the loop over
    // 1..n rules out gaps.
    auto count = db->database().queryOne("SELECT COUNT(*) AS n, MAX(id) AS top FROM levels");
    ASSERT_TRUE(count);
    long long n = sql::asInt(sql::col(*count, "n"));
    ASSERT_GT(n, 0);
    EXPECT_EQ(sql::asInt(sql::col(*count, "top")), n);
    for (long long id = 1; id <= n; ++id) EXPECT_FALSE(db->level(id).empty()) << id;
    EXPECT_TRUE(db->level(n + 1).empty());
    // Starting at -1 lets the first level need 0 exp; equal neighbours pass, a drop does not.
    long long previous = -1;
    for (long long id = 1; id <= n; ++id) {
        long long exp = sql::asInt(sql::col(db->level(id), "exp"));
        EXPECT_GE(exp, previous) << id;
        previous = exp;
    }
}

}  // namespace
}  // namespace game
