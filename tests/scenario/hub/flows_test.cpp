// A player's roads through onboarding and the hub, and what reaches the game server on the way:
// the one profile send, the hub's record and leader requests, the tutorial's calls, the pull to
// update, and the failures that must leave every screen usable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/modules/screen_kit.h"
#include "hub_support.h"
#include "platform/native/native.h"

namespace {

using game::SettingValue;
using hub_test::gameActions;
using hub_test::gameRequests;
using hub_test::tapOnPage;
using scenario::Game;

int count(const std::vector<std::string>& actions, const std::string& action) {
    int n = 0;
    for (const auto& a : actions) n += a == action;
    return n;
}

bool tutorialShown(Game& g) {
    auto veil = g.find("tutorialVeil");
    return veil && !veil->isRemoved();
}

// From the first launch to step 3, answering the tutorial's first three steps with next.
void throughSteps1And2(Game& g) {
    g.advanceTo(5100);
    ASSERT_EQ(g.sceneName(), "scenes.step1");
    g.advance(1500);
    ASSERT_TRUE(tutorialShown(g));  // step 1 at once
    ASSERT_TRUE(g.tap("tutorialNext"));
    g.advance(500);
    EXPECT_EQ(g.setting("tutorial_step"), SettingValue(2));
    EXPECT_FALSE(tutorialShown(g));  // step 2 waits for the age warning

    ASSERT_TRUE(tapOnPage(g, "step1Next"));  // no age: the warning, step 2 over the age box
    g.advance(1000);
    EXPECT_EQ(g.setting("warn_age"), SettingValue(1));
    ASSERT_TRUE(tutorialShown(g));
    ASSERT_TRUE(g.tap("tutorialNext"));
    g.advance(500);
    EXPECT_EQ(g.setting("tutorial_step"), SettingValue(3));

    ASSERT_TRUE(tapOnPage(g, "step1Next"));  // a random age now
    g.advance(1500);
    ASSERT_EQ(g.sceneName(), "scenes.step2");
    long long age = g.setting("age").number();
    EXPECT_GE(age, 7);
    EXPECT_LE(age, 99);
    g.advance(1500);
    ASSERT_TRUE(tutorialShown(g));
    ASSERT_TRUE(g.tap("tutorialNext"));
    g.advance(500);
    for (const char* key : {"outer_politics", "economics", "ecology", "religion", "liberty", "globalisation",
                            "character"})
        EXPECT_EQ(g.setting(key), SettingValue(3)) << key;
    ASSERT_TRUE(g.tap("view2_1"));
    g.advance(800);
    EXPECT_EQ(g.setting("economics"), SettingValue(1));
    ASSERT_TRUE(tapOnPage(g, "view7_4"));
    g.advance(800);
    EXPECT_EQ(g.setting("character"), SettingValue(4));
    ASSERT_TRUE(tapOnPage(g, "step2Next"));
    g.advance(1500);
    ASSERT_EQ(g.sceneName(), "scenes.step3");
}

TEST(Onboarding, NewPlayerReachesTheHubWithOneProfileSend) {
    Game g;
    throughSteps1And2(g);
    g.advance(2500);  // step 4 is offered 2 s after the screen was built
    ASSERT_TRUE(tutorialShown(g));
    ASSERT_TRUE(g.tap("tutorialNext"));
    g.advance(500);
    // A VK login marks its button and gives the candidate the VK id.
    ASSERT_TRUE(g.tap("vkLink"));
    g.advance(1500);
    EXPECT_EQ(g.setting("vk").text().empty() ? g.setting("vk").number() : std::stoll(g.setting("vk").text()),
              1000001);
    auto vk = std::dynamic_pointer_cast<platform::Group>(g.find("vkLink"));
    ASSERT_NE(vk, nullptr);
    EXPECT_NE(vk->findByName("checkImage"), nullptr);
    ASSERT_TRUE(g.tap("prize3"));
    g.advance(600);
    EXPECT_EQ(g.setting("selected_prize"), SettingValue(3));

    g.server().clearRequests();
    ASSERT_TRUE(g.tap("startGame"));
    g.advance(100);
    ASSERT_TRUE(g.tap("startGame"));  // a second tap sends nothing more
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 3000));
    ASSERT_TRUE(hub_test::waitForBoard(g));
    EXPECT_EQ(g.setting("game_started"), SettingValue(1));

    auto sends = gameRequests(g.server(), "setUserInfo");
    ASSERT_EQ(sends.size(), 1u);
    auto data = nlohmann::json::parse(sends[0].field("data"));
    const std::vector<std::string> order = {"outer_politics", "economics", "ecology",   "religion",   "liberty",
                                            "globalisation",  "character", "gender",    "hobby",      "work",
                                            "face_index",     "age",       "education", "location",   "name",
                                            "selected_prize", "country"};
    ASSERT_TRUE(data.is_array());
    ASSERT_EQ(data.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(data[i].is_object() && data[i].size() == 1) << i;
        EXPECT_EQ(data[i].begin().key(), order[i]) << i;
    }
    EXPECT_EQ(data[1]["economics"], 1);
    EXPECT_EQ(data[6]["character"], 4);
    EXPECT_EQ(data[8]["hobby"], 1);   // never opened: the first hobby
    EXPECT_EQ(data[9]["work"], 1);    // and the first job
    EXPECT_EQ(data[13]["location"], 1);  // shown as the city, sent as the city
    EXPECT_EQ(data[14]["name"], "");
    EXPECT_EQ(data[15]["selected_prize"], 3);
    EXPECT_EQ(data[16]["country"], "US");
    EXPECT_EQ(data[11]["age"], g.setting("age").number());

    // The hub: its two record requests and the leader; the progress view is gone.
    auto actions = gameActions(g.server());
    EXPECT_EQ(count(actions, "getUserInfo"), 2);
    EXPECT_EQ(count(actions, "getGameLeader"), 1);
    EXPECT_FALSE(hub_test::progressViewUp(g));
    EXPECT_TRUE(tutorialShown(g));  // step 5 over the mayor block
    EXPECT_EQ(g.setting("tutorial_step"), SettingValue(5));
    EXPECT_TRUE(kit::missingKeys().empty());
}

