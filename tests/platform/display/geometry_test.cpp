// Transforms, anchors, bounds and sizes.
#include <cmath>

#include "platform/display/fixture.h"
#include "platform/text_layout.h"

namespace platform {
namespace {

using namespace display;
using Geometry = testing::RuntimeTest;

// Sines and cosines of right angles are not exact in floating point, so coordinates are compared
// within this distance.
constexpr double kEps = 1e-9;

void expectPoint(Point got, Point want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, kEps) << what;
    EXPECT_NEAR(got.y, want.y, kEps) << what;
}

void expectBounds(Bounds got, Bounds want, const std::string& what = "") {
    EXPECT_NEAR(got.xMin, want.xMin, kEps) << what;
    EXPECT_NEAR(got.yMin, want.yMin, kEps) << what;
    EXPECT_NEAR(got.xMax, want.xMax, kEps) << what;
    EXPECT_NEAR(got.yMax, want.yMax, kEps) << what;
}

// A 100 x 50 rectangle at (200, 100) in a group at the origin; local coordinates are centred
// on its box.
TEST_F(Geometry, RectangleLocalToContent) {
    // Anchors are fractions of the box, 0 for left or top and 1 for right or bottom. Rotation is
    // in degrees, and y grows downwards.
    struct Case {
        const char* what;
        double anchorX, anchorY, xScale, yScale, rotation;
        Point local, content;
    };
    // The order is: subtract the anchor point, scale, rotate, then move to the position. For
    // "rotation about the anchor", (-50, -25) less the corner (50, 25) is (-100, -50); a clockwise
    // quarter turn maps (x, y) to (-y, x), giving (50, -100); adding (200, 100) gives (250, 0).
    const Case cases[] = {
        {"centre sits on the position", 0.5, 0.5, 1, 1, 0, {0, 0}, {200, 100}},
        {"top-left anchor: box corner on the position", 0, 0, 1, 1, 0, {-50, -25}, {200, 100}},
        {"top-left anchor: centre", 0, 0, 1, 1, 0, {0, 0}, {250, 125}},
        {"bottom-right anchor", 1, 1, 1, 1, 0, {50, 25}, {200, 100}},
        {"scale about the reference point", 0.5, 0.5, 2, 3, 0, {10, 5}, {220, 115}},
        {"scale with a corner anchor", 0, 0, 2, 2, 0, {50, 25}, {400, 200}},
        {"rotation is clockwise", 0.5, 0.5, 1, 1, 90, {10, 0}, {200, 110}},
        {"rotation about the anchor", 1, 1, 1, 1, 90, {-50, -25}, {250, 0}},
        {"half turn", 0.5, 0.5, 1, 1, 180, {10, 5}, {190, 95}},
        {"negative angle", 0.5, 0.5, 1, 1, -90, {10, 0}, {200, 90}},
        {"mirror", 0.5, 0.5, -1, 1, 0, {10, 5}, {190, 105}},
        {"scale then rotate", 0.5, 0.5, 2, 1, 90, {10, 0}, {200, 120}},
    };
    auto g = newGroup();
    for (const auto& c : cases) {
        auto r = newRect(g, 200, 100, 100, 50);
        r->anchorX = c.anchorX;
        r->anchorY = c.anchorY;
        r->xScale = c.xScale;
        r->yScale = c.yScale;
        r->rotation = c.rotation;
        expectPoint(r->localToContent(c.local.x, c.local.y), c.content, c.what);
        // The same pair is run backwards, so each case also checks the inverse transform.
        expectPoint(r->contentToLocal(c.content.x, c.content.y), c.local, std::string(c.what) + " (back)");
        // Leaves the group empty for the next case.
        r->removeSelf();
    }
}

TEST_F(Geometry, ThroughTheParentChain) {
    auto outer = newGroup();
    outer->x = 100;
    outer->y = 100;
    outer->rotation = 90;
    outer->xScale = outer->yScale = 2;
    auto inner = newGroup(outer);
    inner->x = 10;
    auto r = newRect(inner, 0, 5, 4, 4);
    // (10, 5) in outer -> scaled (20, 10) -> turned (-10, 20) -> moved (90, 120).
    expectPoint(r->localToContent(0, 0), {90, 120}, "centre");
    expectPoint(r->contentToLocal(90, 120), {0, 0}, "back");
    // The rectangle's centre lies at (0, 5) in the inner group, so both objects must agree on
    // where it is.
    expectPoint(inner->localToContent(0, 5), {90, 120}, "same point from the inner group");
    // The 4 x 4 box is doubled by the outer group to 8 x 8 around (90, 120); a quarter turn leaves
    // a square's bounds unchanged.
    expectBounds(r->contentBounds(), {86, 116, 94, 124});
}

TEST_F(Geometry, ObjectOutsideTheTreeUsesItsOwnTransform) {
    auto r = newRect(nullptr, 30, 40, 10, 10);
    // Without a parent the rectangle was placed on the stage, so it has to be detached to stand
    // outside the tree.
    stage()->detach(r);
    expectPoint(r->localToContent(0, 0), {30, 40}, "detached");
}

TEST_F(Geometry, DegenerateScaleDoesNotInvert) {
    auto r = newRect(nullptr, 30, 40, 10, 10);
    r->xScale = 0;
    // A zero scale maps many local points to one content point, so there is no inverse; the result
    // is (0, 0) instead of a division by zero.
    expectPoint(r->contentToLocal(30, 40), {0, 0}, "zero scale");
    EXPECT_TRUE(r->contentBounds().empty());
}

TEST_F(Geometry, GroupsDoNotAnchorChildrenUnlessAsked) {
    auto g = newGroup();
    g->x = 10;
    g->y = 10;
    g->anchorX = g->anchorY = 0;
    auto r = newRect(g, 0, 0, 100, 100);
    expectPoint(r->localToContent(0, 0), {10, 10}, "origin is the group's position");
    // The group's anchor of 0 has no effect yet: the 100 x 100 child stays centred on the group's
    // origin.
    expectBounds(g->localBounds(), {-50, -50, 50, 50});
    g->anchorChildren = true;
    // Now the box corner (-50, -50) is moved onto the group's position (10, 10), which pushes the
    // origin by 50 to (60, 60).
    expectPoint(r->localToContent(0, 0), {60, 60}, "anchored: the box corner sits on the position");
    expectBounds(g->contentBounds(), {10, 10, 110, 110});
}

TEST_F(Geometry, ContainerClipIsPlacedByItsAnchor) {
    auto c = newContainer(nullptr, 100, 60);
    c->x = 200;
    c->y = 200;
    auto r = newRect(c, 0, 0, 300, 300);  // larger than the clip
    expectPoint(r->localToContent(0, 0), {200, 200}, "child origin");
    // The bounds are those of the 100 x 60 clip, not of the larger child: 200 - 50 to 200 + 50
    // across and 200 - 30 to 200 + 30 down.
    expectBounds(c->contentBounds(), {150, 170, 250, 230}, "centred clip");
    EXPECT_DOUBLE_EQ(c->width(), 100);
    c->anchorX = c->anchorY = 0;
    // Unlike a group with anchorChildren, a container's anchor moves only the clip window and
    // leaves the child's origin alone.
    expectPoint(r->localToContent(0, 0), {200, 200}, "children stay");
    expectBounds(c->contentBounds(), {200, 200, 300, 260}, "corner clip");
    // Resizing a container changes its clip and does not scale its contents.
    c->setWidth(40);
    EXPECT_DOUBLE_EQ(c->clipWidth, 40);
    EXPECT_DOUBLE_EQ(c->xScale, 1);
}

TEST_F(Geometry, BoundsOfEveryKind) {
    auto circle = newCircle(nullptr, 50, 60, 10);
    expectBounds(circle->contentBounds(), {40, 50, 60, 70}, "circle");

    // A polygon is centred on its vertices' box.
    auto poly = newPolygon(nullptr, 100, 100, {{0, 0}, {40, 0}, {40, 20}});
    expectBounds(poly->contentBounds(), {80, 90, 120, 110}, "polygon");
    EXPECT_DOUBLE_EQ(poly->width(), 40);
    EXPECT_DOUBLE_EQ(poly->height(), 20);

    // A line sits on its first point and is as thick as its stroke.
    auto line = newLine(nullptr, 10, 20, 110, 20);
    EXPECT_DOUBLE_EQ(line->x, 10);
    // Half the stroke is added on all sides, so a line of width 1 from x 10 to 110 covers 9.5 to
    // 110.5.
    expectBounds(line->contentBounds(), {9.5, 19.5, 110.5, 20.5}, "line");
    line->append(100, 50);  // relative to the first point
    line->strokeWidth = 4;
    // The new point is (10 + 100, 20 + 50) = (110, 70), and half of the stroke of 4 adds 2: hence
    // 112 and 72.
    expectBounds(line->contentBounds(), {8, 18, 112, 72}, "line after append");
    line->anchorX = line->anchorY = 0;  // lines ignore anchors
    expectPoint(line->localToContent(0, 0), {10, 20}, "line origin");

    auto rr = newRoundedRect(nullptr, 0, 0, 20, 10, 3);
    rr->rotation = 90;
    expectBounds(rr->contentBounds(), {-5, -10, 5, 10}, "turned rounded rect");
    // The content size is measured after the turn, so 20 x 10 becomes 10 x 20, while width() still
    // gives the object's own 20.
    EXPECT_DOUBLE_EQ(rr->contentWidth(), 10);
    EXPECT_DOUBLE_EQ(rr->contentHeight(), 20);
    EXPECT_DOUBLE_EQ(rr->width(), 20);

    auto empty = newGroup();
    EXPECT_TRUE(empty->contentBounds().empty());
    EXPECT_DOUBLE_EQ(empty->width(), 0);
}

TEST_F(Geometry, GroupBoundsFollowChildrenNotTheRotatedBox) {
    auto g = newGroup();
    g->x = 100;
    g->rotation = 45;
    newRect(g, 0, 0, 10, 10);
    newRect(g, 100, 0, 10, 10)->isVisible = false;  // hidden children still count
    // Each child is bounded separately after the turn, not the group's whole box.
    double h = 5 * std::sqrt(2.0);
    Bounds b = g->contentBounds();
    EXPECT_NEAR(b.xMin, 100 - h, 1e-9);
    // The second child's centre is 100 units along the turned axis, which puts it 70.71 down; its
    // corner reaches 7.07 further, to about 77.78.
    EXPECT_NEAR(b.yMax, 100 / std::sqrt(2.0) + h, 1e-9);
    // From -5 on the first child to 105 on the second, which also shows that the hidden one is
    // counted.
    EXPECT_DOUBLE_EQ(g->width(), 110);  // unturned, in the group's own units
}

TEST_F(Geometry, SettingSizeStretchesOrScales) {
    writePng("pic.png", 40, 20);
    // Stretching kinds take the new size and keep a scale of 1. Scaling kinds keep their own
    // width() and height() and change xScale and yScale instead.
    struct Case {
        const char* what;
        ObjectPtr obj;
        double width, height;  // set
        double wantW, wantH;   // width(), height() after
        double wantXScale, wantYScale;
    };
    auto g = newGroup();
    newRect(g, 0, 0, 50, 20);
    newRect(g, 50, 0, 50, 20);  // group is 100 x 20
    // A wrap width of 200 and a height of 80 fix the size of this text, so the expected scales do
    // not depend on font metrics.
    auto multi = newText({.parent = nullptr, .text = "a few words", .width = 200, .height = 80});
    const Case cases[] = {
        {"image stretches", newImage(nullptr, "pic.png", BaseDir::Documents), 80, 10, 80, 10, 1, 1},
        {"rectangle stretches", newRect(nullptr, 0, 0, 10, 10), 30, 40, 30, 40, 1, 1},
        {"circle takes the diameter", newCircle(nullptr, 0, 0, 5), 30, 30, 30, 30, 1, 1},
        {"group scales", g, 50, 60, 100, 20, 0.5, 3},
        {"multi-line text scales", multi, 100, 40, 200, 80, 0.5, 0.5},
        {"polygon scales", newPolygon(nullptr, 0, 0, {{0, 0}, {10, 0}, {10, 20}}), 30, 10, 10, 20, 3, 0.5},
    };
    for (const auto& c : cases) {
        // For the 100 x 20 group, a width of 50 gives xScale 50 / 100 = 0.5 and a height of 60
        // gives yScale 60 / 20 = 3.
        c.obj->setWidth(c.width);
        c.obj->setHeight(c.height);
        EXPECT_DOUBLE_EQ(c.obj->width(), c.wantW) << c.what;
        EXPECT_DOUBLE_EQ(c.obj->height(), c.wantH) << c.what;
        EXPECT_DOUBLE_EQ(c.obj->xScale, c.wantXScale) << c.what;
        EXPECT_DOUBLE_EQ(c.obj->yScale, c.wantYScale) << c.what;
    }
    // The scale shows in the content size: 100 * 0.5 = 50.
    EXPECT_DOUBLE_EQ(g->contentWidth(), 50);

    auto empty = newGroup();
    // An empty group is 0 wide, so a scale worked out by division would not be finite; the scale
    // is left as it was.
    empty->setWidth(10);  // nothing to scale
    EXPECT_DOUBLE_EQ(empty->xScale, 1);
}

TEST_F(Geometry, TextMeasuresAndRemeasuresOnChange) {
    auto t = newText({.parent = nullptr, .text = "Hello", .x = 100, .y = 50, .fontSize = 24});
    // The text above names no font, so the expected size is measured with the one it must default
    // to.
    TextMetrics m = measureText("Hello", "CoreMellowCpRegular", 24, 0, 0);
    // Guards the comparisons below: if nothing could be measured, two zero sizes would match and
    // prove nothing.
    ASSERT_GT(m.width, 0);
    EXPECT_DOUBLE_EQ(t->width(), m.width);
    EXPECT_DOUBLE_EQ(t->height(), m.height);
    expectBounds(t->contentBounds(),
                 {100 - m.width / 2, 50 - m.height / 2, 100 + m.width / 2, 50 + m.height / 2});

    // The version tells whether the text has to be redrawn, so it must rise on a real change and
    // stay put otherwise.
    auto v = t->contentVersion();
    t->setText("Hello");  // unchanged: nothing to redraw
    EXPECT_EQ(t->contentVersion(), v);
    t->setText("Hello, world");
    EXPECT_GT(t->contentVersion(), v);
    EXPECT_GT(t->width(), m.width);
    double wide = t->width();
    t->setFontSize(12);
    EXPECT_LT(t->width(), wide);

    // The scale starts at 1, so asking for twice the width gives exactly 2; the font size is not
    // touched.
    t->setWidth(t->width() * 2);  // a text scales
    EXPECT_DOUBLE_EQ(t->xScale, 2);

    // Multi-line: as wide as the wrap width, as tall as its lines unless a height is given.
    auto multi =
        newText({.parent = nullptr, .text = "one two three four five six seven eight nine ten", .width = 60});
    // Exactly the wrap width, even if no line fills it.
    EXPECT_DOUBLE_EQ(multi->width(), 60);
    EXPECT_GT(multi->height(), t->height());
    // A given height replaces the one that follows from the lines.
    multi->wrapHeight = 30;
    EXPECT_DOUBLE_EQ(multi->height(), 30);
}

}  // namespace
}  // namespace platform
