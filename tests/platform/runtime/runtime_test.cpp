/*
 * Exercises a runtime and the headless driver on a virtual clock, with no window and no real
 * waiting. The tests build their runtimes from quietOptions, and time moves only when a test calls
 * step, advance or a Headless method. Input, pollers, timers, transitions and frame listeners all
 * run from that frame step, so the tests queue work or register callbacks first and then check
 * what the next frames did. Tests that make display objects call makeCurrent beforehand, because
 * display::newRect is given no runtime and has to find the current one.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/renderer.h"

using namespace platform;

namespace {

// The default size gives a content area of 768 by 1024 at scale 1, so content units equal pixels
// unless a test passes another size.
RuntimeOptions quietOptions(int w = 768, int h = 1024) {
    RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    o.system.pixelWidth = w;
    o.system.pixelHeight = h;
    o.folders = Folders::make("/tmp/quorvane-runtime-test");
    return o;
}

// A full-screen rectangle that records the touches it gets.
std::shared_ptr<RectObject> touchPad(Runtime& rt, std::vector<Event>& got) {
    // A rectangle is placed by its centre, so half the content size as position and the full size
    // as extent cover the screen. The null parent puts it on the stage.
    auto r = display::newRect(nullptr, rt.contentWidth() / 2, rt.contentHeight() / 2, rt.contentWidth(),
                              rt.contentHeight());
    // The listener keeps a reference to got, so the vector must outlive the frames that deliver
    // touches. Returning true marks the touch as handled.
    r->addEventListener(EventKind::Touch, [&got](Event& e) {
        got.push_back(e);
        return true;
    });
    return r;
}

}  // namespace

TEST(Runtime, CurrentRuntimeAccessor) {
    {
        Runtime a(quietOptions());
        a.makeCurrent();
        EXPECT_EQ(&runtime(), &a);
        {
            Runtime b(quietOptions());
            b.makeCurrent();
            EXPECT_EQ(&runtime(), &b);
        }
        // Destroying the current one clears it; the other is not brought back by itself.
        EXPECT_FALSE(Runtime::hasCurrent());
        // A is made current again so that it leaves its scope while current, which checks that its
        // own destructor clears the accessor too.
        a.makeCurrent();
        EXPECT_TRUE(Runtime::hasCurrent());
    }
    EXPECT_FALSE(Runtime::hasCurrent());
    // EXPECT_THROW would check just the type; the try block lets the message be compared as well,
    // and FAIL covers the case where nothing is thrown.
    try {
        runtime();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "no current runtime");
    }
}

TEST(Runtime, BuildsStageWithSceneLayerAtTheBottom) {
    Runtime rt(quietOptions());
    ASSERT_TRUE(rt.stage());
    // Index 0 is the back of the stage, so objects added to the stage later are drawn over the
    // scenes.
    EXPECT_EQ(rt.stage()->child(0), rt.scenes().layer());
    EXPECT_EQ(rt.renderer(), nullptr);
    EXPECT_TRUE(rt.clock.isVirtual());
    EXPECT_FALSE(rt.folders.documents.empty());
}

TEST(Runtime, RejectsAnEmptyPixelSize) {
    RuntimeOptions o = quietOptions(0, 100);
    EXPECT_THROW(Runtime rt(o), std::invalid_argument);
    Runtime rt(quietOptions());
    EXPECT_THROW(rt.setPixelSize(100, 0), std::invalid_argument);
    // A refused size must leave the old one whole: the height stays 1024 instead of becoming 0.
    EXPECT_EQ(rt.system.pixelHeight, 1024);
}

// The expected height is h * 768 / w, for example 960 * 768 / 640 = 1152.
struct AreaCase {
    int w, h;
    double contentHeight;
};

class ContentArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(ContentArea, HeightFollowsTheAspectAndFillsTheScreen) {
    const AreaCase& c = GetParam();
    Runtime rt(quietOptions(c.w, c.h));
    EXPECT_EQ(rt.contentWidth(), 768);
    EXPECT_NEAR(rt.contentHeight(), c.contentHeight, 1e-9);
    EXPECT_EQ(rt.actualContentWidth(), 768);
    EXPECT_NEAR(rt.actualContentHeight(), c.contentHeight, 1e-9);
    EXPECT_EQ(rt.screenOriginX(), 0);
    EXPECT_EQ(rt.screenOriginY(), 0);
    // The scale turns content units into pixels. At 640 by 960 it is 640 / 768 = 0.8333, and 1152
    // units times that gives back the 960 pixels.
    EXPECT_NEAR(rt.pixelScale(), c.w / 768.0, 1e-12);
    EXPECT_NEAR(rt.contentHeight() * rt.pixelScale(), c.h, 1e-9);
}

// 1536 by 2048 has the aspect of 768 by 1024 and so the same content height at scale 2. 1024 by
// 768 is landscape and gives 576. 1080 by 1920 gives a fraction, which is why heights are compared
// with a tolerance.
INSTANTIATE_TEST_SUITE_P(Sizes, ContentArea,
                         ::testing::Values(AreaCase{768, 1024, 1024}, AreaCase{640, 960, 1152},
                                           AreaCase{1080, 1920, 1365.3333333333333},
                                           AreaCase{1536, 2048, 1024}, AreaCase{1024, 768, 576},
                                           AreaCase{320, 480, 1152}));

TEST(Runtime, SetPixelSizeChangesTheContentHeight) {
    Runtime rt(quietOptions());
    rt.setPixelSize(1080, 2160);
    // 2160 * 768 / 1080 = 1536.
    EXPECT_EQ(rt.contentHeight(), 1536);
    EXPECT_EQ(rt.system.pixelWidth, 1080);
}

TEST(Runtime, FrameRunsItsPartsInOrder) {
    Runtime rt(quietOptions());
    rt.makeCurrent();
    std::vector<std::string> log;
    auto pad = display::newRect(nullptr, 384, 512, 768, 1024);
    pad->addEventListener(EventKind::Touch, [&](Event&) {
        log.push_back("input");
        return true;
    });
    // The frame listener is registered before the pollers, timer and transition but must log last,
    // so the order seen comes from the step itself and not from registration.
    rt.frames.add([&](double) { log.push_back("frame"); });
    rt.addPoller([&] { log.push_back("poller1"); });
    rt.addPoller([&] { log.push_back("poller2"); });
    // A delay of 0 is already due in the first step, yet it still waits for the timers' turn in
    // that step.
    rt.timers.performWithDelay(0, [&] { log.push_back("timer"); });
    TransitionOptions o;
    o.timeMs = 1000;
    o.onStart = [&](const ObjectPtr&) { log.push_back("transition"); };
    rt.transitions.to(pad, {{"x", 0}}, o);
    // Queueing delivers nothing yet; the touch reaches the pad when step takes up the input.
    rt.input.queueTouch(1, Phase::Began, 10, 10, 0);
    rt.step();
    EXPECT_EQ(log, (std::vector<std::string>{"input", "poller1", "poller2", "timer", "transition", "frame"}));
    EXPECT_EQ(rt.frameCount(), 1u);
    EXPECT_NEAR(rt.clock.nowMs(), Clock::kFrameMs, 1e-9);
}

TEST(Runtime, InputHandlersStartTimersAtTheFramesTime) {
    Runtime rt(quietOptions());
    rt.makeCurrent();
    // Starting a second in makes the clock differ from zero, so a timer measured from the wrong
    // start would show.
    rt.advance(1000);
    int fired = 0;
    auto pad = display::newRect(nullptr, 384, 512, 768, 1024);
    pad->addEventListener(EventKind::Touch, [&](Event&) {
        rt.timers.performWithDelay(100, [&] { ++fired; });
        return true;
    });
    Headless(rt).touch(Phase::Began, 5, 5);
    rt.advance(99);  // 5 frames, 83 ms: not yet
    EXPECT_EQ(fired, 0);
    // 99 ms ran 5 frames and left 15.67 ms over. Adding 34 makes 49.67 ms, enough for two more
    // frames, so about 116.7 ms have passed and the 100 ms timer is due.
    rt.advance(34);
    EXPECT_EQ(fired, 1);
}

TEST(Runtime, PollersAddedOrRemovedWhilePolling) {
    Runtime rt(quietOptions());
    std::vector<std::string> log;
    // The first poller captures this by reference. The value 0 is replaced before step runs, so
    // the poller sees the real id.
    Runtime::PollerId second = 0;
    Runtime::PollerId first = rt.addPoller([&] {
        log.push_back("first");
        rt.removePoller(second);
        rt.addPoller([&] { log.push_back("late"); });
    });
    second = rt.addPoller([&] { log.push_back("second"); });
    rt.step();
    // A poller removed before its turn is skipped in the same pass, and one added during the pass
    // waits for the next frame.
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    // The first poller has to go before the next step, or it would run again and add another
    // "late".
    EXPECT_TRUE(rt.removePoller(first));
    EXPECT_FALSE(rt.removePoller(first));
    log.clear();
    rt.step();
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
}

// The name becomes part of the test's name, so it must be unique in the list and made of letters,
// digits or underscores.
struct AdvanceCase {
    const char* name;
    std::vector<double> calls;
    uint64_t frames;
};

class Advance : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(Advance, WholeFramesWithTheRemainderCarried) {
    const AdvanceCase& c = GetParam();
    Runtime rt(quietOptions());
    for (double ms : c.calls) rt.advance(ms);
    EXPECT_EQ(rt.frameCount(), c.frames);
    // The clock stands at whole frames; time carried over is not on it until a further frame runs.
    EXPECT_NEAR(rt.clock.nowMs(), c.frames * Clock::kFrameMs, 1e-6);
}

// A frame is 1000 / 60 = 16.67 ms. One call of 10 ms runs nothing, but two make 20 ms and run one
// frame. The negative call counts as nothing: if it were carried, -50 + 20 would leave no frame to
// run. 5010 ms gives 300 frames with 10 ms left over.
INSTANTIATE_TEST_SUITE_P(
    Carry, Advance,
    ::testing::Values(AdvanceCase{"hundred", {100}, 6}, AdvanceCase{"twoHundreds", {100, 100}, 12},
                      AdvanceCase{"twoHundred", {200}, 12}, AdvanceCase{"tenMs", {10}, 0},
                      AdvanceCase{"tenMsTwice", {10, 10}, 1},
                      AdvanceCase{"thousandOnes", std::vector<double>(1000, 1.0), 60},
                      AdvanceCase{"oneSecond", {1000}, 60}, AdvanceCase{"negative", {-50, 20}, 1},
                      AdvanceCase{"fiveSeconds", {5010}, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Runtime, PathForGoesThroughTheFolders) {
    Runtime rt(quietOptions());
    EXPECT_EQ(rt.pathFor("data.db", BaseDir::Documents), Folders::join(rt.folders.documents, "data.db"));
    EXPECT_EQ(rt.pathFor("a.png", BaseDir::Temporary), Folders::join(rt.folders.temporary, "a.png"));
    EXPECT_EQ(rt.pathFor("x", BaseDir::Caches), Folders::join(rt.folders.caches, "x"));
    EXPECT_EQ(rt.pathFor("images/b.png", BaseDir::Resource),
              Folders::join(rt.folders.resources, "images/b.png"));
    // A path that climbs out of its folder, or an absolute one, gives an empty string, so callers
    // must check for it.
    EXPECT_EQ(rt.pathFor("../escape", BaseDir::Documents), "");
    EXPECT_EQ(rt.pathFor("/etc/passwd", BaseDir::Resource), "");
}

TEST(Runtime, FindByNameSearchesTheWholeStage) {
    Runtime rt(quietOptions());
    rt.makeCurrent();
    rt.scenes().registerScene("s", [] {
        struct S : Scene {
            void create(SceneEvent&) override { display::newRect(view(), 0, 0, 1, 1)->name = "inScene"; }
        };
        return std::make_shared<S>();
    });
    // Entering the scene creates its view below the stage, which lets a search from the stage
    // reach "inScene".
    rt.scenes().gotoScene("s");
    auto g = display::newGroup();
    auto r = display::newRect(g, 0, 0, 1, 1);
    r->name = "deep";
    EXPECT_EQ(rt.findByName("deep"), r);
    EXPECT_TRUE(rt.findByName("inScene"));
    EXPECT_EQ(rt.findByName("missing"), nullptr);
    r->removeSelf();
    // The variable r still keeps the object alive; it is not found because it has left the stage.
    EXPECT_EQ(rt.findByName("deep"), nullptr);
}

TEST(Headless, TapIsBeganThenEndedOneFrameApart) {
    Runtime rt(quietOptions());
    rt.makeCurrent();
    std::vector<Event> got;
    auto pad = touchPad(rt, got);
    int taps = 0;
    pad->addEventListener(EventKind::Tap, [&](Event&) {
        ++taps;
        return true;
    });
    Headless h(rt);
    uint64_t before = rt.frameCount();
    h.tap(100, 200);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].phase, Phase::Began);
    EXPECT_EQ(got[1].phase, Phase::Ended);
    EXPECT_EQ(got[0].x, 100);
    EXPECT_EQ(got[1].y, 200);
    // Stamped with the time of the frame each came in, in whole milliseconds.
    EXPECT_EQ(got[0].timeMs, 16);
    EXPECT_EQ(got[1].timeMs, 33);
    // Two frames carry the two touches, and tap runs a third after them.
    EXPECT_EQ(rt.frameCount() - before, 3u);
    EXPECT_EQ(taps, 1);
}

TEST(Headless, DragMovesEachFrameWithClockTimestamps) {
    Runtime rt(quietOptions());
    rt.makeCurrent();
    std::vector<Event> got;
    auto pad = touchPad(rt, got);
    Headless h(rt);
    // 300 units over 6 frames is 50 a frame. With the Began before and the Ended after, that makes
    // 8 events: index 1 is at y 150 and index 6 at y 400.
    h.drag(100, 100, 100, 400, 100);  // 100 ms: 6 frames of movement
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front().phase, Phase::Began);
    EXPECT_EQ(got.back().phase, Phase::Ended);
    for (size_t i = 1; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].phase, Phase::Moved);
        EXPECT_NEAR(got[i].y, 100 + 50.0 * i, 1e-9);
        EXPECT_GT(got[i].timeMs, got[i - 1].timeMs);
    }
    EXPECT_EQ(got[6].y, 400);
    EXPECT_EQ(got.back().y, 400);
    // Six frames are 100 ms, but both stamps are cut to whole milliseconds, so the difference may
    // be off by one.
    EXPECT_NEAR(static_cast<double>(got[6].timeMs - got[0].timeMs), 100, 1);
}

TEST(Headless, KeyIsDownThenUp) {
    Runtime rt(quietOptions());
    std::vector<std::string> got;
    rt.input.addRuntimeListener(EventKind::Key, [&](Event& e) {
        got.push_back(e.keyName + " " + toString(e.phase) + (e.isCommandDown ? " cmd" : ""));
        return true;
    });
    Headless h(rt);
    h.key("back");
    h.key("deleteBack", true);
    EXPECT_EQ(got,
              (std::vector<std::string>{"back down", "back up", "deleteBack down cmd", "deleteBack up cmd"}));
}

TEST(Headless, SystemEventsAndFrames) {
    Runtime rt(quietOptions());
    std::vector<std::string> got;
    rt.input.addRuntimeListener(EventKind::System, [&](Event& e) {
        got.push_back(toString(e.type) + std::string(" ") + e.url);
        return true;
    });
    Headless h(rt);
    h.system(SystemType::ApplicationOpen, "vk123://x");
    h.frames(5);
    EXPECT_EQ(got, (std::vector<std::string>{"applicationOpen vk123://x"}));
    // The system call runs one frame by itself, and the 5 asked for make 6. The next 1000 ms add
    // 60.
    EXPECT_EQ(rt.frameCount(), 6u);
    h.advance(1000);
    EXPECT_EQ(rt.frameCount(), 66u);
}

TEST(Headless, ScreenshotWithoutRendererFails) {
    Runtime rt(quietOptions());
    EXPECT_FALSE(Headless(rt).screenshot("/tmp/quorvane-runtime-test-none.png"));
}

TEST(Headless, ScreenshotWritesAPngOfTheScreensSize) {
    // 128 * 768 / 96 = 1024, so the rectangle below, given in content units, fills the small
    // screen while the picture is measured in pixels.
    RuntimeOptions o = quietOptions(96, 128);
    o.render = true;
    Runtime rt(o);
    rt.makeCurrent();
    display::newRect(nullptr, 384, 512, 768, 1024)->setFillColor(1, 0, 0);
    auto dir = std::filesystem::temp_directory_path() / "quorvane-runtime-shot";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "shot.png").string();
    // A picture left by an earlier run could otherwise be loaded and hide a failed write.
    std::filesystem::remove(path);
    ASSERT_TRUE(Headless(rt).screenshot(path));
    auto bmp = Bitmap::loadPng(path);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 96);
    EXPECT_EQ(bmp->height, 128);
}