TEST(Onboarding, AFailedProfileSendKeepsThePlayerOnStep3UntilRepeat) {
    Game g;
    throughSteps1And2(g);
    g.advance(2500);
    ASSERT_TRUE(g.tap("tutorialCancel"));
    g.advance(500);
    EXPECT_EQ(g.setting("tutorial_step"), SettingValue(-1));
    g.setNetwork(false);
    ASSERT_TRUE(g.tap("startGame"));
    g.advance(2000);
    EXPECT_EQ(g.sceneName(), "scenes.step3");
    EXPECT_EQ(g.setting("game_started"), SettingValue(0));
    EXPECT_FALSE(hub_test::progressViewUp(g));
    g.setNetwork(true);
    ASSERT_TRUE(hub_test::tapErrorButton(g));
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 4000));
    EXPECT_EQ(g.setting("game_started"), SettingValue(1));
    EXPECT_EQ(gameRequests(g.server(), "setUserInfo").size(), 1u);
}

// A server that no longer knows the player (wiped) answers the profile with a new player bound
// to the device's ids: the profile goes through and the game carries on under the new id.
TEST(Onboarding, AProfileSentToAWipedServerGoesThroughUnderANewId) {
    Game g;
    throughSteps1And2(g);
    g.advance(2500);
    ASSERT_TRUE(g.tap("tutorialCancel"));
    g.advance(500);
    long long id = g.setting("id").number();
    ASSERT_GT(id, 0);
    g.server().withWorld([&](gameserver::World& w) { w.db().run("DELETE FROM players WHERE id=?1", {id}); });
    ASSERT_TRUE(g.tap("startGame"));
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 4000));
    EXPECT_EQ(g.setting("game_started"), SettingValue(1));
    EXPECT_TRUE(g.advanceUntil([&] { return !hub_test::progressViewUp(g); }, 4000));
    EXPECT_GT(g.setting("id").number(), 0);
    EXPECT_EQ(gameRequests(g.server(), "setUserInfo").size(), 1u);
}

TEST(Onboarding, AnAgeTypedButNotSubmittedIsTakenAsTyped) {
    scenario::GameOptions o;
    o.settings = {{"game_initialized", 1}};
    Game g(o);
    g.advanceTo(5100);
    g.advance(1500);
    ASSERT_TRUE(g.tap("tutorialCancel"));  // no warning, no tutorial from here on
    g.advance(500);
    ASSERT_TRUE(g.tap("ageBox"));
    g.advance(100);
    platform::native::typeText("3");
    platform::native::typeText("5");
    g.advance(100);
    platform::native::typeText("7");  // 357 is refused: 35 stays
    g.advance(100);
    g.tapAt(384, 635);  // the background closes the keyboard; nothing is submitted
    g.advance(100);
    EXPECT_EQ(g.setting("age"), SettingValue(0));
    EXPECT_EQ(platform::native::keyboardFocus(), nullptr);
    ASSERT_TRUE(tapOnPage(g, "step1Next"));
    g.advance(1500);
    EXPECT_EQ(g.sceneName(), "scenes.step2");
    EXPECT_EQ(g.setting("age"), SettingValue(35));
    EXPECT_EQ(g.setting("tutorial_step"), SettingValue(-1));
}

