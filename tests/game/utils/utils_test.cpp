// The utils: press animation, counting label, time splitter, error window, scene changes behind
// a progress view, the curtain-scene reload and the rewarded-video call.
#include "game/modules/utils.h"

#include <gtest/gtest.h>

#include "game/globals.h"
#include "game/gui/gui_env.h"
#include "game/modules/quillcog.h"
#include "game/scenes/curtScene.h"
#include "platform/log.h"

using guitest::EnvOptions;
using guitest::GuiEnv;

namespace {

EnvOptions quick() {
    EnvOptions o;
    o.maxTextureSize = 2048;  // the static background: no captures
    return o;
}

// 3725 s is 3600 + 2 x 60 + 5, shown as 01, 02, 05. Hours do not roll over into days, so 90000 s
// gives 25, and 360000 s grows to three digits. Fractions go to the nearest second: 9.5 gives 10
// and 61.4 gives 01 01.
TEST(FormatTime, SplitsAndPads) {
    struct Case {
        double input;
        utils::FormattedTime out;
    } cases[] = {
        {3725, {"01", "02", "05"}},  {59, {"00", "00", "59"}},   {7199, {"01", "59", "59"}},
        {90000, {"25", "00", "00"}}, {0, {"00", "00", "00"}},    {60, {"00", "01", "00"}},
        {3599, {"00", "59", "59"}},  {3600, {"01", "00", "00"}}, {360000, {"100", "00", "00"}},
        {9.5, {"00", "00", "10"}},   {61.4, {"00", "01", "01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(utils::formatTime(c.input), c.out);
    }
}

// The step is a whole number and the last one is cut to the target. From 0 to "25" in 9 ms the
// step is 9, so the label shows 9, 18 and then 25 instead of 27. A target at or below the start is
// written at once.
TEST(Charge, CountsToTheValue) {
    GuiEnv e(quick());
    struct Case {
        const char* name;
        double time;
        // JSON values, because charge accepts both numbers and text that holds a number.
        nlohmann::json start, value;
        std::vector<std::string> shown;  // every label the count wrote, in order
    } cases[] = {
        {"ten in 150 ms", 150, 0, 10, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"value below start ends at once", 150, 50, 10, {"10"}},
        {"value as text", 9, 0, "25", {"9", "18", "25"}},
        {"start as text", 6, "4", 8, {"6", "8"}},
        {"time 0 still ends", 0, 0, 7, {"7"}},
        {"equal values", 30, 5, 5, {"5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui::TextShadowOptions t;
        t.text = "x";
        auto label = gui::TextShadow(t);
        std::vector<std::string> shown;
        int completed = 0;
        utils::ChargeOptions o;
        o.object = label;
        o.time = c.time;
        o.start = c.start;
        o.value = c.value;
        o.prefix = "";
        o.onComplete = [&] { ++completed; };
        auto timer = utils::charge(o);
        ASSERT_TRUE(timer);
        // The frame limit turns a count that never ends into a failed comparison instead of a
        // hanging test.
        for (int i = 0; i < 200 && completed == 0; ++i) {
            e.rt->step();  // a repeating timer fires at most once per frame
            // Only changes are kept, so frames that leave the text alone add nothing. The first
            // frame is recorded in any case: if the count had not written by then, the initial "x"
            // would head the list and fail the comparison.
            if (shown.empty() || shown.back() != label->getText()) shown.push_back(label->getText());
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(completed, 1);
        // The repeating timer must have stopped itself by the time of the callback, since the
        // label it writes to is removed next.
        EXPECT_FALSE(e.rt->timers.isActive(*timer));
        label->removeSelf();
    }
}

TEST(Charge, PrefixAndPostfix) {
    GuiEnv e(quick());
    gui::TextShadowOptions t;
    auto label = gui::TextShadow(t);
    utils::ChargeOptions o;
    o.object = label;
    // A very short count, so that the 50 ms below are enough to reach the final text.
    o.time = 3;
    o.value = 12;
    o.prefix = "+";
    o.postfix = " coins";
    utils::charge(o);
    e.rt->advance(50);
    EXPECT_EQ(label->getText(), "+12 coins");
}

// A refused call returns no timer handle. The text "abc" is refused although "25" is accepted
// above, as only text that reads as a number counts.
TEST(Charge, DoesNotStartWithoutALabelOrANumber) {
    GuiEnv e(quick());
    gui::TextShadowOptions t;
    t.text = "keep";
    auto label = gui::TextShadow(t);
    struct Case {
        const char* name;
        bool withLabel;
        nlohmann::json value;
    } cases[] = {{"text that is no number", true, "abc"},
                 {"no value", true, nullptr},
                 {"a list", true, nlohmann::json::array({1})},
                 {"no label", false, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        utils::ChargeOptions o;
        if (c.withLabel) o.object = label;
        o.value = c.value;
        EXPECT_FALSE(utils::charge(o).has_value());
    }
    // Gives a timer started in spite of the empty result time to show itself by overwriting the
    // label.
    e.rt->advance(100);
    EXPECT_EQ(label->getText(), "keep");
}

TEST(AnimatePress, DownThenBackThenCallback) {
    GuiEnv e(quick());
    auto box = quillcog::newRect(nullptr, 100, 100, 50, 50);
    box->xScale = 2;
    box->yScale = 1;
    // A running move that the press has to stop. If it went on, x would drift away from 100 and
    // the last check would fail.
    e.rt->transitions.to(box, {{"x", 700.0}}, {});
    double soundAt = -1, doneAt = -1;
    platform::ObjectPtr got;
    double start = e.nowMs();
    utils::animatePress(
        box, [&] { soundAt = e.nowMs(); },
        [&](const platform::ObjectPtr& o) {
            doneAt = e.nowMs();
            got = o;
        });
    // Both halves of the press, down and back, are queued by the call itself. A surviving move
    // would make a third transition.
    EXPECT_EQ(e.rt->transitions.countFor(box.get()), 2u);  // the move was cancelled
    double lowest = 2;
    e.until(
        [&] {
            // Sampled once per frame, starting from the rest scale of 2. The lowest value must
            // come within 0.01 of 1.9 without going below it.
            lowest = std::min(lowest, box->xScale);
            return doneAt >= 0;
        },
        500);
    EXPECT_GE(lowest, 1.9 - 1e-9);
    EXPECT_LT(lowest, 1.91);
    // The sound belongs to the low point at 70 ms and the callback to the end at 140 ms. The 17 ms
    // of slack allow for callbacks that run only on frames.
    EXPECT_NEAR(soundAt - start, 70, 17);
    EXPECT_NEAR(doneAt - start, 140, 17);
    EXPECT_EQ(got, box);
    EXPECT_DOUBLE_EQ(box->xScale, 2);
    EXPECT_DOUBLE_EQ(box->yScale, 1);
    EXPECT_DOUBLE_EQ(box->x, 100);
}

TEST(ShowError, ButtonLabelAndRetry) {
    for (bool withRetry : {false, true}) {
        SCOPED_TRACE(withRetry);
        GuiEnv e(quick());
        int retries = 0;
        // Left empty in the first round. showError chooses the button text by whether a retry
        // function is present.
        std::function<void()> retry;
        if (withRetry) retry = [&] { ++retries; };
        auto err = utils::showError(std::nullopt, 0, retry);
        auto frame = err.window->frame();
        std::shared_ptr<gui::ButtonView> button;
        std::shared_ptr<gui::TextShadowView> message;
        // The close button and the title have the same types as the wanted button and message, so
        // they are excluded by identity.
        for (const auto& c : frame->children()) {
            auto b = std::dynamic_pointer_cast<gui::ButtonView>(c);
            if (b && b != err.window->closeButton()) button = b;
            auto t = std::dynamic_pointer_cast<gui::TextShadowView>(c);
            if (t && t != err.window->title()) message = t;
        }
        ASSERT_TRUE(button);
        ASSERT_TRUE(message);
        EXPECT_EQ(button->label()->getText(), e.tr.text(withRetry ? "repeat" : "it_is_clear"));
        EXPECT_EQ(message->getText(), e.tr.text("error_mess"));
        // Half of the 768 width to the left, then 220 inward: -384 + 220 = -164.
        EXPECT_DOUBLE_EQ(message->x, -768.0 / 2 + 220);
        // The window needs time to open. The button's bounds are read only afterwards, so the tap
        // lands where the button has come to rest.
        e.rt->advance(800);
        EXPECT_TRUE(frame->isVisible);
        auto bb = button->contentBounds();
        e.h->tap((bb.xMin + bb.xMax) / 2, (bb.yMin + bb.yMax) / 2);
        e.rt->advance(300);
        // The button closes the window in both rounds, and the retry runs only if one was given.
        EXPECT_EQ(retries, withRetry ? 1 : 0);
        EXPECT_TRUE(err.window->isClosing());
        // Closing is animated: the window first reports that it is closing and is removed later.
        e.rt->advance(600);
        EXPECT_TRUE(err.window->isRemoved());
    }
}

TEST(ShowError, OpensAfterItsDelayAndBackKeyClosesWithoutRetry) {
    GuiEnv e(quick());
    int retries = 0;
    auto err = utils::showError("Own text", 1000, [&] { ++retries; });
    e.rt->advance(900);
    // The window and its frame exist from the call on, but the frame stays hidden until the delay
    // of 1000 ms has passed. The next check falls at 1100 ms.
    EXPECT_FALSE(err.window->frame()->isVisible);
    e.rt->advance(200);
    EXPECT_TRUE(err.window->frame()->isVisible);
    e.rt->advance(700);
    // Pressed at 1800 ms, well after opening. The back key only dismisses the window, so the retry
    // count must stay 0.
    e.h->key("back");
    e.rt->advance(600);
    EXPECT_TRUE(err.window->isRemoved());
    EXPECT_EQ(retries, 0);
}

// ---- scene changes ---------------------------------------------------------------------------

struct Record {
    int creates = 0;
    int shows = 0;
    // A copy of the parameters from the latest show, still readable after the scene that received
    // them is gone.
    platform::SceneParams last;
};

// Writes to a record held outside the scene, because a reload replaces the scene object and counts
// kept inside it would be lost. The record must outlive the scene.
class RecordingScene : public platform::Scene {
  public:
    explicit RecordingScene(Record& r) : r_(r) {}
    void create(platform::SceneEvent&) override { ++r_.creates; }
    void show(platform::SceneEvent& e) override {
        // show is called for more than one phase. Counting only Did makes one entry count once.
        if (e.phase != platform::ScenePhase::Did) return;
        ++r_.shows;
        r_.last = *e.params;
    }

  private:
    Record& r_;
};

// The factories capture `this`, so the object must stay in place, neither copied nor moved, while
// the runtime can still create scenes. The curtain scene is registered as well, since reloadScene
// goes through it.
struct Scenes {
    Record rec, other;
    explicit Scenes(platform::Runtime& rt) {
        rt.scenes().registerScene("scenes.test", [this] { return std::make_shared<RecordingScene>(rec); });
        rt.scenes().registerScene("scenes.other", [this] { return std::make_shared<RecordingScene>(other); });
        game::registerCurtScene(rt.scenes());
    }
};

TEST(GotoScene, EntersBehindAProgressView) {
    GuiEnv e(quick());
    Scenes s(*e.rt);
    platform::SceneParams p;
    p.data["electionType"] = 3;
    utils::gotoScene("scenes.test", p);
    e.rt->advance(500);
    EXPECT_EQ(s.rec.shows, 0);  // the overlay is not up yet (600 ms on this GPU)
    // 700 ms in total, past the 600 ms the overlay needs, so the change has now happened behind
    // it.
    e.rt->advance(200);
    EXPECT_EQ(e.rt->scenes().currentName(), "scenes.test");
    EXPECT_EQ(s.rec.last.data["electionType"], 3);
    // The progress view travels to the new scene inside the parameters, which is how that scene
    // can find it and hide it.
    auto pview = gui::pviewOf(s.rec.last);
    ASSERT_TRUE(pview);
    EXPECT_FALSE(pview->isRemoved());  // the entered screen hides it
    EXPECT_DOUBLE_EQ(pview->alpha, 1);
    EXPECT_EQ(pview->message()->getText(), "Loading...");
}

TEST(ReloadScene, RecreatesTheScreenWithItsParameters) {
    GuiEnv e(quick());
    Scenes s(*e.rt);
    e.rt->scenes().gotoScene("scenes.test");
    e.rt->advance(50);
    ASSERT_EQ(s.rec.creates, 1);

    // One object inside the current screen and one that is already removed. The reload must cope
    // with both in the same list.
    auto live = quillcog::newGroup(e.rt->scenes().current()->view());
    auto gone = quillcog::newGroup();
    gone->removeSelf();
    platform::SceneParams p;
    p.data["electionType"] = 2;
    p.lists["sliders"] = {live, gone};
    utils::reloadScene("scenes.test", p);
    e.rt->advance(800);
    EXPECT_EQ(s.rec.creates, 2);  // made anew
    EXPECT_EQ(e.rt->scenes().currentName(), "scenes.test");
    // The reload adds this key, which tells the curtain scene where to return. The caller's own
    // data passes through beside it.
    EXPECT_EQ(s.rec.last.data["toreload"], "scenes.test");
    EXPECT_EQ(s.rec.last.data["electionType"], 2);
    EXPECT_TRUE(gui::pviewOf(s.rec.last));
    // Object lists are not handed on: their live members are removed with the old screen, so the
    // new one would only get dead objects.
    EXPECT_EQ(s.rec.last.lists.count("sliders"), 0u);
    EXPECT_TRUE(live->isRemoved());
    // The curtain must stay registered, or a second reload would have no scene to pass through.
    EXPECT_TRUE(e.rt->scenes().isRegistered(game::kCurtSceneName));
}

TEST(ReloadScene, CurtainTakesTablesOfOtherScreensAlike) {
    GuiEnv e(quick());
    Scenes s(*e.rt);
    e.rt->scenes().gotoScene("scenes.other");
    e.rt->advance(50);
    platform::SceneParams p;
    // Does by hand what reloadScene does, but without a progress view. The curtain needs only this
    // key and passes on keys it does not know.
    p.data["toreload"] = "scenes.other";
    p.data["own_key"] = "kept";
    platform::GotoOptions go;
    go.params = p;
    e.rt->scenes().gotoScene(game::kCurtSceneName, go);
    e.rt->advance(50);
    // One creation from the first visit and one from the return through the curtain.
    EXPECT_EQ(s.other.creates, 2);
    EXPECT_EQ(s.other.last.data["own_key"], "kept");
}

TEST(ReloadScene, UnknownSceneDoesNotLeaveTheOverlayUp) {
    GuiEnv e(quick());
    Scenes s(*e.rt);
    platform::LogCapture log;
    utils::reloadScene("scenes.nowhere", {});
    // Long enough for the overlay to come up and for the scene change to fail, so an overlay left
    // behind would be found among the stage's children.
    e.rt->advance(1500);
    for (const auto& c : e.rt->stage()->children())
        EXPECT_FALSE(std::dynamic_pointer_cast<gui::ProgressView>(c)) << "overlay still up";
    EXPECT_GE(log.count("scenes.nowhere"), 1);
    utils::gotoScene("scenes.nowhere", {});
    e.rt->advance(1500);
    for (const auto& c : e.rt->stage()->children())
        EXPECT_FALSE(std::dynamic_pointer_cast<gui::ProgressView>(c)) << "overlay still up";
}

// ---- rewarded video --------------------------------------------------------------------------

TEST(ShowRewardVideo, FollowsTheAdapter) {
    // The adapter state decides the outcome. If it is not started, nothing happens even when a
    // video is reported as loaded. Otherwise the callback is stored, and a ready video is shown
    // while a missing one is requested.
    struct Case {
        const char* name;
        bool inited, loaded;
        bool stored;
        int shows, loads;
    } cases[] = {
        {"adapter not started", false, true, false, 0, 0},
        {"video ready", true, true, true, 1, 0},
        {"no video yet", true, false, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiEnv e(quick());
        int shows = 0, loads = 0, rewarded = 0;
        // The hooks capture the loop's locals by reference, so they are set again for every case
        // and count only that case's calls.
        gui::hooks().adsIsInited = [&] { return c.inited; };
        gui::hooks().adsIsLoaded = [&] { return c.loaded; };
        gui::hooks().adsShow = [&] { ++shows; };
        gui::hooks().adsLoad = [&] { ++loads; };
        utils::showRewardVideo([&] { ++rewarded; });
        // An empty function converts to false, so this tells whether a callback is waiting.
        EXPECT_EQ(static_cast<bool>(game::localVideoCallback()), c.stored);
        EXPECT_EQ(shows, c.shows);
        EXPECT_EQ(loads, c.loads);
        // The call itself gives no reward; that happens only when the stored callback is run.
        EXPECT_EQ(rewarded, 0);
        if (c.stored) {
            int second = 0;
            // There is room for one waiting callback. The show and load counts are checked before
            // this point because a second call can raise them.
            utils::showRewardVideo([&] { ++second; });  // replaces the waiting one
            // Runs the stored callback directly: only the second counter may rise, so one video
            // cannot reward twice.
            game::localVideoCallback()();
            EXPECT_EQ(rewarded, 0);
            EXPECT_EQ(second, 1);
        }
    }
}

}  // namespace
