// The level-up popup: when it shows, what it compares, and its one way out.
#include "game/popups/level_up.h"

#include <gtest/gtest.h>

#include "game/cards/cards_env.h"
#include "game/modules/user_data.h"
#include "game/settings_store.h"
#include "platform/sqlite.h"

namespace {

using namespace game;
using cardstest::CardsEnv;

// Looks only at the stage's direct children, so a popup opened inside some other group would not
// be counted. Objects already removed are skipped.
int popupsOnStage(CardsEnv& e) {
    int n = 0;
    for (auto& c : e.rt->stage()->children())
        if (c->name == "levelupWindow" && !c->isRemoved()) ++n;
    return n;
}

// The level stays raw JSON so that a test can send 7 or "7" through the same parser. The other
// fields are fixed and no test here reads them.
UserData record(const nlohmann::json& level) {
    auto r = UserData::fromJson({{"age", 30}, {"location", 5}, {"party", 2}, {"level", level}});
    EXPECT_TRUE(r.has_value());
    return *r;
}

// Finds every object with the cell's name and picks by position: index 0 is the current row, index
// 1 the next. Any other number of matches returns a text such as "<3 cells>", so a failed
// comparison shows how many were found.
std::string cellText(const platform::GroupPtr& root, const std::string& cell, bool next) {
    // Cells are drawn current row first; each row has one of every named cell.
    std::vector<platform::ObjectPtr> found;
    cardstest::collect(
        root, [&](const platform::DisplayObject& o) { return o.name == cell; }, found);
    if (found.size() != 2) return "<" + std::to_string(found.size()) + " cells>";
    // The cast is unchecked, so the name passed in must belong to a text object.
    return std::static_pointer_cast<platform::TextObject>(found[next ? 1 : 0])->text();
}

// Each row gives the stored value, the incoming level and the outcome. The popup opens when the
// level is above the stored one: 2 then 5 opens and stores 5, while 4 then 3 stays shut and keeps
// 4, so the stored value is not lowered. Level 1 opens nothing even with nothing stored.
TEST(LevelUp, WhenItShows) {
    struct Case {
        // Empty means the setting is not written at all, which is a separate case from a stored 0.
        // The trace prints it as -1.
        std::optional<long long> maxReported;
        long long level;
        bool shown;
        long long after;
    } cases[] = {
        {std::nullopt, 1, false, 0},
        {5, 1, false, 5},
        {0, 1, false, 0},
        {3, 3, false, 3},
        {4, 3, false, 4},
        {2, 5, true, 5},
        {1, 2, true, 2},
        {std::nullopt, 4, true, 4},
        {1, 500, false, 1},  // a level beyond the shipped content
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxReported.value_or(-1)) + " -> " + std::to_string(c.level));
        // A new environment for each row: rows with no stored value rely on max_reported not being
        // left over from the row before.
        CardsEnv e;
        if (c.maxReported) setSetting("max_reported", *c.maxReported);
        levelupWindow(record(c.level));
        EXPECT_EQ(popupsOnStage(e), c.shown ? 1 : 0);
        // When nothing was ever stored, as in the first row, number() is expected to read 0.
        EXPECT_EQ(getSetting("max_reported").number(), c.after);
        const auto& played = soundState()->played;
        // The sound is tied to the opening: one play when the popup shows, none when it is
        // refused.
        EXPECT_EQ(std::count(played.begin(), played.end(), "levelup"), c.shown ? 1 : 0);
    }
}

TEST(LevelUp, AJumpOfSeveralLevelsComparesTheNewLevelWithTheNext) {
    CardsEnv e;
    setSetting("max_reported", 2);
    // Opens the window for a given level and returns its root, so the cells can be read directly.
    // With 2 stored and 5 reached, the rows must be 5 and 6, not 2 and 5.
    auto root = levelupWindowFor(5);
    ASSERT_TRUE(root);
    EXPECT_EQ(getSetting("max_reported"), SettingValue(5));
    auto levelRow = [&](long long id) { return getLevelData(id); };
    // Expected numbers are read from the level data instead of being written here, so a change of
    // content does not break the test.
    auto num = [](const ContentRow& r, const char* c) {
        return std::to_string(platform::sql::asInt(platform::sql::col(r, c)));
    };
    EXPECT_EQ(std::static_pointer_cast<platform::TextObject>(root->findByName("newLevel"))->text(), "5");
    EXPECT_EQ(cellText(root, "winExp", false), num(levelRow(5), "win_exp"));
    EXPECT_EQ(cellText(root, "winExp", true), num(levelRow(6), "win_exp"));
    EXPECT_EQ(cellText(root, "cardLevel", true), num(levelRow(6), "max_card_level"));
    EXPECT_EQ(cellText(root, "levelNumber", false), "5");
    EXPECT_EQ(cellText(root, "levelNumber", true), "6");
    EXPECT_EQ(cellText(root, "office", false), e.tr.text("mayor"));
}

// The first call stores 7, so the second finds nothing higher. The third sends the same level as
// text and must still count as equal to the stored number.
TEST(LevelUp, TheSameLevelTwiceOpensOnce) {
    CardsEnv e;
    levelupWindow(record(7));
    levelupWindow(record(7));
    e.advance(100);
    levelupWindow(record("7"));
    EXPECT_EQ(popupsOnStage(e), 1);
}

