/*
 * Runs quillcog::blurProxy on virtual time: the tests move the runtime's clock with advance
 * instead of waiting, then look at the group the call returned at once. That group first holds a
 * blurred, transparent capture that fades in; by about 300 ms it holds one plain still image and
 * the callback has run. The runtime is made current before the first display object is made,
 * because the display calls take no runtime argument.
 */
#include "game/modules/blur.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace {

class Blur : public testing::Test {
  protected:
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.loadConfig = false;
        o.render = true;
        o.system.pixelWidth = 96;
        o.system.pixelHeight = 128;
        return o;
    }
    Blur() : rt(options()) { rt.makeCurrent(); }
    platform::Runtime rt;
};

TEST_F(Blur, CallsBackOnceAt300MsLeavingOneStillImage) {
    auto bg = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    bg->setFillColor(0.2, 0.4, 0.8);
    auto layer = platform::display::newGroup();
    int calls = 0;
    double calledAt = -1;
    auto group = quillcog::blurProxy(layer, [&] {
        ++calls;
        calledAt = rt.clock.nowMs();
    });
    ASSERT_TRUE(group);
    EXPECT_EQ(group->parentPtr(), layer);
    // The two steps bracket the moment from both sides: nothing at 280 ms, done by 280 + 60 = 340
    // ms.
    rt.advance(280);
    EXPECT_EQ(calls, 0);
    rt.advance(60);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(calledAt, 300, 20);
    ASSERT_EQ(group->numChildren(), 1u);
    auto still = std::dynamic_pointer_cast<platform::ImageObject>(group->child(0));
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->bitmap);
    EXPECT_EQ(still->fill.effect.kind, platform::FillEffect::Kind::None);  // no live blur left
    EXPECT_EQ(still->alpha, 1);
    EXPECT_DOUBLE_EQ(still->x, rt.contentWidth() / 2);
    EXPECT_DOUBLE_EQ(still->y, rt.contentHeight() / 2);
    rt.advance(1000);
    EXPECT_EQ(calls, 1);
}

TEST_F(Blur, TheFadingCaptureCarriesTheBlur) {
    auto layer = platform::display::newGroup();
    auto group = quillcog::blurProxy(layer, [] {});
    ASSERT_EQ(group->numChildren(), 1u);
    // This reference points into the child, so it is read before the clock moves and the child can
    // be swapped for the still.
    auto& e = group->child(0)->fill.effect;
    EXPECT_EQ(e.kind, platform::FillEffect::Kind::GaussianBlur);
    EXPECT_EQ(e.horizontalBlurSize, 25);
    EXPECT_EQ(e.verticalSigma, 140);
    EXPECT_EQ(group->child(0)->alpha, 0);
    // Half of the 300 ms; the wide bounds leave room for an easing curve.
    rt.advance(150);
    EXPECT_GT(group->child(0)->alpha, 0.2);
    EXPECT_LT(group->child(0)->alpha, 0.8);
}

TEST_F(Blur, RemovingTheLayerRemovesTheBackdrop) {
    auto layer = platform::display::newGroup();
    int calls = 0;
    auto group = quillcog::blurProxy(layer, [&] { ++calls; });
    // Removed before any time passes, so the step to 400 ms crosses the moment at which the
    // callback would have run.
    layer->removeSelf();
    rt.advance(400);
    EXPECT_TRUE(group->isRemoved());
    EXPECT_EQ(calls, 0);  // nothing to build the popup in
}

}  // namespace

namespace {

TEST(BlurWithoutRenderer, StillCallsBackAt300Ms) {
    platform::RuntimeOptions o;
    o.loadConfig = false;
    o.render = false;
    platform::Runtime rt(o);
    rt.makeCurrent();
    int calls = 0;
    quillcog::blurProxy(platform::display::newGroup(), [&] { ++calls; });
    rt.advance(280);
    EXPECT_EQ(calls, 0);
    rt.advance(60);
    EXPECT_EQ(calls, 1);  // a popup is never left unbuilt for want of a picture
}

}  // namespace
