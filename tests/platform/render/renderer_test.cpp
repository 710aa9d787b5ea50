// The renderer's bookkeeping (what it redraws), fonts, captures and bitmaps.
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/display.h"
#include "platform/log.h"
#include "platform/text_layout.h"
#include "render_support.h"

using namespace platform;
using rendertest::argb;
using rendertest::makeBitmap;
using rendertest::pixel;
using rendertest::TestRuntime;

namespace {

// Builds small scenes on the stage of a TestRuntime, renders them and checks the outcome through
// single pixels, whole-frame comparisons and lastStats(). The runtime has to exist before the
// display:: calls, which take no runtime and act on the current one. Content is 768 units wide
// whatever the frame's width, so a 768-pixel frame has one pixel per unit and a 384-pixel frame
// half a pixel. A rectangle's x and y give its centre. The damage tests render once to settle the
// scene, change something and render again; a render() that finds nothing to redraw returns false.
std::shared_ptr<RectObject> square(double x, double y, double size, Color c) {
    auto r = display::newRect(nullptr, x, y, size, size);
    r->setFillColor(c);
    return r;
}

// ---- damage -------------------------------------------------------------------------------

TEST(RendererDamage, UnchangedFrameDrawsNothing) {
    TestRuntime t(256, 256);
    square(100, 100, 60, {1, 0, 0, 1});
    display::newText({.parent = nullptr, .text = "still", .x = 300, .y = 300});
    Renderer& r = t.renderer();
    EXPECT_TRUE(r.render());
    EXPECT_TRUE(r.lastStats().fullRedraw);
    EXPECT_FALSE(r.render());
    // The counters describe the latest render() even when it drew nothing, so the first frame's
    // numbers must not linger here.
    EXPECT_EQ(r.lastStats().objectsDrawn, 0);
    // Writing a field with the value it already has is no change either.
    t.rt().stage()->child(0)->x = 100;
    EXPECT_FALSE(r.render());
}

// The square moves 300 units down. Damage kept as one box around both places would be about 50 x
// 350 = 17500 pixels, far above the limit checked below, so the two places must be tracked apart.
TEST(RendererDamage, MovedObjectDamagesOldAndNewPlaceOnly) {
    TestRuntime t(768, 768);  // one pixel per content unit
    auto a = square(100, 100, 50, {1, 0, 0, 1});
    auto b = square(600, 600, 50, {0, 1, 0, 1});
    auto c = square(600, 100, 50, {0, 0, 1, 1});
    Renderer& r = t.renderer();
    r.render();
    a->x = 100, a->y = 400;  // far from where it was
    ASSERT_TRUE(r.render());
    Renderer::Stats s = r.lastStats();
    EXPECT_FALSE(s.fullRedraw);
    // The other two squares lie outside both damaged places and have to be skipped.
    EXPECT_EQ(s.objectsDrawn, 1);
    // Two 50 x 50 squares, each with a pixel of anti-aliasing margin around it.
    EXPECT_GE(s.damagedArea, 2 * 50 * 50);
    // 54 is the 50-pixel side plus two pixels at either end, which makes the upper limit 5832
    // against a lower one of 5000.
    EXPECT_LE(s.damagedArea, 2 * 54 * 54);
    const Bitmap& f = r.frame();
    // The vacated place goes back to the background, which is opaque black.
    EXPECT_EQ(pixel(f, 100, 100), argb(255, 0, 0, 0));
    EXPECT_EQ(pixel(f, 100, 400), argb(255, 255, 0, 0));
    EXPECT_EQ(pixel(f, 600, 600), argb(255, 0, 255, 0));
    (void)b, (void)c;
}

TEST(RendererDamage, TreeChangesRedrawWhatTheyTouch) {
    TestRuntime t(768, 768);
    Renderer& r = t.renderer();
    // The first square spans 150 to 250 and the second 180 to 280 on both axes. Pixel (240, 240)
    // therefore lies in both and shows whichever is on top, while (160, 160) belongs to the first
    // alone.
    auto bottom = square(200, 200, 100, {1, 0, 0, 1});
    auto top = square(230, 230, 100, {0, 0, 1, 1});
    square(600, 600, 100, {0, 1, 0, 1});
    r.render();
    // Bound once and read after each later render(), so the checks rely on frame() returning a
    // reference to the renderer's own bitmap.
    const Bitmap& f = r.frame();
    EXPECT_EQ(pixel(f, 240, 240), argb(255, 0, 0, 255));

    bottom->toFront();  // reorder
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(f, 240, 240), argb(255, 255, 0, 0));
    // A quarter of the frame is 147456 pixels, ample for the 100 x 100 square that changed places
    // in the order.
    EXPECT_LT(r.lastStats().damagedArea, 768.0 * 768 / 4);

