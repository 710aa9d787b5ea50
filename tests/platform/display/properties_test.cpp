// Numeric properties by name (what transitions tween) and fill effects.
#include "platform/display/fixture.h"

namespace platform {
namespace {

using namespace display;
using Properties = testing::RuntimeTest;

// Each name is paired with a pointer to the member it stands for, so the write is checked at the
// field itself. Comparing setProperty with getProperty alone would miss a name wired to the wrong
// field in both.
TEST_F(Properties, EveryCommonNameReadsAndWritesItsField) {
    struct Case {
        const char* name;
        double DisplayObject::*field;
    };
    const Case cases[] = {
        {"x", &DisplayObject::x},
        {"y", &DisplayObject::y},
        {"xScale", &DisplayObject::xScale},
        {"yScale", &DisplayObject::yScale},
        {"rotation", &DisplayObject::rotation},
        {"alpha", &DisplayObject::alpha},
        {"anchorX", &DisplayObject::anchorX},
        {"anchorY", &DisplayObject::anchorY},
        {"strokeWidth", &DisplayObject::strokeWidth},
        {"maskX", &DisplayObject::maskX},
        {"maskY", &DisplayObject::maskY},
        {"maskScaleX", &DisplayObject::maskScaleX},
        {"maskScaleY", &DisplayObject::maskScaleY},
        {"maskRotation", &DisplayObject::maskRotation},
    };
    auto r = newRect(nullptr, 0, 0, 10, 10);
    double v = 0.25;
    for (const auto& c : cases) {
        // Every name gets a different value, from 1.25 for x to 14.25 for maskRotation, so a write
        // that lands in a neighbour's field shows up. Quarters are exact in binary, which lets the
        // read be compared with plain equality. Alpha receives 6.25 and must return it, so nothing
        // is clamped on this path.
        v += 1;
        EXPECT_TRUE(r->setProperty(c.name, v)) << c.name;
        EXPECT_DOUBLE_EQ((*r).*(c.field), v) << c.name;
        EXPECT_EQ(r->getProperty(c.name), v) << c.name;
    }
}

TEST_F(Properties, SizeColourAndKindSpecificNames) {
    auto rect = newRect(nullptr, 0, 0, 10, 20);
    // Reads return an optional, so this comparison also fails when the name is not known at all.
    EXPECT_EQ(rect->getProperty("width"), 10);
    EXPECT_TRUE(rect->setProperty("height", 30));
    EXPECT_DOUBLE_EQ(rect->h, 30);
    EXPECT_FALSE(rect->getProperty("path.radius"));  // plain rectangles have no corners
    EXPECT_FALSE(rect->setProperty("path.radius", 3));

    rect->setFillColor(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(rect->getProperty("fill.r"), 0.1);
    EXPECT_EQ(rect->getProperty("fill.a"), 0.4);
    // Writes a single channel in place, which is how a colour can be tweened one component at a
    // time.
    EXPECT_TRUE(rect->setProperty("fill.g", 0.9));
    EXPECT_DOUBLE_EQ(rect->fill.color.g, 0.9);

    auto rounded = newRoundedRect(nullptr, 0, 0, 10, 10, 3);
    EXPECT_EQ(rounded->getProperty("path.radius"), 3);
    EXPECT_TRUE(rounded->setProperty("path.radius", 5));
    EXPECT_DOUBLE_EQ(rounded->cornerRadius, 5);

    auto circle = newCircle(nullptr, 0, 0, 4);
    EXPECT_EQ(circle->getProperty("path.radius"), 4);
    EXPECT_TRUE(circle->setProperty("path.radius", 6));
    // Width is derived from the radius: 6 gives 12.
    EXPECT_EQ(circle->getProperty("width"), 12);

    auto group = newGroup();
    newRect(group, 0, 0, 10, 10);
    // The child makes the group 10 wide, so asking for 20 sets the scale to 20 / 10 = 2. Without a
    // child there would be no width to scale from.
    EXPECT_TRUE(group->setProperty("width", 20));  // a group scales
    EXPECT_DOUBLE_EQ(group->xScale, 2);
    EXPECT_FALSE(group->getProperty("fill.r"));  // no fill to tween
    EXPECT_FALSE(group->setProperty("fill.r", 1));

    // Near misses of valid names: a prefix with no parameter after it, one extra character, the
    // wrong case. Matching is exact, and an unknown name gives an empty result or false instead of
    // a throw.
    for (const char* unknown : {"", "bogus", "fill.x", "fill.effect.", "path.radius2", "X"}) {
        EXPECT_FALSE(rect->getProperty(unknown)) << unknown;
        EXPECT_FALSE(rect->setProperty(unknown, 1)) << unknown;
    }
}

TEST_F(Properties, FillColourKeepsEffectAndImage) {
    auto r = newRect(nullptr, 0, 0, 10, 10);
    r->fill.effect = FillEffect::named("filter.hue");
    // The effect is set before the colour, so the checks show that a new colour replaces neither
    // it nor the kind of paint.
    r->setFillColor(1, 0, 0);
    EXPECT_EQ(r->fill.kind, Paint::Kind::Solid);
    EXPECT_EQ(r->fill.effect.kind, FillEffect::Kind::Hue);

    r->fill = Paint::image("pic.png");
    r->setFillColor(0.5, 0.5, 0.5);  // tints the picture
    EXPECT_EQ(r->fill.kind, Paint::Kind::Image);
    EXPECT_EQ(r->fill.imagePath, "pic.png");
    EXPECT_DOUBLE_EQ(r->fill.color.r, 0.5);

    r->setStrokeColor(0, 1, 0, 0.5);
    // Compares the whole paint, so a stroke colour must leave the stroke equal to a freshly made
    // solid one.
    EXPECT_EQ(r->stroke, Paint::solid(0, 1, 0, 0.5));
}

TEST_F(Properties, EffectsByNameAndTheirParameters) {
    struct Case {
        const char* name;
        FillEffect::Kind kind;
        std::vector<std::string> params;
    };
    using K = FillEffect::Kind;
    const Case cases[] = {
        {"filter.hue", K::Hue, {"angle"}},
        {"filter.blurGaussian",
         K::GaussianBlur,
         {"horizontalBlurSize", "horizontalSigma", "verticalBlurSize", "verticalSigma"}},
        {"filter.linearWipe", K::LinearWipe, {"progress", "smoothness", "directionX", "directionY"}},
        {"filter.radialWipe", K::RadialWipe, {"progress", "smoothness", "centerX", "centerY"}},
        {"filter.exposure", K::Exposure, {"exposure"}},
        {"filter.grayscale", K::Grayscale, {}},
        {"filter.unknown", K::None, {}},
    };
    // Every parameter that occurs in the table. Each effect is tried with all of them, so those it
    // must refuse are checked as well as those it takes.
    const std::vector<std::string> all = {"angle",           "horizontalBlurSize",
                                          "horizontalSigma", "verticalBlurSize",
                                          "verticalSigma",   "progress",
                                          "smoothness",      "directionX",
                                          "directionY",      "centerX",
                                          "centerY",         "exposure"};
    for (const auto& c : cases) {
        // A fresh effect for each case, so no parameter value carries over. An unknown name yields
        // kind None, which takes no parameters.
        FillEffect e = FillEffect::named(c.name);
        EXPECT_EQ(e.kind, c.kind) << c.name;
        for (const auto& p : all) {
            bool accepted = std::find(c.params.begin(), c.params.end(), p) != c.params.end();
            EXPECT_EQ(e.param(p).has_value(), accepted) << c.name << " " << p;
            // The setter's result must agree with whether the getter has a value: a linear wipe
            // takes progress but refuses angle.
            EXPECT_EQ(e.setParam(p, 0.75), accepted) << c.name << " " << p;
            if (accepted) {
                EXPECT_EQ(e.param(p), 0.75) << c.name << " " << p;
            }
        }
    }
    // Through the object, as a transition sees it.
    auto r = newRect(nullptr, 0, 0, 10, 10);
    // With no effect set there is nothing to hold the value, so the write fails; once the wipe is
    // chosen, the same name reads its default of 0.
    EXPECT_FALSE(r->setProperty("fill.effect.progress", 0.5));
    r->fill.effect = FillEffect::named("filter.linearWipe");
    EXPECT_EQ(r->getProperty("fill.effect.progress"), 0.0);
    EXPECT_TRUE(r->setProperty("fill.effect.progress", 0.5));
    EXPECT_DOUBLE_EQ(r->fill.effect.progress, 0.5);
    EXPECT_FALSE(r->getProperty("fill.effect.angle"));
}

}  // namespace
}  // namespace platform
