/*
 * Exercises display-object helpers, a flutter animation, a JSON deep copy and a table printer
 * inside a headless runtime. The helpers take no runtime argument, so whichever runtime was last
 * made current decides where objects, press flags and shadows live. The fixture therefore makes
 * its own runtime current before a test body runs, and one test builds a second runtime and
 * switches between the two to show that their state stays apart. The printing tests capture the
 * log and strip the prefix of a line before comparing its text.
 */
#include "game/modules/quillcog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/modules/transitions_ext.h"
#include "platform/log.h"
#include "platform/runtime.h"

using testing::EndsWith;

namespace {

class Quillcog : public testing::Test {
  protected:
    // Static, because it is called while rt is still being constructed; the test that needs a
    // second runtime builds it from the same options.
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        return o;
    }
    Quillcog() : rt(options()) { rt.makeCurrent(); }
    platform::Runtime rt;
};

TEST_F(Quillcog, ConstructorsSetThePressFlagExceptOnTexts) {
    auto parent = quillcog::newGroup();
    platform::display::TextOptions to;
    to.parent = parent;
    to.text = "label";
    struct Case {
        const char* what;
        platform::ObjectPtr obj;
        std::optional<bool> flag;
    } cases[] = {
        {"text", quillcog::newText(to), std::nullopt},
        {"rect", quillcog::newRect(parent, 0, 0, 10, 10), false},
        {"rounded", quillcog::newRoundedRect(parent, 0, 0, 10, 10, 15), false},
        {"imageRect", quillcog::newImageRect(parent, "images/none.png", 10, 10), false},
        {"image", quillcog::newImage(parent, "images/none.png"), false},
        {"group", quillcog::newGroup(parent), false},
        {"platform rect", platform::display::newRect(parent, 0, 0, 1, 1), std::nullopt},
    };
    // An empty optional does not compare equal to false, so c.flag == false is true only for
    // objects that carry a flag and have it cleared. Texts and plain platform objects must
    // therefore report not unlocked, even though nobody locked them.
    for (const auto& c : cases) {
        EXPECT_EQ(quillcog::lockFlag(*c.obj), c.flag) << c.what;
        EXPECT_EQ(quillcog::isUnlocked(*c.obj), c.flag == false) << c.what;
    }
    quillcog::setLocked(*cases[1].obj, true);
    EXPECT_FALSE(quillcog::isUnlocked(*cases[1].obj));
}

TEST_F(Quillcog, RoundedRectKeepsItsRadius) {
    auto r = quillcog::newRoundedRect(nullptr, 5, 6, 100, 40, 15);
    EXPECT_EQ(r->kind(), platform::DisplayObject::Kind::RoundedRect);
    EXPECT_EQ(r->cornerRadius, 15);
}

TEST_F(Quillcog, GroupWithAParentIsItsLastChild) {
    auto parent = quillcog::newGroup();
    quillcog::newRect(parent, 0, 0, 1, 1);
    auto g = quillcog::newGroup(parent);
    // The index is zero-based: the rect sits at 0 and the group at 1, which is the count of 2
    // minus one.
    EXPECT_EQ(parent->child(parent->numChildren() - 1), g);
    // With no parent given, the group goes to the stage of the current runtime.
    auto top = quillcog::newGroup();
    EXPECT_EQ(rt.stage()->children().back(), top);
}