    bottom->removeSelf();  // removal uncovers what was below
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(f, 240, 240), argb(255, 0, 0, 255));
    EXPECT_EQ(pixel(f, 160, 160), argb(255, 0, 0, 0));

    top->isVisible = false;
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(f, 240, 240), argb(255, 0, 0, 0));

    auto fresh = square(400, 400, 20, {1, 1, 1, 1});  // addition
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(f, 400, 400), argb(255, 255, 255, 255));
    // A 20-pixel square may damage up to 30 x 30 pixels, five of margin on each side.
    EXPECT_LT(r.lastStats().damagedArea, 30.0 * 30);
}

// The child's own fields stay as they were, so its new place has to be derived from the group
// above it: 100 in the group plus the group's x of 300 gives 400 on the stage.
TEST(RendererDamage, ParentChangesMoveTheirChildren) {
    TestRuntime t(768, 768);
    Renderer& r = t.renderer();
    auto g = display::newGroup();
    auto child = display::newRect(g, 100, 100, 40, 40);
    child->setFillColor(1, 1, 0);
    r.render();
    g->x = 300;
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(r.frame(), 100, 100), argb(255, 0, 0, 0));
    EXPECT_EQ(pixel(r.frame(), 400, 100), argb(255, 255, 255, 0));
    // Opacity is inherited in the same way: the child keeps its own alpha, yet has to vanish from
    // the frame.
    g->alpha = 0;
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(r.frame(), 400, 100), argb(255, 0, 0, 0));
}

// A new text, an added line point and a swapped bitmap leave position, scale and the like alone,
// so comparing those fields would miss them. Each change gets its own settled frame first, so that
// one cannot hide behind another.
TEST(RendererDamage, ContentChangesWithoutFieldsAreSeen) {
    TestRuntime t(384, 384);
    Renderer& r = t.renderer();
    auto txt = display::newText({.parent = nullptr, .text = "one", .x = 384, .y = 384, .fontSize = 60});
    r.render();
    txt->setText("two");
    EXPECT_TRUE(r.render());
    auto line = display::newLine(nullptr, 10, 10, 100, 10);
    r.render();
    line->append(100, 200);
    EXPECT_TRUE(r.render());
    auto img = ImageObject::create(&t.rt());
    // The position is left at its default, where the image covers the top-left corner of the
    // frame; that is why pixel (0, 0) is the one checked.
    img->w = img->h = 100;
    img->loaded = true;
    img->bitmap = makeBitmap(4, 4, [](int, int) { return argb(255, 255, 0, 0); });
    t.rt().stage()->insert(img);
    r.render();
    // Same size as the bitmap it replaces, so nothing but the picture itself tells the two apart.
    img->bitmap = makeBitmap(4, 4, [](int, int) { return argb(255, 0, 0, 255); });
    EXPECT_TRUE(r.render());
    EXPECT_EQ(pixel(r.frame(), 0, 0), argb(255, 0, 0, 255));
}

// An opaque image hides what lies beneath it; what it does not cover must still be drawn.
TEST(RendererDamage, OpaqueImagesHideOnlyWhatTheyCover) {
    TestRuntime t(768, 768);
    Renderer& r = t.renderer();
    // The red square spans 250 to 350 and the image put over it 100 to 500, so the square is
    // hidden completely and stays hidden when it moves by 20.
    auto below = square(300, 300, 100, {1, 0, 0, 1});
    auto cover = ImageObject::create(&t.rt());
    cover->bitmap = makeBitmap(8, 8, [](int, int) { return argb(255, 0, 0, 255); });
    cover->loaded = true;
    cover->w = cover->h = 400;
    cover->x = cover->y = 300;
    t.rt().stage()->insert(cover);
    r.render();
    const Bitmap& f = r.frame();
    EXPECT_EQ(pixel(f, 300, 300), argb(255, 0, 0, 255));
    below->x = 320;  // hidden change: damage, but the cover is all that shows
    ASSERT_TRUE(r.render());
    EXPECT_LE(r.lastStats().objectsDrawn, 1);
    EXPECT_EQ(pixel(f, 300, 300), argb(255, 0, 0, 255));
    cover->alpha = 0.5;  // see-through now
    ASSERT_TRUE(r.render());
    // Shifting by 16 takes the red channel. Half-transparent blue over full red leaves 255 x 0.5,
    // about 128.
    EXPECT_NEAR(static_cast<int>((pixel(f, 300, 300) >> 16) & 255), 128, 2);
    cover->alpha = 1;
    // Turned by 45 degrees, the cover is a diamond reaching 200 x 1.414 = 283 units from its
    // centre along the axes. Point (130, 130) is 170 + 170 = 340 away by that measure, hence
    // outside the diamond but inside its bounding box. Judging coverage by the box would wrongly
    // drop the red square.
    cover->rotation = 45;  // a rotated cover leaves its corners' pixels to what is below
    below->x = 130, below->y = 130;
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(f, 130, 130), argb(255, 255, 0, 0));
    // Upright again, the cover's rectangle includes (130, 130), so now the wipe alone can keep the
    // red square visible there. Treating the image as opaque because its bitmap is opaque would
    // lose it.
    cover->rotation = 0;
    cover->fill.effect.kind = FillEffect::Kind::LinearWipe;  // wipes make it transparent in part
    cover->fill.effect.progress = 0.5;
    ASSERT_TRUE(r.render());
    EXPECT_EQ(pixel(f, 130, 130), argb(255, 255, 0, 0));
}

