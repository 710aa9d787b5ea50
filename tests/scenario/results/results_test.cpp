// The end of an election as the player meets it, against the local game server with its clock
// moved past the end of voting: the winner page, the player's result, the bonuses, the claim,
// the card choice for a base card won, and the chain that stops when no result is left.
#include <gtest/gtest.h>

#include <set>

#include "../elections/elections_support.h"
#include "game/game_service.h"
#include "game/globals.h"
#include "game/modules/elections/results_chain.h"
#include "gameserver/world.h"
#include "platform/services/services.h"
#include "support/golden.h"

namespace {

using namespace elections_test;
using Json = nlohmann::json;

const char* kBadge = R"({"type":1,"multer":1,"level":1,"count":1})";

// The picture against its golden, and every text of the popup (the named object, or the group
// `up` levels above it, over the dimmed screen) inside its box.
void shot(scenario::Game& g, const std::string& name, const std::string& inside, int up = 0) {
    golden::expectScreen(g.runtime(), "scenario/results/golden/" + name, {.layout = false});
    auto o = g.find(inside);
    ASSERT_TRUE(o) << inside;
    platform::DisplayObject* layer = o.get();
    for (int i = 0; i < up && layer->parent(); ++i) layer = layer->parent();
    for (const auto& f : golden::layerFindings(g.runtime(), layer, false))
        ADD_FAILURE() << name << ": " << f.describe();
}

struct Results : ::testing::Test {
    std::unique_ptr<scenario::Game> game;
    long long election = 0, location = 0, winner = 0;
    scenario::Game& g() { return *game; }

    void start(const std::string& language = "en") {
        kit::clearMissingKeys();
        game = std::make_unique<scenario::Game>(returningPlayer(language));
        reachHub(*game);
        auto rows = g().server().query(
            "SELECT id, location_id FROM elections WHERE state='voting' AND type=4 ORDER BY location_id LIMIT 1");
        election = rows[0]["id"].get<long long>();
        location = rows[0]["location_id"].get<long long>();
    }
    void TearDown() override { EXPECT_TRUE(kit::missingKeys().empty()); }

    void exec(const std::string& sql, const std::vector<platform::sql::Value>& p) {
        g().server().withWorld([&](gameserver::World& w) { w.db().run(sql, p); });
    }
    long long one(const std::string& sql, const std::vector<platform::sql::Value>& p = {}) {
        return scalar(g(), sql, p);
    }
    long long me() { return playerId(g()); }

