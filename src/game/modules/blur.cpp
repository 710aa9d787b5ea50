/*
 * Builds a backdrop from two screen captures. The first gets the blur filter and fades in from
 * transparent; when that transition ends, the callback takes a second capture and puts it in place
 * of the filtered one. Without a first capture, a timer of the same length stands in for the
 * transition.
 */
#include "game/modules/blur.h"

#include "game/modules/dorv.h"
#include "platform/runtime.h"

namespace quillcog {

namespace {

constexpr double kFadeMs = 300;

void centre(platform::Runtime& rt, platform::DisplayObject& image) {
    image.x = rt.contentWidth() / 2;
    image.y = rt.contentHeight() / 2;
}

}  // namespace

platform::GroupPtr blurProxy(const platform::GroupPtr& parent, std::function<void()> done) {
    auto& rt = platform::runtime();
    auto group = platform::display::newGroup(parent);
    auto first = platform::display::captureScreen();
    if (!first) {
        // Nothing to blur: the popup is still built, at the same moment.
        rt.timers.performWithDelay(kFadeMs, [done] {
            if (done) done();
        });
        return group;
    }
    first->alpha = 0;
    centre(rt, *first);
    first->fill.effect = platform::FillEffect::named("filter.blurGaussian");
    first->fill.effect.kind = platform::FillEffect::Kind::GaussianBlur;
    first->fill.effect.horizontalBlurSize = 25;
    first->fill.effect.horizontalSigma = 140;
    first->fill.effect.verticalBlurSize = 25;
    first->fill.effect.verticalSigma = 140;
    group->insert(first);

    platform::Runtime* rtp = &rt;
    // Held weakly so that the pending transition does not keep the group alive. If the group is
    // gone or removed when the fade ends, neither the swap nor `done` happens.
    std::weak_ptr<platform::Group> weakGroup = group;
    platform::TransitionOptions t;
    t.timeMs = kFadeMs;
    t.onComplete = [rtp, weakGroup, done](const platform::ObjectPtr&) {
        auto g = weakGroup.lock();
        if (!g || g->isRemoved()) return;
        // Taken before the children are removed, because it has to show the blurred picture that
        // they draw.
        auto still = platform::display::captureScreen();
        auto children = g->children();
        for (const auto& child : children) dorv::safeRemove(child);
        if (still) {
            centre(*rtp, *still);
            g->insert(still);
        }
        if (done) done();
    };
    rt.transitions.to(first, {{"alpha", 1.0}}, t);
    return group;
}

}  // namespace quillcog