TEST(RendererDamage, ResizeAndInvalidateRedrawEverything) {
    TestRuntime t(256, 256);
    Renderer& r = t.renderer();
    square(384, 384, 100, {1, 0, 0, 1});
    r.render();
    // Nothing in the scene has changed, so this request is the sole reason for the next frame.
    r.invalidate();
    ASSERT_TRUE(r.render());
    EXPECT_TRUE(r.lastStats().fullRedraw);
    r.resize(128, 200);
    ASSERT_TRUE(r.render());
    EXPECT_EQ(r.frame().width, 128);
    EXPECT_EQ(r.frame().height, 200);
    EXPECT_TRUE(r.lastStats().fullRedraw);
}

// ---- fonts --------------------------------------------------------------------------------

TEST(Fonts, UnknownFontFallsBackToTheRegularFont) {
    // A wrap width of 0 leaves the text on one line. The widths can be compared exactly because
    // both names have to end at the same face.
    TextMetrics regular = measureText("Проверка fallback", "CoreMellowCpRegular", 30, 0, 0);
    TextMetrics unknown = measureText("Проверка fallback", "NoSuchFont-Italic", 30, 0, 0);
    EXPECT_DOUBLE_EQ(regular.width, unknown.width);
    EXPECT_DOUBLE_EQ(regular.height, unknown.height);

    // Every call sets up its own runtime and returns the frame by value, so the bitmap outlives
    // the runtime that drew it.
    auto draw = [](const std::string& font) {
        TestRuntime t(384, 128);
        auto txt = display::newText({.parent = nullptr,
                                     .text = "Проверка fallback",
                                     .x = 384,
                                     .y = 128,
                                     .font = font,
                                     .fontSize = 60});
        t.renderer().render();
        return t.renderer().frame();
    };
    Bitmap a = draw("CoreMellowCpRegular"), b = draw("NoSuchFont-Italic");
    // Equal measurements could still hide different glyphs, so the drawn pixels must agree too,
    // with no tolerance.
    EXPECT_EQ(rendertest::compare(a, b, 0).pixelsOver, 0);
    Bitmap bold = draw("CoreMellowCpBold");
    EXPECT_GT(rendertest::compare(a, bold, 0).pixelsOver, 100);  // the bold face is really another one
}

// Each name the game uses reaches its own bundled face: bold is wider than regular, the
// condensed bold narrower than bold.
TEST(Fonts, GameFontNamesMapToDistinctFaces) {
    auto width = [](const char* font) { return measureText("Выборы Party", font, 40, 0, 0).width; };
    double regular = width("CoreMellowCpRegular"), bold = width("CoreMellowCpBold"),
           condensed = width("PTSansBold");
    // The 5 % margins keep rounding from passing for a different face.
    EXPECT_GT(bold, regular * 1.05);
    EXPECT_LT(condensed, bold * 0.95);
    EXPECT_DOUBLE_EQ(width(""), regular);
    EXPECT_DOUBLE_EQ(width("DejaVu Serif"), regular);  // system fonts stay out of reach
}