TEST(Hub, ReturningPlayerOpensOnTheHubWithItsRequests) {
    hub_test::Returning r;
    Game g(r.options("en", 24, "android"));
    g.advanceTo(5100);
    EXPECT_EQ(g.sceneName(), "scenes.menu");
    ASSERT_TRUE(hub_test::waitForBoard(g));
    auto records = gameRequests(g.server(), "getUserInfo");
    // Start-up's own, then the hub's two, sent together: with show_rewards and the plain refresh.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].field("show_rewards"), "");
    EXPECT_EQ(records[1].field("show_rewards") + records[2].field("show_rewards"), "1");
    EXPECT_EQ(gameRequests(g.server(), "getGameLeader").size(), 1u);
    EXPECT_NE(g.find("leaderPortrait"), nullptr);
    EXPECT_NE(g.find("partyName"), nullptr);
    // Results to collect: a badge with the count on the mayor and governor blocks only.
    EXPECT_NE(g.find("officeRewards4"), nullptr);
    EXPECT_NE(g.find("officeRewards3"), nullptr);
    EXPECT_EQ(g.find("officeRewards2"), nullptr);
    EXPECT_FALSE(tutorialShown(g));

    // The mayor block opens the rooms list of mayors (which refreshes the record as it shows),
    // whose back key leads home again with both record requests sent anew.
    ASSERT_TRUE(g.tap("office4"));
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.choose_election"; }, 2000));
    g.advance(800);
    EXPECT_FALSE(hub_test::progressViewUp(g));
    g.driver().key("back");
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 2000));
    ASSERT_TRUE(hub_test::waitForBoard(g));
    EXPECT_EQ(gameRequests(g.server(), "getUserInfo").size(), 6u);
    EXPECT_EQ(gameRequests(g.server(), "getGameLeader").size(), 2u);
}

TEST(Hub, WithoutItsRecordTheBoardIsDrawnPlainAndNothingStaysCovered) {
    hub_test::Returning r;
    Game g(r.options("en", 24, "android"));
    ASSERT_TRUE(hub_test::openHub(g));
    ASSERT_TRUE(g.tap("office3"));
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.choose_election"; }, 2000));
    g.advance(800);
    g.setNetwork(false);
    g.driver().key("back");
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 2000));
    ASSERT_TRUE(hub_test::waitForBoard(g));
    EXPECT_NE(g.find("partyBanner"), nullptr);
    EXPECT_EQ(g.find("partyName"), nullptr);   // no record: the banner without name
    EXPECT_EQ(g.find("officeRewards4"), nullptr);  // and no badges
    EXPECT_EQ(g.find("leaderPortrait"), nullptr);  // no leader: no portrait
    EXPECT_FALSE(hub_test::progressViewUp(g));
}

TEST(Hub, PullReloadsOnceFromItsDistance) {
    hub_test::Returning r;
    Game g(r.options("en", 24));
    ASSERT_TRUE(hub_test::openHub(g));
    auto leaders = [&] { return gameRequests(g.server(), "getGameLeader").size(); };
    ASSERT_EQ(leaders(), 1u);
    // A short pull moves the background but does not reload.
    g.driver().touch(platform::Phase::Began, 384, 300);
    for (int y = 300; y <= 380; y += 10) {
        g.driver().touch(platform::Phase::Moved, 384, y);
        g.advance(17);
    }
    g.driver().touch(platform::Phase::Ended, 384, 380);
    g.advance(1500);
    EXPECT_EQ(leaders(), 1u);
    // A long one reloads the hub once.
    g.driver().drag(384, 250, 384, 850, 500);
    g.advance(3000);
    ASSERT_TRUE(hub_test::waitForBoard(g));
    EXPECT_EQ(leaders(), 2u);
    EXPECT_EQ(g.sceneName(), "scenes.menu");
    EXPECT_FALSE(hub_test::progressViewUp(g));
}

TEST(Tutorial, NextFinishAndCancelOnTheHub) {
    struct Case {
        long long step;
        const char* button;
        long long after;
        int submitted;  // the step sent, 0 for none
    } cases[] = {
        {5, "tutorialNext", 6, 5},
        {12, "tutorialNext", 15, 12},
        {23, "tutorialNext", 24, 23},
        {19, "tutorialCancel", -1, 0},
        // A player who left the package offer at step 10 meets it on the board again.
        {10, "tutorialNext", 11, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        hub_test::Returning r;
        Game g(r.options("en", c.step));
        ASSERT_TRUE(hub_test::openHub(g));
        ASSERT_TRUE(tutorialShown(g));
        g.server().clearRequests();
        ASSERT_TRUE(g.tap(c.button));
        g.advance(100);
        ASSERT_TRUE(g.tap(c.button));  // the overlay is gone: a second tap does nothing
        g.advance(1000);
        EXPECT_EQ(g.setting("tutorial_step"), SettingValue(c.after));
        EXPECT_FALSE(tutorialShown(g));
        auto steps = gameRequests(g.server(), "submitStep");
        if (c.submitted) {
            ASSERT_EQ(steps.size(), 1u);
            EXPECT_EQ(steps[0].field("step_number"), std::to_string(c.submitted));
        } else {
            EXPECT_TRUE(steps.empty());
            EXPECT_EQ(g.setting("warn_age"), SettingValue(1));
        }
    }
}

}  // namespace
