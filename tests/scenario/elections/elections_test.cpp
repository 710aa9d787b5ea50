// The elections as a player meets them, against the local game server: the rooms list, the
// election screen, the vote, the end of voting, the warnings and every failed load with its retry.
#include <gtest/gtest.h>

#include "elections_support.h"
#include "game/modules/elections/election_screen.h"
#include "game/topbar.h"
#include "gameserver/world.h"

namespace {

using namespace elections_test;
using Json = nlohmann::json;

struct Elections : ::testing::Test {
    std::unique_ptr<scenario::Game> game;
    scenario::Game& g() { return *game; }
    void SetUp() override {
        kit::clearMissingKeys();
        game = std::make_unique<scenario::Game>(returningPlayer());
        reachHub(*game);
        game->server().clearRequests();
    }
    void TearDown() override { EXPECT_TRUE(kit::missingKeys().empty()); }
    long long shownElection() {
        auto r = g().server().requests("getElectionInfo");
        return r.empty() ? 0 : std::stoll(r.back().field("election_id"));
    }
};

TEST_F(Elections, RoomsListToElectionToOneVote) {
    openRooms(g());
    EXPECT_EQ(g().server().requests("getElectionRooms").back().field("type"), "4");
    EXPECT_TRUE(g().find("roomStatus3"));  // an open vote
    g().server().clearRequests();
    openFirstElection(g());
    // The screen's loads in their order: pieces and the player's record, then the election,
    // then (after drawing) the results waiting in that location.
    auto a = actions(g().server());
    auto pos = [&](const std::string& x) { return std::find(a.begin(), a.end(), x) - a.begin(); };
    ASSERT_LT(pos("getElectionInfo"), static_cast<long>(a.size()));
    EXPECT_LT(pos("getPlayerPieces"), pos("getElectionInfo"));
    EXPECT_LT(pos("getUserInfo"), pos("getElectionInfo"));
    EXPECT_LT(pos("getElectionInfo"), pos("getUserRewardsInLocation"));
    EXPECT_EQ(textOf(g(), "electionStatus"), "Voting in progress:");
    EXPECT_EQ(textOf(g(), "holderLabel"), "Current mayor");
    // The top bar's countdown runs on this screen too (the list's hide ended every timer).
    auto timer = game::topBar().energyTimer;
    ASSERT_TRUE(timer);
    std::string before = timer->text();
    g().advance(2000);
    EXPECT_NE(timer->text(), before);
    EXPECT_TRUE(g().find("participateButton"));

    ASSERT_TRUE(g().tap("voteButton"));
    g().advance(2000);
    ASSERT_TRUE(g().find("votePopup"));
    long long ballots = scalar(g(), "SELECT energy FROM players WHERE id=?1", {playerId(g())});
    // Two taps on the vote button send one vote.
    ASSERT_TRUE(g().tap("voteConfirmButton"));
    g().advance(50);
    g().tap("voteConfirmButton");
    g().advance(400);
    g().tap("voteConfirmButton");
    g().advance(2000);
    EXPECT_EQ(g().server().requests("setUserVoted").size(), 1u);
    auto vote = g().server().requests("setUserVoted").back();
    EXPECT_EQ(vote.field("election_id"), std::to_string(shownElection()));
    EXPECT_EQ(vote.field("user_id"), std::to_string(playerId(g())));
    EXPECT_FALSE(g().find("votePopup"));
    EXPECT_EQ(scalar(g(), "SELECT COUNT(*) FROM votes WHERE voter_id=?1", {playerId(g())}), 1);
    EXPECT_EQ(scalar(g(), "SELECT energy FROM players WHERE id=?1", {playerId(g())}), ballots - 1);
    // The record is fetched anew after the vote.
    auto after = actions(g().server());
    EXPECT_EQ(std::find(after.begin(), after.end(), "setUserVoted") + 1 < after.end() &&
                  *(std::find(after.begin(), after.end(), "setUserVoted") + 1) == "getUserInfo",
              true);
    // Every row is redrawn: one reads "Your vote", no vote button opens the popup any more.
    g().advance(100);
    bool sawMine = false;
    for (int i = 1; i <= 3; ++i) {
        auto row = std::dynamic_pointer_cast<platform::Group>(g().find("sliderRow" + std::to_string(i)));
        if (!row) continue;
        auto label = std::dynamic_pointer_cast<gui::TextShadowView>(row->findByName("voteLabel"));
        if (label && label->getText() == "Your vote") sawMine = true;
    }
    EXPECT_TRUE(sawMine);
    g().tap("voteButton");
    g().advance(1000);
    EXPECT_FALSE(g().find("votePopup"));
    EXPECT_EQ(g().server().requests("setUserVoted").size(), 1u);
}

TEST_F(Elections, ChartTapOpensTheVoteWhileVoting) {
    openRooms(g());
    openFirstElection(g());
    ASSERT_TRUE(g().tap("chartName1"));
    g().advance(1000);
    EXPECT_TRUE(g().find("votePopup"));
    ASSERT_TRUE(g().tap("voteClose"));
    g().advance(1000);  // the press, then the close
    EXPECT_FALSE(g().find("votePopup"));
    EXPECT_TRUE(g().server().requests("setUserVoted").empty());
}

// Moves the server's clock to `offset` seconds after the end of voting of the first mayor room.
void pastEndOfVoting(scenario::Game& g, long long offset) {
    auto rows = g.server().query(
        "SELECT e.voting_end FROM elections e WHERE e.state='voting' AND e.type=4 ORDER BY e.location_id "
        "LIMIT 1");
    long long end = rows[0]["voting_end"].get<long long>();
    g.server().advance(end - g.server().now() + offset);
}

TEST_F(Elections, FinishingStateAfterVotingEnds) {
    pastEndOfVoting(g(), 10);  // the first room's vote is over, its finishing hour runs
    openRooms(g());
    auto first = std::dynamic_pointer_cast<platform::Group>(g().find("sliderRow1"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->findByName("roomStatus2"));
    openFirstElection(g());
    EXPECT_EQ(textOf(g(), "electionStatus"), "Voting has ended:");
    EXPECT_NE(textOf(g(), "electionCountdown"), "00:00");
    EXPECT_FALSE(g().find("participateButton"));
    ASSERT_TRUE(g().tap("voteButton"));  // grey: nothing opens
    g().tap("chartName1");
    g().advance(1000);
    EXPECT_FALSE(g().find("votePopup"));
}

TEST_F(Elections, EndOfVotingReloadsIntoFinishing) {
    auto rows = g().server().query(
        "SELECT id FROM elections WHERE state='voting' AND type=4 ORDER BY location_id LIMIT 1");
    long long election = rows[0]["id"].get<long long>();
    pastEndOfVoting(g(), -3);  // three seconds of voting left (the server clock stands still meanwhile)
    openRooms(g());
    g().server().clearRequests();
    openFirstElection(g());
    ASSERT_EQ(shownElection(), election);
    EXPECT_EQ(g().server().requests("getElectionInfo").size(), 1u);
    g().server().advance(10);
    g().advance(8000);
    // One reload: the screen is built anew from a fresh record, now finishing.
    EXPECT_EQ(g().server().requests("getElectionInfo").size(), 2u);
    EXPECT_EQ(g().sceneName(), "scenes.election");
    EXPECT_EQ(textOf(g(), "electionStatus"), "Voting has ended:");
    EXPECT_FALSE(g().find("participateButton"));
}

TEST_F(Elections, FinishedElectionPollsForTheNextOneAndOpensIt) {
    openRooms(g());
    openFirstElection(g());
    long long first = shownElection();
    g().server().advance(13 * 3600 + 3600 + 60);  // voting and finishing over: a new election runs
    g().server().clearRequests();
    // Reload the screen (pull) so that it shows the finished election.
    auto content = g().find("electionContent");
    ASSERT_TRUE(content);
    content->parentPtr()->y = 160;
    ASSERT_TRUE(g().advanceUntil([&] { return g().server().requests("getElectionInfo").size() == 1; }, 3000));
    g().advance(3000);
    EXPECT_EQ(textOf(g(), "electionCountdown"), "00:00");
    EXPECT_TRUE(g().server().requests("getActualElection").empty());
    g().advance(62000);
    ASSERT_EQ(g().server().requests("getActualElection").size(), 1u);
    ASSERT_TRUE(g().advanceUntil([&] { return g().server().requests("getElectionInfo").size() == 2; }, 3000));
    g().advance(2000);
    EXPECT_NE(shownElection(), first);
    EXPECT_EQ(textOf(g(), "electionStatus"), "Voting in progress:");
}

TEST_F(Elections, LevelWarningForAHigherOffice) {
    openRooms(g(), 3);  // governors; a new player may only run for mayor
    EXPECT_EQ(g().server().requests("getElectionRooms").back().field("type"), "3");
    EXPECT_EQ(textOf(g(), "roomHolderLabel"), "Current governor");
    openFirstElection(g());
    EXPECT_EQ(textOf(g(), "holderLabel"), "Current governor");
    ASSERT_TRUE(g().tap("participateButton"));
    g().advance(1000);
    ASSERT_TRUE(g().find("warningPopup"));
    auto words = std::dynamic_pointer_cast<platform::Group>(g().find("warningText"));
    std::string text;
    for (const auto& w : words->children())
        if (auto t = std::dynamic_pointer_cast<platform::TextObject>(w)) text += t->text() + " ";
    EXPECT_NE(text.find("mayor"), std::string::npos) << text;
    ASSERT_TRUE(g().tap("warningClose"));
    g().advance(1000);
    EXPECT_FALSE(g().find("warningPopup"));
    // Pressed again, it decides again on the same values.
    ASSERT_TRUE(g().tap("participateButton"));
    g().advance(1000);
    EXPECT_TRUE(g().find("warningPopup"));
    EXPECT_TRUE(g().server().requests("participateInElection").empty());
}

TEST_F(Elections, AmountWarningWhenTheCandidaciesAreUsedUp) {
    // The player already runs in one mayor election: level 1 allows one at a time.
    long long id = playerId(g());
    g().server().withWorld([&](gameserver::World& w) {
        auto e = w.db().query(
            "SELECT id FROM elections WHERE state='voting' AND type=4 ORDER BY location_id DESC LIMIT 1");
        w.db().run("INSERT INTO candidates(election_id, user_id, joined_at) VALUES(?1, ?2, ?3)",
                   {gameserver::i64(e[0], "id"), id, w.now()});
    });
    openRooms(g());
    openFirstElection(g());
    ASSERT_TRUE(g().tap("participateButton"));
    g().advance(1000);
    ASSERT_TRUE(g().find("warningPopup"));
    auto words = std::dynamic_pointer_cast<platform::Group>(g().find("warningText"));
    bool amount = false;
    for (const auto& w : words->children())
        if (auto t = std::dynamic_pointer_cast<platform::TextObject>(w)) amount |= t->text() == "1";
    EXPECT_TRUE(amount);
}

TEST_F(Elections, ParticipateOpensTheWizardHookWhenNoWarningApplies) {
    int opened = 0;
    game::elections::electionScreenHooks().showParticipateWizard =
        [&](const game::elections::ElectionScreenContext& c, const game::elections::ElectionInfo& e) {
            ++opened;
            EXPECT_TRUE(c.limits.known);
            EXPECT_EQ(c.limits.max_elections, 1);
            EXPECT_GT(e.election_price, 0);
        };
    openRooms(g());
    openFirstElection(g());
    ASSERT_TRUE(g().tap("participateButton"));
    g().advance(1000);
    game::elections::electionScreenHooks().showParticipateWizard = nullptr;
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(g().find("warningPopup"));
}

TEST_F(Elections, RoomsLoadFailureRetries) {
    g().setNetwork(false);
    platform::SceneParams p;
    p.data["electionType"] = 4;
    utils::gotoScene("scenes.choose_election", p);
    g().advance(1500);
    auto repeat = buttonLabelled(g(), "Try again");
    ASSERT_TRUE(repeat);
    EXPECT_FALSE(g().find("sliderRow1"));
    g().setNetwork(true);
    tapObject(g(), repeat);
    ASSERT_TRUE(g().advanceUntil([&] { return g().find("sliderRow1") != nullptr; }, 3000));
    EXPECT_EQ(g().server().requests("getElectionRooms").size(), 1u);
}

TEST_F(Elections, PlayerRecordFailureRetriesThatStepOnly) {
    openRooms(g());
    g().server().clearRequests();
    g().setNetwork(false);
    ASSERT_TRUE(g().tap("sliderRow1"));
    g().advance(1500);
    auto repeat = buttonLabelled(g(), "Try again");
    ASSERT_TRUE(repeat);
    EXPECT_FALSE(g().find("electionTitle"));
    g().setNetwork(true);
    tapObject(g(), repeat);
    ASSERT_TRUE(g().advanceUntil([&] { return g().find("electionTitle") != nullptr; }, 3000));
    EXPECT_EQ(g().server().requests("getElectionInfo").size(), 1u);
    // The pieces were asked for once (their failure only leaves the list empty).
    EXPECT_TRUE(g().server().requests("getPlayerPieces").empty());
}

TEST_F(Elections, VoteTransferFailureRetriesTheVote) {
    openRooms(g());
    openFirstElection(g());
    ASSERT_TRUE(g().tap("voteButton"));
    g().advance(2000);
    g().setNetwork(false);
    ASSERT_TRUE(g().tap("voteConfirmButton"));
    g().advance(1500);
    auto repeat = buttonLabelled(g(), "Try again");
    ASSERT_TRUE(repeat);
    EXPECT_TRUE(g().find("votePopup"));  // still open
    g().setNetwork(true);
    tapObject(g(), repeat);
    g().advance(2000);
    EXPECT_EQ(g().server().requests("setUserVoted").size(), 1u);
    EXPECT_FALSE(g().find("votePopup"));
    EXPECT_EQ(scalar(g(), "SELECT COUNT(*) FROM votes WHERE voter_id=?1", {playerId(g())}), 1);
}

TEST_F(Elections, RefusedVoteShowsTheServersText) {
    openRooms(g());
    openFirstElection(g());
    long long election = shownElection();
    // Meanwhile the player's vote was counted elsewhere: the server refuses a second one.
    long long id = playerId(g());
    g().server().withWorld([&](gameserver::World& w) {
        auto c = w.db().query("SELECT user_id FROM candidates WHERE election_id=?1 LIMIT 1", {election});
        w.db().run("INSERT INTO votes(election_id, voter_id, candidate_id, at) VALUES(?1, ?2, ?3, ?4)",
                   {election, id, gameserver::i64(c[0], "user_id"), w.now()});
    });
    ASSERT_TRUE(g().tap("voteButton"));
    g().advance(2000);
    ASSERT_TRUE(g().tap("voteConfirmButton"));
    g().advance(1500);
    EXPECT_FALSE(g().find("votePopup"));
    // The error window with the server's words and no retry.
    EXPECT_FALSE(buttonLabelled(g(), "Try again"));
    bool shown = false;
    std::function<void(const platform::GroupPtr&)> walk = [&](const platform::GroupPtr& grp) {
        for (const auto& c : grp->children()) {
            if (auto t = std::dynamic_pointer_cast<platform::TextObject>(c))
                shown |= t->text().find("you have voted already") != std::string::npos;
            if (auto cg = std::dynamic_pointer_cast<platform::Group>(c)) walk(cg);
        }
    };
    walk(g().runtime().stage());
    EXPECT_TRUE(shown);
    ASSERT_TRUE(tapObject(g(), buttonLabelled(g(), kit::tr("it_is_clear"))));
    g().advance(1500);
    // The rows keep their live buttons: nothing was counted as a success here.
    ASSERT_TRUE(g().tap("voteButton"));
    g().advance(1500);
    EXPECT_TRUE(g().find("votePopup"));
}

TEST_F(Elections, ShortOfBallotsOpensTheShortfallPopup) {
    long long id = playerId(g());
    g().server().withWorld(
        [&](gameserver::World& w) { w.db().run("UPDATE players SET energy=0 WHERE id=?1", {id}); });
    openRooms(g());
    openFirstElection(g());
    ASSERT_TRUE(g().tap("voteButton"));
    g().advance(2000);
    ASSERT_TRUE(g().tap("voteConfirmButton"));
    g().advance(1500);
    EXPECT_FALSE(g().find("votePopup"));
    EXPECT_EQ(scalar(g(), "SELECT COUNT(*) FROM votes WHERE voter_id=?1", {id}), 0);
    // No row reads "Your vote": the vote buttons stay live.
    auto label = std::dynamic_pointer_cast<gui::TextShadowView>(g().find("voteLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getText(), "Vote");
}

TEST_F(Elections, VoteForOpensOncePerVisit) {
    openRooms(g());
    openFirstElection(g());
    long long election = shownElection();
    long long candidate = scalar(
        g(), "SELECT user_id FROM candidates WHERE election_id=?1 ORDER BY user_id LIMIT 1", {election});
    platform::SceneParams p;
    p.data = {{"election_id", election},
              {"electionType", 4},
              {"voteFor", candidate},
              {"prev_scene", "scenes.menu"}};
    g().runtime().scenes().gotoScene("scenes.menu");
    g().advance(500);
    g().runtime().scenes().removeScene("scenes.election");
    utils::gotoScene("scenes.election", p);
    ASSERT_TRUE(g().advanceUntil([&] { return g().find("votePopup") != nullptr; }, 4000));
    ASSERT_TRUE(g().tap("voteClose"));
    g().advance(700);
    // A pull reloads the screen with the same parameters: no second opening.
    g().advance(3000);
    auto content = g().find("electionContent");
    ASSERT_TRUE(content);
    content->parentPtr()->y = 160;
    ASSERT_TRUE(g().advanceUntil([&] { return g().server().requests("getElectionInfo").size() >= 3; }, 4000));
    g().advance(3000);
    EXPECT_TRUE(g().find("electionTitle"));
    EXPECT_FALSE(g().find("votePopup"));
}

TEST(ElectionsTutorial, TheRoomsListMovesStepSixteenOn) {
    auto o = returningPlayer();
    o.settings.push_back({"tutorial_step", 16});
    scenario::Game game(o);
    reachHub(game);
    openRooms(game);
    EXPECT_EQ(game.setting("tutorial_step"), game::SettingValue(17));
}

TEST(ElectionsBack, BackLeadsToTheRoomsListThenTheHub) {
    auto o = returningPlayer();
    o.platformName = "android";  // the platform with a back key
    scenario::Game game(o);
    reachHub(game);
    auto g = [&]() -> scenario::Game& { return game; };
    openRooms(g());
    openFirstElection(g());
    g().driver().key("back");
    g().advance(1500);
    EXPECT_EQ(g().sceneName(), "scenes.choose_election");
    // Shown again, the list asks for its rooms anew and drops the election screen.
    EXPECT_FALSE(g().runtime().scenes().get("scenes.election"));
    g().driver().key("back");
    g().advance(1500);
    EXPECT_EQ(g().sceneName(), "scenes.menu");
}

}  // namespace