TEST_F(Quillcog, SetHexColorIgnoresHashAndKeepsAlpha) {
    auto a = quillcog::newRect(nullptr, 0, 0, 1, 1);
    auto b = quillcog::newRect(nullptr, 0, 0, 1, 1);
    // This is the object's own alpha, a separate value from the alpha inside fill.color, and
    // setting the colour must not touch it.
    a->alpha = 0.3;
    quillcog::setHexColor(*a, "50535F");
    quillcog::setHexColor(*b, "#50535F");
    EXPECT_EQ(a->fill.color, b->fill.color);
    // The pairs are read as hexadecimal bytes and scaled by 255: 50 is 80, 53 is 83 and 5F is 95.
    EXPECT_DOUBLE_EQ(a->fill.color.r, 80 / 255.0);
    EXPECT_DOUBLE_EQ(a->fill.color.g, 83 / 255.0);
    EXPECT_DOUBLE_EQ(a->fill.color.b, 95 / 255.0);
    EXPECT_EQ(a->alpha, 0.3);
    quillcog::setHexColor(*a, "FFFFFF80");  // digits past the sixth are ignored
    EXPECT_EQ(a->fill.color, (platform::Color{1, 1, 1, 1}));
    // Fewer than six digits is an error; the three-digit shorthand is not expanded.
    EXPECT_THROW(quillcog::setHexColor(*a, "FFF"), std::invalid_argument);
    quillcog::setScale(*a, 0.5);
    EXPECT_EQ(a->xScale, 0.5);
    EXPECT_EQ(a->yScale, 0.5);
}

TEST_F(Quillcog, AddShadowPutsABlackCopyBeneath) {
    auto group = quillcog::newGroup();
    platform::display::TextOptions to;
    to.parent = group;
    to.text = "Hello";
    to.x = 10;
    to.y = 20;
    to.fontSize = 30;
    auto text = quillcog::newText(to);
    // Set before the shadow is made, so the copy has to take the anchor from the text itself.
    text->anchorX = 0;
    // The children are now text, rect. The call must lift the text to the front and slip the
    // shadow directly under it, giving rect, shadow, text.
    quillcog::newRect(group, 0, 0, 1, 1);  // something above the text before the call
    auto shadow = quillcog::addShadow(text, 0, 2, "CoreMellowCpBold", 0, 0, 0, 1);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(quillcog::shadowOf(*text), shadow);
    EXPECT_EQ(shadow->text(), "Hello");
    EXPECT_EQ(shadow->fontSize(), 30);
    EXPECT_EQ(shadow->font(), "CoreMellowCpBold");
    EXPECT_EQ(shadow->x, 10);
    // The offsets are added to the position of the text: 10 + 0 and 20 + 2.
    EXPECT_EQ(shadow->y, 22);
    EXPECT_EQ(shadow->anchorX, 0);
    EXPECT_EQ(shadow->fill.color, (platform::Color{0, 0, 0, 1}));
    EXPECT_EQ(quillcog::lockFlag(*shadow), std::nullopt);  // a plain platform text
    EXPECT_EQ(group->children().back(), text);
    auto ti = group->indexOf(text.get()), si = group->indexOf(shadow.get());
    // Both indexes are optionals, so they are checked before being dereferenced below.
    ASSERT_TRUE(ti && si);
    EXPECT_EQ(*si + 1, *ti);
    // Colour components are 0-255, the alpha 0-1.
    auto soft = quillcog::addShadow(text, 1, 1, "CoreMellowCpRegular", 255, 0, 51, 0.4);
    // 51 / 255 gives 0.2, while the alpha of 0.4 passes through unscaled.
    EXPECT_EQ(soft->fill.color, (platform::Color{1, 0, 0.2, 0.4}));
}

TEST_F(Quillcog, ShadowSlotEmptyForOtherTextsAndDetachedOnes) {
    platform::display::TextOptions to;
    to.text = "x";
    auto plain = quillcog::newText(to);
    EXPECT_EQ(quillcog::shadowOf(*plain), nullptr);
    // Once detached, the text has no group to hold a shadow, so the call returns null.
    plain->removeSelf();
    EXPECT_EQ(quillcog::addShadow(plain, 1, 1, "f", 0, 0, 0, 1), nullptr);
}

