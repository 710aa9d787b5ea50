// Screenshots of the election screens in English and Russian, checked against goldens that were
// looked at: the rooms list, the election while voting, the vote confirmation, the screen after
// the vote, the finishing state and both participation warnings.
#include <gtest/gtest.h>

#include <optional>

#include "elections_support.h"
#include "gameserver/world.h"
#include "platform/layout_check.h"
#include "platform/renderer.h"
#include "support/golden.h"

namespace {

using namespace elections_test;

bool near(const platform::Bounds& a, const platform::Bounds& b) {
    return std::abs(a.xMin - b.xMin) < 1 && std::abs(a.yMin - b.yMin) < 1 && std::abs(a.xMax - b.xMax) < 1 &&
           std::abs(a.yMax - b.yMax) < 1;
}

// A row of a list that runs on below the list's bottom edge (and the screen's), or under the bar
// fixed at the screen's bottom, is how a scrolling list looks; every other text that leaves a
// box or is hidden is a fault.
bool cutByListBottom(const platform::layoutcheck::Finding& f, const platform::Bounds& list,
                     const std::optional<platform::Bounds>& bottomBar) {
    using K = platform::layoutcheck::Finding::Kind;
    if (f.kind == K::Covered) return bottomBar && near(f.limit, *bottomBar) && f.ink.yMin > list.yMin;
    bool atBottom = f.ink.yMin < list.yMax && f.ink.yMax > list.yMax - 12 && f.ink.yMin > list.yMin;
    if (f.kind == K::OutsideContainer)
        return atBottom && std::abs(f.limit.yMax - list.yMax) < 1 && std::abs(f.limit.yMin - list.yMin) < 1;
    if (f.kind == K::OutsideScreen)
        return atBottom || (f.ink.yMin < f.limit.yMax && f.ink.yMin > list.yMax - 60);
    return false;
}

// Compares the screen with its golden and checks that every text fits; "" when all is well.
std::string shot(scenario::Game& g, const std::string& name) {
    g.runtime().draw();
    const auto& frame = g.runtime().renderer()->frame();
    if (const char* dir = std::getenv("QUORVANE_SHOTS_DIR"))
        frame.savePng(std::string(dir) + "/" + name + ".png");
    std::string out = golden::check(frame, name, {"scenario/elections/golden", "elections-failures", 6, 400});
    platform::Bounds list;
    for (const char* n : {"roomsScroll", "electionScroll"})
        if (auto o = g.find(n)) list = o->contentBounds();
    std::optional<platform::Bounds> bar;
    if (auto o = g.find("participateBar"))
        if (auto img = std::dynamic_pointer_cast<platform::Group>(o)->child(0)) bar = img->contentBounds();
    // A popup is a layer over the screen: it is checked on its own, and the screen under it
    // without it.
    for (const auto& f : golden::layerFindings(g.runtime(), g.find("popupLayer").get()))
        if (!cutByListBottom(f, list, bar)) out += (out.empty() ? "" : "\n") + f.describe();
    return out;
}

class Screens : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        kit::clearMissingKeys();
        game = std::make_unique<scenario::Game>(returningPlayer(GetParam()));
        reachHub(*game);
    }
    void TearDown() override { EXPECT_TRUE(kit::missingKeys().empty()); }
    std::string name(const std::string& what) const { return what + "_" + GetParam(); }
    scenario::Game& g() { return *game; }
    std::unique_ptr<scenario::Game> game;
};

TEST_P(Screens, VotingAndTheVote) {
    openRooms(g());
    g().advance(3000);
    EXPECT_EQ(shot(g(), name("rooms")), "");
    openFirstElection(g());
    g().advance(3000);
    EXPECT_EQ(shot(g(), name("election_voting")), "");
    ASSERT_TRUE(g().tap("voteButton"));
    g().advance(2500);
    EXPECT_EQ(shot(g(), name("vote_popup")), "");
    ASSERT_TRUE(g().tap("voteConfirmButton"));
    g().advance(3000);
    EXPECT_EQ(shot(g(), name("voted")), "");
}

TEST_P(Screens, Finishing) {
    auto rows = g().server().query(
        "SELECT e.voting_end FROM elections e WHERE e.state='voting' AND e.type=4 ORDER BY e.location_id "
        "LIMIT 1");
    g().server().advance(rows[0]["voting_end"].get<long long>() - g().server().now() + 10);
    openRooms(g());
    openFirstElection(g());
    g().advance(3000);
    EXPECT_EQ(shot(g(), name("finishing")), "");
}

TEST_P(Screens, LevelWarning) {
    openRooms(g(), 3);
    openFirstElection(g());
    ASSERT_TRUE(g().tap("participateButton"));
    g().advance(1500);
    EXPECT_EQ(shot(g(), name("warning_level")), "");
}

TEST_P(Screens, AmountWarning) {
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
    g().advance(1500);
    EXPECT_EQ(shot(g(), name("warning_amount")), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, Screens, ::testing::Values("en", "ru"));

}  // namespace
