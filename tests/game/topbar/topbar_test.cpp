// The top bar: drawing, the free-ballot tick and its layers, the controls and the bonus request.
#include "game/topbar.h"

#include <gtest/gtest.h>

#include "game/globals.h"
#include "game/gui/gui_env.h"
#include "game/modules/quillcog.h"
#include "game/modules/server_api.h"
#include "game/modules/user_data.h"
#include "game/settings_store.h"

using guitest::EnvOptions;
using guitest::GuiEnv;

namespace {

// This is 655, which lies 188 to the right of the ballots plate tapped at 467 in the window test.
constexpr double kPlateX = 384 - 117 + 200 + 188, kPlateY = 55.2;

// Starts each test from known counts but leaves timeNext unwritten, so a test that needs a due
// time must call dueIn before it draws. The environment is declared first because the group needs
// it while being created and released.
struct Bar {
    GuiEnv e;
    platform::GroupPtr group;
    explicit Bar(EnvOptions o = {}) : e(o) {
        group = quillcog::newGroup();
        game::setSetting("balance", 150);
        game::setSetting("energy", 25);
    }
    long long now() const { return static_cast<long long>(e.env.now); }
    // The due time is stored as an absolute time in whole seconds; a negative r puts it in the
    // past.
    void dueIn(long long r) { game::setSetting("timeNext", now() + r); }
    // 1, 2 or 3: the layer at alpha 1 (0 when none or several).
    int shownLayer() const {
        auto& b = game::topBar();
        // The count tells one layer from several, so an answer of 1, 2 or 3 also proves that the
        // other two are not at full alpha.
        int shown = 0, count = 0;
        const platform::GroupPtr layers[] = {b.barLayer1, b.barLayer2, b.barLayer3};
        for (int i = 0; i < 3; ++i)
            if (layers[i]->alpha == 1) shown = i + 1, ++count;
        return count == 1 ? shown : 0;
    }
    std::string countdown() const { return game::topBar().energyTimer->text(); }
};

// Minutes are neither padded nor turned into hours, so 10800 seconds read 180:00; seconds have two
// digits, as in 545 = 9 x 60 + 5, shown as 9:05.
TEST(TopBar, CountdownText) {
    struct Case {
        long long r;
        const char* text;
    } cases[] = {{0, "0:00"}, {65, "1:05"}, {545, "9:05"}, {3599, "59:59"}, {10800, "180:00"}, {59, "0:59"}};
    for (const auto& c : cases) EXPECT_EQ(game::countdownText(c.r), c.text) << c.r;
}

TEST(TopBar, FirstTickPicksTheLayer) {
    // The layer follows from the remaining seconds r. Below 0 it is 2. When r is divisible by 3,
    // as 0 and 10800 are, the first tick toggles to 1; 65 leaves a remainder of 2 and stays on 3.
    // Above 10800 the countdown reads 0:00 and the ballots are set to zero, but the layer is still
    // 3, as 10801 is not divisible by 3.
    struct Case {
        const char* name;
        std::optional<long long> r;  // none: timeNext never written
        const char* countdown;
        int layer;
        long long energy;
    } cases[] = {
        {"due a second ago", -1, "0:00", 2, 25},
        {"due now toggles to new ballots", 0, "0:00", 1, 25},
        {"65 s: no toggle", 65, "1:05", 3, 25},
        {"three hours exactly", 10800, "180:00", 1, 25},
        {"beyond three hours zeroes the ballots", 10801, "0:00", 3, 0},
        {"never written counts as due", std::nullopt, "0:00", 2, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar;
        if (c.r) bar.dueIn(*c.r);
        game::drawBarInner(bar.group);
        EXPECT_EQ(bar.countdown(), c.countdown);
        EXPECT_EQ(quillcog::shadowOf(*game::topBar().energyTimer)->text(), c.countdown);
        EXPECT_EQ(bar.shownLayer(), c.layer);
        EXPECT_EQ(game::getSetting("energy").number(), c.energy);
        EXPECT_EQ(game::topBar().moneyBarText->text(), std::to_string(c.energy));
        // Zeroing the ballots also stores the current time under "subversion"; in the other cases
        // that setting still reads 0.
        EXPECT_EQ(game::getSetting("subversion").number(), c.energy == 0 ? bar.now() : 0);
    }
}

TEST(TopBar, PlateAlternatesEveryThreeSecondsUntilDue) {
    Bar bar;
    bar.dueIn(9);
    game::drawBarInner(bar.group);
    // The toggle flips at r = 9, 6, 3 and 0 and holds in between. At r = 0 this run shows layer 3,
    // where a first tick at 0 shows 1, because the result depends on the toggles before it. From
    // -1 on the due layer 2 replaces both.
    const int expected[] = {1, 1, 1, 3, 3, 3, 1, 1, 1, 3, 2, 2};  // r = 9 .. -2
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(9 - i);
        // Drawing the bar already makes the tick for r = 9, so the clock moves only from the
        // second round on.
        if (i > 0) {
            bar.e.env.now += 1;
            game::timeTick();
        }
        EXPECT_EQ(bar.shownLayer(), expected[i]);
    }
    // After a grant the next tick divisible by 3 shows the new ballots.
    bar.dueIn(4);
    game::timeTick();
    EXPECT_EQ(bar.shownLayer(), 2);
    bar.e.env.now += 1;
    game::timeTick();
    EXPECT_EQ(bar.shownLayer(), 1);
}

TEST(TopBar, CountsFollowTheSettings) {
    Bar bar;
    // This connects the bar's tick to the intake hook; without it the hook called below would not
    // redraw the counts.
    game::installTopBar();
    game::drawBarInner(bar.group);
    auto& b = game::topBar();
    EXPECT_EQ(b.goldBarText->text(), "150");
    EXPECT_EQ(quillcog::shadowOf(*b.goldBarText)->text(), "150");
    EXPECT_EQ(b.moneyBarText->text(), "25");
    game::setSetting("balance", 999);
    game::intakeHooks().timeTick();  // the record intake redraws at once
    EXPECT_EQ(b.goldBarText->text(), "999");
    game::setSetting("energy", 3);
    bar.e.rt->advance(1000);  // and the bar's own tick
    EXPECT_EQ(b.moneyBarText->text(), "3");
    EXPECT_EQ(quillcog::shadowOf(*b.moneyBarText)->text(), "3");
}

TEST(TopBar, BackButton) {
    struct Case {
        // A null image means that no button is expected, and a null noBack that the key is left
        // out. Only the boolean true hides the button: false and the number 1 both keep it.
        // Without a scene the button takes the menu picture and leads to scenes.menu.
        const char* name;
        std::optional<std::string> scene;
        bool withParams;
        nlohmann::json noBack;  // null: not in the parameters
        const char* image;
        const char* target;
    } cases[] = {
        {"group alone", std::nullopt, false, nullptr, "images/bar-menu@2x.png", "scenes.menu"},
        {"another scene with parameters", "scenes.profile", true, nullptr, "images/back-btn@2x.png",
         "scenes.profile"},
        {"noBack", std::nullopt, true, true, nullptr, nullptr},
        {"noBack false", std::nullopt, true, false, "images/bar-menu@2x.png", "scenes.menu"},
        {"noBack 1 is not true", std::nullopt, true, 1, "images/bar-menu@2x.png", "scenes.menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar;
        platform::SceneParams got;
        std::string entered;
        struct Target : platform::Scene {
            platform::SceneParams* got;
            void show(platform::SceneEvent& e) override {
                // The parameters are copied once the scene has fully appeared, so the check on
                // electionType covers the whole way from the bar to the target scene.
                if (e.phase == platform::ScenePhase::Did) *got = *e.params;
            }
        };
        for (const char* name : {"scenes.menu", "scenes.profile"})
            bar.e.rt->scenes().registerScene(name, [&got] {
                auto s = std::make_shared<Target>();
                s->got = &got;
                return s;
            });
        std::optional<platform::SceneParams> params;
        if (c.withParams) {
            params.emplace();
            params->data["electionType"] = 4;
            if (!c.noBack.is_null()) params->data["noBack"] = c.noBack;
        }
        game::drawBarInner(bar.group, c.scene, params);
        auto back = game::topBar().backButton;
        if (!c.image) {
            EXPECT_FALSE(back);
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(back->path, c.image);
        bar.e.h->tap(57, 55);
        bar.e.rt->advance(200);
        EXPECT_EQ(bar.e.rt->scenes().currentName(), "");  // acts on "completed", 300 ms later
        bar.e.rt->advance(600);
        EXPECT_EQ(bar.e.rt->scenes().currentName(), c.target);
        EXPECT_EQ(got.data.value("electionType", 0), c.withParams ? 4 : 0);
        EXPECT_EQ(bar.e.playedCount("button"), 1);
    }
}

TEST(TopBar, RedrawingLeavesOneTickTimer) {
    Bar bar;
    game::drawBarInner(bar.group);
    // Drawing again into the same group must replace the old bar, so the child count stays equal
    // and the earlier texts are removed.
    size_t children = bar.group->numChildren();
    auto first = game::topBar().timerBarRefrest;
    auto firstText = game::topBar().goldBarText;
    game::drawBarInner(bar.group);
    auto second = game::topBar().timerBarRefrest;
    EXPECT_EQ(bar.group->numChildren(), children);
    EXPECT_TRUE(firstText->isRemoved());
    EXPECT_FALSE(bar.e.rt->timers.isActive(first));
    EXPECT_TRUE(bar.e.rt->timers.isActive(second));
    // The list holds an entry for each of the two draws, although the first timer has already been
    // stopped; killTimers stops the running one and empties the list.
    EXPECT_EQ(game::g().timers.size(), 2u);
    game::g().killTimers();
    EXPECT_FALSE(bar.e.rt->timers.isActive(second));
    EXPECT_TRUE(game::g().timers.empty());
}

TEST(TopBar, TickAfterTheBarIsGoneOnlyDoesSettings) {
    Bar bar;
    game::drawBarInner(bar.group);
    bar.group->removeSelf();
    // 20000 is above the limit of 10800, so the ballots are set to zero even with no bar on the
    // display.
    bar.dueIn(20000);
    game::timeTick();
    EXPECT_EQ(game::getSetting("energy").number(), 0);
    bar.dueIn(-5);
    game::timeTick();  // no bar to change, nothing to fail
    bar.e.rt->advance(2000);
}

// Keeps the callbacks instead of answering, so a test decides when a reply arrives. The hooks
// capture this object by address, so it has to stay in place while a tap can still reach them.
struct BonusServer {
    std::vector<std::string> requests;
    std::vector<std::function<void(const game::Reply&)>> pending;
    int refreshes = 0;
    void install() {
        gui::hooks().sendServerRequest = [this](const std::string& name,
                                                std::function<void(const game::Reply&)> cb) {
            requests.push_back(name);
            pending.push_back(std::move(cb));
        };
        gui::hooks().refreshUserData = [this] { ++refreshes; };
    }
};

TEST(TopBar, GetBallotsAsksTheServerWhenDue) {
    // Only an object whose result is 1, as a number or as text, refreshes the user data. A
    // refusal, a reply of another shape and a transport error must pass without a refresh.
    struct Case {
        const char* name;
        game::Reply reply;
        int refreshes;
    } cases[] = {
        {"granted", {nlohmann::json{{"result", 1}}, std::nullopt}, 1},
        {"granted, number as text", {nlohmann::json{{"result", "1"}}, std::nullopt}, 1},
        {"refused", {nlohmann::json{{"result", 0}}, std::nullopt}, 0},
        {"not an object", {nlohmann::json::array({1}), std::nullopt}, 0},
        {"transport failure", {nullptr, game::makeServerError(500)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar;
        BonusServer server;
        server.install();
        bar.dueIn(-1);
        game::drawBarInner(bar.group);
        ASSERT_EQ(bar.shownLayer(), 2);
        bar.e.h->tap(kPlateX, kPlateY);
        bar.e.rt->advance(200);
        EXPECT_TRUE(server.requests.empty());  // on "completed"
        bar.e.rt->advance(200);
        ASSERT_EQ(server.requests, std::vector<std::string>{"activateBulletinBonus"});
        // A second tap before the answer asks again.
        bar.e.h->tap(kPlateX, kPlateY);
        bar.e.rt->advance(400);
        EXPECT_EQ(server.requests.size(), 2u);
        // Two requests are waiting by now, but only the first is answered, so a grant counts one
        // refresh and not two.
        server.pending[0](c.reply);
        EXPECT_EQ(server.refreshes, c.refreshes);
    }
}

TEST(TopBar, GetBallotsSendsNothingWhenNotDue) {
    Bar bar;
    BonusServer server;
    server.install();
    bar.dueIn(-1);
    game::drawBarInner(bar.group);
    // The plate still shows the due layer, as no tick has run since. The tap therefore has to read
    // the due time again by itself; it sends nothing, but the button sound is played all the same.
    bar.dueIn(100);  // moved on since the last tick
    bar.e.h->tap(kPlateX, kPlateY);
    bar.e.rt->advance(400);
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(bar.e.playedCount("button"), 1);
}

TEST(TopBar, PlatesOpenTheirWindows) {
    struct Case {
        const char* name;
        double x;
        bool money;
    } cases[] = {{"coins", 384 - 117, true}, {"ballots", 384 - 117 + 200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bar bar;
        int records = 0;
        gui::hooks().getUserData = [&records](game::UserDataCallback cb) {
            ++records;
            cb(game::UserDataReply{});
        };
        // Both shops are built in each case, so that a plate opening the wrong window is noticed.
        // The user data hook above answers at once and counts how often a window asks for its
        // record.
        gui::MoneyVotesShopOptions o;
        o.goods = "money";
        game::g().MoneyShop = gui::MoneyVotesShop(o);
        o.goods = "votes";
        game::g().VotesShop = gui::MoneyVotesShop(o);
        game::drawBarInner(bar.group);
        bar.e.h->tap(c.x, kPlateY);
        auto& opened = c.money ? game::g().MoneyShop : game::g().VotesShop;
        auto& other = c.money ? game::g().VotesShop : game::g().MoneyShop;
        EXPECT_TRUE(opened->window()->frame()->isVisible);  // at once, not after the press
        EXPECT_FALSE(other->window()->frame()->isVisible);
        EXPECT_EQ(records, 1);
        // Locked while pressed: a second tap opens nothing more.
        bar.e.h->tap(c.x, kPlateY);
        EXPECT_EQ(records, 1);
        bar.e.rt->advance(400);
        EXPECT_EQ(bar.e.playedCount("button"), 1);
    }
}

TEST(TopBar, Screenshot) {
    EnvOptions o;
    o.render = true;
    o.width = 384;
    o.height = 512;
    Bar bar(o);
    game::setSetting("balance", 1234);
    game::setSetting("energy", 56);
    // With 65 seconds left the first tick does not toggle, which fixes the picture at layer 3 and
    // 1:05. The 100 ms that follow are too short for the bar's next tick to change it.
    bar.dueIn(65);
    game::drawBarInner(bar.group, std::string("scenes.profile"));
    bar.e.rt->advance(100);
    EXPECT_TRUE(golden::expectScreen(*bar.e.rt, "game/gui/golden/top_bar", {6, 40}));
}

}  // namespace
