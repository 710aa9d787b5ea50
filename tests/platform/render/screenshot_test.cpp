// Screenshot tests: small scenes drawn headless and compared with the PNGs under golden/.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/display.h"
#include "platform/renderer.h"
#include "render_support.h"

using namespace platform;
using rendertest::argb;
using rendertest::makeBitmap;
using rendertest::TestRuntime;

namespace {

// A colourful 64 x 64 test picture: hue across, brightness down, a dark frame.
std::shared_ptr<Bitmap> picture() {
    return makeBitmap(64, 64, [](int x, int y) {
        // Columns and rows 0 to 2 and 61 to 63 form the frame, three pixels on each side.
        if (x < 3 || y < 3 || x > 60 || y > 60) return argb(255, 20, 20, 30);
        // Red grows to the right, green downwards, and blue falls along the diagonal from 255 to
        // 0, since x + y reaches at most 126. Pixel (32, 32) becomes (129, 129, 126). The corners
        // differ in colour, so a flipped or turned picture is noticed.
        int r = 255 * x / 63, g = 255 * y / 63, b = 255 - 255 * (x + y) / 126;
        return argb(255, r, g, b);
    });
}

// Fills in the image by hand instead of loading a file, so scenes need no picture on disk. It uses
// the current runtime, which must therefore exist; a null parent means the stage. Sizes are in
// content units, independent of the 64-pixel bitmap.
std::shared_ptr<ImageObject> pictureAt(const GroupPtr& parent, double x, double y, double w, double h) {
    auto img = ImageObject::create(&runtime());
    img->bitmap = picture();
    img->loaded = true;
    img->w = w;
    img->h = h;
    img->x = x;
    img->y = y;
    (parent ? parent : runtime().stage())->insert(img);
    return img;
}

std::shared_ptr<RectObject> rect(double x, double y, double w, double h, Color c,
                                 const GroupPtr& parent = nullptr) {
    auto r = display::newRect(parent, x, y, w, h);
    r->setFillColor(c);
    return r;
}

// Writes a white disc on black, the classic mask picture, into the resources folder.
void writeDiscMask(const std::string& folder, const std::string& name, int size) {
    // This format has no alpha, so the mask's shape is carried by brightness alone.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The radius stops 4 pixels short of the edge, 124 for a size of 256, so the disc is closed
    // off by black all round.
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 4, 0, 2 * M_PI);
    cairo_fill(cr);
    // The surface holds its own reference and outlives the drawing context; it is released after
    // the file has been written.
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (folder + "/" + name).c_str());
    cairo_surface_destroy(s);
}

// A width of 0 means no wrapping. The object is returned so that scenes can set colour, anchor or
// rotation, all of which take effect at the first render.
std::shared_ptr<TextObject> text(const std::string& t, double x, double y, double size,
                                 const std::string& font = "CoreMellowCpRegular", double width = 0,
                                 TextObject::Align align = TextObject::Align::Left) {
    display::TextOptions o;
    o.text = t;
    o.x = x;
    o.y = y;
    o.fontSize = size;
    o.font = font;
    o.width = width;
    o.align = align;
    return display::newText(o);
}

// The name serves both as the golden's file name and as the end of the test's name, so it has to
// be unique and made of letters, digits and underscores, as GoogleTest demands. Width and height
// are the frame's pixels, while build places objects in content units.
struct Scene {
    const char* name;
    int width, height;
    std::function<void(TestRuntime&)> build;
};

// GoogleTest finds this by its name and argument type when it prints a parameter; without it a
// failing scene would be shown as raw bytes.
void PrintTo(const Scene& s, std::ostream* os) {
    *os << s.name;
}

// Backdrop of several scenes. Drawn 760 units wide around 384 it spans 4 to 764, so a thin black
// rim stays visible.
const Color kGrey{0.3, 0.3, 0.35, 1};

