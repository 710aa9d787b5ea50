// Screenshots of the hub and the onboarding steps in English and Russian, each checked against
// its golden and free of missing texts.
#include <gtest/gtest.h>

#include "game/modules/screen_kit.h"
#include "hub_support.h"

namespace {

using hub_test::checkShot;
using scenario::Game;

// Every text key the screens asked for exists (read while the game's run is alive).
void expectAllTexts() {
    EXPECT_TRUE(kit::missingKeys().empty()) << *kit::missingKeys().begin();
}

class Screens : public ::testing::TestWithParam<const char*> {
  protected:
    std::string lang() const { return GetParam(); }
};

TEST_P(Screens, OnboardingSteps) {
    scenario::GameOptions o;
    o.language = lang();
    o.settings = {{"game_initialized", 1}, {"tutorial_step", 5}};  // no overlay over the steps
    Game g(o);
    g.advanceTo(5100);
    ASSERT_EQ(g.sceneName(), "scenes.step1");
    g.advance(2000);
    EXPECT_TRUE(checkShot(g, "step1-" + lang()));
    ASSERT_TRUE(hub_test::tapOnPage(g, "step1Next"));  // the age warning: no tutorial step 2 at step 5
    g.advance(20);
    g.advance(600);
    ASSERT_TRUE(hub_test::tapOnPage(g, "step1Next"));  // a random age, on to step 2
    g.advance(2500);
    ASSERT_EQ(g.sceneName(), "scenes.step2");
    EXPECT_TRUE(checkShot(g, "step2-" + lang()));
    hub_test::scrollUp(g, 2000);
    EXPECT_TRUE(checkShot(g, "step2-end-" + lang()));
    ASSERT_TRUE(hub_test::tapOnPage(g, "step2Next"));

    g.advance(2500);
    ASSERT_EQ(g.sceneName(), "scenes.step3");
    EXPECT_TRUE(checkShot(g, "step3-" + lang()));
    expectAllTexts();
}

TEST_P(Screens, HubOfReturningPlayer) {
    hub_test::Returning r;
    Game g(r.options(lang(), 24));
    ASSERT_TRUE(hub_test::openHub(g));
    EXPECT_TRUE(checkShot(g, "hub-" + lang()));
    // Scrolled to its end: the party, statistics and promises, clear of the bottom bar. (Texts
    // of the upper rows lie under the top bar now, so the layout check is left out here.)
    hub_test::scrollUp(g, 600);
    auto promises = g.find("promisesEntry")->contentBounds();
    auto bar = g.find("barBottom")->contentBounds();
    EXPECT_LE(promises.yMax, bar.yMin + 20);
    EXPECT_TRUE(checkShot(g, "hub-end-" + lang(), false));
    expectAllTexts();
}

TEST_P(Screens, HubWithTutorialStep) {
    hub_test::Returning r;
    Game g(r.options(lang(), 5));
    ASSERT_TRUE(hub_test::openHub(g));
    ASSERT_NE(g.find("tutorialVeil"), nullptr);
    EXPECT_TRUE(checkShot(g, "hub-tutorial-" + lang()));
    expectAllTexts();
}

INSTANTIATE_TEST_SUITE_P(Languages, Screens, ::testing::Values("en", "ru"));

}  // namespace
