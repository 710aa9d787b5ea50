// TextShadow and Button: layout, effects, colours, the press and its drag cancel, lifetime.
#include <gtest/gtest.h>

#include <cmath>

#include "game/modules/quillcog.h"
#include "gui_env.h"

using guitest::GuiEnv;

namespace {

// Builds text and button views in a running environment and reads back their children, positions,
// scales and colours. labels() turns a text view into its line strings, with "?" where a line has
// no label, and makeButton() ties a button to a Pressed record that the tests compare. Effects and
// presses play out over frames, so tests advance the clock before they check results, and a value
// read without advancing is the starting state.
std::vector<std::string> labels(const gui::TextShadowView& t) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.numChildren(); ++i) out.push_back(t.label(i) ? t.label(i)->text() : "?");
    return out;
}

// ---- TextShadow -----------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    // Text or a number. Zero is a case of its own because it must show as "0" and not count as
    // missing text.
    gui::TextValue text;
    bool multiline;
    double spacing;
    std::vector<std::string> lines;
};

TEST(TextShadow, LinesFromTextAndOptions) {
    GuiEnv e;
    const LayoutCase cases[] = {
        {"three lines", "a\nb\nc", true, 0, {"a", "b", "c"}},
        {"double line feed gives no blank line", "one\n\ntwo", true, 5, {"one", "two"}},
        {"line feeds without multiline stay in one text", "a\nb", false, 0, {"a\nb"}},
        {"multiline without a line feed", "alone", true, 0, {"alone"}},
        {"number zero", 0, false, 0, {"0"}},
        {"fractional number", 2.5, false, 0, {"2.5"}},
        {"negative number", -12, false, 0, {"-12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui::TextShadowOptions o;
        o.text = c.text;
        o.multiline = c.multiline;
        o.spacing = c.spacing;
        auto t = gui::TextShadow(o);
        EXPECT_EQ(labels(*t), c.lines);
        for (size_t k = 0; k < t->numChildren(); ++k) {
            // Lines lie 40 units apart plus the spacing. In the double line feed case "two" is at
            // 45, not 90: the blank line takes no room either.
            EXPECT_DOUBLE_EQ(t->child(k)->y, k * (40 + c.spacing));
            // Two texts per line: the shadow first, then the label on top.
            auto line = std::dynamic_pointer_cast<platform::Group>(t->child(k));
            // Stops here on a wrong count, since the next line reads child(1).
            ASSERT_EQ(line->numChildren(), 2u);
            EXPECT_EQ(line->child(1), t->label(k));
        }
    }
}

TEST(TextShadow, LabelAndShadowOffsetsAndAlignment) {
    GuiEnv e;
    struct Case {
        const char* align;
        int sign;  // of the line's x
    } cases[] = {{"left", 1}, {"center", 0}, {"right", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        gui::TextShadowOptions o;
        o.text = "Label";
        o.size = 50;
        o.xShift = 3;
        o.yShift = 4;
        o.align = c.align;
        auto t = gui::TextShadow(o);
        auto line = t->child(0);
        // A line is placed by its centre. "left" moves it right by half its width, so its left
        // edge is at 0; "right" mirrors that and "center" leaves it at 0.
        EXPECT_NEAR(line->x, c.sign * line->width() / 2, 1e-9);
        EXPECT_DOUBLE_EQ(t->label()->x, 0);
        EXPECT_DOUBLE_EQ(t->label()->y, -4);  // 0.08 x size
        // xShift moves the shadow alone; the label stays at x 0.
        EXPECT_DOUBLE_EQ(t->shadow()->x, 3);
        EXPECT_DOUBLE_EQ(t->shadow()->y, 0);
    }
}

TEST(TextShadow, SetTextReplacesEveryLine) {
    GuiEnv e;
    gui::TextShadowOptions o;
    o.text = "a\nb\nc";
    o.multiline = true;
    auto t = gui::TextShadow(o);
    t->setText(gui::TextValue("x\ny\nz"));
    EXPECT_EQ(labels(*t), (std::vector<std::string>{"x", "y", "z"}));
    // Going from three lines to one shows that the old lines are taken away, not just overwritten
    // one by one.
    t->setText(gui::TextValue("single"));
    EXPECT_EQ(labels(*t), (std::vector<std::string>{"single"}));
    EXPECT_EQ(t->getText(), "single");
}

TEST(TextShadow, SetTextWithoutTextKeepsItAndBounces) {
    GuiEnv e;
    gui::TextShadowOptions o;
    o.text = "keep";
    auto t = gui::TextShadow(o);
    // Holding the old label keeps its memory in use, so the new one cannot get the same address
    // and make the comparison below fail by chance.
    auto before = t->label();
    // No value means keep the text, yet the lines are still rebuilt and the effect still plays.
    t->setText(std::nullopt, "bounce");
    EXPECT_EQ(t->getText(), "keep");
    EXPECT_NE(t->label(), before);  // laid out anew
    double maxScale = 1;
    // The peak is gathered over ten frames because no single frame is sure to show it.
    for (int i = 0; i < 10; ++i) {
        e.rt->step();
        maxScale = std::max(maxScale, t->xScale);
    }
    EXPECT_GT(maxScale, 1.1);
    e.rt->advance(3000);
    EXPECT_NEAR(t->xScale, 1, 1e-9);
}

TEST(TextShadow, EntryEffects) {
    GuiEnv e;
    struct Case {
        const char* effect;
        // Values right after setText, before a frame has run. An unknown effect name behaves like
        // an empty one: the text is shown at once at full size.
        double xScale0, alpha0;
    } cases[] = {{"expand", 0.1, 0}, {"fadein", 1, 0}, {"other", 1, 1}, {"", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        gui::TextShadowOptions o;
        o.text = "fx";
        auto t = gui::TextShadow(o);
        t->setText(gui::TextValue("fx2"), c.effect);
        EXPECT_DOUBLE_EQ(t->xScale, c.xScale0);
        EXPECT_DOUBLE_EQ(t->alpha, c.alpha0);
        e.rt->advance(300);
        EXPECT_DOUBLE_EQ(t->xScale, 1);
        EXPECT_DOUBLE_EQ(t->alpha, 1);
    }
}

TEST(TextShadow, SetColorRecoloursShownLinesOnly) {
    GuiEnv e;
    gui::TextShadowOptions o;
    o.text = "a\nb";
    o.multiline = true;
    o.textColor = "ff0000";
    auto t = gui::TextShadow(o);
    // One argument recolours the label only; the shadow keeps its black. Passing nullopt first, as
    // below, does the reverse.
    t->setColor(dorv::ColorValue("00ff00"));
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(t->label(k)->fill.color, (platform::Color{0, 1, 0, 1}));
        EXPECT_EQ(t->shadow(k)->fill.color, (platform::Color{0, 0, 0, 1}));
    }
    t->setColor(std::nullopt, dorv::ColorValue{0, 0, 1});
    EXPECT_EQ(t->label()->fill.color, (platform::Color{0, 1, 0, 1}));
    EXPECT_EQ(t->shadow()->fill.color, (platform::Color{0, 0, 1, 1}));
    // A later text is drawn in the construction colours again.
    t->setText(gui::TextValue("c"));
    // setColor touches just the lines on show, while setText builds new ones from the options, so
    // the red given at construction returns.
    EXPECT_EQ(t->label()->fill.color, (platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(t->shadow()->fill.color, (platform::Color{0, 0, 0, 1}));
}

TEST(TextShadow, MethodsDoNothingOnceRemoved) {
    GuiEnv e;
    gui::TextShadowOptions o;
    o.text = "gone";
    auto t = gui::TextShadow(o);
    t->removeSelf();
    t->setText(gui::TextValue("again"), "bounce");
    t->setColor(dorv::ColorValue("ff"));
    EXPECT_EQ(t->getText(), "");
    EXPECT_EQ(t->numChildren(), 0u);
    // Frames run after the removal so that a bounce wrongly started by setText would get its
    // chance to act on the removed view.
    e.rt->advance(100);
}

// ---- Button ---------------------------------------------------------------------------------

struct Pressed {
    int calls = 0;
    int lost = 0;
    // A shared pointer, so a pressed button stays alive as long as this record does, even after
    // removeSelf().
    std::shared_ptr<gui::ButtonView> target;
    // Clock time of the latest press, -1 until there is one.
    double atMs = -1;
};

// Fills in a kind if none is given and replaces both callbacks in o. They hold references to p and
// e, which must outlive the button. It stands at 384, 512, the point the tests touch.
std::shared_ptr<gui::ButtonView> makeButton(GuiEnv& e, Pressed& p, gui::ButtonOptions o = {}) {
    if (o.kind.empty()) o.kind = "rect-green-short";
    o.listener = [&p, &e](const gui::ButtonEvent& ev) {
        ++p.calls;
        p.target = ev.target;
        p.atMs = e.nowMs();
        EXPECT_EQ(ev.name, "off");
    };
    o.onLostFocus = [&p](platform::Event&) { ++p.lost; };
    auto b = gui::Button(o);
    b->x = 384;
    b->y = 512;
    return b;
}

TEST(Button, EveryKindDrawsItsImage) {
    GuiEnv e;
    for (const auto& k : gui::buttonKinds()) {
        SCOPED_TRACE(k.name);
        gui::ButtonOptions o;
        o.kind = k.name;
        // Stretches the width alone: the height checked below stays as listed for the kind.
        o.widthScale = 2;
        auto b = gui::Button(o);
        auto img = b->image();
        EXPECT_EQ(img->path, k.stem + game::g().graphicsX2 + ".png");
        EXPECT_EQ(game::g().graphicsX2, "@2x");  // 1024 pixels high
        EXPECT_TRUE(img->loaded);
        EXPECT_DOUBLE_EQ(img->w, k.width * 2);
        EXPECT_DOUBLE_EQ(img->h, k.height);
        // The left arrow is the right arrow's image mirrored by a negative scale, which is why
        // both kinds share one path further down.
        EXPECT_DOUBLE_EQ(img->xScale, k.name == "slider-arrow-left" ? -1 : 1);
    }
    gui::ButtonOptions left, right;
    left.kind = "slider-arrow-left";
    right.kind = "slider-arrow-right";
    EXPECT_EQ(gui::Button(left)->image()->path, gui::Button(right)->image()->path);
}

TEST(Button, UnknownKindFailsLoudly) {
    GuiEnv e;
    gui::ButtonOptions o;
    o.kind = "no-such";
    EXPECT_THROW(gui::Button(o), std::invalid_argument);
}

TEST(Button, LabelStandsOneUnitBelowItsOffset) {
    GuiEnv e;
    gui::ButtonOptions o;
    o.kind = "stat";
    o.onLabel = "Go";
    o.labelSize = 30;
    o.xShift = 5;
    o.yShift = -7;
    auto b = gui::Button(o);
    auto label = b->label();
    EXPECT_EQ(label->getText(), "Go");
    EXPECT_DOUBLE_EQ(label->x, 5);
    // The offset -7 plus one unit down gives -6; x takes its offset unchanged.
    EXPECT_DOUBLE_EQ(label->y, -6);
    EXPECT_EQ(label->label()->font(), "CoreMellowCpBold");
}

TEST(Button, InactiveUntilSetActive) {
    GuiEnv e;
    Pressed p;
    auto b = makeButton(e, p);
    EXPECT_DOUBLE_EQ(b->alpha, 0.5);
    e.h->tap(384, 512);
    // Waits past the length of a press, so a late call from the inactive button would be seen.
    e.rt->advance(400);
    EXPECT_EQ(p.calls, 0);
    b->setActive(true);
    EXPECT_DOUBLE_EQ(b->alpha, 1);
    double tapped = e.nowMs();
    e.h->tap(384, 512);
    e.rt->advance(400);
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(p.target, b);
    // The listener follows the 200 ms squeeze that starts on release (two frames after the tap
    // began).
    EXPECT_GE(p.atMs - tapped, 200);
    // The 70 ms above the squeeze leave room for the tap's own frames and for the frame on which
    // the squeeze ends.
    EXPECT_LE(p.atMs - tapped, 270);
    // Two taps but one sound: the tap on the inactive button was silent.
    EXPECT_EQ(e.playedCount("button"), 1);
    b->setActive(false);
    EXPECT_DOUBLE_EQ(b->alpha, 0.5);
}

TEST(Button, SqueezeMidPress) {
    GuiEnv e;
    struct Case {
        const char* name;
        bool fixWidth, fixHeight, invert;
        // Furthest scale reached: 15% off the width and 10% off the height. A fixed side stays at
        // 1, and inverting grows by the same amounts, to 1.15 and 1.1.
        double x, y;
    } cases[] = {
        {"squeeze", false, false, false, 0.85, 0.9},
        {"fixed width", true, false, false, 1, 0.9},
        {"fixed height", false, true, false, 0.85, 1},
        {"inverted", false, false, true, 1.15, 1.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pressed p;
        gui::ButtonOptions o;
        o.isActive = true;
        o.fixWidth = c.fixWidth;
        o.fixHeight = c.fixHeight;
        o.invertPress = c.invert;
        auto b = makeButton(e, p, o);
        e.h->touch(platform::Phase::Began, 384, 512);
        e.h->touch(platform::Phase::Ended, 384, 512);
        double start = e.nowMs();
        double lowX = 1, lowY = 1, highX = 1, highY = 1;
        // Follows the first 120 ms and keeps the extremes, as the turning point falls on no fixed
        // frame.
        while (e.nowMs() - start < 120) {
            e.rt->step();
            lowX = std::min(lowX, b->xScale), lowY = std::min(lowY, b->yScale);
            highX = std::max(highX, b->xScale), highY = std::max(highY, b->yScale);
        }
        EXPECT_NEAR(c.invert ? highX : lowX, c.x, 1e-9);
        EXPECT_NEAR(c.invert ? highY : lowY, c.y, 1e-9);
        e.rt->advance(200);
        EXPECT_DOUBLE_EQ(b->xScale, 1);
        EXPECT_DOUBLE_EQ(b->yScale, 1);
        EXPECT_EQ(p.calls, 1);
        // The next case puts its button on the same spot, so this one has to go first.
        b->removeSelf();
    }
}

TEST(Button, DragBeyondTwentyUnitsHandsTheTouchOn) {
    GuiEnv e;
    struct Case {
        const char* name;
        double dx, dy;
        int calls, lost;
    } cases[] = {
        {"21 sideways", 21, 0, 0, 1},
        {"21 downwards", 0, -21, 0, 1},
        {"10 sideways stays a press", 10, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pressed p;
        gui::ButtonOptions o;
        o.isActive = true;
        auto b = makeButton(e, p, o);
        // A touch below the button that takes what the button lets through.
        int below = 0;
        auto floor = quillcog::newRect(nullptr, 384, 512, 768, 1024);
        // Made after the button, the floor would lie on top and take its touches; at the back it
        // gets only what the button lets through.
        floor->toBack();
        dorv::addTouchListener(floor, [&below](platform::Event& ev) {
            if (ev.phase == platform::Phase::Moved) ++below;
            return true;
        });
        e.h->touch(platform::Phase::Began, 384, 512);
        e.h->touch(platform::Phase::Moved, 384 + c.dx, 512 + c.dy);
        // With dx 21 the first move already breaks the limit and the button lets go, so this
        // second one reaches the floor. With dx 10 the finger ends exactly 20 units away, which
        // still counts as a press.
        e.h->touch(platform::Phase::Moved, 384 + 2 * c.dx, 512 + 2 * c.dy);
        e.h->touch(platform::Phase::Ended, 384 + 2 * c.dx, 512 + 2 * c.dy);
        e.rt->advance(400);
        EXPECT_EQ(p.calls, c.calls);
        // Every later move over a button that is not pressed tells it again.
        EXPECT_EQ(p.lost > 0, c.lost > 0);
        // Once the button let go, the next move reached the object below.
        EXPECT_EQ(below, c.lost);
        b->removeSelf();
        floor->removeSelf();
    }
}

TEST(Button, SecondTapDuringThePressIsSwallowed) {
    GuiEnv e;
    Pressed p;
    gui::ButtonOptions o;
    o.isActive = true;
    auto b = makeButton(e, p, o);
    e.h->tap(384, 512);
    // Arrives while the first squeeze is still running, so it is dropped, not queued. A tap after
    // the 500 ms wait works again.
    e.h->tap(384, 512);
    e.rt->advance(500);
    EXPECT_EQ(p.calls, 1);
    e.h->tap(384, 512);
    e.rt->advance(500);
    EXPECT_EQ(p.calls, 2);
}

TEST(Button, RemovedDuringItsPressNeverCallsTheListener) {
    GuiEnv e;
    Pressed p;
    gui::ButtonOptions o;
    o.isActive = true;
    auto b = makeButton(e, p, o);
    e.h->tap(384, 512);
    // Halfway through the 200 ms squeeze, with the listener call still to come; the 400 ms after
    // the removal pass the moment it would have been made.
    e.rt->advance(100);
    b->removeSelf();
    e.rt->advance(400);
    EXPECT_EQ(p.calls, 0);
    b->setActive(true);  // harmless once removed
    // setActive(true) has no effect on a removed button.
    EXPECT_FALSE(b->isActive());
}

TEST(Button, ListenerMayRemoveItsButton) {
    GuiEnv e;
    int calls = 0;
    gui::ButtonOptions o;
    o.kind = "stat";
    o.isActive = true;
    o.listener = [&calls](const gui::ButtonEvent& ev) {
        ++calls;
        // Removes the button from inside its own listener call, so the code that runs after the
        // listener must cope with a view that is already gone. The test's own pointer b keeps the
        // object readable afterwards.
        ev.target->removeSelf();
    };
    auto b = gui::Button(o);
    b->x = 384;
    b->y = 512;
    e.h->tap(384, 512);
    e.rt->advance(400);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(b->isRemoved());
    // The touch focus must not stay with the removed button.
    EXPECT_EQ(dorv::getFocus(), nullptr);
}

TEST(ShopWords, FirstWordAndSecondLine) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {"Get\nfor watching a video", "Get", "for watching a video"},
        {"Получите\nза просмотр видео", "Получите", "за просмотр видео"},
        {"Erhalte\nfür ein Video!", "Erhalte", "für ein Video"},
        {"Alone", "Alone", ""},
        {"  !Hi there", "Hi", ""},
        {"A1b2 rest\nline 2, more", "A1b2", "line 2"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gui::firstWord(c.text), c.first);
        EXPECT_EQ(gui::secondLine(c.text), c.second);
    }
}

}  // namespace
