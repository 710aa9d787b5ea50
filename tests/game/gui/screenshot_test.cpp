// Screenshots of the widgets against golden PNGs (tests/game/gui/golden/).
#include <gtest/gtest.h>

#include "game/modules/blur.h"
#include "game/modules/quillcog.h"
#include "gui_env.h"

using guitest::EnvOptions;
using guitest::GuiEnv;

namespace {

// Draws widgets over a striped backdrop at 384 x 512 pixels, while positions stay in units of a
// 768 x 1024 screen. Each test builds its GuiEnv from drawing(), lays the backdrop before the
// widget so that it lies underneath, runs the clock to a chosen moment and compares the screen
// with a golden image.
EnvOptions drawing() {
    EnvOptions o;
    o.render = true;
    o.width = 384;
    o.height = 512;
    return o;
}

// A busy screen to draw over: stripes, a disc and a text.
void backdrop() {
    // Five stripes, 205 units high and placed by their centres: the first spans -0.5 to 204.5 and
    // the last ends at 1024.5, so no gap is left at either edge.
    const char* colours[] = {"3d8fd6", "e67e22", "27ae60", "8e44ad", "c0392b"};
    for (int i = 0; i < 5; ++i) {
        auto r = quillcog::newRect(nullptr, 384, 102 + i * 205, 768, 205);
        quillcog::setHexColor(*r, colours[i]);
    }
    auto c = platform::display::newCircle(nullptr, 200, 300, 120);
    c->setFillColor(1, 1, 1);
    gui::TextShadowOptions t;
    t.text = "Screen\nbelow";
    t.size = 70;
    t.multiline = true;
    auto text = gui::TextShadow(t);
    text->x = 520;
    text->y = 700;
}

TEST(GuiScreenshot, ButtonMidPressAndAfter) {
    GuiEnv e(drawing());
    backdrop();
    gui::ButtonOptions o;
    o.kind = "rect-green-long";
    o.onLabel = "Vote";
    o.labelSize = 51;
    o.isActive = true;
    auto b = gui::Button(o);
    b->x = 384;
    b->y = 512;
    e.h->touch(platform::Phase::Began, 384, 512);
    e.h->touch(platform::Phase::Ended, 384, 512);
    e.rt->advance(100);
    // At 100 ms the press is still running; checking the scale first tells a timing change apart
    // from a drawing change.
    EXPECT_LT(b->xScale, 0.9);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/gui/golden/button_mid_press", {6, 40}));
    e.rt->advance(300);
    EXPECT_DOUBLE_EQ(b->xScale, 1);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/gui/golden/button_after", {6, 40}));
}

TEST(GuiScreenshot, WindowOverABlurredScreen) {
    GuiEnv e(drawing());
    backdrop();
    bool blurred = false;
    auto layer = quillcog::newGroup();
    quillcog::blurProxy(layer, [&] { blurred = true; });
    // The blur reports through its callback, so frames run until then; the limit keeps a blur that
    // never finishes from hanging the test.
    e.until([&] { return blurred; }, 1000);
    ASSERT_TRUE(blurred);
    gui::WindowOptions w;
    w.title = "Notice";
    auto win = gui::Window(w);
    gui::TextShadowOptions t;
    t.text = "A window over\nthe blurred screen";
    t.size = 45;
    t.multiline = true;
    auto text = gui::TextShadow(t);
    win->addContent(text, true);
    text->y = -60;
    win->open(true);
    e.rt->advance(800);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/gui/golden/window_over_blur", {6, 40}));
}

TEST(GuiScreenshot, CoinsWindow) {
    GuiEnv e(drawing());
    backdrop();
    // GuiEnv leaves this hook null, and the shop window waits for the answer, so a default reply
    // is given at once.
    gui::hooks().getUserData = [](game::UserDataCallback cb) { cb(game::UserDataReply{}); };
    gui::hooks().adsIsLoaded = [] { return true; };
    gui::MoneyVotesShopOptions o;
    o.goods = "money";
    o.videoReward = 10;
    auto shop = gui::MoneyVotesShop(o);
    shop->show();
    e.rt->advance(900);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/gui/golden/coins_window", {6, 40}));
}

// The offer's two lines keep to the button in every language.
TEST(GuiScreenshot, CoinsWindowInEveryLanguage) {
    for (const char* lang : {"ru", "fr", "de"}) {
        SCOPED_TRACE(lang);
        EnvOptions o = drawing();
        // The translation table is built in GuiEnv's constructor, so the language must be set
        // before it and each pass needs its own environment.
        o.language = lang;
        GuiEnv e(o);
        gui::hooks().getUserData = [](game::UserDataCallback cb) { cb(game::UserDataReply{}); };
        gui::hooks().adsIsLoaded = [] { return true; };
        gui::MoneyVotesShopOptions so;
        so.goods = "money";
        so.videoReward = 10;
        auto shop = gui::MoneyVotesShop(so);
        shop->show();
        e.rt->advance(900);
        // Each language has its own golden image: "ru" is compared with coins_window_ru.
        EXPECT_TRUE(
            golden::expectScreen(*e.rt, std::string("game/gui/golden/coins_window_") + lang, {6, 40}));
    }
}

}  // namespace