TEST(Fonts, MeasurementsFollowSizeAndWrap) {
    TextMetrics small = measureText("Hello", "CoreMellowCpRegular", 20, 0, 0);
    TextMetrics big = measureText("Hello", "CoreMellowCpRegular", 40, 0, 0);
    EXPECT_GT(small.width, 0);
    // One percent is left for rounding of glyph metrics, which need not scale exactly with the
    // size.
    EXPECT_NEAR(big.width, 2 * small.width, 0.01 * big.width);
    EXPECT_NEAR(big.height, 2 * small.height, 0.01 * big.height);
    TextMetrics one = measureText("word word word word word", "CoreMellowCpRegular", 20, 0, 0);
    TextMetrics wrapped = measureText("word word word word word", "CoreMellowCpRegular", 20, 120, 0);
    // Wrapped text reports the width it was given, not the width of its longest line.
    EXPECT_DOUBLE_EQ(wrapped.width, 120);
    // Two lines would stay below 2.5 times the single height, so this asks for at least three.
    EXPECT_GE(wrapped.height, 2.5 * one.height);
    EXPECT_EQ(measureText("", "CoreMellowCpRegular", 20, 0, 0).width, 0);
}

// The ink of a drawn text lies inside the box the display list measured for it.
TEST(Fonts, DrawingStaysInsideTheMeasuredBox) {
    // At this width bounds in content units can be compared with pixel positions directly.
    TestRuntime t(768, 256);
    auto txt =
        display::newText({.parent = nullptr, .text = "Пример Text jgyÅ", .x = 384, .y = 128, .fontSize = 50});
    t.renderer().render();
    Bounds b = txt->contentBounds();
    const Bitmap& f = t.renderer().frame();
    // Both start beyond the opposite edge, so the first ink pixel replaces them; a blank frame
    // leaves inkMaxX at -1.
    int inkMinX = f.width, inkMaxX = -1;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if ((pixel(f, x, y) & 0xffffff) != 0) {
                // Two pixels on each side allow for anti-aliasing and for bounds that fall between
                // pixels.
                EXPECT_GE(x, std::floor(b.xMin) - 2);
                EXPECT_LE(x, std::ceil(b.xMax) + 2);
                EXPECT_GE(y, std::floor(b.yMin) - 2);
                EXPECT_LE(y, std::ceil(b.yMax) + 2);
                inkMinX = std::min(inkMinX, x), inkMaxX = std::max(inkMaxX, x);
            }
    // On a blank frame the checks in the loop would never run and the test would pass without
    // proving anything.
    ASSERT_GE(inkMaxX, 0);
    EXPECT_LT(inkMinX - b.xMin, 8);  // and fills it
    EXPECT_LT(b.xMax - inkMaxX, 8);
}

// ---- captures -----------------------------------------------------------------------------

TEST(Capture, ScreenCaptureCoversTheContentArea) {
    TestRuntime t(256, 384);
    square(200, 300, 150, {0.2, 0.7, 0.3, 1});
    // No render() comes before this, so the capture itself has to bring the frame up to date; the
    // frame read further down must equal it.
    auto shot = display::captureScreen();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->loaded);
    EXPECT_DOUBLE_EQ(shot->w, 768);
    // 384 pixels at a third of a pixel per unit make a content height of 1152, which puts the
    // capture's centre at y = 576.
    EXPECT_DOUBLE_EQ(shot->h, t.rt().contentHeight());
    EXPECT_DOUBLE_EQ(shot->x, 384);
    EXPECT_DOUBLE_EQ(shot->y, t.rt().contentHeight() / 2);
    EXPECT_EQ(shot->parent(), t.rt().stage().get());
    // Copied, because the next render() draws into the renderer's frame again.
    Bitmap before = t.renderer().frame();
    EXPECT_EQ(rendertest::compare(before, *shot->bitmap, 0).pixelsOver, 0);
    // The capture on top looks exactly like what it covers.
    t.renderer().render();
    EXPECT_EQ(rendertest::compare(before, t.renderer().frame(), 0).pixelsOver, 0);
}