// A scene has to put at least one object on the stage, because the incremental test takes the
// first and last child without asking.
const Scene kScenes[] = {
    {"anchors", 256, 256,
     [](TestRuntime&) {
         rect(384, 384, 760, 760, kGrey);
         // Three squares on the same point with different anchors, and a marker on it.
         auto a = rect(384, 384, 200, 200, {0.9, 0.2, 0.2, 1});
         // Anchored at its top-left corner the square spans 384 to 584, the centred one 284 to
         // 484, and the one anchored bottom-right 184 to 384.
         a->anchorX = 0, a->anchorY = 0;
         auto b = rect(384, 384, 200, 200, {0.2, 0.8, 0.2, 0.8});
         auto c = rect(384, 384, 200, 200, {0.2, 0.3, 0.9, 0.8});
         c->anchorX = 1, c->anchorY = 1;
         (void)b;
         // A group anchoring its children at their bottom-right corner.
         auto g = display::newGroup();
         // The two children together span -50 to 110 by -30 to 80, a box of 160 x 110. With its
         // bottom-right corner at (700, 700) the box starts at (540, 590).
         g->anchorChildren = true;
         g->anchorX = 1, g->anchorY = 1;
         g->x = 700, g->y = 700;
         rect(0, 0, 100, 60, {1, 1, 0, 1}, g);
         rect(80, 50, 60, 60, {1, 0.5, 0, 1}, g);
         display::newCircle(nullptr, 384, 384, 10)->setFillColor(1, 1, 1);
     }},
    {"rotation", 256, 256,
     [](TestRuntime&) {
         rect(384, 384, 760, 760, kGrey);
         auto r = rect(200, 200, 240, 120, {0.9, 0.6, 0.1, 1});
         r->rotation = 30;
         auto img = pictureAt(nullptr, 560, 220, 200, 200);
         img->rotation = -45;
         // An uneven scale combined with a rotation shows their order: scaled first, the picture
         // stays a rectangle of 160 x 200; rotated first, it would be skewed.
         img->xScale = 0.8;
         auto g = display::newGroup();
         g->x = 384, g->y = 560;
         // The triangle has no rotation of its own, so it tips onto its side through the group
         // alone.
         g->rotation = 90;
         auto p = display::newPolygon(g, 0, 0, {{0, -120}, {100, 80}, {-100, 80}});
         p->setFillColor(0.3, 0.8, 0.9);
         p->setStrokeColor(1, 1, 1);
         p->strokeWidth = 8;
         auto line = display::newLine(nullptr, 40, 740, 728, 620);
         line->setStrokeColor(1, 0.2, 0.6);
         line->strokeWidth = 12;
     }},
    {"shapes", 256, 256,
     [](TestRuntime&) {
         auto rr = display::newRoundedRect(nullptr, 200, 200, 300, 200, 40);
         rr->setFillColor(0.2, 0.6, 0.9);
         rr->setStrokeColor(1, 1, 1);
         rr->strokeWidth = 10;
         auto c = display::newCircle(nullptr, 560, 200, 120);
         c->setFillColor(0.9, 0.9, 0.2, 0.7);
         c->setStrokeColor(0.8, 0.1, 0.1);
         c->strokeWidth = 16;
         auto r = display::newRect(nullptr, 384, 560, 600, 200);
         // With no fill, just the stroke is drawn and the inside must leave what is behind it
         // visible.
         r->fill = Paint::none();
         r->setStrokeColor(0.4, 1, 0.4);
         r->strokeWidth = 20;
         // A group at half opacity: overlapping children must not show through each other.
         auto g = display::newGroup();
         // The children overlap from x = 320 to 400. Fading each by itself would give 1 - 0.5 x
         // 0.5 = 75 % red there, so the group has to be drawn as a whole and then faded to an even
         // 50 %.
         g->alpha = 0.5;
         rect(300, 560, 200, 120, {1, 0, 0, 1}, g);
         rect(420, 560, 200, 120, {1, 0, 0, 1}, g);
     }},
    {"mask", 256, 256,
     [](TestRuntime& t) {
         // The file must be in the resources folder before newMask() asks for it by name.
         writeDiscMask(t.resources, "disc.png", 256);
         rect(384, 384, 760, 760, kGrey);
         auto img = pictureAt(nullptr, 250, 384, 400, 400);
         img->setMask(display::newMask("disc.png"));
         // A masked group, the mask moved, scaled and rotated.
         auto g = display::newGroup();
         g->x = 580, g->y = 384;
         rect(0, 0, 300, 500, {0.9, 0.5, 0.1, 1}, g);
         // The upright stripe shows that the settings below move the mask and leave the group's
         // content where it is.
         rect(0, 0, 100, 500, {0.1, 0.2, 0.9, 1}, g);
         g->setMask(display::newMask("disc.png"));
         g->maskX = 30;
         g->maskScaleX = 1.0;
         // Stretching the disc into an ellipse is what makes the rotation visible; a turned circle
         // would look the same.
         g->maskScaleY = 1.6;
         g->maskRotation = 20;
     }},
    {"blend_modes", 256, 256,
     [](TestRuntime&) {
         pictureAt(nullptr, 384, 384, 768, 768);
         const BlendMode modes[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Multiply,
                                    BlendMode::Screen};
         // The remainder picks the column and the quotient the row: Normal top left, Add top
         // right, Multiply bottom left, Screen bottom right. A radius of 150 on centres 384 apart
         // keeps the circles from touching.
         for (int i = 0; i < 4; ++i) {
             auto c = display::newCircle(nullptr, 192 + (i % 2) * 384, 192 + (i / 2) * 384, 150);
             c->setFillColor(0.8, 0.4, 0.6);
             c->blendMode = modes[i];
         }
     }},
    {"effect_hue", 128, 128,
     [](TestRuntime&) {
         pictureAt(nullptr, 384, 384, 700, 700)->fill.effect = [] {
             FillEffect e = FillEffect::named("filter.hue");
             e.kind = FillEffect::Kind::Hue;
             e.angle = 120;
             return e;
         }();
     }},
    {"effect_blur", 128, 128,
     [](TestRuntime&) {
         auto img = pictureAt(nullptr, 384, 384, 700, 700);
         img->fill.effect.kind = FillEffect::Kind::GaussianBlur;
         img->fill.effect.horizontalBlurSize = 25;
         // A sigma this large against a size of 25 weighs the samples almost equally: at a
         // distance of 25 the weight is still exp(-625 / 39200), about 0.98. The vertical values
         // differ clearly, so swapped axes would show.
         img->fill.effect.horizontalSigma = 140;
         img->fill.effect.verticalBlurSize = 9;
         img->fill.effect.verticalSigma = 3;
     }},
    {"effect_blur_shape", 128, 128,
     [](TestRuntime&) {
         // Here the effect works on a plain coloured shape, which has no bitmap to take its pixels
         // from.
         auto r = rect(384, 384, 300, 300, {1, 1, 1, 1});
         r->fill.effect.kind = FillEffect::Kind::GaussianBlur;
         r->fill.effect.horizontalBlurSize = 60;
         r->fill.effect.verticalBlurSize = 60;
         r->fill.effect.horizontalSigma = r->fill.effect.verticalSigma = 20;
     }},
    {"effect_linear_wipe", 128, 128,
     [](TestRuntime&) {
         auto img = pictureAt(nullptr, 384, 384, 700, 700);
         img->fill.effect.kind = FillEffect::Kind::LinearWipe;
         img->fill.effect.progress = 0.4;
         img->fill.effect.smoothness = 0.3;
         // Equal parts in x and y make the wipe run diagonally across the picture.
         img->fill.effect.directionX = 1;
         img->fill.effect.directionY = 1;
     }},
    {"effect_radial_wipe", 128, 128,
     [](TestRuntime&) {
         auto img = pictureAt(nullptr, 384, 384, 700, 700);
         img->fill.effect.kind = FillEffect::Kind::RadialWipe;
         img->fill.effect.progress = 0.3;
         img->fill.effect.smoothness = 0.1;
     }},
    {"effect_exposure", 128, 128,
     [](TestRuntime&) {
         auto img = pictureAt(nullptr, 384, 384, 700, 700);
         img->fill.effect.kind = FillEffect::Kind::Exposure;
         img->fill.effect.exposure = 1.1;
     }},
    {"effect_grayscale", 128, 128,
     [](TestRuntime&) {
         auto img = pictureAt(nullptr, 384, 384, 700, 700);
         img->fill.effect.kind = FillEffect::Kind::Grayscale;
         // A solid colour has to turn grey just as image pixels do, so both kinds of fill are in
         // the scene.
         auto r = rect(384, 600, 400, 100, {0.9, 0.2, 0.2, 1});
         r->fill.effect.kind = FillEffect::Kind::Grayscale;
     }},
    {"tint", 128, 128,
     [](TestRuntime&) {
         auto img = pictureAt(nullptr, 384, 384, 700, 700);
         // Three different channel values, so that exchanged colour channels would change the
         // result.
         img->setFillColor(0.2, 0.6, 1.0, 0.8);
     }},
    {"text", 384, 384,
     [](TestRuntime&) {
         rect(384, 384, 768, 768, {0.15, 0.15, 0.2, 1});
         text("Hello, World!", 384, 60, 48, "CoreMellowCpRegular");
         text("Привет, мир!", 384, 140, 48, "CoreMellowCpBold")->setFillColor(1, 0.85, 0.3);
         text("Выборы 2024 — PTSansBold", 384, 220, 40, "PTSansBold")->setFillColor(0.5, 1, 0.6);
         auto wrapped = text("Многострочный текст переносится по словам внутри ширины", 384, 420, 34,
                             "CoreMellowCpRegular", 500, TextObject::Align::Center);
         wrapped->setFillColor(0.9, 0.9, 1);
         // The explicit line break gives two lines of unequal length, which shows the alignment
         // inside the 300-unit box.
         auto right = text("right aligned\nsecond line", 700, 620, 30, "CoreMellowCpRegular", 300,
                           TextObject::Align::Right);
         // The box now ends at x = 700 and spans 400 to 700.
         right->anchorX = 1;
         auto rotated = text("Поворот", 150, 650, 40, "CoreMellowCpBold");
         rotated->rotation = -30;
     }},
    {"text_clipped", 384, 192,
     [](TestRuntime&) {
         display::TextOptions o;
         o.text = "Первая строка\nвторая строка\nтретья строка\nчетвёртая";
         o.x = 384;
         o.y = 192;
         o.width = 600;
         // Four lines of size 36 need at least 144 units, so they cannot fit and the height has to
         // cut the text off.
         o.height = 100;
         o.fontSize = 36;
         auto t = display::newText(o);
         t->setFillColor(1, 1, 1);
     }},
    {"placeholder", 256, 256,
     [](TestRuntime&) {
         // The result is used straight away, so a missing file must still yield an object. This
         // one is told its size, while the image below has none to go by.
         display::newImageRect(nullptr, "images/does-not-exist.png", 300, 200)->x = 250;
         auto big = display::newImage(nullptr, "images/also-missing.png");
         big->x = 600, big->y = 600;
         big->xScale = big->yScale = 2;
     }},
    {"container", 256, 256,
     [](TestRuntime&) {
         rect(384, 384, 760, 760, kGrey);
         auto c = display::newContainer(nullptr, 400, 300);
         c->x = 384, c->y = 384;
         // A turned container needs a clip that turns with it; an upright clip box would show in
         // the golden.
         c->rotation = 10;
         // Child positions count from the container's centre. The picture reaches 300 units each
         // way, but the container ends at 200 across and 150 down.
         pictureAt(c, 0, 0, 600, 600);
         rect(150, 100, 200, 200, {1, 1, 1, 1}, c);
         // A clipped child that wants to be far outside: nothing of it shows.
         rect(600, 0, 100, 100, {1, 0, 0, 1}, c);
     }},
};

