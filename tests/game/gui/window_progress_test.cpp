// Window, progressView and their touches, keys, timings and lifetime.
#include <gtest/gtest.h>

#include "game/modules/back_handlers.h"
#include "game/modules/quillcog.h"
#include "gui_env.h"

using guitest::EnvOptions;
using guitest::GuiEnv;

namespace {

// These counters are bumped through references captured by the callbacks that makeWindow installs,
// so a Calls has to be declared before its window and stay in place while that window can still
// fire.
struct Calls {
    int open = 0, close = 0;
};

std::shared_ptr<gui::WindowView> makeWindow(Calls& c, bool reuse = false) {
    gui::WindowOptions o;
    o.reuse = reuse;
    o.onOpen = [&c] { ++c.open; };
    o.onClose = [&c] { ++c.close; };
    return gui::Window(o);
}

// A full-screen object below everything that counts the touches reaching it.
struct Floor {
    // One simulated tap raises both counters, since the press arrives as Began and the release as
    // Tap. Both listeners capture this, so a Floor must not be copied or moved once it is built.
    int began = 0, taps = 0;
    std::shared_ptr<platform::RectObject> rect;
    explicit Floor() {
        rect = quillcog::newRect(nullptr, 384, 512, 768, 1024);
        // At the back of the stage, the rectangle gets only what nothing above it has taken.
        // Centred on 384, 512 it spans 0 to 768 by 0 to 1024, so both the dimmer and the panel
        // points lie over it.
        rect->toBack();
        dorv::addTouchListener(rect, [this](platform::Event& e) {
            if (e.phase == platform::Phase::Began) ++began;
            return true;
        });
        dorv::guardedAddEventListener(rect, platform::EventKind::Tap, [this](platform::Event&) {
            ++taps;
            return true;
        });
    }
};

constexpr double kDimmerX = 384, kDimmerY = 100;  // above the panel
constexpr double kPanelX = 384, kPanelY = 600;

TEST(Window, BuiltInvisibleAndLetsTouchesThrough) {
    GuiEnv e;
    Floor floor;
    Calls c;
    auto w = makeWindow(c);
    EXPECT_DOUBLE_EQ(w->x, 384);
    EXPECT_DOUBLE_EQ(w->y, 512);
    // The parts exist from construction but are transparent or hidden, and that is what lets the
    // tap below fall through to the floor.
    EXPECT_DOUBLE_EQ(w->dimmer()->alpha, 0);
    EXPECT_FALSE(w->frame()->isVisible);
    EXPECT_EQ(w->title()->getText(), "Hint");
    e.h->tap(kDimmerX, kDimmerY);
    EXPECT_EQ(floor.began, 1);
    EXPECT_EQ(floor.taps, 1);
    EXPECT_FALSE(w->isClosing());
}

TEST(Window, OpenFliesInAndFiresOnlyWhenAsked) {
    GuiEnv e;
    // Both rounds run the same animation and differ only in whether onOpen is called. Each round
    // removes its own window at the end; a handler left over from the first would make the count
    // of 1 fail in the second.
    for (bool fire : {true, false}) {
        SCOPED_TRACE(fire);
        Calls c;
        auto w = makeWindow(c);
        w->open(fire);
        // No time has passed yet, so open() itself has to set the starting pose and register the
        // back handler, before the first frame.
        EXPECT_DOUBLE_EQ(w->frame()->rotation, -70);
        EXPECT_DOUBLE_EQ(w->frame()->y, 300);
        EXPECT_EQ(dorv::backHandlerCount(), 1u);
        // The animation ends at 150 + 500 = 650 ms. The checks at 600 and 700 ms sit 50 ms on
        // either side, so the frame step does not decide the result.
        e.rt->advance(600);
        EXPECT_EQ(c.open, 0);  // 150 ms delay + 500 ms
        e.rt->advance(100);
        EXPECT_EQ(c.open, fire ? 1 : 0);
        EXPECT_DOUBLE_EQ(w->frame()->rotation, 0);
        EXPECT_DOUBLE_EQ(w->frame()->x, 0);
        EXPECT_DOUBLE_EQ(w->frame()->y, 35);
        EXPECT_DOUBLE_EQ(w->dimmer()->alpha, 1);
        // Removing the window directly, without close(), must also take its back handler away.
        w->removeSelf();
        EXPECT_EQ(dorv::backHandlerCount(), 0u);
    }
}

TEST(Window, WaysToClose) {
    // Each row acts on a fully open window, and closes is how often onClose must run. Zero has two
    // meanings here: the panel tap leaves the window open, while close(false) removes it silently.
    struct Case {
        const char* name;
        std::function<void(GuiEnv&, gui::WindowView&)> act;
        int closes;
    } cases[] = {
        {"dimmer tap", [](GuiEnv& e, gui::WindowView&) { e.h->tap(kDimmerX, kDimmerY); }, 1},
        {"dimmer touch began alone",
         [](GuiEnv& e, gui::WindowView&) { e.h->touch(platform::Phase::Began, kDimmerX, kDimmerY); }, 1},
        {"back key", [](GuiEnv& e, gui::WindowView&) { e.h->key("back"); }, 1},
        {"close button",
         [](GuiEnv& e, gui::WindowView& w) {
             // The button's bounds on screen are read at run time and their centre is tapped, so
             // the row still works if the button moves.
             auto b = w.closeButton()->contentBounds();
             e.h->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
         },
         1},
        {"panel tap", [](GuiEnv& e, gui::WindowView&) { e.h->tap(kPanelX, kPanelY); }, 0},
        {"two closes in a row",
         [](GuiEnv&, gui::WindowView& w) {
             // The second call arrives while the first close is still running and must not fire
             // onClose again.
             w.close(true);
             w.close(true);
         },
         1},
        {"close without fire", [](GuiEnv&, gui::WindowView& w) { w.close(false); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiEnv e;
        Floor floor;
        Calls calls;
        auto w = makeWindow(calls);
        w->open(true);
        // 800 ms is past the 650 ms opening, so the action meets a window at rest. The 1000 ms
        // after it leaves room for the closing animation.
        e.rt->advance(800);
        c.act(e, *w);
        e.rt->advance(1000);
        EXPECT_EQ(calls.close, c.closes);
        // The row's name is part of the logic: renaming "panel tap" changes what is expected. The
        // closes field cannot serve instead, because close(false) has 0 there and still removes
        // the window.
        bool closed = std::string(c.name) != "panel tap";
        EXPECT_EQ(w->isRemoved(), closed);
        EXPECT_EQ(dorv::backHandlerCount(), closed ? 0u : 1u);
        EXPECT_EQ(floor.began, 0);  // the window took every touch
        EXPECT_EQ(floor.taps, 0);   // and every tap
    }
}

// Both windows have a back handler registered, and one key press must be used up by the one opened
// last, leaving the other on the stage.
TEST(Window, BackKeyStopsAtTheNewestWindow) {
    GuiEnv e;
    Calls older, newer;
    auto a = makeWindow(older);
    auto b = makeWindow(newer);
    a->open();
    b->open();
    e.rt->advance(800);
    e.h->key("back");
    e.rt->advance(600);
    EXPECT_EQ(newer.close, 1);
    EXPECT_EQ(older.close, 0);
    EXPECT_FALSE(a->isRemoved());
}

TEST(Window, ClosedBeforeOpenedGoes450msLater) {
    GuiEnv e;
    Calls c;
    auto w = makeWindow(c);
    w->close(true);
    e.rt->advance(420);
    EXPECT_FALSE(w->isRemoved());
    // 420 + 60 = 480 ms, so the two checks bracket the 450 ms removal by 30 ms each way. A window
    // that was never opened still reports its close.
    e.rt->advance(60);
    EXPECT_TRUE(w->isRemoved());
    EXPECT_EQ(c.close, 1);
}

TEST(Window, ReusableWindowOpensAgainAndNeverBlocks) {
    GuiEnv e;
    Floor floor;
    Calls c;
    auto w = makeWindow(c, true);
    // The counters are not reset between rounds, so after round 2 both must read 2. Closing a
    // reusable window hides it and has to clear its closing state without removing it.
    for (int round = 1; round <= 2; ++round) {
        w->open(true);
        e.rt->advance(800);
        EXPECT_EQ(c.open, round);
        e.h->key("back");
        e.rt->advance(800);
        EXPECT_EQ(c.close, round);
        EXPECT_FALSE(w->isRemoved());
        EXPECT_FALSE(w->isClosing());
        EXPECT_DOUBLE_EQ(w->dimmer()->alpha, 0);
    }
    // Both taps land where the open window would have taken them. A total of 2 also proves that
    // nothing reached the floor during the rounds.
    e.h->tap(kDimmerX, kDimmerY);
    e.h->tap(kPanelX, 1000);
    EXPECT_EQ(floor.began, 2);
}

TEST(Window, TitleAndContent) {
    GuiEnv e;
    gui::WindowOptions o;
    o.title = "Own title";
    o.kind = "blue";
    auto w = gui::Window(o);
    EXPECT_EQ(w->title()->getText(), "Own title");
    // Half of a 992 high frame up from its centre, then 40 down: -496 + 40 = -456.
    EXPECT_DOUBLE_EQ(w->title()->y, -992.0 / 2 + 40);
    // An empty optional keeps the current title.
    w->setTitle(std::nullopt);
    EXPECT_EQ(w->title()->getText(), "Own title");
    w->setTitle("New");
    EXPECT_EQ(w->title()->getText(), "New");
    auto item = quillcog::newRect(nullptr, 10, 20, 5, 5);
    // The odd position and scale are there to be overwritten: adding the item with true must move
    // it into the frame, put x at 0 and bring the scale back to 1.
    item->xScale = 3;
    w->addContent(item, true);
    EXPECT_EQ(item->parentPtr(), w->frame());
    EXPECT_DOUBLE_EQ(item->x, 0);
    EXPECT_DOUBLE_EQ(item->xScale, 1);
    gui::WindowOptions bad;
    bad.kind = "purple";
    EXPECT_THROW(gui::Window(bad), std::invalid_argument);
}

TEST(Window, MethodsDoNothingOnceRemoved) {
    GuiEnv e;
    Calls c;
    auto w = makeWindow(c);
    w->open(true);
    e.rt->advance(100);
    // At 100 ms the 150 ms opening delay is still running, so the pending onOpen has to be
    // dropped. The shared pointer keeps the object valid for the later calls, which must neither
    // fire a callback nor register a back handler.
    w->removeSelf();
    w->open(true);
    w->close(true);
    w->setTitle("x");
    e.rt->advance(1000);
    EXPECT_EQ(c.open + c.close, 0);
    EXPECT_EQ(dorv::backHandlerCount(), 0u);
}

// ---- progressView ---------------------------------------------------------------------------

TEST(ProgressView, WeakGpuUsesTheStaticPictureAndTheLongerDelay) {
    // The limit is inclusive: 2048 still counts as weak and 2049 does not.
    struct Case {
        int maxTexture;
        bool weak;
        double delay;
    } cases[] = {{2048, true, 600}, {2047, true, 600}, {2049, false, 350}, {4096, false, 350}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxTexture);
        EnvOptions o;
        o.width = 96;
        o.height = 128;
        o.maxTextureSize = c.maxTexture;
        GuiEnv e(o);
        gui::ProgressViewOptions p;
        p.message = "Wait";
        p.showAtStart = false;
        auto v = gui::progressView(p);
        EXPECT_EQ(v->isWeak(), c.weak);
        EXPECT_DOUBLE_EQ(v->showDelayMs(), c.delay);
        auto bg = std::dynamic_pointer_cast<platform::ImageObject>(v->child(0));
        ASSERT_TRUE(bg);
        // The two backgrounds exclude each other: a weak GPU gets a picture file and no bitmap,
        // the others a captured bitmap and an empty path. Either way the width is 768 content
        // units, although the screen here is only 96 pixels wide.
        EXPECT_EQ(bg->path, c.weak ? "images/prgrsViewBg.png" : "");
        EXPECT_EQ(bg->bitmap != nullptr, !c.weak);
        EXPECT_DOUBLE_EQ(bg->width(), 768);
        EXPECT_DOUBLE_EQ(v->alpha, 0);
        EXPECT_EQ(v->message()->getText(), "Wait");

        double started = e.nowMs();
        double calledAt = -1;
        // The callback captures v by reference, so the view does not end up owning itself through
        // its own callback.
        v->show([&](const gui::ProgressEvent& ev) {
            EXPECT_EQ(ev.target, v);
            calledAt = e.nowMs();
        });
        e.until([&] { return calledAt >= 0; }, 1000);
        EXPECT_GE(calledAt - started, c.delay);
        // The callback runs on a frame, so it may come slightly late but never early: for 350 ms
        // it must fall from 350 up to 370.
        EXPECT_LT(calledAt - started, c.delay + 20);
        EXPECT_DOUBLE_EQ(v->alpha, 1);
        // Every stage object the construction captured is gone but the overlay.
        EXPECT_EQ(e.rt->stage()->numChildren(), 2u);  // scene layer + overlay
    }
}

TEST(ProgressView, HideRequestedDuringTheShowWaitsForIt) {
    EnvOptions o;
    o.width = 96;
    o.height = 128;
    GuiEnv e(o);
    gui::ProgressViewOptions p;
    p.message = "Loading";
    p.showAtStart = false;
    auto v = gui::progressView(p);
    double start = e.nowMs(), shownAt = -1, hiddenAt = -1;
    v->show([&](const gui::ProgressEvent&) { shownAt = e.nowMs(); });
    e.rt->advance(100);
    // Asked for at 100 ms, the hide must not cut the show short. The show ends near 350 ms and the
    // hide then takes its own 350, ending near 700 rather than 450. The tolerance of 17 is about
    // one frame at 60 per second.
    v->hide([&] {
        hiddenAt = e.nowMs();
        EXPECT_TRUE(v->isRemoved());
    });
    e.until([&] { return hiddenAt >= 0; }, 2000);
    EXPECT_NEAR(shownAt - start, 350, 17);
    EXPECT_NEAR(hiddenAt - shownAt, 350, 17);
}

TEST(ProgressView, SecondHideWhileFadingOutDoesNothing) {
    EnvOptions o;
    o.width = 96;
    o.height = 128;
    o.maxTextureSize = 2048;
    GuiEnv e(o);
    gui::ProgressViewOptions p;
    p.message = "x";
    auto v = gui::progressView(p);
    e.rt->advance(700);
    int first = 0, second = 0;
    v->hide([&] { ++first; });
    e.rt->advance(100);
    // 100 ms into the fade the view is already leaving, so this callback is dropped, neither
    // queued nor merged with the first.
    v->hide([&] { ++second; });
    e.rt->advance(1000);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(v->isRemoved());
}

TEST(ProgressView, SwallowsTouchesWhileItShows) {
    EnvOptions o;
    o.maxTextureSize = 2048;
    GuiEnv e(o);
    Floor floor;
    gui::ProgressViewOptions p;
    p.message = "x";
    auto v = gui::progressView(p);
    e.rt->advance(700);
    e.h->tap(100, 100);
    EXPECT_EQ(floor.began, 0);
    v->hide();
    // 400 ms outlasts the 350 ms fade, so the same tap now reaches the floor.
    e.rt->advance(400);
    e.h->tap(100, 100);
    EXPECT_EQ(floor.began, 1);
}

TEST(ProgressView, RemovedBeforeItsShowDelayNeverCallsBack) {
    EnvOptions o;
    o.maxTextureSize = 2048;
    GuiEnv e(o);
    gui::ProgressViewOptions p;
    p.message = "x";
    p.showAtStart = false;
    auto v = gui::progressView(p);
    int called = 0;
    v->show([&](const gui::ProgressEvent&) { ++called; });
    e.rt->advance(200);
    // Removal at 200 ms of the 600 ms delay must cancel the waiting callback. The calls made
    // afterwards on the removed view must stay silent too.
    v->removeSelf();
    e.rt->advance(1000);
    EXPECT_EQ(called, 0);
    v->show([&](const gui::ProgressEvent&) { ++called; });
    v->hide([&] { ++called; });
    e.rt->advance(1000);
    EXPECT_EQ(called, 0);
}

TEST(ProgressView, ShowAtStartByDefault) {
    EnvOptions o;
    o.maxTextureSize = 2048;
    GuiEnv e(o);
    gui::ProgressViewOptions p;
    p.message = "a\nb";
    auto v = gui::progressView(p);
    EXPECT_EQ(v->message()->numChildren(), 2u);
    // Each line of the message becomes a child of its own, the second one at 55 + 15 = 70.
    EXPECT_DOUBLE_EQ(v->message()->child(1)->y, 55 + 15);
    // 400 ms is less than the 600 ms after which show() calls back on a weak GPU, so the view is
    // fully opaque before that callback is due.
    e.rt->advance(400);
    EXPECT_DOUBLE_EQ(v->alpha, 1);
}

}  // namespace