    // The player votes for the leading candidate, who promised the four bonuses.
    void voteForPromiser() {
        winner = one("SELECT user_id FROM candidates WHERE election_id=?1 ORDER BY votes DESC, user_id LIMIT 1",
                     {election});
        exec("UPDATE candidates SET votes=votes+1000, card1=1, card2=10, card2_number=5, card3=1, card3_number=5, "
             "card4=?3 WHERE election_id=?1 AND user_id=?2",
             {election, winner, std::string(kBadge)});
        exec("INSERT INTO votes(election_id, voter_id, candidate_id, at) VALUES(?1, ?2, ?3, ?4)",
             {election, me(), winner, g().server().now()});
    }
    // The player stands with the most votes.
    void standAndWin() {
        exec("INSERT INTO candidates(election_id, user_id, votes, joined_at) VALUES(?1, ?2, 5000, ?3)",
             {election, me(), g().server().now()});
        winner = me();
    }
    void endVoting() {
        long long end = one("SELECT voting_end FROM elections WHERE id=?1", {election});
        g().server().advance(end - g().server().now() + 10);
    }
    void openElection() {
        openRooms(g());
        g().server().clearRequests();
        openFirstElection(g());
        ASSERT_EQ(g().server().requests("getElectionInfo").back().field("election_id"), std::to_string(election));
    }
    // The player stood and won; the election screen shows the winner, then the results popup.
    void wonToResultsPopup(const std::string& language = "en") {
        start(language);
        standAndWin();
        endVoting();
        openElection();
        ASSERT_TRUE(waitFor("winnerPopup"));
        g().advance(4000);
        ASSERT_TRUE(g().tap("winnerOk"));
        ASSERT_TRUE(waitFor("resultsPopup"));
        g().advance(2500);
    }
    // The player voted for the winner, who made promises: the election screen to the bonus page.
    void votedToBonusPage(const std::string& language = "en") {
        start(language);
        voteForPromiser();
        endVoting();
        openElection();
        ASSERT_TRUE(waitFor("winnerPopup"));
        g().advance(4000);
        ASSERT_TRUE(g().tap("winnerOk"));
        g().advance(4000);
    }
    bool waitFor(const std::string& name, double ms = 3000) {
        return g().advanceUntil([&] { return g().find(name) != nullptr; }, ms);
    }
    std::vector<std::string> resultActions() {
        std::vector<std::string> out;
        for (const auto& r : g().server().requests())
            for (const char* a : {"getUserRewardsInLocation", "markGotThePrize", "getUserInfo", "genReward",
                                  "chooseBadgeReward"})
                if (r.action == a) out.push_back(a);
        return out;
    }
};

TEST_F(Results, CandidateSeesTheWinnerAndCollectsOnce) {
    start();
    standAndWin();
    endVoting();
    long long coins = one("SELECT balance FROM players WHERE id=?1", {me()});
    long long prize = one("SELECT prize_money FROM rewards WHERE user_id=?1", {me()});
    ASSERT_GT(prize, 0);
    openElection();
    ASSERT_TRUE(waitFor("winnerPopup"));
    g().advance(4000);
    EXPECT_EQ(textOf(g(), "winnerTitle"), "The election is over");
    EXPECT_EQ(textOf(g(), "winnerName"), "Alder");
    shot(g(), "winner_en", "winnerPopup");
    // No bonuses: the winner page closes and the results popup opens.
    ASSERT_TRUE(g().tap("winnerOk"));
    ASSERT_TRUE(waitFor("resultsPopup"));
    g().advance(2500);
    EXPECT_FALSE(g().find("winnerPopup"));
    EXPECT_EQ(textOf(g(), "resultRole"), "Candidate");
    EXPECT_EQ(textOf(g(), "resultPlace"), "1");
    EXPECT_EQ(textOf(g(), "resultMoney"), std::to_string(prize));
    EXPECT_TRUE(g().server().requests("markGotThePrize").empty());
    // Place 1 as a candidate in a mayor election.
    auto* unlock = platform::services().gameService.last("unlockAchievement");
    ASSERT_TRUE(unlock);
    EXPECT_EQ(unlock->args["id"], game::achievementId("achievement_win_mayor"));
    shot(g(), "results_en", "resultsPopup");
    g().server().clearRequests();
    // Two taps: one claim.
    ASSERT_TRUE(g().tap("resultsOk"));
    g().advance(100);
    g().tap("resultsOk");
    g().advance(3000);
    EXPECT_FALSE(g().find("resultsPopup"));
    EXPECT_EQ(g().server().requests("markGotThePrize").size(), 1u);
    auto claim = g().server().requests("markGotThePrize").back();
    EXPECT_EQ(claim.field("participation_type"), "candidate");
    EXPECT_EQ(claim.field("election_id"), std::to_string(election));
    // The claim, the refreshed record, then the next result (none left: nothing opens).
    auto a = resultActions();
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a[0], "markGotThePrize");
    std::sort(a.begin() + 1, a.begin() + 3);
    EXPECT_EQ(a[1], "getUserInfo");
    EXPECT_EQ(a[2], "getUserRewardsInLocation");
    EXPECT_EQ(g().server().requests("getUserRewardsInLocation").back().field("location_id"),
              std::to_string(location));
    EXPECT_EQ(one("SELECT balance FROM players WHERE id=?1", {me()}), coins + prize);
    EXPECT_EQ(g().setting("balance").number(), coins + prize);
    EXPECT_EQ(one("SELECT collected FROM rewards WHERE user_id=?1", {me()}), 1);
    g().advance(3000);
    EXPECT_FALSE(g().find("winnerPopup"));
    EXPECT_EQ(g().server().requests("markGotThePrize").size(), 1u);
    EXPECT_EQ(g().server().requests("getUserRewardsInLocation").size(), 1u);
}

