// The hub's ways into the other screens with the parameters they hand over, the sound toggle's
// cycle, and the onboarding controls whose rules a player meets: face bounds, gender, stored
// views out of range, and tutorial offers that must not draw.
#include <gtest/gtest.h>

#include "game/main.h"
#include "game/modules/utils.h"
#include "game/sounds.h"
#include "hub_support.h"

namespace {

using game::SettingValue;
using scenario::Game;

bool tutorialShown(Game& g) {
    auto veil = g.find("tutorialVeil");
    return veil && !veil->isRemoved();
}

const nlohmann::json& sceneData(Game& g) {
    return g.runtime().scenes().current()->params().data;
}

TEST(HubWays, BlocksOpenTheirScenesWithTheirParameters) {
    hub_test::Returning r;
    Game g(r.options("en", 24));
    ASSERT_TRUE(hub_test::openHub(g));

    struct Case {
        const char* block;
        const char* scene;
        int electionType;  // 0: none handed over
    } cases[] = {
        {"office2", "scenes.choose_election", 2},
        {"office3", "scenes.choose_election", 3},
        {"office4", "scenes.choose_election", 4},
        {"cardBookEntry", "scenes.card_shop", 0},
        {"badgeBookEntry", "scenes.base_cards", 0},
        {"leaderPortrait", nullptr, 1},
        {"statisticsEntry", "scenes.profileScene", 0},
        {"promisesEntry", "scenes.promisesScene", 0},
        {"partyBanner", "scenes.partyScene", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        ASSERT_TRUE(hub_test::tapOnPage(g, c.block));
        ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() != "scenes.menu"; }, 3000));
        g.advance(1500);
        if (c.scene) {
            EXPECT_EQ(g.sceneName(), c.scene);
        }
        if (!c.scene) {
            // The leader's election: the campaign screen only for a candidate of a running vote.
            EXPECT_TRUE(g.sceneName() == "scenes.election" || g.sceneName() == "scenes.election_participate");
            EXPECT_GT(sceneData(g).value("election_id", 0LL), 0);
            EXPECT_EQ(sceneData(g).value("prev_scene", std::string()), "scenes.menu");
        }
        if (c.electionType) {
            EXPECT_EQ(sceneData(g).value("electionType", 0), c.electionType);
        }
        EXPECT_FALSE(hub_test::progressViewUp(g));  // the stand-in hid what it was handed
        g.runtime().scenes().gotoScene("scenes.menu");
        ASSERT_TRUE(hub_test::waitForBoard(g));
    }
}

TEST(StandIns, EachHidesItsProgressViewAndGoesHomeOnTheBackKey) {
    hub_test::Returning r;
    Game g(r.options("en", 24, "android"));
    ASSERT_TRUE(hub_test::openHub(g));
    for (const char* name : {"scenes.choose_election", "scenes.election", "scenes.election_participate",
                             "scenes.promisesScene", "scenes.profileScene", "scenes.partyScene", "scenes.friends",
                             "scenes.card_shop", "scenes.base_cards", "scenes.settingsScene"}) {
        SCOPED_TRACE(name);
        if (!game::isPlaceholderScene(g.runtime().scenes(), name)) continue;  // built by now
        utils::gotoScene(name);
        ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == name; }, 3000));
        g.advance(1000);
        EXPECT_FALSE(hub_test::progressViewUp(g));
        auto title = std::dynamic_pointer_cast<platform::TextObject>(g.find("sceneTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), name);
        g.driver().key("back");
        ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 2000));
        ASSERT_TRUE(hub_test::waitForBoard(g));
    }
}

TEST(HubWays, SoundToggleCyclesAllOnEffectsOnlySilent) {
    hub_test::Returning r;
    Game g(r.options("en", 24));
    ASSERT_TRUE(hub_test::openHub(g));
    const long long expected[] = {2, 1, 0};
    const int flags[][2] = {{1, 0}, {0, 0}, {1, 1}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(g.tap("barSound"));
        g.advance(500);
        EXPECT_EQ(g.setting("nosound"), SettingValue(expected[i])) << i;
        ASSERT_NE(game::soundState(), nullptr);
        EXPECT_EQ(game::soundState()->sound, flags[i][0]) << i;
        EXPECT_EQ(game::soundState()->music, flags[i][1]) << i;
    }
}

TEST(OnboardingControls, FaceGenderAndStoredViews) {
    scenario::GameOptions o;
    o.settings = {{"game_initialized", 1}, {"gender", 2}, {"face_index", 18}, {"economics", 7}};
    Game g(o);
    g.advanceTo(5100);
    g.advance(1500);
    ASSERT_TRUE(g.tap("tutorialCancel"));
    g.advance(500);
    ASSERT_TRUE(g.tap("faceRight"));  // the last female face: stays
    g.advance(500);
    EXPECT_EQ(g.setting("face_index"), SettingValue(18));
    ASSERT_TRUE(g.tap("faceLeft"));
    g.advance(500);
    EXPECT_EQ(g.setting("face_index"), SettingValue(17));
    ASSERT_TRUE(g.tap("genderMale"));
    g.advance(500);
    EXPECT_EQ(g.setting("gender"), SettingValue(1));
    EXPECT_EQ(g.setting("face_index"), SettingValue(1));
    ASSERT_TRUE(g.tap("birthVillage"));
    g.advance(500);
    EXPECT_EQ(g.setting("location"), SettingValue(2));
    EXPECT_EQ(g.setting("work"), SettingValue(1));  // drawn: the first job stored
    EXPECT_EQ(g.setting("hobby"), SettingValue(1));
    // The last hobby of the list: the open list scrolls with the page down to its end.
    ASSERT_TRUE(hub_test::tapOnPage(g, "hobbyOpen"));
    g.advance(900);
    ASSERT_NE(g.find("hobbyList"), nullptr);
    ASSERT_TRUE(hub_test::tapOnPage(g, "hobbyItem9"));
    g.advance(1000);
    EXPECT_EQ(g.setting("hobby"), SettingValue(9));

    ASSERT_TRUE(hub_test::tapOnPage(g, "step1Next"));  // cancelled tutorial: no warning
    g.advance(1500);
    ASSERT_EQ(g.sceneName(), "scenes.step2");
    EXPECT_EQ(g.setting("economics"), SettingValue(3));  // stored 7 is shown and written as 3
    EXPECT_FALSE(tutorialShown(g));  // step 3 is offered, but the tutorial stands at -1
}

}  // namespace