class Screenshot : public ::testing::TestWithParam<Scene> {};

TEST_P(Screenshot, MatchesGolden) {
    const Scene& s = GetParam();
    TestRuntime t(s.width, s.height);
    s.build(t);
    // Stops here if nothing was drawn, before an untouched frame is compared with the golden.
    ASSERT_TRUE(t.renderer().render());
    std::string problem = rendertest::checkGolden(t.renderer().frame(), s.name);
    // An empty string means a match; otherwise the text printed by the failure tells what differs.
    EXPECT_EQ(problem, "");
}

// The same scene drawn in pieces (damage only) must equal a full redraw after each change.
TEST_P(Screenshot, IncrementalFramesEqualFullRedraw) {
    const Scene& s = GetParam();
    TestRuntime t(s.width, s.height);
    s.build(t);
    Renderer& r = t.renderer();
    r.render();
    // A reference to the live list, so each change below picks its object from the order the
    // earlier changes left behind.
    const auto& kids = t.rt().stage()->children();
    // The changes add up instead of starting from a fresh scene. Moves such as 37 units come to
    // about 12.3 pixels on a 256-pixel frame, so edges land between pixels as well.
    std::vector<std::function<void()>> changes = {
        [&] { kids.back()->x += 37; },
        [&] { kids.front()->rotation += 15; },
        [&] { kids.back()->alpha = 0.5; },
        [&] {
            // A scene with a single child has nothing to reorder.
            if (kids.size() > 1) kids[kids.size() / 2]->toFront();
        },
        [&] { kids.back()->isVisible = false; },
        [&] {
            // The size is unsigned, so with one child the index size() - 2 would wrap round to a
            // huge number. The check also keeps the last child, which later changes still need.
            if (kids.size() > 1) kids[kids.size() - 2]->removeSelf();
        },
        [&] {
            rect(100, 100, 80, 80, {0, 1, 1, 1});
        },
        [&] {
            // Moves hidden children along with the visible ones, so nearly the whole picture is
            // damaged at once.
            for (auto& c : kids) c->y -= 11;
        },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        r.render();
        // Copied before the full redraw below replaces the frame. That full redraw is also the
        // clean start for the next change, so an error cannot carry over from one step to the
        // next.
        Bitmap partial = r.frame();
        r.invalidate();
        r.render();
        // Clipped rasterisation may shift an edge pixel by a few levels; stale or missing
        // drawing differs by far more.
        rendertest::Difference d = rendertest::compare(partial, r.frame(), 8);
        EXPECT_EQ(d.pixelsOver, 0) << s.name << " after change " << i << " (max " << d.maxChannel << ")";
    }
}

// Registers both tests for each scene and names them after it, for example
// Scenes/Screenshot.MatchesGolden/anchors, so a single scene can be run by filter.
INSTANTIATE_TEST_SUITE_P(Scenes, Screenshot, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& i) { return std::string(i.param.name); });

}  // namespace
