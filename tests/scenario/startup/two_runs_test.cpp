// Two whole games in one process: each with its own run, settings, server and screen, driven
// in turns, neither seeing the other's state.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/globals.h"
#include "game/modules/user_data.h"
#include "support/scenario.h"

namespace {

using game::SettingValue;
using scenario::Game;
using scenario::GameOptions;

size_t gatewayCount(const std::vector<gameserver::RecordedRequest>& records) {
    return std::count_if(records.begin(), records.end(),
                         [](const auto& r) { return r.path == "/quorvane/gateway.php"; });
}

TEST(TwoRuns, TwoGamesPlayAlternatelyWithoutMixingState) {
    GameOptions first;
    first.settings = {{"username", SettingValue("First")}, {"game_initialized", 1}};
    GameOptions second;
    second.pixelWidth = 640;
    second.pixelHeight = 960;
    second.language = "ru";
    second.country = "RU";
    second.settings = {{"username", SettingValue("Second")}, {"game_initialized", 1}, {"game_started", 1}};
    Game a(first);
    Game b(second);
    EXPECT_NE(&a.server(), &b.server());

    // In turns, a frame's worth of time each, through the intro and the first scene.
    for (double t = 100; t <= 6000; t += 100) {
        a.advanceTo(t);
        b.advanceTo(t);
    }
    EXPECT_EQ(a.sceneName(), "scenes.step1");  // a player who never started
    EXPECT_EQ(b.sceneName(), "scenes.menu");   // a player who played before

    EXPECT_EQ(a.setting("username").text(), "First");
    EXPECT_EQ(b.setting("username").text(), "Second");

    // Each server saw its own game's record request only, and each game holds its own player.
    // (The hub asks for the record again with its results; the first step does not.)
    EXPECT_EQ(gatewayCount(a.server().requests("getUserInfo")), 1u);
    EXPECT_GE(gatewayCount(b.server().requests("getUserInfo")), 1u);
    for (const auto& r : a.server().requests()) EXPECT_NE(r.field("username"), "Second");
    for (const auto& r : b.server().requests()) EXPECT_NE(r.field("username"), "First");
    a.activate();
    auto aPlayer = game::userdataPrivate().id;
    double aHeight = game::g().H;
    b.activate();
    auto bPlayer = game::userdataPrivate().id;
    double bHeight = game::g().H;
    EXPECT_EQ(a.setting("id"), SettingValue(static_cast<double>(aPlayer)));
    EXPECT_EQ(b.setting("id"), SettingValue(static_cast<double>(bPlayer)));
    EXPECT_EQ(aHeight, 1024);
    EXPECT_EQ(bHeight, 768.0 * 960 / 640);

    // One game going away leaves the other playing.
    {
        Game c(first);
        c.advanceTo(200);
    }
    b.advance(1000);
    EXPECT_EQ(b.sceneName(), "scenes.menu");
    EXPECT_EQ(b.setting("username").text(), "Second");
}

}  // namespace