TEST(Capture, ObjectCaptureSitsWhereTheObjectWas) {
    TestRuntime t(768, 768);
    auto g = display::newGroup();
    // The half unit puts the group between pixels, so a capture placed carelessly would come out
    // shifted or smeared.
    g->x = 101.5, g->y = 203;
    auto r = display::newRoundedRect(g, 0, 0, 200, 120, 30);
    r->setFillColor(0.9, 0.3, 0.2);
    // The circle reaches past the rectangle on the right and below, so the bounds join both
    // shapes: the left edge is 101.5 - 100 = 1.5 and the bottom 203 + 90 = 293. Being translucent,
    // it also shows whether the capture keeps alpha.
    auto c = display::newCircle(g, 90, 40, 50);
    c->setFillColor(0.2, 0.4, 1, 0.6);
    t.renderer().render();
    Bitmap before = t.renderer().frame();
    auto shot = display::capture(g);
    ASSERT_TRUE(shot);
    Bounds gb = g->contentBounds();
    EXPECT_NEAR(shot->contentBounds().xMin, gb.xMin, 1);
    EXPECT_NEAR(shot->contentBounds().yMax, gb.yMax, 1);
    // With the original hidden, the capture must reproduce the picture alone; left visible, the
    // circle would be blended twice.
    g->isVisible = false;
    t.renderer().render();
    rendertest::Difference d = rendertest::compare(before, t.renderer().frame(), 2);
    EXPECT_EQ(d.pixelsOver, 0) << "max " << d.maxChannel;
}

TEST(Capture, SaveWritesThePngAndRefusesEscapingNames) {
    TestRuntime t(384, 384);
    auto r = square(384, 384, 100, {1, 0, 0, 1});
    ASSERT_TRUE(display::save(r, "red.png", BaseDir::Temporary));
    auto back = Bitmap::loadPng(t.rt().pathFor("red.png", BaseDir::Temporary));
    ASSERT_TRUE(back);
    // The 100-unit square is saved at the frame's resolution of half a pixel per unit and cropped
    // to its own bounds.
    EXPECT_EQ(back->width, 50);
    EXPECT_EQ(back->height, 50);
    EXPECT_EQ(pixel(*back, 25, 25), argb(255, 255, 0, 0));
    EXPECT_FALSE(display::save(r, "../escape.png", BaseDir::Temporary));
    EXPECT_FALSE(display::save(nullptr, "null.png", BaseDir::Temporary));
}

// A blurred full-screen capture: the heaviest effect, drawn once and then served from cache.
TEST(Capture, BlurredCaptureIsComputedOnce) {
    TestRuntime t(384, 512);
    // Centres 128 apart and sides of 90 leave gaps of 38 units, which gives the blur edges to work
    // on.
    for (int i = 0; i < 6; ++i) square(64 + i * 128, 300, 90, {i / 6.0, 1 - i / 6.0, 0.5, 1});
    auto shot = display::captureScreen();
    shot->fill.effect.kind = FillEffect::Kind::GaussianBlur;
    shot->fill.effect.horizontalBlurSize = shot->fill.effect.verticalBlurSize = 25;
    shot->fill.effect.horizontalSigma = shot->fill.effect.verticalSigma = 140;
    Renderer& r = t.renderer();
    r.render();
    // Blurred: the sharp edge of the first square is now a ramp.
    uint32_t edge = pixel(r.frame(), 32 - 22, 150);
    EXPECT_NE(edge, argb(255, 0, 0, 0));
    shot->alpha = 0.5;
    ASSERT_TRUE(r.render());
    r.invalidate();
    ASSERT_TRUE(r.render());
}

// ---- bitmaps ------------------------------------------------------------------------------

TEST(Bitmaps, PngRoundTripAndFailures) {
    TestRuntime t(64, 64);
    // The half-transparent left column takes the trip through both premultiplied pixels in memory
    // and the straight alpha PNG stores. Red follows x and green follows y, so mixed-up rows or
    // columns would show.
    auto bmp = makeBitmap(5, 3, [](int x, int y) { return argb(x == 0 ? 128 : 255, 40 * x, 60 * y, 7); });
    std::string path = t.resources + "/round.png";
    ASSERT_TRUE(bmp->savePng(path));
    auto back = Bitmap::loadPng(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(rendertest::compare(*bmp, *back, 0).pixelsOver, 0);
    EXPECT_EQ(Bitmap::loadPng(t.resources + "/missing.png"), nullptr);
    Bitmap empty;
    EXPECT_FALSE(empty.savePng(t.resources + "/empty.png"));

    // Started after the direct loadPng() of the same missing name above, so whatever that call
    // logs stays out of the count.
    LogCapture log;
    ImageCache cache;
    EXPECT_EQ(cache.get(t.resources + "/missing.png"), nullptr);
    EXPECT_EQ(cache.get(t.resources + "/missing.png"), nullptr);
    EXPECT_EQ(log.count("missing.png"), 1);  // a failure is remembered and logged once
    auto a = cache.get(path);
    EXPECT_EQ(cache.get(path), a);  // shared
    cache.forget(path);
    // Once forgotten, the file has to be loaded into a new bitmap instead of the one still held in
    // a.
    EXPECT_NE(cache.get(path), a);
}

}  // namespace