TEST(LevelUp, ALevelSentAsTextIsComparedAndWrittenAsANumber) {
    CardsEnv e;
    setSetting("max_reported", 6);
    levelupWindow(record("7"));
    EXPECT_EQ(popupsOnStage(e), 1);
    // The type is checked apart from the value: the level arrives as text but has to be stored as
    // a number.
    EXPECT_TRUE(getSetting("max_reported").isNumber());
    EXPECT_EQ(getSetting("max_reported").number(), 7);
}

// Level 100 has no level above it to show, so the second row repeats the first, level number
// included.
TEST(LevelUp, TheLastLevelComparesWithItself) {
    CardsEnv e;
    auto root = levelupWindowFor(100);
    ASSERT_TRUE(root);
    EXPECT_EQ(cellText(root, "levelNumber", true), "100");
    for (const char* cell : {"cardLevel", "office", "elections", "winExp", "promises"})
        EXPECT_EQ(cellText(root, cell, false), cellText(root, cell, true)) << cell;
}

TEST(LevelUp, OfficeNamesAndTheLeadersEmptyCell) {
    CardsEnv e;
    EXPECT_EQ(officeName(1), "");
    EXPECT_EQ(officeName(2), e.tr.text("president"));
    EXPECT_EQ(officeName(3), e.tr.text("governor"));
    EXPECT_EQ(officeName(4), e.tr.text("mayor"));
    // The leader's office cell is empty, the same text that officeName(1) gives.
    auto root = levelupWindowFor(cardstest::kLeaderLevel);
    ASSERT_TRUE(root);
    EXPECT_EQ(cellText(root, "office", false), "");
}

TEST(LevelUp, OnlyTheCloseButtonCloses) {
    CardsEnv e;
    int below = 0;
    // A full-screen rectangle behind the popup counts any touch that gets through. Its listener
    // returns true after counting, and the count must stay 0.
    auto under = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    under->addEventListener(platform::EventKind::Touch, [&](platform::Event&) { return ++below, true; });
    under->toBack();
    auto root = levelupWindowFor(3);
    ASSERT_TRUE(root);
    // Waits until the entrance is over, so that a popup that ignores input only while it is moving
    // would still fail here.
    e.advance(2500);
    e.h->tap(50, 980);  // the dimmer
    e.h->key("back");
    e.advance(1500);
    EXPECT_EQ(popupsOnStage(e), 1);
    EXPECT_EQ(below, 0);
    // A scene change leaves it in place: it lives on the stage, not in a scene.
    EXPECT_EQ(root->parent(), e.rt->stage().get());

    // The close button's centre, at (713, 282).
    e.h->tap(384 + 329, 512 - 230);
    // The exit has stages: 250 ms after the tap the popup is still opaque, at 800 ms it is almost
    // invisible but still on the stage, and by 1400 ms it is removed.
    e.advance(250);
    EXPECT_NEAR(root->alpha, 1, 1e-9);
    e.advance(550);
    EXPECT_LT(root->alpha, 0.1);
    EXPECT_EQ(popupsOnStage(e), 1);
    e.advance(600);
    EXPECT_EQ(popupsOnStage(e), 0);
    EXPECT_TRUE(root->isRemoved());
    EXPECT_EQ(getSetting("max_reported").number(), 3);
}

TEST(LevelUp, EntranceEndsWithEverythingInPlace) {
    CardsEnv e;
    auto root = levelupWindowFor(4);
    ASSERT_TRUE(root);
    auto band = root->findByName("currentBand");
    auto next = root->findByName("nextBand");
    auto header = root->findByName("header5");
    // At 100 ms nothing has moved yet: the band waits off the left edge and the header is
    // invisible at three times its size.
    e.advance(100);
    EXPECT_DOUBLE_EQ(band->x, -1000);
    EXPECT_DOUBLE_EQ(header->alpha, 0);
    EXPECT_DOUBLE_EQ(header->xScale, 3);
    // The animations must land exactly on their final values, hence the exact comparisons. The two
    // bands end up 70 apart, at 492 and 562.
    e.advance(2400);
    EXPECT_DOUBLE_EQ(band->x, 385);
    EXPECT_DOUBLE_EQ(band->y, 492);
    EXPECT_DOUBLE_EQ(next->x, 385);
    EXPECT_DOUBLE_EQ(next->y, 562);
    EXPECT_DOUBLE_EQ(header->rotation, 0);
    EXPECT_DOUBLE_EQ(header->x, 384 + 290);
    EXPECT_DOUBLE_EQ(header->y, 512 - 123);
    EXPECT_NEAR(root->findByName("dimmer")->alpha, 0.9, 1e-9);
    EXPECT_DOUBLE_EQ(root->findByName("panel")->xScale, 1);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/cards/golden/level_up", {3, 0}));
}

// The title beside the badge and the five captions fit in every language.
TEST(LevelUp, EveryLanguageFits) {
    // Each language has its own reference screen, named with the language code and taken once the
    // entrance has finished.
    for (const char* lang : {"ru", "fr", "de"}) {
        SCOPED_TRACE(lang);
        CardsEnv e({384, 512, lang});
        ASSERT_TRUE(levelupWindowFor(4));
        e.advance(2500);
        EXPECT_TRUE(golden::expectScreen(*e.rt, std::string("game/cards/golden/level_up_") + lang, {3, 0}));
    }
}

}  // namespace
