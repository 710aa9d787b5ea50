// The kit's load sequence (steps in order, the error window's "repeat" re-sending the failed step
// only, the fallback, an owner removed mid-load) and its scene changes to unregistered names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/gui/gui_env.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/topbar.h"

using guitest::GuiEnv;

namespace {

// Searches depth first and returns the first button whose label matches exactly, or null. An
// object is tried as a button before its children are searched.
std::shared_ptr<gui::ButtonView> findButton(const platform::ObjectPtr& root, const std::string& label) {
    if (auto b = std::dynamic_pointer_cast<gui::ButtonView>(root);
        b && b->label() && b->label()->getText() == label)
        return b;
    if (auto g = std::dynamic_pointer_cast<platform::Group>(root))
        for (const auto& c : g->children())
            if (auto b = findButton(c, label)) return b;
    return nullptr;
}

// Taps the centre of the bounds as they are at this moment, so anything still being laid out or
// animated needs the clock advanced first.
void tapOn(GuiEnv& e, const platform::ObjectPtr& o) {
    auto bb = o->contentBounds();
    e.h->tap((bb.xMin + bb.xMax) / 2, (bb.yMin + bb.yMax) / 2);
}

// A load of three steps whose requests the test answers by hand.
struct Fixture {
    // Stays the first member: the environment is then up before owner's initializer calls
    // newGroup(), and it is destroyed after the objects below.
    GuiEnv e;
    platform::GroupPtr owner = quillcog::newGroup();
    std::shared_ptr<gui::ProgressView> pview;
    std::vector<std::string> sent;
    std::vector<kit::Step> pending;
    int ready = 0, fallbacks = 0;

