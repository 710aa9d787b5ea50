// The player record as the game takes it in from the local server: the mirrored settings, the
// stored record and the top bar follow the server, and a device keeps being the same player.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "game/modules/server_api.h"
#include "game/topbar.h"
#include "gameserver/world.h"
#include "platform/runtime.h"
#include "protocol_support.h"
#include "support/scenario.h"

namespace {

using game::SettingValue;
using protocol_test::gameRequests;
using scenario::Game;
using scenario::GameOptions;

// True when the object hangs under the stage (not only kept alive by a reference).
bool onStage(const platform::ObjectPtr& o, platform::Runtime& rt) {
    if (!o || o->isRemoved()) return false;
    platform::ObjectPtr at = o;
    while (auto parent = at->parentPtr()) {
        if (parent == rt.stage()) return true;
        at = parent;
    }
    return false;
}

// The settings mirror the server's record of the player, and userdataPrivate holds it.
void expectMirrors(Game& g, long long player) {
    auto record = g.server().userData(player);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(g.setting("id"), SettingValue(player));
    EXPECT_EQ(g.setting("balance"), SettingValue(record.value("balance", -1ll)));
    EXPECT_EQ(g.setting("energy"), SettingValue(record.value("energy", -1ll)));
    EXPECT_EQ(g.setting("exp"), SettingValue(record.value("exp", -1ll)));
    const auto& held = game::userdataPrivate();
    EXPECT_EQ(held.id, player);
    EXPECT_EQ(held.balance, record.value("balance", -1ll));
    EXPECT_EQ(held.energy, record.value("energy", -1ll));
    EXPECT_EQ(held.exp, record.value("exp", -1ll));
    EXPECT_EQ(held.level, record.value("level", -1ll));
    EXPECT_EQ(held.party, record.value("party", -1ll));
    EXPECT_EQ(held.raw.value("name", std::string("?")), record.value("name", std::string("!")));
    // The setting `userdata` is the record's JSON text.
    auto stored = nlohmann::json::parse(g.setting("userdata").text(), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << g.setting("userdata").text();
    EXPECT_EQ(stored.value("id", 0ll), player);
    EXPECT_EQ(stored.value("balance", -1ll), record.value("balance", -2ll));
}

void expectTopBar(Game& g, long long coins, long long ballots) {
    const auto& bar = game::topBar();
    ASSERT_TRUE(onStage(bar.goldBarText, g.runtime()));
    ASSERT_TRUE(onStage(bar.moneyBarText, g.runtime()));
    EXPECT_EQ(bar.goldBarText->text(), std::to_string(coins));
    EXPECT_EQ(bar.moneyBarText->text(), std::to_string(ballots));
}

TEST(ProtocolScenarioIntake, FirstRecordReplacesLocalValuesAndServerChangesFollow) {
    GameOptions o;
    // Stale local values of a returning player without an id: the record must win over them.
    o.settings = {{"game_initialized", 1}, {"game_started", 1}, {"balance", 7}, {"energy", 3}, {"exp", 5}};
    Game g(o);
    EXPECT_EQ(g.setting("balance"), SettingValue(7));
    ASSERT_TRUE(protocol_test::waitForPlayer(g, 1000));
    auto first = gameRequests(g.server(), "getUserInfo");
    ASSERT_EQ(first.size(), 1u);
    long long me = first[0].player;
    ASSERT_GT(me, 0);
    expectMirrors(g, me);
    EXPECT_EQ(g.setting("balance"), SettingValue(100));
    EXPECT_EQ(g.setting("energy"), SettingValue(30));

    // The first scene's top bar shows the server's coins and ballots.
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 6000));
    g.advance(100);
    expectTopBar(g, 100, 30);

    // The server's state moves: coins and experience granted there, ballots spent on standing
    // in an election through the game's own call.
    g.server().withWorld([&](gameserver::World& w) {
        w.addCoins(me, 555);
        w.addExp(me, 40);
    });
    auto rows = g.server().query(
        "SELECT id, election_price FROM elections WHERE state='voting' AND type=4 "
        "ORDER BY id LIMIT 1");
    ASSERT_EQ(rows.size(), 1u);
    long long price = rows[0].value("election_price", 0ll);
    ASSERT_GT(price, 0);
    int answered = 0;
    game::participateInElection(rows[0].value("id", 0ll), me,
                                R"([{"is_active":0},{"is_active":0},{"is_active":0},{"is_active":0}])",
                                [&](const game::Reply& r) {
                                    ++answered;
                                    EXPECT_FALSE(r.json.contains("error")) << r.json.dump();
                                });
    ASSERT_TRUE(g.advanceUntil([&] { return answered == 1; }, 1000));
    // Nothing local changes before the record is fetched again.
    EXPECT_EQ(g.setting("balance"), SettingValue(100));
    EXPECT_EQ(g.setting("energy"), SettingValue(30));

    size_t before = gameRequests(g.server(), "getUserInfo").size();
    game::refreshUserData();
    ASSERT_TRUE(
        g.advanceUntil([&] { return gameRequests(g.server(), "getUserInfo").size() > before; }, 1000));
    g.advance(50);
    expectMirrors(g, me);
    EXPECT_EQ(g.setting("balance"), SettingValue(655));
    EXPECT_EQ(g.setting("energy"), SettingValue(30 - price));
    EXPECT_EQ(g.setting("exp"), SettingValue(40));
    expectTopBar(g, 655, 30 - price);
}

