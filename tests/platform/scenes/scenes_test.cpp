/*
 * Checks scene changes and overlays by logging the events scenes receive and comparing the log
 * with the exact order expected. The fixture owns a runtime and the log, and its registered
 * factories make Recorder scenes that write to that log. Calling take returns the log and empties
 * it, so an expectation covers just what happened since the last take. A change without an effect
 * is complete when the call returns, while a fade needs the runtime to be advanced before its
 * "did" events arrive.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/runtime.h"

using namespace platform;

namespace {

RuntimeOptions quietOptions() {
    RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    return o;
}

using Log = std::vector<std::string>;

// Records every event as "<scene> <event>[ <phase>]".
class Recorder : public Scene {
  public:
    // The hook lets a test act from inside a scene event, for example build objects or start
    // another scene change.
    Recorder(Log& log, std::function<void(Recorder&, SceneEvent&)> hook = {})
        : log_(log), hook_(std::move(hook)) {}
    void create(SceneEvent& e) override { note(e); }
    void show(SceneEvent& e) override { note(e); }
    void hide(SceneEvent& e) override { note(e); }
    void destroy(SceneEvent& e) override { note(e); }
    // One copy of the data for each event that carried parameters, in the order the events came.
    std::vector<nlohmann::json> seenData;

  private:
    void note(SceneEvent& e) {
        // Create and destroy have no phase and log two words, as in "A create"; show and hide add
        // "will" or "did".
        log_.push_back(sceneName() + " " + toString(e.kind) +
                       (e.phase == ScenePhase::None ? "" : std::string(" ") + toString(e.phase)));
        if (e.params) seenData.push_back(e.params->data);
        // The hook runs after the event is logged. It may itself trigger events, and those must
        // come later in the log.
        if (hook_) hook_(*this, e);
    }
    Log& log_;
    std::function<void(Recorder&, SceneEvent&)> hook_;
};

struct Fixture {
    Runtime rt{quietOptions()};
    Log log;
    Fixture() {
        rt.makeCurrent();
        for (const char* n : {"A", "B", "C"}) reg(n);
    }
    // The factory captures this fixture, so the fixture must stay where it is. It makes a new
    // Recorder each time it is called, which is what lets a removed scene be created anew.
    void reg(const std::string& name, std::function<void(Recorder&, SceneEvent&)> hook = {}) {
        rt.scenes().registerScene(name, [this, hook] { return std::make_shared<Recorder>(log, hook); });
    }
    SceneManager& sm() { return rt.scenes(); }
    // Returns the events so far and leaves an empty log behind.
    Log take() { return std::exchange(log, {}); }
};

GotoOptions fade(double ms) {
    GotoOptions o;
    o.effect = "crossFade";
    o.timeMs = ms;
    return o;
}

}  // namespace

TEST(Scenes, EventOrderOnEnterLeaveAndReenter) {
    Fixture f;
    f.sm().gotoScene("A");
    EXPECT_EQ(f.take(), (Log{"A create", "A show will", "A show did"}));
    f.sm().gotoScene("B");
    // The new scene is created before the old one hears anything. Both "will" events come before
    // either "did", with the leaving scene first each time.
    EXPECT_EQ(f.take(), (Log{"B create", "A hide will", "B show will", "A hide did", "B show did"}));
    f.sm().gotoScene("A");
    // A was kept: no second create.
    EXPECT_EQ(f.take(), (Log{"B hide will", "A show will", "B hide did", "A show did"}));
    f.sm().gotoScene("A");  // the current scene again: ignored
    EXPECT_EQ(f.take(), Log{});
    EXPECT_EQ(f.sm().currentName(), "A");
    EXPECT_EQ(f.sm().previousName(), "B");
    EXPECT_TRUE(f.sm().get("B"));
    // A scene that was left stays known, with its view made invisible rather than removed.
    EXPECT_FALSE(f.sm().get("B")->view()->isVisible);
    EXPECT_TRUE(f.sm().get("A")->view()->isVisible);
}

TEST(Scenes, UnknownNameThrows) {
    Fixture f;
    try {
        f.sm().gotoScene("nowhere");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Unknown scene: nowhere");
    }
    EXPECT_THROW(f.sm().showOverlay("nowhere"), std::invalid_argument);
    EXPECT_THROW(f.sm().loadScene("nowhere"), std::invalid_argument);
    // A failed request must not count as a change, so there is still no current scene.
    EXPECT_EQ(f.sm().currentName(), "");
}

TEST(Scenes, ParamsReachCreateAndShow) {
    Fixture f;
    GotoOptions o;
    o.params.data["election_id"] = 7;
    f.sm().gotoScene("A", o);
    auto a = std::static_pointer_cast<Recorder>(f.sm().get("A"));
    // Three events carried the parameters: create, show will and show did.
    ASSERT_EQ(a->seenData.size(), 3u);
    for (auto& d : a->seenData) EXPECT_EQ(d["election_id"], 7);
    EXPECT_EQ(a->params().data["election_id"], 7);
    f.sm().gotoScene("B");
    GotoOptions again;
    again.params.data["x"] = 1;
    f.sm().gotoScene("A", again);  // a new entry brings new params
    // The new parameters replace the old ones instead of merging with them: election_id is gone.
    EXPECT_EQ(a->params().data, (nlohmann::json{{"x", 1}}));
}

TEST(Scenes, CrossFadeAlphasAndDidEventsAfterTheEffect) {
    Fixture f;
    f.sm().gotoScene("A");
    f.take();
    f.sm().gotoScene("B", fade(400));
    // The "will" events come at once, inside gotoScene. The "did" events are held back until the
    // fade is over.
    EXPECT_EQ(f.take(), (Log{"B create", "A hide will", "B show will"}));
    EXPECT_TRUE(f.sm().isChanging());
    auto a = f.sm().get("A")->view(), b = f.sm().get("B")->view();
    // The entering view is transparent before the first frame, so it does not flash at full
    // strength.
    EXPECT_EQ(b->alpha, 0);
    f.rt.advance(200);  // 12 frames: the midpoint
    EXPECT_NEAR(a->alpha, 0.5, 1e-9);
    EXPECT_NEAR(b->alpha, 0.5, 1e-9);
    EXPECT_TRUE(a->isVisible);
    EXPECT_EQ(f.take(), Log{});
    f.rt.advance(200);
    EXPECT_EQ(f.take(), (Log{"A hide did", "B show did"}));
    EXPECT_FALSE(f.sm().isChanging());
    EXPECT_FALSE(a->isVisible);
    EXPECT_EQ(a->alpha, 1);  // ready for its next entry
    EXPECT_EQ(b->alpha, 1);
}

TEST(Scenes, CancellingEveryTransitionDuringAFadeStillFinishesTheChange) {
    Fixture f;
    f.sm().gotoScene("A");
    f.sm().gotoScene("B", fade(400));
    f.rt.advance(100);
    f.take();
    f.rt.transitions.cancelAll();
    // Completion must not depend on the transitions running to their end. Cancelling them ends the
    // fade at once, sends the "did" events and leaves the views in their final state.
    EXPECT_EQ(f.take(), (Log{"A hide did", "B show did"}));
    EXPECT_EQ(f.sm().get("B")->view()->alpha, 1);
    EXPECT_FALSE(f.sm().get("A")->view()->isVisible);
}

TEST(Scenes, NewChangeDuringAFadeFinishesTheRunningOneFirst) {
    Fixture f;
    f.sm().gotoScene("A");
    f.sm().gotoScene("B", fade(400));
    f.rt.advance(100);
    f.take();
    f.sm().gotoScene("C", fade(400));
    // The running change from A to B is completed first, so B has been fully shown before it is
    // told to hide. Two fades never overlap.
    EXPECT_EQ(f.take(), (Log{"A hide did", "B show did", "C create", "B hide will", "C show will"}));
    f.rt.advance(400);
    EXPECT_EQ(f.take(), (Log{"B hide did", "C show did"}));
    EXPECT_FALSE(f.sm().get("A")->view()->isVisible);
}

TEST(Scenes, RemoveSceneDestroysAHiddenSceneOnly) {
    Fixture f;
    f.sm().gotoScene("A");
    f.sm().gotoScene("B");
    // Keeping the view alive here allows the check, after the scene is gone, that it was really
    // taken out of the display tree.
    auto viewA = f.sm().get("A")->view();
    f.take();
    // Refusals return false and log nothing: the current scene, a registered scene with no
    // instance, and an unknown name.
    EXPECT_FALSE(f.sm().removeScene("B"));  // current
    EXPECT_FALSE(f.sm().removeScene("C"));  // never created
    EXPECT_FALSE(f.sm().removeScene("zzz"));
    EXPECT_TRUE(f.sm().removeScene("A"));
    EXPECT_EQ(f.take(), Log{"A destroy"});
    EXPECT_TRUE(viewA->isRemoved());
    EXPECT_FALSE(f.sm().get("A"));
    EXPECT_FALSE(f.sm().removeScene("A"));
    f.sm().gotoScene("A");  // created anew
    EXPECT_EQ(f.take(), (Log{"A create", "B hide will", "A show will", "B hide did", "A show did"}));
}

TEST(Scenes, RemovingTheSceneThatIsFadingOutEndsTheFadeFirst) {
    Fixture f;
    f.sm().gotoScene("A");
    f.sm().gotoScene("B", fade(400));
    f.rt.advance(100);
    f.take();
    EXPECT_TRUE(f.sm().removeScene("A"));
    // A is still half visible at this point. The fade is ended first so that A gets its hide "did"
    // before its destroy.
    EXPECT_EQ(f.take(), (Log{"A hide did", "B show did", "A destroy"}));
    EXPECT_FALSE(f.sm().isChanging());
    EXPECT_EQ(f.sm().get("B")->view()->alpha, 1);
    // This runs past the time where the fade would have ended, to show that its "did" events are
    // not sent a second time.
    f.rt.advance(400);
    EXPECT_EQ(f.take(), Log{});
}

TEST(Scenes, RemoveHiddenKeepsTheCurrent) {
    Fixture f;
    f.sm().gotoScene("A");
    f.sm().gotoScene("B");
    f.sm().gotoScene("C");
    f.take();
    f.sm().removeHidden();
    EXPECT_EQ(f.take(), (Log{"A destroy", "B destroy"}));
    EXPECT_EQ(f.sm().currentName(), "C");
}

TEST(Scenes, LoadSceneCreatesInTheBackground) {
    Fixture f;
    f.sm().gotoScene("A");
    f.take();
    SceneParams p;
    p.data["preloaded"] = true;
    f.sm().loadScene("B", p);
    EXPECT_EQ(f.take(), Log{"B create"});
    // Loading creates the scene but keeps it hidden, and the current scene hears nothing.
    EXPECT_FALSE(f.sm().get("B")->view()->isVisible);
    EXPECT_EQ(f.sm().currentName(), "A");
    f.sm().loadScene("B");  // already there: nothing
    EXPECT_EQ(f.take(), Log{});
    f.sm().gotoScene("B");
    // No "B create" here, because the preloaded instance is used.
    EXPECT_EQ(f.take(), (Log{"A hide will", "B show will", "A hide did", "B show did"}));
}

TEST(Scenes, ReloadFromShowDidRecreatesThePreviousScene) {
    // The curtain pattern: a stepping-stone scene removes the scene it came from and enters it
    // again with the same parameters, all from its show "did".
    Fixture f;
    f.reg("curtain", [&f](Recorder&, SceneEvent& e) {
        // The hook is called for each event of this scene. Without this filter it would try to
        // reload on create and show "will" too.
        if (e.kind != SceneEventKind::Show || e.phase != ScenePhase::Did) return;
        std::string target = e.params->data.value("toreload", "");
        GotoOptions o;
        // The parameters are copied into the new options, so the target gets the same data even
        // though the event is over by the time it is used.
        o.params = *e.params;
        // By the show "did" the previous scene has had its hide "did" and is no longer current, so
        // it can be removed. The gotoScene after it then has to build a new instance.
        f.sm().removeScene(target);
        f.sm().gotoScene(target, o);
    });
    f.sm().gotoScene("A");
    f.take();
    GotoOptions o;
    o.params.data["toreload"] = "A";
    f.sm().gotoScene("curtain", o);
    EXPECT_EQ(f.take(), (Log{"curtain create", "A hide will", "curtain show will", "A hide did",
                             "curtain show did", "A destroy", "A create", "curtain hide will", "A show will",
                             "curtain hide did", "A show did"}));
    EXPECT_EQ(f.sm().currentName(), "A");
    EXPECT_EQ(f.sm().get("A")->params().data["toreload"], "A");
    EXPECT_TRUE(f.sm().get("curtain"));  // stays known after use
}

TEST(Scenes, GotoFromCreateRunsAfterTheChangeInProgress) {
    Fixture f;
    f.reg("redirect", [&f](Recorder&, SceneEvent& e) {
        // The request comes while the change to "redirect" is still under way, so it has to wait.
        if (e.kind == SceneEventKind::Create) f.sm().gotoScene("B");
    });
    f.sm().gotoScene("A");
    f.take();
    f.sm().gotoScene("redirect");
    // The redirecting scene gets its whole entry, up to show "did", before B is even created. It
    // is then hidden like any other scene.
    EXPECT_EQ(f.take(),
              (Log{"redirect create", "A hide will", "redirect show will", "A hide did", "redirect show did",
                   "B create", "redirect hide will", "B show will", "redirect hide did", "B show did"}));
}

TEST(Scenes, LayerStaysBelowStageObjects) {
    Fixture f;
    // With a null parent the rectangle goes on the stage itself, beside the scene layer.
    auto popup = display::newRect(nullptr, 0, 0, 10, 10);
    f.sm().gotoScene("A");
    f.sm().gotoScene("B", fade(100));
    f.rt.advance(200);
    EXPECT_EQ(f.rt.stage()->indexOf(f.sm().layer().get()), 0u);
    EXPECT_GT(*f.rt.stage()->indexOf(popup.get()), 0u);
    // Something pushed to the back of the stage does not go under the scenes for long.
    popup->toBack();
    // toBack had put the popup at index 0; this scene change moves the layer below it again.
    f.sm().gotoScene("A");
    EXPECT_EQ(f.rt.stage()->indexOf(f.sm().layer().get()), 0u);
    EXPECT_FALSE(popup->isRemoved());
}

TEST(Scenes, OverlayShowsAboveTheCurrentSceneAndIsDestroyedOnHide) {
    Fixture f;
    f.sm().gotoScene("A");
    f.take();
    OverlayOptions o;
    o.params.data["k"] = 1;
    f.sm().showOverlay("B", o);
    // The scene below gets no hide events, and the current name does not change.
    EXPECT_EQ(f.take(), (Log{"B create", "B show will", "B show did"}));
    ASSERT_TRUE(f.sm().overlay());
    EXPECT_TRUE(f.sm().overlay()->isOverlay());
    EXPECT_EQ(f.sm().currentName(), "A");
    auto layer = f.sm().layer();
    auto overlayView = f.sm().overlay()->view();
    // A higher index is drawn later, so the overlay lies on top.
    EXPECT_GT(*layer->indexOf(overlayView.get()), *layer->indexOf(f.sm().get("A")->view().get()));
    EXPECT_TRUE(f.sm().get("A")->view()->isVisible);  // the scene below stays up
    f.sm().hideOverlay();
    // Unlike a scene that is left, an overlay is not kept for another use: destroy follows its
    // hide "did".
    EXPECT_EQ(f.take(), (Log{"B hide will", "B hide did", "B destroy"}));
    EXPECT_FALSE(f.sm().overlay());
    EXPECT_FALSE(f.sm().get("B"));
    EXPECT_TRUE(overlayView->isRemoved());
    f.sm().hideOverlay();  // nothing up: harmless
    EXPECT_EQ(f.take(), Log{});
}

TEST(Scenes, OverlayFadesInAndOut) {
    Fixture f;
    f.sm().gotoScene("A");
    f.take();
    OverlayOptions o;
    o.effect = "crossFade";
    o.timeMs = 200;
    f.sm().showOverlay("B", o);
    auto view = f.sm().overlay()->view();
    EXPECT_EQ(f.take(), (Log{"B create", "B show will"}));
    f.rt.advance(100);
    // 100 of 200 ms is 6 of 12 frames, so the alpha is exactly halfway.
    EXPECT_NEAR(view->alpha, 0.5, 1e-9);
    f.rt.advance(100);
    EXPECT_EQ(f.take(), Log{"B show did"});
    f.sm().hideOverlay("crossFade", 200);
    // Destroy waits for the fade to end, since the view is still needed for drawing until then.
    EXPECT_EQ(f.take(), Log{"B hide will"});
    f.rt.advance(100);
    EXPECT_NEAR(view->alpha, 0.5, 1e-9);
    f.rt.advance(100);
    EXPECT_EQ(f.take(), (Log{"B hide did", "B destroy"}));
}

TEST(Scenes, SceneChangeHidesTheOverlayFirst) {
    Fixture f;
    f.sm().gotoScene("A");
    f.sm().showOverlay("B");
    f.take();
    f.sm().gotoScene("C");
    // The overlay is taken down completely before the next scene is created.
    EXPECT_EQ(f.take(), (Log{"B hide will", "B hide did", "B destroy", "C create", "A hide will",
                             "C show will", "A hide did", "C show did"}));
    EXPECT_FALSE(f.sm().overlay());
}

TEST(Scenes, ModalOverlaySwallowsTouchesBelowIt) {
    Fixture f;
    Headless h(f.rt);
    std::vector<std::string> hits;
    f.reg("under", [&](Recorder& s, SceneEvent& e) {
        // The objects are built on create only; building them on show as well would add a
        // rectangle at each phase.
        if (e.kind != SceneEventKind::Create) return;
        auto r = display::newRect(s.view(), 384, 512, 768, 1024);
        r->addEventListener(EventKind::Touch, [&](Event& ev) {
            hits.push_back(std::string("under ") + toString(ev.phase));
            return true;
        });
    });
    f.reg("modal", [&](Recorder& s, SceneEvent& e) {
        if (e.kind != SceneEventKind::Create) return;
        // Centred on 100, 100 and 50 wide, it covers 75 to 125 both ways. A tap there hits it and
        // one at 400, 400 does not.
        auto r = display::newRect(s.view(), 100, 100, 50, 50);
        r->addEventListener(EventKind::Touch, [&](Event& ev) {
            hits.push_back(std::string("modal ") + toString(ev.phase));
            return true;
        });
    });
    // Makes the content area 768 by 1024, so the tap positions and the rectangle sizes above refer
    // to the same screen.
    f.rt.setPixelSize(768, 1024);
    f.sm().gotoScene("under");
    h.tap(400, 400);
    EXPECT_EQ(hits, (std::vector<std::string>{"under began", "under ended"}));
    hits.clear();
    OverlayOptions o;
    o.isModal = true;
    f.sm().showOverlay("modal", o);
    h.tap(400, 400);  // misses the overlay's objects: swallowed
    h.tap(100, 100);  // hits them
    // Just the second tap shows up. The first reached neither the overlay's rectangle nor the
    // scene under it.
    EXPECT_EQ(hits, (std::vector<std::string>{"modal began", "modal ended"}));
    hits.clear();
    f.sm().hideOverlay();
    h.tap(400, 400);
    EXPECT_EQ(hits, (std::vector<std::string>{"under began", "under ended"}));
}

TEST(Scenes, NonModalOverlayLetsTouchesThrough) {
    Fixture f;
    Headless h(f.rt);
    int under = 0;
    f.reg("under", [&](Recorder& s, SceneEvent& e) {
        if (e.kind != SceneEventKind::Create) return;
        display::newRect(s.view(), 384, 512, 768, 1024)->addEventListener(EventKind::Touch, [&](Event&) {
            ++under;
            return true;
        });
    });
    f.sm().gotoScene("under");
    f.sm().showOverlay("B");
    h.tap(10, 10);
    // One tap gives two touches, began and ended. Overlay B has no objects of its own to take
    // them.
    EXPECT_EQ(under, 2);
}

TEST(Scenes, HiddenScenesDoNotTakeTouches) {
    Fixture f;
    Headless h(f.rt);
    int hiddenHits = 0;
    f.reg("first", [&](Recorder& s, SceneEvent& e) {
        if (e.kind != SceneEventKind::Create) return;
        display::newRect(s.view(), 384, 512, 768, 1024)->addEventListener(EventKind::Touch, [&](Event&) {
            ++hiddenHits;
            return true;
        });
    });
    f.sm().gotoScene("first");
    f.sm().gotoScene("A");
    h.tap(10, 10);
    // The rectangle still exists in the kept scene, but its view is invisible and so cannot be
    // hit.
    EXPECT_EQ(hiddenHits, 0);
}
