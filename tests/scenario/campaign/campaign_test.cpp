// The campaign screen against the local game server: what it asks for and when, the card strip
// with a card played from it, the feed and its notices, the own-place chart, and its way back.
#include <gtest/gtest.h>

#include "game/globals.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/utils.h"
#include "gameserver/world.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "support/golden.h"
#include "support/scenario.h"

namespace {

using nlohmann::json;

// The screen against its golden; a popup layer that holds something is checked as a layer of
// its own over the screen, and the screen under it without it.
void expectShot(scenario::Game& g, const std::string& name, const std::string& layer = "") {
    g.runtime().draw();
    std::string out = golden::check(g.runtime().renderer()->frame(), name,
                                    {"scenario/campaign/golden", "campaign-failures", 6, 400});
    auto popups = layer.empty() ? nullptr : g.find(layer);
    for (const auto& f : golden::layerFindings(g.runtime(), popups.get()))
        out += (out.empty() ? "" : "\n") + f.describe();
    EXPECT_EQ(out, "") << name;
}

struct Campaign : ::testing::Test {
    std::unique_ptr<scenario::Game> game;
    long long player = 0, election = 0;

    void start(const std::string& language = "en", const std::string& platformName = "ios") {
        scenario::GameOptions o;
        o.language = language;
        o.platformName = platformName;
        o.settings = {{"game_started", 1}};
        game = std::make_unique<scenario::Game>(o);
        ASSERT_TRUE(game->advanceUntil([&] { return game->setting("id").number() > 0; }, 3000));
        player = game->setting("id").number();
        game->advance(6000);
        auto rows = game->server().query(
            "SELECT id FROM elections WHERE type=4 AND state='voting' ORDER BY id LIMIT 1");
        ASSERT_EQ(rows.size(), 1u);
        election = rows[0]["id"].get<long long>();
        game->server().withWorld([&](gameserver::World& w) {
            w.db().run("UPDATE players SET balance=5000, energy=500 WHERE id=?1", {player});
            // Two white cards and a black one to play.
            w.db().run("INSERT OR REPLACE INTO cards(user_id, card_id, count, pieces) VALUES(?1, 1, 2, 0)", {player});
            w.db().run("INSERT OR REPLACE INTO cards(user_id, card_id, count, pieces) VALUES(?1, 4, 1, 3)", {player});
            w.db().run("INSERT OR REPLACE INTO cards(user_id, card_id, count, pieces) VALUES(?1, 34, 1, 0)", {player});
        });
        bool done = false;
        game::participateInElection(election, player, R"([{"is_active":0},{"is_active":0},{"is_active":0},{"is_active":0}])",
                                    [&](const game::Reply&) { done = true; });
        ASSERT_TRUE(game->advanceUntil([&] { return done; }, 2000));
        game->server().clearRequests();
    }
    void enter() {
        platform::GotoOptions o;
        o.effect = "crossFade";
        o.timeMs = 400;
        o.params.data = {{"election_id", election}, {"electionType", 4}};
        ASSERT_TRUE(kit::enterScene("scenes.election_participate", o));
        game->advance(3000);
    }
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const auto& r : game->server().requests()) {
            std::string a = r.field("action");
            if (a.empty()) a = r.path;
            if (a == "getUserInfo") continue;  // the screen's refresh of the record and the top bar's
            out.push_back(a);
        }
        return out;
    }
    void scrollTo(double y) {
        // Moves the content as a scroll would (the screenshot shows the lower part).
        auto content = game->find("campaignContent");
        ASSERT_TRUE(content);
        content->y = -y;
        game->advance(100);
    }
};

