/*
 * Builds small stages of texts, rectangles, groups and containers and checks which findings the
 * layout check returns for them. The fixture makes its own runtime current, so what a test creates
 * with a null parent lands on that runtime's stage. text() adds one text, and kinds() runs the
 * check over the whole stage and keeps only the kind of each finding. Nothing is removed between
 * calls, so a second kinds() in a test sees the earlier objects too.
 */
#include "platform/layout_check.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace {

using Kind = platform::layoutcheck::Finding::Kind;
using platform::display::newGroup;

class LayoutCheck : public testing::Test {
  protected:
    // The stage is 768 wide, so x = 384 in the tests is its middle.
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        o.system.pixelWidth = 768;
        o.system.pixelHeight = 1024;
        return o;
    }
    LayoutCheck() : rt(options()) { rt.makeCurrent(); }

    std::shared_ptr<platform::TextObject> text(const platform::GroupPtr& parent, const std::string& s,
                                               double x, double y, double width = 0, double height = 0) {
        platform::display::TextOptions o;
        o.parent = parent;
        o.text = s;
        o.x = x;
        o.y = y;
        o.width = width;
        o.height = height;
        o.fontSize = 30;
        return platform::display::newText(o);
    }
    std::vector<Kind> kinds() {
        std::vector<Kind> out;
        for (const auto& f : platform::layoutcheck::run(rt)) out.push_back(f.kind);
        return out;
    }
    platform::Runtime rt;
};

TEST_F(LayoutCheck, TextsApartAndTheirShadowsAreFine) {
    text(nullptr, "Attention", 384, 100);
    auto shadow = text(nullptr, "Continue", 384, 202);  // a shadow: the same text 2 units down
    text(nullptr, "Continue", 384, 200);
    text(nullptr, "", 384, 100);     // nothing drawn
    text(nullptr, "   ", 384, 100);  // no glyphs
    EXPECT_TRUE(kinds().empty());
}

// The pair gives one finding, told from the side of the text created later: text is the newer one,
// other the older.
TEST_F(LayoutCheck, OverlappingTextsAreReportedOnce) {
    text(nullptr, "Elections", 300, 100);
    text(nullptr, "XP per win", 380, 105);
    auto found = platform::layoutcheck::run(rt);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Kind::Overlap);
    EXPECT_EQ(found[0].text, "XP per win");
    EXPECT_EQ(found[0].other, "Elections");
    EXPECT_NE(found[0].describe().find("overlaps \"Elections\""), std::string::npos) << found[0].describe();
}

TEST_F(LayoutCheck, GlyphsNotLineBoxesDecide) {
    // Lines closer than the font's line box whose glyphs do not meet: "no" has no ascender.
    text(nullptr, "mmm", 384, 100);
    text(nullptr, "nnn", 384, 124);
    EXPECT_TRUE(kinds().empty());
    text(nullptr, "ggg", 384, 200);  // a descender into capitals below
    text(nullptr, "HHH", 384, 222);
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Overlap});
}

TEST_F(LayoutCheck, ALayerBetweenTwoTextsSeparatesThem) {
    text(nullptr, "Behind the popup", 384, 300);
    // Creation order is drawing order: the rectangle lies over the first text and under the
    // second, and it separates them even at alpha 0.6.
    auto window = platform::display::newRect(nullptr, 384, 300, 500, 200);
    window->setFillColor(0, 0, 0, 0.6);
    text(nullptr, "On the popup", 384, 300);
    EXPECT_TRUE(kinds().empty());
    // A badge covering part of a title is no layer: the title and the badge's number collide.
    text(nullptr, "You've reached level", 384, 600);
    platform::display::newRect(nullptr, 500, 600, 40, 60)->setFillColor(1, 0, 0);
    text(nullptr, "5", 500, 600);
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Overlap});
}

TEST_F(LayoutCheck, InvisibleTextsTakeNoPart) {
    text(nullptr, "Elections", 300, 100)->isVisible = false;
    text(nullptr, "XP per win", 380, 105);
    auto faded = newGroup();
    // The text keeps its own visibility here; only its parent's alpha hides it.
    faded->alpha = 0;
    text(faded, "XP per win", 380, 100);
    EXPECT_TRUE(kinds().empty());
}

TEST_F(LayoutCheck, TheScreenAndContainersClip) {
    text(nullptr, "half off the left edge", 0, 100);
    text(nullptr, "wholly off screen", -500, 300);
    // Two texts but one finding: a text cut by the edge is reported, one wholly outside is not.
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::OutsideScreen});

    platform::Runtime other(options());
    // New objects go to the current runtime, so the two texts above stay in rt and add nothing to
    // this run.
    other.makeCurrent();
    auto box = platform::display::newContainer(nullptr, 200, 100);
    box->x = 384;
    box->y = 500;
    // Positions count from the container's middle: it spans -100 to 100 across and -50 to 50 down,
    // so y = 300 lies wholly outside and is not reported.
    text(box, "fits", 0, -25);
    text(box, "much too long for its box", 0, 20);
    text(box, "scrolled away", 0, 300);
    auto found = platform::layoutcheck::run(other);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Kind::OutsideContainer);
    EXPECT_EQ(found[0].text, "much too long for its box");
}

TEST_F(LayoutCheck, AMultiLineTextStaysInItsOwnBox) {
    text(nullptr, "a few words that wrap onto lines", 384, 200, 200);  // no clip height: grows
    text(nullptr, "a few words that wrap onto lines", 384, 600, 200, 40);
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::OutsideOwnBox});
}

TEST_F(LayoutCheck, ScaledAndNestedTextsAreCheckedWhereTheyAreDrawn) {
    auto g = newGroup();
    g->x = 700;
    g->y = 500;
    // Drawn around x = 700, the text has 68 units to the right edge; tripling the group's scale
    // triples its half width past that.
    auto t = text(g, "wide", 0, 0);
    EXPECT_TRUE(kinds().empty());
    g->xScale = g->yScale = 3;  // now it reaches past the right edge
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::OutsideScreen});
}

}  // namespace