TEST(ProtocolScenarioIntake, FirstLaunchTakesTheRecordBeforeTheStartingValues) {
    Game g;
    ASSERT_TRUE(protocol_test::waitForPlayer(g, 1000));
    long long me = gameRequests(g.server(), "getUserInfo").at(0).player;
    expectMirrors(g, me);
    // The first-run values at 2.51 s equal the server's starting ones, so the bar agrees.
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.step1"; }, 6000));
    g.advance(100);
    expectMirrors(g, me);
    auto record = g.server().userData(me);
    expectTopBar(g, record.value("balance", -1ll), record.value("energy", -1ll));
}

TEST(ProtocolScenarioIdentity, DataFoldersAreDevicesAndRestartsKeepThePlayer) {
    scenario::TempDir dir("quorvane-protocol");
    gameserver::Options so;
    so.dbPath = dir.file("server.db");
    so.startTime = scenario::kStartSeconds;
    so.seedPlayers = 8;
    gameserver::Server server(so);
    server.start();
    auto humans = [&] {
        return server.query("SELECT COUNT(*) AS n FROM players WHERE is_bot=0").at(0).value("n", -1ll);
    };
    // One run on a data folder: gives the player id the game stored.
    auto play = [&](const std::string& data) {
        server.clearRequests();
        GameOptions o;
        o.server = &server;
        o.dataDir = data;
        Game g(o);
        // A restart already holds its id: wait for the reply, not for the id.
        EXPECT_TRUE(g.advanceUntil([&] { return !gameRequests(server, "getUserInfo").empty(); }, 1000));
        g.advance(50);
        auto sent = gameRequests(server, "getUserInfo");
        EXPECT_EQ(sent.size(), 1u);
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].status, 200);
            EXPECT_EQ(sent[0].player, g.setting("id").number());
        }
        return g.setting("id").number();
    };

    long long a = play(dir.file("device-a"));
    long long b = play(dir.file("device-b"));
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(humans(), 2);

    // Restarts: each folder signs in with its stored id and stays the same player. Between
    // runs the server credits coins; the restart shows the last known ones until the reply.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("restart " + std::to_string(i + 1));
        long long known = server.userData(a).value("balance", -1ll);
        server.withWorld([&](gameserver::World& w) { w.addCoins(a, 250); });
        server.clearRequests();
        GameOptions o;
        o.server = &server;
        o.dataDir = dir.file("device-a");
        Game g(o);
        EXPECT_EQ(g.setting("id"), SettingValue(a));  // before any reply: kept from the last run
        EXPECT_EQ(g.setting("balance"), SettingValue(known));
        ASSERT_TRUE(g.advanceUntil([&] { return !gameRequests(server, "getUserInfo").empty(); }, 1000));
        g.advance(50);
        auto sent = gameRequests(server, "getUserInfo");
        EXPECT_EQ(sent[0].field("id"), std::to_string(a));
        EXPECT_EQ(sent[0].player, a);
        EXPECT_EQ(sent[0].status, 200);
        EXPECT_EQ(g.setting("id"), SettingValue(a));
        EXPECT_EQ(g.setting("balance"), SettingValue(known + 250));
    }
    EXPECT_EQ(play(dir.file("device-b")), b);
    EXPECT_EQ(humans(), 2);
}

TEST(ProtocolScenarioIdentity, LinkedAccountBringsThePlayerToANewDevice) {
    // A new device without an id but with the same linked VK account gets the account back,
    // unless the player said he wants none (account_norestore).
    struct Case {
        int norestore;
        bool sameAccount;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("norestore " + std::to_string(c.norestore));
        scenario::TempDir dir("quorvane-protocol");
        gameserver::Options so;
        so.dbPath = dir.file("server.db");
        so.startTime = scenario::kStartSeconds;
        so.seedPlayers = 8;
        gameserver::Server server(so);
        server.start();
        long long first = 0;
        {
            GameOptions o;
            o.server = &server;
            o.dataDir = dir.file("phone");
            o.settings = {{"vk", 424242}};
            Game g(o);
            ASSERT_TRUE(protocol_test::waitForPlayer(g, 1000));
            first = g.setting("id").number();
        }
        server.clearRequests();
        GameOptions o;
        o.server = &server;
        o.dataDir = dir.file("tablet");
        o.settings = {{"vk", 424242}};
        if (c.norestore) o.settings.push_back({"account_norestore", 1});
        Game g(o);
        ASSERT_TRUE(protocol_test::waitForPlayer(g, 1000));
        auto sent = gameRequests(server, "getUserInfo");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].field("id"), "0");
        EXPECT_EQ(sent[0].field("vk"), "424242");
        EXPECT_EQ(sent[0].field("norestore"), std::to_string(c.norestore));
        EXPECT_EQ(sent[0].status, 200) << sent[0].reply;
        EXPECT_EQ(g.setting("id").number() == first, c.sameAccount)
            << g.setting("id").number() << " vs " << first;
        EXPECT_EQ(g.setting("id").number(), sent[0].player);
    }
}

}  // namespace