TEST_F(Results, VoterWithBonusesChoosesACardCreditedOnce) {
    start();
    voteForPromiser();
    endVoting();
    long long coins = one("SELECT balance FROM players WHERE id=?1", {me()});
    long long badges = one("SELECT COALESCE(SUM(count), 0) FROM badges WHERE user_id=?1", {me()});
    long long prize = one("SELECT prize_money FROM rewards WHERE user_id=?1", {me()});
    openElection();
    ASSERT_TRUE(waitFor("winnerPopup"));
    g().advance(4000);
    ASSERT_TRUE(g().tap("winnerOk"));
    g().advance(4000);
    EXPECT_EQ(textOf(g(), "winnerTitle"), "Election results");
    EXPECT_EQ(textOf(g(), "resultRole"), "Voter");
    EXPECT_TRUE(g().find("bonusContent1"));
    EXPECT_TRUE(g().find("bonusContent2"));
    EXPECT_TRUE(g().find("bonusContent3"));
    EXPECT_TRUE(g().find("bonusContent4"));
    shot(g(), "bonuses_en", "winnerPopup");
    g().server().clearRequests();
    ASSERT_TRUE(g().tap("bonusOk"));
    // The exchange first: the claim waits for it.
    ASSERT_TRUE(waitFor("continueButton", 4000));
    g().advance(2500);
    EXPECT_TRUE(g().server().requests("markGotThePrize").empty());
    shot(g(), "card_choice_en", "continueButton", 2);
    auto& G = ::game::g();
    g().driver().drag(G.mX, G.mY + 184, G.mX - 245, G.mY - 180 + 40, 400);
    g().advance(4000);
    ASSERT_TRUE(g().tap("continueButton"));
    g().advance(4000);
    auto a = resultActions();
    // The claim's answer sends the record refresh and the next reward request together: the
    // server may take them in either order.
    std::vector<std::string> want{"genReward", "chooseBadgeReward", "markGotThePrize"};
    ASSERT_GE(a.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 3), want);
    std::multiset<std::string> after(a.begin() + 3, a.begin() + 5);
    EXPECT_EQ(after, (std::multiset<std::string>{"getUserInfo", "getUserRewardsInLocation"}));
    EXPECT_EQ(g().server().requests("chooseBadgeReward").size(), 1u);
    EXPECT_EQ(g().server().requests("markGotThePrize").back().field("participation_type"), "voter");
    EXPECT_EQ(one("SELECT badge_redeemed FROM rewards WHERE user_id=?1", {me()}), 1);
    EXPECT_EQ(one("SELECT collected FROM rewards WHERE user_id=?1", {me()}), 1);
    // The card once, the base card not as well; the coins of the prize and of the promise once.
    EXPECT_EQ(one("SELECT COALESCE(SUM(count), 0) FROM badges WHERE user_id=?1", {me()}), badges);
    EXPECT_EQ(one("SELECT balance FROM players WHERE id=?1", {me()}), coins + prize + 10);
    EXPECT_FALSE(g().find("winnerPopup"));
}

TEST_F(Results, ClosingTheBonusPageKeepsTheBaseCard) {
    votedToBonusPage();
    long long badges = one("SELECT COALESCE(SUM(count), 0) FROM badges WHERE user_id=?1", {me()});
    g().server().clearRequests();
    ASSERT_TRUE(g().tap("resultsClose"));
    g().advance(3000);
    EXPECT_TRUE(g().server().requests("genReward").empty());
    EXPECT_EQ(g().server().requests("markGotThePrize").size(), 1u);
    EXPECT_FALSE(g().find("continueButton"));
    // Not exchanged: the base card itself is the player's.
    EXPECT_EQ(one("SELECT COALESCE(SUM(count), 0) FROM badges WHERE user_id=?1", {me()}), badges + 1);
}

TEST_F(Results, AFailedClaimOffersTheResultAgain) {
    wonToResultsPopup();
    g().server().clearRequests();
    g().setNetwork(false);
    ASSERT_TRUE(g().tap("resultsOk"));
    g().advance(1500);
    g().setNetwork(true);
    g().advance(200);
    // Nothing was collected; the result comes back at the next drawing of the election.
    EXPECT_EQ(one("SELECT collected FROM rewards WHERE user_id=?1", {me()}), 0);
    EXPECT_TRUE(g().server().requests("getUserInfo").empty());
    EXPECT_FALSE(g().find("resultsPopup"));
    platform::SceneParams again;
    again.data["election_id"] = election;
    utils::reloadScene("scenes.election", again);
    g().advance(3000);
    ASSERT_TRUE(waitFor("winnerPopup"));
}

