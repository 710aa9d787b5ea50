// The not-enough-currency popup: texts per kind, the way to the shop, and closing.
#include "game/popups/not_enough_currency.h"

#include <gtest/gtest.h>

#include "game/cards/cards_env.h"

namespace {

using namespace game;
using cardstest::CardsEnv;

// The popup's centre lies 28 below the middle of the screen, at (384, 540). That puts the shop
// button at (384, 758) and the close button at (713, 204). These must follow the popup's layout,
// or the taps miss.
constexpr double kCx = 384, kCy = 512 + 28;
constexpr double kShopX = kCx, kShopY = kCy + 218;
constexpr double kCloseX = kCx + 329, kCloseY = kCy - 336;

std::string textOf(const platform::GroupPtr& popup, const std::string& name) {
    auto t = std::dynamic_pointer_cast<platform::TextObject>(popup->findByName(name));
    return t ? t->text() : "<none>";
}

// A row without a kind calls the overload without arguments and expects the same as kind 1. A
// custom text replaces only the description: the title and the shop still follow the kind, so kind
// 2 with its own text still leads to shop 2.
TEST(NotEnoughCurrency, TitlesDescriptionsAndShops) {
    struct Case {
        std::optional<int> kind;
        // A translation key, looked up before the call: the popup receives the finished text.
        std::optional<std::string> text;
        const char *title, *description;
        int shop;
    } cases[] = {
        {std::nullopt, std::nullopt, "purchase_coins", "no_money_text_no_line_break", 1},
        {1, std::nullopt, "purchase_coins", "no_money_text_no_line_break", 1},
        {2, std::nullopt, "purchase_votes", "no_votes_text_no_line_break", 2},
        {2, "no_votes_for_voting", "purchase_votes", "no_votes_for_voting", 2},
        {1, "no_money_for_participation", "purchase_coins", "no_money_for_participation", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.description);
        CardsEnv e;
        std::vector<int> shops;
        // The hook records the kind asked for instead of opening a shop. It is set again for each
        // case because it refers to that case's own vector.
        popups::hooks().showShop = [&](int kind) { shops.push_back(kind); };
        auto popup =
            c.kind ? notEnoughCurrency(*c.kind, c.text ? std::optional(e.tr.text(*c.text)) : std::nullopt)
                   : notEnoughCurrency();
        EXPECT_EQ(textOf(popup, "title"), e.tr.text(c.title));
        EXPECT_EQ(textOf(popup, "description"), e.tr.text(c.description));
        // By 600 ms the entrance is over: fully opaque and at its resting height.
        e.advance(600);
        EXPECT_DOUBLE_EQ(popup->alpha, 1);
        EXPECT_DOUBLE_EQ(popup->y, 0);
        // After the tap, the popup is still there at 300 ms and no shop is asked for at 600 ms. By
        // 850 ms the popup is gone and the shop has been requested exactly once.
        e.h->tap(kShopX, kShopY);
        e.advance(300);
        // The push has completed; the popup leaves first, the window opens after.
        EXPECT_TRUE(shops.empty());
        EXPECT_FALSE(popup->isRemoved());
        e.advance(300);
        EXPECT_TRUE(shops.empty());
        e.advance(250);
        EXPECT_TRUE(popup->isRemoved());
        ASSERT_EQ(shops.size(), 1u);
        EXPECT_EQ(shops[0], c.shop);
        // Neither control plays the click.
        EXPECT_TRUE(soundState()->played.empty());
    }
}

TEST(NotEnoughCurrency, ClosingEarlyStopsEverythingItStarted) {
    CardsEnv e;
    std::vector<int> shops;
    popups::hooks().showShop = [&](int kind) { shops.push_back(kind); };
    auto popup = notEnoughCurrency(2);
    // Closes well before the second particle stream is due at five seconds, so its pending start
    // has to be cancelled too.
    e.advance(1000);
    auto rays = popup->findByName("sunRays");
    // The rays must already be turning, otherwise the later check for running transitions would
    // prove nothing about them.
    const double turned = rays->rotation;
    EXPECT_GT(turned, 0);
    e.h->tap(kCloseX, kCloseY);
    e.advance(300);
    EXPECT_FALSE(popup->isRemoved());
    // At 550 ms after the tap the popup is about 300 above its place and still moving, hence the
    // wide tolerance.
    e.advance(250);
    EXPECT_NEAR(popup->y, -300, 30);
    e.advance(300);
    EXPECT_TRUE(popup->isRemoved());
    EXPECT_EQ(e.rt->timers.activeCount(), 0u);
    // Transitions are counted one short step after the removal, while timers must be gone at once.
    e.advance(20);
    EXPECT_EQ(e.rt->transitions.activeCount(), 0u);
    // Runs the clock past the five-second mark, where a forgotten timer would bring particles
    // back. The search covers everything on screen, not just the popup.
    e.advance(6000);
    EXPECT_FALSE(e.rt->findByName("particles"));
    EXPECT_TRUE(shops.empty());
}

TEST(NotEnoughCurrency, SecondParticleStreamStartsAfterFiveSeconds) {
    CardsEnv e;
    auto popup = notEnoughCurrency();
    // Counts live particle objects inside the popup, one for each running stream.
    auto count = [&] {
        std::vector<platform::ObjectPtr> found;
        cardstest::collect(
            popup, [](const platform::DisplayObject& o) { return o.name == "particles"; }, found);
        return found.size();
    };
    // Checks both sides of the five-second start: one stream at 4900 ms, two at 5100 ms.
    e.advance(4900);
    EXPECT_EQ(count(), 1u);
    e.advance(200);
    EXPECT_EQ(count(), 2u);
    // A burst that ends is replaced by a new one.
    e.advance(5000);
    EXPECT_EQ(count(), 2u);
}

TEST(NotEnoughCurrency, DimmerAndBackKeyDoNothingAndTwoCallsStack) {
    CardsEnv e;
    int below = 0;
    auto under = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    // Touch and tap are counted separately, since blocking one would not show that the other is
    // blocked.
    under->addEventListener(platform::EventKind::Touch, [&](platform::Event&) { return ++below, true; });
    under->addEventListener(platform::EventKind::Tap, [&](platform::Event&) { return ++below, true; });
    auto first = notEnoughCurrency(1);
    // The second popup covers the first with its close button in the same place, so one tap could
    // close both if it passed through.
    auto second = notEnoughCurrency(2);
    e.advance(600);
    e.h->tap(40, 1000);
    e.h->key("back");
    e.advance(1000);
    EXPECT_EQ(below, 0);
    EXPECT_FALSE(first->isRemoved());
    // The top one closes alone.
    e.h->tap(kCloseX, kCloseY);
    // Long enough for a whole exit, so a first popup that was also closing would be gone by now.
    e.advance(900);
    EXPECT_TRUE(second->isRemoved());
    EXPECT_FALSE(first->isRemoved());
    EXPECT_EQ(textOf(first, "title"), e.tr.text("purchase_coins"));
}

TEST(NotEnoughCurrencyScreens, Coins) {
    CardsEnv e;
    auto bg = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    // A fixed colour behind the popup, so the dimmed background looks the same in every run.
    bg->setFillColor(0.3, 0.4, 0.5);
    notEnoughCurrency();
    e.advance(700);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/cards/golden/not_enough_coins", {3, 40}));
}

}  // namespace