TEST_F(Campaign, AsksInOrderAndRefreshesEveryMinute) {
    start();
    enter();
    EXPECT_EQ(game->sceneName(), "scenes.election_participate");
    auto first = actions();
    ASSERT_GE(first.size(), 5u);
    EXPECT_EQ(first[0], "getElectionInfo");
    std::vector<std::string> rest(first.begin() + 1, first.end());
    std::sort(rest.begin(), rest.end());
    std::vector<std::string> expected{"/quorvane/cache/battlelogs/" + std::to_string(election) + ".txt",
                                      "getPlayerCards", "getUserHistoryGraph", "getUserRewardsInLocation"};
    EXPECT_EQ(rest, expected);
    game->server().clearRequests();
    game->advance(60000);
    auto later = actions();
    EXPECT_EQ(std::count(later.begin(), later.end(), "getUserHistoryGraph"), 1);
    // Switching tabs keeps one refresh: each switch asks at once, then once a minute.
    game->server().clearRequests();
    ASSERT_TRUE(game->tap("tab2"));
    game->advance(500);
    ASSERT_TRUE(game->tap("tab3"));
    game->advance(60000);
    auto switched = actions();
    EXPECT_EQ(std::count(switched.begin(), switched.end(), "getUserHistoryGraph"), 3);
    EXPECT_TRUE(kit::missingKeys().empty());
}

TEST_F(Campaign, StripShowsTheTabsCardsAndPlaysOne) {
    start();
    enter();
    EXPECT_TRUE(game->find("stripCard1"));
    EXPECT_TRUE(game->find("stripCard2"));
    EXPECT_FALSE(game->find("stripCard3"));  // card 34 is black
    scrollTo(620);
    expectShot(*game, "strip_en");
    game->server().clearRequests();
    ASSERT_TRUE(game->tap("stripCard1"));
    game->advance(1500);
    ASSERT_TRUE(game->tap("mainButton")) << "the play confirmation";
    game->advance(2000);
    auto played = game->server().requests("playCard");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].field("card_id"), "1");
    ASSERT_TRUE(game->find("answerWindow"));
    expectShot(*game, "played_en", "cardPlayLayer");
    ASSERT_TRUE(game->tap("continueButton"));
    game->advance(2500);
    EXPECT_FALSE(game->find("answerWindow"));
    ASSERT_TRUE(game->tap("tab2"));
    game->advance(1000);
    EXPECT_TRUE(game->find("stripCard1"));
    EXPECT_FALSE(game->find("stripCard2"));
}

TEST_F(Campaign, FeedAnnouncesOnlyWhatIsPlayedAfterOpening) {
    start("ru");
    enter();
    scrollTo(1020);
    expectShot(*game, "feed_ru");
    EXPECT_FALSE(game->find("mainButton")) << "the first feed is never announced";
    // A rival plays a card in the election: the next refresh announces it, once.
    auto rival = game->server().query(
        "SELECT user_id FROM candidates WHERE election_id=?1 AND user_id<>?2 LIMIT 1", {election, player});
    ASSERT_FALSE(rival.empty());
    long long now = game->server().now();
    game->server().withWorld([&](gameserver::World& w) {
        w.db().run("INSERT INTO feed(election_id, caster_id, target_id, card_id, votes_value, anyone_affected, "
                   "caster_affected, at) VALUES(?1, ?2, ?3, 1, 10, 0, 1, ?4)",
                   {election, rival[0]["user_id"].get<long long>(), player, now});
    });
    game->advance(61000 + 61000);  // the file may come from the per-run cache once
    int notices = 0;
    for (int i = 0; i < 3 && game->find("mainButton"); ++i) {
        ++notices;
        game->tap("mainButton");
        game->advance(1000);
    }
    EXPECT_EQ(notices, 1);
}

// A record that does not arrive leaves the error window with repeat, never the progress view;
// repeat asks again and draws the screen.
TEST_F(Campaign, AFailedLoadRepeatsTheRequest) {
    start();
    game->setNetwork(false);
    platform::GotoOptions o;
    o.params.data = {{"election_id", election}, {"electionType", 4}};
    utils::gotoScene("scenes.election_participate", o.params);
    game->advance(4000);
    EXPECT_FALSE(game->find("campaignContent"));
    EXPECT_FALSE(scenario::progressViewUp(*game));
    game->setNetwork(true);
    game->server().clearRequests();
    ASSERT_TRUE(scenario::tapErrorButton(*game));
    ASSERT_TRUE(game->advanceUntil([&] { return game->find("campaignContent") != nullptr; }, 4000));
    EXPECT_EQ(actions().front(), "getElectionInfo");
}

TEST_F(Campaign, BackKeyLeadsToTheRoomsList) {
    start("en", "android");  // the platform with a back key
    enter();
    game->driver().key("back");
    game->advance(1500);
    EXPECT_EQ(game->sceneName(), "scenes.choose_election");
}

}  // namespace