    // Each call makes a new progress view and overwrites pview, so use it once per fixture. The
    // callbacks capture this, so the fixture must outlive the load.
    kit::LoadOptions options(bool fallback = false) {
        gui::ProgressViewOptions p;
        pview = gui::progressView(p);
        kit::LoadOptions o;
        o.owner = owner;
        o.pview = pview;
        o.onReady = [this] { ++ready; };
        // Left unset otherwise, in which case a failure opens the error window with its "repeat"
        // button.
        if (fallback) o.onFallback = [this](const game::ServerError&) { ++fallbacks; };
        return o;
    }
    // Each step notes its name and keeps its Step without answering, so the load stands still
    // until the test calls ok() or fail(). sent and pending grow together and share indexes.
    kit::Load load(bool fallback = false) {
        kit::Load l(options(fallback));
        for (std::string name : {"a", "b", "c"})
            l.step(name, [this, name](const kit::Step& s) {
                sent.push_back(name);
                pending.push_back(s);
            });
        return l;
    }
    // Answers the latest request.
    void ok() { pending.back().ok(); }
    void fail() { pending.back().fail("no"); }
    // Moves the clock by 1500 ms to let the view finish leaving. Checks that depend on time belong
    // before this call.
    bool pviewGone() {
        e.rt->advance(1500);
        return pview->isRemoved();
    }
};

TEST(KitLoad, StepsRunInOrderThenTheProgressViewGoesAndReadyDraws) {
    Fixture f;
    auto load = f.load();
    load.start();
    EXPECT_EQ(f.sent, (std::vector<std::string>{"a"}));
    f.ok();
    f.ok();
    EXPECT_EQ(f.sent, (std::vector<std::string>{"a", "b", "c"}));
    // The third request is out but unanswered, so the load is not ready yet.
    EXPECT_EQ(f.ready, 0);
    f.pending[0].ok();  // a stale answer of an earlier step changes nothing
    EXPECT_EQ(f.sent.size(), 3u);
    f.ok();
    EXPECT_EQ(f.ready, 1);
    EXPECT_TRUE(load.isDone());
    EXPECT_TRUE(f.pviewGone());
}

TEST(KitLoad, RepeatResendsOnlyTheFailedStep) {
    Fixture f;
    auto load = f.load();
    load.start();
    f.ok();
    f.fail();  // "b" fails: the error window
    // Gives the error window time to appear before its button is looked for.
    f.e.rt->advance(1000);
    auto repeat = findButton(f.e.rt->stage(), f.e.tr.text("repeat"));
    ASSERT_TRUE(repeat);
    tapOn(f.e, repeat);
    f.e.rt->advance(400);
    EXPECT_EQ(f.sent, (std::vector<std::string>{"a", "b", "b"}));
    f.pending[1].ok();  // the failed attempt's late answer is ignored
    EXPECT_EQ(f.sent.size(), 3u);
    // pending now holds "a", the failed "b" and the resent "b", so this answers the resent one;
    // the next ok() answers "c".
    f.ok();
    f.ok();
    EXPECT_EQ(f.sent, (std::vector<std::string>{"a", "b", "b", "c"}));
    EXPECT_EQ(f.ready, 1);
    EXPECT_TRUE(f.pviewGone());
}

TEST(KitLoad, FallbackTakesTheErrorAfterTheProgressViewWent) {
    Fixture f;
    auto load = f.load(true);
    load.start();
    f.fail();
    // Checked before the clock moves, so the fallback has to run within fail() itself.
    EXPECT_EQ(f.fallbacks, 1);
    EXPECT_EQ(f.ready, 0);
    EXPECT_FALSE(findButton(f.e.rt->stage(), f.e.tr.text("repeat")));
    EXPECT_TRUE(f.pviewGone());
    EXPECT_EQ(f.sent, (std::vector<std::string>{"a"}));
}

TEST(KitLoad, OwnerRemovedMidLoadLeavesNoProgressView) {
    // Both outcomes are tried, since a late success could send "c" and a late failure could open
    // the error window.
    for (bool answerLater : {false, true}) {
        SCOPED_TRACE(answerLater);
        Fixture f;
        auto load = f.load();
        load.start();
        f.ok();
        f.owner->removeSelf();  // "b" is out
        // The view goes on the owner's removal alone, while "b" is still unanswered.
        EXPECT_TRUE(f.pviewGone());
        if (answerLater)
            f.ok();
        else
            f.fail();
        // As long as the repeat test waits for its window, so finding no button below means that
        // none was opened.
        f.e.rt->advance(1000);
        EXPECT_EQ(f.sent, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(f.ready, 0);
        EXPECT_FALSE(findButton(f.e.rt->stage(), f.e.tr.text("repeat")));
    }
}

TEST(KitLoad, CancelStopsAndMinTimeHolds) {
    Fixture f;
    auto o = f.options();
    o.minTimeMs = 1000;
    kit::Load load(o);
    load.step("only", [&](const kit::Step& s) { f.pending.push_back(s); });
    load.start();
    f.ok();
    f.e.rt->advance(500);
    EXPECT_EQ(f.ready, 0);
    // 1100 ms in total, past the 1000 ms minimum. The step was answered at once, so the minimum
    // time alone held onReady back.
    f.e.rt->advance(600);
    EXPECT_EQ(f.ready, 1);

    Fixture g;
    auto cancelled = g.load();
    cancelled.start();
    cancelled.cancel();
    // An answer after cancel() must not send the second step.
    g.ok();
    EXPECT_EQ(g.sent.size(), 1u);
    EXPECT_TRUE(g.pviewGone());
}

// ---- scenes --------------------------------------------------------------------------------

TEST(KitScenes, AnUnregisteredNameIsAFaultThatHidesTheProgressView) {
    GuiEnv e;
    EXPECT_FALSE(kit::sceneExists("scenes.nowhere"));
    gui::ProgressViewOptions p;
    auto pview = gui::progressView(p);
    platform::GotoOptions go;
    go.effect = "crossFade";
    go.timeMs = 400;
    // The view travels in the scene parameters, which is how a failed change can find it and take
    // it down.
    go.params.objects["pview"] = pview;
    EXPECT_FALSE(kit::enterScene("scenes.nowhere", go));
    e.rt->advance(1500);
    EXPECT_TRUE(pview->isRemoved());

    e.rt->scenes().registerScene("scenes.here", [] { return std::make_shared<platform::Scene>(); });
    EXPECT_TRUE(kit::sceneExists("scenes.here"));
    EXPECT_TRUE(kit::enterScene("scenes.here", go));
    // Longer than the 400 ms effect, so the change has finished when the name is read.
    e.rt->advance(500);
    EXPECT_EQ(e.rt->scenes().currentName(), "scenes.here");
}

TEST(KitScenes, TheTopBarsBackButtonToAnUnregisteredSceneDoesNotThrowOutOfTheFrame) {
    GuiEnv e;
    auto bar = quillcog::newGroup();
    game::drawBarInner(bar, std::string("scenes.nowhere"));
    auto back = game::topBar().backButton;
    ASSERT_TRUE(back);
    EXPECT_NO_THROW({
        tapOn(e, back);
        e.rt->advance(500);
    });
    // No scene was entered before the tap, so the name stays empty.
    EXPECT_EQ(e.rt->scenes().currentName(), "");
}

}  // namespace
