// Image rectangles decoded when first drawn: the same object and the same pixels as one made by
// newImageRect, and a missing file handled the same way.
#include <gtest/gtest.h>

#include "game/modules/deferred_image.h"
#include "game/modules/quillcog.h"
#include "gui_env.h"
#include "platform/log.h"

using guitest::EnvOptions;
using guitest::GuiEnv;

namespace {

// Holds a deferred image rectangle against one made at once, comparing size, parent, lock flag and
// rendered pixels, then makes two rectangles from one missing path. Each test declares its GuiEnv
// first, because that sets up the runtime and globals the display objects rely on.
TEST(DeferredImage, DrawsAsAnImageMadeAtOnce) {
    EnvOptions o;
    o.render = true;
    GuiEnv e(o);
    auto group = quillcog::newGroup(nullptr);
    const std::string path = "images/mvshop/store-bg-rays@2x.png";
    auto deferred = gui::deferredImageRect(group, path, 543, 248);
    EXPECT_EQ(deferred->path, path);
    // Already true before anything has been drawn, so it does not tell whether the pixels are
    // decoded.
    EXPECT_TRUE(deferred->loaded);
    EXPECT_EQ(deferred->width(), 543);
    EXPECT_EQ(deferred->height(), 248);
    EXPECT_EQ(deferred->parentPtr(), group);
    EXPECT_EQ(quillcog::lockFlag(*deferred), false);

    auto eager = quillcog::newImageRect(nullptr, path, 543, 248);
    auto* r = e.rt->renderer();
    ASSERT_NE(r, nullptr);
    auto a = r->renderObject(deferred), b = r->renderObject(eager);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(a->pixels, b->pixels);
}

TEST(DeferredImage, MissingFileShowsThePlaceholderAndLogsOnce) {
    GuiEnv e;
    platform::LogCapture log;
    auto missing = gui::deferredImageRect(nullptr, "images/no-such-art@2x.png", 40, 30);
    // The second object on the same path makes the count below mean once per path, not once per
    // object.
    auto again = gui::deferredImageRect(nullptr, "images/no-such-art@2x.png", 40, 30);
    EXPECT_FALSE(missing->loaded);
    EXPECT_FALSE(again->loaded);
    EXPECT_EQ(missing->width(), 40);
    EXPECT_EQ(log.count("no-such-art"), 1);
}

}  // namespace
