// A game whose server was reset: the id it stored names nobody there any more. The first record
// request brings it a new player (or its linked account) with force_id_update, and from then on
// its requests are answered again.
#include <gtest/gtest.h>

#include "game/modules/server_api.h"
#include "protocol_support.h"
#include "support/scenario.h"

namespace {

using protocol_test::gameRequests;
using scenario::Game;
using scenario::GameOptions;

gameserver::Options freshServer(const scenario::TempDir& dir, const std::string& name) {
    gameserver::Options so;
    so.dbPath = dir.file(name);
    so.startTime = scenario::kStartSeconds;
    so.seedPlayers = 8;
    return so;
}

TEST(ProtocolScenarioRecovery, AGameOutlivesAWipedServer) {
    scenario::TempDir dir("quorvane-protocol");
    long long before = 0;
    {
        gameserver::Server first(freshServer(dir, "first.db"));
        first.start();
        // A few players, so that the device's id is one the new server has not given yet.
        for (int i = 0; i < 3; ++i) {
            GameOptions o;
            o.server = &first;
            o.dataDir = dir.file("other-" + std::to_string(i));
            Game g(o);
            ASSERT_TRUE(protocol_test::waitForPlayer(g, 1000));
        }
        GameOptions o;
        o.server = &first;
        o.dataDir = dir.file("device");
        Game g(o);
        ASSERT_TRUE(protocol_test::waitForPlayer(g, 1000));
        before = g.setting("id").number();
    }
    // The server starts again from nothing; the device still holds its old id.
    gameserver::Server wiped(freshServer(dir, "wiped.db"));
    wiped.start();
    ASSERT_TRUE(wiped.query("SELECT id FROM players WHERE id=?1", {int64_t(before)}).empty());
    GameOptions o;
    o.server = &wiped;
    o.dataDir = dir.file("device");
    Game g(o);
    EXPECT_EQ(g.setting("id").number(), before);
    ASSERT_TRUE(g.advanceUntil([&] { return g.setting("id").number() != before; }, 2000))
        << "the game kept an id the server does not know";
    auto sent = gameRequests(wiped, "getUserInfo");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].field("id"), std::to_string(before));
    EXPECT_EQ(sent[0].status, 200) << sent[0].reply;
    EXPECT_NE(sent[0].reply.find("\"force_id_update\":1"), std::string::npos);
    long long now = g.setting("id").number();
    EXPECT_EQ(now, sent[0].player);

    // From now on the game plays as the new player.
    wiped.clearRequests();
    int answered = 0;
    game::getPlayerInfo(now, [&](const game::Reply& r) { answered += !r.error; });
    g.advance(200);
    EXPECT_EQ(answered, 1);
    auto info = gameRequests(wiped, "getPlayerInfo");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].field("id"), std::to_string(now));
    EXPECT_EQ(info[0].status, 200);
}

}  // namespace