TEST_F(Results, AClaimAnsweredZeroRefreshesNothing) {
    wonToResultsPopup();
    long long coins = one("SELECT balance FROM players WHERE id=?1", {me()});
    exec("UPDATE rewards SET collected=1 WHERE user_id=?1", {me()});  // collected elsewhere meanwhile
    g().server().clearRequests();
    ASSERT_TRUE(g().tap("resultsOk"));
    g().advance(3000);
    EXPECT_EQ(resultActions(), (std::vector<std::string>{"markGotThePrize", "getUserRewardsInLocation"}));
    EXPECT_EQ(one("SELECT balance FROM players WHERE id=?1", {me()}), coins);
    EXPECT_FALSE(g().find("winnerPopup"));
}

TEST_F(Results, NoRewardsOrAnErrorOpensNothing) {
    start();
    openElection();
    g().advance(2000);
    EXPECT_FALSE(g().find("winnerPopup"));
    EXPECT_EQ(g().server().requests("getUserRewardsInLocation").size(), 1u);
}

// The campaign screen's context: its OK on the bonus page collects and goes on, no card choice;
// a candidate's achievement follows the type it was opened with.
TEST_F(Results, CampaignContextHasNoCardChoice) {
    start();
    voteForPromiser();
    endVoting();
    long long badges = one("SELECT COALESCE(SUM(count), 0) FROM badges WHERE user_id=?1", {me()});
    auto host = platform::display::newGroup(g().runtime().stage());
    game::elections::ElectionScreenContext c;
    c.root = host;
    c.popupLayer = platform::display::newGroup(host);
    c.campaign = true;
    c.electionType = 3;
    c.locationId = location;
    game::getUserRewardsInLocation(location, me(), [c](const game::Reply& r) { game::elections::showWinner(c, r); });
    ASSERT_TRUE(waitFor("winnerPopup"));
    g().advance(4000);
    ASSERT_TRUE(g().tap("winnerOk"));
    g().advance(4000);
    g().server().clearRequests();
    ASSERT_TRUE(g().tap("bonusOk"));
    g().advance(3000);
    EXPECT_TRUE(g().server().requests("genReward").empty());
    EXPECT_EQ(g().server().requests("markGotThePrize").size(), 1u);
    EXPECT_EQ(g().server().requests("getUserRewardsInLocation").size(), 1u);
    EXPECT_FALSE(g().find("continueButton"));
    EXPECT_FALSE(g().find("winnerPopup"));
    EXPECT_EQ(one("SELECT COALESCE(SUM(count), 0) FROM badges WHERE user_id=?1", {me()}), badges + 1);
    host->removeSelf();
}

// The same views in Russian: the lettering, the texts in their boxes.
TEST_F(Results, RussianViews) {
    start("ru");
    voteForPromiser();
    endVoting();
    openElection();
    ASSERT_TRUE(waitFor("winnerPopup"));
    g().advance(4000);
    shot(g(), "winner_ru", "winnerPopup");
    ASSERT_TRUE(g().tap("winnerOk"));
    g().advance(4000);
    shot(g(), "bonuses_ru", "winnerPopup");
    ASSERT_TRUE(g().tap("bonusOk"));
    ASSERT_TRUE(waitFor("continueButton", 4000));
    g().advance(2500);
    shot(g(), "card_choice_ru", "continueButton", 2);
}

TEST_F(Results, RussianResultsPopup) {
    wonToResultsPopup("ru");
    shot(g(), "results_ru", "resultsPopup");
}

TEST(ResultsRules, AchievementsSoundsAndBonuses) {
    using namespace game::elections;
    EXPECT_EQ(winAchievement(true, 3), "achievement_win_voter");
    EXPECT_EQ(winAchievement(false, 4), "achievement_win_mayor");
    EXPECT_EQ(winAchievement(false, 3), "achievement_win_governor");
    EXPECT_EQ(winAchievement(false, 2), "achievement_win_president");
    EXPECT_EQ(winAchievement(false, 1), "achievement_win_party_leader");
    EXPECT_EQ(resultSound(false, 7), "victory");
    EXPECT_EQ(resultSound(false, 8), "defeat");
    EXPECT_EQ(resultSound(true, 2), "defeat");
    EXPECT_EQ(resultSound(true, 1), "victory");
    EXPECT_FALSE(hasBonuses({{"card1", 0}, {"card2", "0"}, {"card3", 0}, {"card4", ""}}));
    EXPECT_FALSE(hasBonuses({{"card4", "0"}}));
    EXPECT_TRUE(hasBonuses({{"card3", "10"}}));
    EXPECT_TRUE(hasBonuses({{"card4", kBadge}}));
}

}  // namespace
