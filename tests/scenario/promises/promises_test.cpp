// The promises screen against the local game server: a player owing a mutual vote sees the
// backvoter's row, taps it into the election screen with the vote confirmation open, pays the
// vote and finds the row gone on coming back; a failed load step is repeated alone.
#include <gtest/gtest.h>

#include "../elections/elections_support.h"
#include "game/modules/user_data.h"
#include "gameserver/world.h"
#include "support/golden.h"

namespace {

using namespace elections_test;

// start() must run first in each test: it creates the game that g() dereferences and fills in
// election and backvoter.
struct Promises : ::testing::TestWithParam<std::string> {
    std::unique_ptr<scenario::Game> game;
    long long election = 0, backvoter = 0;
    scenario::Game& g() { return *game; }

    // The missing text keys are cleared before the game starts, so what TearDown finds comes from
    // this run alone.
    void start(const std::string& language, bool owe = true) {
        kit::clearMissingKeys();
        auto o = returningPlayer(language);
        o.platformName = "android";  // the platform with a back key
        game = std::make_unique<scenario::Game>(o);
        reachHub(*game);
        // Takes the lowest running type 4 election with a candidate other than the player; the
        // ordering makes the choice repeatable.
        auto rows = g().server().query(
            "SELECT c.election_id, c.user_id FROM candidates c JOIN elections e ON e.id=c.election_id "
            "WHERE e.state='voting' AND e.type=4 AND c.user_id!=?1 ORDER BY c.election_id, c.user_id LIMIT 1",
            {playerId(g())});
        ASSERT_FALSE(rows.empty());
        election = rows[0]["election_id"].get<long long>();
        backvoter = rows[0]["user_id"].get<long long>();
        long long now = g().server().now();
        if (owe)
            g().server().withWorld([&](gameserver::World& w) {
                // The player is entered as the candidate and the other one as the backvoter, which
                // makes the player the one who owes a vote.
                w.db().run(
                    "INSERT INTO backvoters(candidate_id, backvoter_id, election_id, created_at) "
                    "VALUES(?1, ?2, ?3, ?4)",
                    {playerId(g()), backvoter, election, now});
            });
        // Drops the start-up requests, so loadActions() lists only what the promises screen sends.
        g().server().clearRequests();
    }
    void TearDown() override { EXPECT_TRUE(kit::missingKeys().empty()); }
    void enter() {
        utils::gotoScene("scenes.promisesScene", {});
        ASSERT_TRUE(g().advanceUntil([&] { return g().sceneName() == "scenes.promisesScene"; }, 2000));
    }
    // Rows are numbered from 1 and counted up to the first missing name: with sliderRow1 to
    // sliderRow3 present, the lookup of sliderRow4 fails and the count is 3.
    int rowCount() {
        int n = 0;
        while (g().find("sliderRow" + std::to_string(n + 1))) ++n;
        return n;
    }
    // Whether a progress view is still on the stage.
    bool progressUp() {
        // A std::function captured by reference, so that the lambda can call itself for nested
        // groups.
        std::function<bool(const platform::GroupPtr&)> walk = [&](const platform::GroupPtr& grp) {
            for (const auto& c : grp->children()) {
                if (std::dynamic_pointer_cast<gui::ProgressView>(c) && !c->isRemoved()) return true;
                if (auto cg = std::dynamic_pointer_cast<platform::Group>(c))
                    if (walk(cg)) return true;
            }
            return false;
        };
        return walk(g().runtime().stage());
    }
    // Keeps the order of arrival and leaves out other actions, so tests can compare the whole load
    // sequence exactly.
    std::vector<std::string> loadActions() {
        std::vector<std::string> out;
        for (const auto& a : actions(g().server()))
            if (a == "getUserInfo" || a == "getBackvoters" || a == "getElectionInfo") out.push_back(a);
        return out;
    }
};

TEST_P(Promises, OwedVoteOpensTheElectionWithItsConfirmationAndIsGoneOncePaid) {
    start(GetParam());
    double t0 = g().nowMs();
    enter();
    ASSERT_TRUE(g().advanceUntil([&] { return g().find("promiseName") != nullptr; }, 3000));
    // The row's name may not appear sooner than 350 ms after the scene change was asked for.
    EXPECT_GE(g().nowMs() - t0, 350);
    EXPECT_EQ(loadActions(), (std::vector<std::string>{"getUserInfo", "getBackvoters", "getElectionInfo"}));
    EXPECT_EQ(g().server().requests("getBackvoters").back().field("candidate_id"), std::to_string(playerId(g())));
    // One row per election the backvoter stands in.
    auto ids = nlohmann::json::parse(g().server().requests("getElectionInfo").back().field("election_id"));
    // The promises screen asks for its elections in one request with an array of ids, while the
    // election screen opened below sends a single plain id.
    ASSERT_TRUE(ids.is_array());
    EXPECT_NE(std::find(ids.begin(), ids.end(), nlohmann::json(election)), ids.end());
    EXPECT_EQ(rowCount(), static_cast<int>(ids.size()));
    g().advance(3500);  // the panel and the row have come in
    EXPECT_FALSE(progressUp());
    // The label carries a full stop after the number: level 3 reads "3.".
    EXPECT_EQ(textOf(g(), "infoLevel"), std::to_string(game::userdataPrivate().level) + ".");
    golden::expectScreen(g().runtime(), "scenario/promises/golden/promises_" + GetParam(), {.layout = false});
    for (const auto& f : golden::layerFindings(g().runtime(), g().find("sliderRow1").get(), false))
        ADD_FAILURE() << f.describe();

    g().server().clearRequests();
    ASSERT_TRUE(g().tap("sliderRow1"));
    ASSERT_TRUE(g().advanceUntil([&] { return g().find("votePopup") != nullptr; }, 6000));
    EXPECT_EQ(g().sceneName(), "scenes.election");
    EXPECT_EQ(g().server().requests("getElectionInfo").back().field("election_id"), std::to_string(election));
    g().advance(2000);
    ASSERT_TRUE(g().tap("voteConfirmButton"));
    // The request log was cleared before the row was tapped, so any setUserVoted found here comes
    // from this confirmation.
    ASSERT_TRUE(g().advanceUntil([&] { return !g().server().requests("setUserVoted").empty(); }, 3000));
    EXPECT_EQ(g().server().requests("setUserVoted").back().field("candidate_id"), std::to_string(backvoter));
    g().advance(3000);

    g().server().clearRequests();
    g().driver().key("back");
    ASSERT_TRUE(g().advanceUntil([&] { return g().sceneName() == "scenes.promisesScene"; }, 2000));
    g().advance(2000);
    // With the debt paid, the list of backvoters is empty and the load ends after two steps,
    // without asking for elections.
    EXPECT_EQ(loadActions(), (std::vector<std::string>{"getUserInfo", "getBackvoters"}));
    EXPECT_FALSE(g().find("sliderRow1"));  // the vote is paid: nothing is owed any more
    EXPECT_TRUE(g().find("promisesHeading"));
    EXPECT_FALSE(progressUp());
    g().driver().key("back");
    g().advance(1500);
    EXPECT_EQ(g().sceneName(), "scenes.menu");
}

// Each round makes one load step fail and repeats it. For getBackvoters the repeat must start with
// getBackvoters itself; a getUserInfo sent again in front of it would fail the test.
TEST_P(Promises, EachFailedStepShowsTheErrorWindowAndRepeatSendsThatStepOnly) {
    start(GetParam());
    for (const std::string failing : {"getUserInfo", "getBackvoters", "getElectionInfo"}) {
        SCOPED_TRACE(failing);
        g().server().clearRequests();
        // The steps before the failing one go through; the server refuses this one once.
        g().server().refuseNext(failing, "The server is busy");
        enter();
        g().advance(1500);
        auto repeat = buttonLabelled(g(), kit::tr("repeat"));
        ASSERT_TRUE(repeat) << testing::PrintToString(actions(g().server()));
        // A row from an earlier round may still be found, so the wait below needs a different
        // object, not just the name. Holding the old one here also keeps its address from being
        // reused.
        auto before = g().find("sliderRow1");  // the list of an earlier show, if any
        // Exactly one request before the button is tapped: the game doesn't retry by itself.
        EXPECT_EQ(countOf(loadActions(), failing), 1);
        g().server().clearRequests();
        tapObject(g(), repeat);
        ASSERT_TRUE(g().advanceUntil([&] { return g().find("sliderRow1") && g().find("sliderRow1") != before; }, 3000));
        auto a = loadActions();
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.front(), failing);
        EXPECT_EQ(countOf(a, failing), 1);
        g().advance(1500);
        EXPECT_FALSE(progressUp());
        g().driver().key("back");
        g().advance(1500);
        // The next round enters the screen anew, so it has to begin from the hub.
        ASSERT_EQ(g().sceneName(), "scenes.menu");
    }
}

// Without a backvoters row the heading and the info text still appear, but no row does, and
// getElectionInfo is never sent.
TEST_P(Promises, NobodyOwedAsksForNoElections) {
    start(GetParam(), false);
    EXPECT_FALSE(progressUp());

    enter();
    g().advance(2500);
    EXPECT_EQ(loadActions(), (std::vector<std::string>{"getUserInfo", "getBackvoters"}));
    EXPECT_TRUE(g().find("promisesHeading"));
    EXPECT_TRUE(g().find("promisesInfo"));
    EXPECT_FALSE(g().find("sliderRow1"));
}

// The language also picks the golden, promises_en or promises_ru, so each value added here needs
// its own image.
INSTANTIATE_TEST_SUITE_P(Languages, Promises, ::testing::Values("en", "ru"));

}  // namespace