// What the module keeps (press flags, shadows, the random directions of flutter when no game
// runs) belongs to each runtime: a second run starts as the first did and sees none of its state.
TEST_F(Quillcog, EachRunKeepsItsOwnStateAndDrawsTheSameDirections) {
    // Starts twelve flutters in the given runtime, advances it a little and reads each direction
    // from the sign of the rotation. It leaves that runtime current.
    auto directions = [](platform::Runtime& rt) {
        rt.makeCurrent();
        std::vector<bool> out;
        std::vector<platform::ObjectPtr> objs;
        for (int i = 0; i < 12; ++i) {
            objs.push_back(quillcog::newRect(nullptr, 0, 0, 10, 10));
            quillcog::flutter(objs.back(), {});
        }
        rt.advance(100);
        for (const auto& o : objs) out.push_back(o->rotation > 0);
        return out;
    };
    const auto first = directions(rt);
    // Both directions must occur, otherwise a constant direction would also pass the comparison
    // between runs.
    EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), false), 0);
    platform::display::TextOptions to;
    to.parent = platform::display::newGroup();
    to.text = "a";
    auto text = quillcog::newText(to);
    auto shadow = quillcog::addShadow(text, 1, 1, "f", 0, 0, 0, 1);
    auto locked = quillcog::newRect(nullptr, 0, 0, 1, 1);
    quillcog::setLocked(*locked, true);

    platform::Runtime other(options());
    // The first sequence was drawn at the very start of its run, so a fresh runtime must repeat it
    // exactly.
    EXPECT_EQ(directions(other), first);
    other.makeCurrent();
    auto plain = quillcog::newRect(nullptr, 0, 0, 1, 1);
    EXPECT_EQ(quillcog::lockFlag(*plain), false);
    // Going back to the first runtime must bring back its shadow and its lock, untouched by the
    // second run.
    rt.makeCurrent();
    EXPECT_EQ(quillcog::shadowOf(*text), shadow);
    EXPECT_EQ(quillcog::lockFlag(*locked), true);
}

TEST(QuillcogJson, DeepcopyMakesSeparateCopies) {
    nlohmann::json shared = {{"c", 2}};
    nlohmann::json src = {{"one", shared}, {"two", shared}, {"n", 1}};
    auto copy = quillcog::deepcopy(src);
    EXPECT_EQ(copy, src);
    // A write to one branch must reach neither its sibling, built from the same value, nor the
    // source.
    copy["one"]["c"] = 5;
    EXPECT_EQ(copy["two"]["c"], 2);
    EXPECT_EQ(src["one"]["c"], 2);
}

class PrintTable : public Quillcog {};

// Cuts the log prefix at the first ": \t" and keeps what follows, so "p: \t\t[a] = 1" becomes
// "\t[a] = 1". A line without that separator comes back whole.
std::string message(const std::string& line) {
    auto tab = line.find(": \t");
    return tab == std::string::npos ? line : line.substr(tab + 3);
}

TEST_F(PrintTable, NestedTableWritesFiveLines) {
    platform::LogCapture log;
    quillcog::printTable({{"a", 1}, {"b", {{"c", 2}}}});
    ASSERT_EQ(log.lines().size(), 5u);
    std::vector<std::string> m;
    for (const auto& l : log.lines()) m.push_back(message(l));
    // The order of a and b is the table's own; here a comes first.
    EXPECT_EQ(m[0], "\t[a] = 1");
    // Only the start is compared; what follows "table: " is left open.
    EXPECT_THAT(m[1], testing::StartsWith("\t[b] = table: "));
    EXPECT_EQ(m[2], "\t{");
    EXPECT_EQ(m[3], "\t\t[c] = 2");
    EXPECT_EQ(m[4], "\t}");
    EXPECT_THAT(log.lines()[0], testing::HasSubstr("@../game/quillcog/quillcog_test.cpp ["));
}

TEST_F(PrintTable, TitleDepthArraysAndNonTables) {
    platform::LogCapture log;
    // Depth 2 indents the elements by two tabs but not the title, and array elements are numbered
    // from 1.
    quillcog::printTable(nlohmann::json::array({"x", true}), "reply", 2);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(message(log.lines()[0]), "reply");
    EXPECT_EQ(message(log.lines()[1]), "\t\t[1] = x");
    EXPECT_EQ(message(log.lines()[2]), "\t\t[2] = true");
    // A number or a string writes nothing, not even its title, so the count stays at 3.
    quillcog::printTable(5, "ignored");
    quillcog::printTable("text");
    EXPECT_EQ(log.lines().size(), 3u);
}

}  // namespace
