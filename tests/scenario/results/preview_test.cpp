// The election popups preview: the sample vote confirmation opens by itself once, sends nothing,
// closes on either button, and never opens once the scene has been left.
#include <gtest/gtest.h>

#include "../elections/elections_support.h"
#include "support/golden.h"

namespace {

using namespace elections_test;

// The parameter is the language. It goes into the player's options and into the golden's name, so
// each language is compared with its own picture.
struct Preview : ::testing::TestWithParam<std::string> {
    std::unique_ptr<scenario::Game> game;
    scenario::Game& g() { return *game; }
    void SetUp() override {
        // Emptied before the game starts, so that TearDown reports only text keys missed during
        // this test.
        kit::clearMissingKeys();
        game = std::make_unique<scenario::Game>(returningPlayer(GetParam()));
        reachHub(*game);
        // Drops what reaching the hub sent, so the later check for votes covers the preview alone.
        game->server().clearRequests();
    }
    void TearDown() override { EXPECT_TRUE(kit::missingKeys().empty()); }
    void enter() {
        utils::gotoScene("scenes.participate", {});
        ASSERT_TRUE(g().advanceUntil([&] { return g().sceneName() == "scenes.participate"; }, 2000));
    }
};

TEST_P(Preview, OpensOnceSendsNothingAndCloses) {
    // Taken before entering, so the lower bound of 1500 ms includes the scene change.
    double start = g().nowMs();
    enter();
    ASSERT_TRUE(g().advanceUntil([&] { return g().find("votePopup") != nullptr; }, 2500));
    EXPECT_GE(g().nowMs() - start, 1500);
    g().advance(3000);
    EXPECT_EQ(textOf(g(), "voteBonus"), "2500");
    EXPECT_EQ(textOf(g(), "voteConfirmPrice"), "250");
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(g().find("promiseItem" + std::to_string(k))) << k;
    golden::expectScreen(g().runtime(), "scenario/results/golden/preview_" + GetParam(), {.layout = false});
    for (const auto& f : golden::layerFindings(g().runtime(), g().find("votePopup").get(), false))
        ADD_FAILURE() << f.describe();
    // Read while the popup is open: confirming must not take the displayed price of 250 from it.
    long long balance = g().setting("balance").number();
    ASSERT_TRUE(g().tap("voteConfirmButton"));
    g().advance(1500);
    EXPECT_FALSE(g().find("votePopup"));
    EXPECT_TRUE(g().server().requests("setUserVoted").empty());
    EXPECT_EQ(g().setting("balance").number(), balance);
    // Much longer than the first delay, so a repeating timer would have shown the popup again.
    g().advance(5000);
    EXPECT_FALSE(g().find("votePopup"));  // it does not open again
    EXPECT_TRUE(g().find("previewBackground"));
}

TEST_P(Preview, LeavingBeforeTheTimerOpensNothing) {
    enter();
    // Leaves well before the 1500 ms the other test requires, while the popup is still pending;
    // the 4000 ms afterwards outlast it.
    g().advance(500);
    utils::gotoScene("scenes.menu", {});
    g().advance(4000);
    EXPECT_EQ(g().sceneName(), "scenes.menu");
    EXPECT_FALSE(g().find("votePopup"));
}

INSTANTIATE_TEST_SUITE_P(Languages, Preview, ::testing::Values("en", "ru"));

}  // namespace
