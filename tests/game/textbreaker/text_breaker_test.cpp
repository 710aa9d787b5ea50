/*
 * Checks how a text is cut into words, laid out in lines and drawn into a group, on a runtime that
 * neither renders nor loads a config. The fixture fills one set of options and measures words with
 * the same font and size, so expected positions are sums of measured widths and not fixed pixels.
 * A layout call returns its words, each with a text, an underline and, when asked for, a shadow,
 * and places those objects in the group it was given. It also writes the resolved shadow back into
 * the options, so calls sharing them are not independent.
 */
#include "game/modules/text_breaker.h"

#include <gtest/gtest.h>

#include "game/modules/quillcog.h"
#include "platform/runtime.h"

using nlohmann::json;
using quillcog::TextBreakerOptions;

namespace {

class TextBreaker : public testing::Test {
  protected:
    // Static because the constructor calls it in its initialiser list to build rt, before the
    // other members exist.
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        return o;
    }
    TextBreaker() : rt(options()) {
        rt.makeCurrent();
        group = quillcog::newGroup();
        opts.size = 24;
        opts.font = "CoreMellowCpRegular";
        opts.color = "FFFFFF";
        opts.width = 1000;
        opts.wordspacing = 6;
        opts.lineheight = 30;
        opts.align = "left";
    }
    // The width of one word as the layout will measure it.
    double widthOf(const std::string& word) {
        platform::display::TextOptions to;
        to.text = word;
        to.font = *opts.font;
        to.fontSize = *opts.size;
        auto t = platform::display::newText(to);
        double w = t->width();
        // The measuring text is taken off the display again, so that measuring leaves no object
        // behind.
        t->removeSelf();
        return w;
    }
    // From one word's start to the next one's: the word, a space of the font and the spacing.
    double gap() { return widthOf(" ") + opts.wordspacing; }
    // Members are destroyed in reverse order, so the group lets go of its objects while the
    // runtime still exists. Keep rt ahead of group.
    platform::Runtime rt;
    platform::GroupPtr group;
    TextBreakerOptions opts;
};

// A run of separators cuts once, and separators at the ends give no empty words. Only the listed
// characters cut, so a tab or a non-breaking space stays inside its word when the list is a single
// space. The non-breaking space literals are written in two pieces because the b of "break" is a
// hex digit and would otherwise be read as part of the \xA0 escape.
TEST(SplitText, Table) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text, seps;
        V want;
    } cases[] = {
        {"a  b", " ", {"a", "b"}},
        {"  lead and trail  ", " ", {"lead", "and", "trail"}},
        {"tab\tstays", " ", {"tab\tstays"}},
        {"no\xC2\xA0"
         "break",
         " ",
         {"no\xC2\xA0"
          "break"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"a\tb\nc  d", " \t\n\v\f\r", {"a", "b", "c", "d"}},
        {"x,y;;z", ",;", {"x", "y", "z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(quillcog::splitText(c.text, c.seps), c.want) << c.text;
    EXPECT_EQ(quillcog::splitText("a\tb c"), (V{"a", "b", "c"}));
}

TEST_F(TextBreaker, NothingToDraw) {
    // Break marks move the line position but create no word, so a text of marks and spaces alone
    // leaves both the result and the group empty.
    for (const char* text : {"", "    ", "#N#", "#N# #N#"}) {
        auto words = quillcog::textBreaker(text, group, opts);
        EXPECT_TRUE(words.empty()) << text;
        EXPECT_EQ(group->numChildren(), 0u) << text;
    }
}

TEST_F(TextBreaker, BreaksAndPositions) {
    double lh = opts.lineheight;
    struct Case {
        const char* text;
        std::vector<double> ys;  // of each word
    } cases[] = {
        {"one  two", {0, 0}},
        {"one #N# two", {0, lh}},
        {"one #N# #N# two", {0, 2 * lh}},  // two marks leave an empty line
        {"one x#N# two", {0, 0, 0}},       // a mark joined to other characters is a word
    };
    for (const auto& c : cases) {
        auto words = quillcog::textBreaker(c.text, quillcog::newGroup(), opts);
        ASSERT_EQ(words.size(), c.ys.size()) << c.text;
        for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k].text->y, c.ys[k]) << c.text << k;
        EXPECT_EQ(words[0].text->x, 0);
    }
    auto words = quillcog::textBreaker("one #N# two", group, opts);
    EXPECT_EQ(words[1].text->x, 0);
    EXPECT_EQ(words[1].text->text(), "two");
    // With both anchors at 0 a word's x and y are its top left corner, which is what lets the
    // tests compare x with sums of widths.
    EXPECT_EQ(words[0].text->anchorX, 0);
    EXPECT_EQ(words[0].text->anchorY, 0);
}

TEST_F(TextBreaker, WrapsWhenAWordPassesTheWidth) {
    double a = widthOf("alpha"), b = widthOf("beta");
    // The limit is inclusive: a line exactly as wide as the width still fits, and one unit less
    // sends the second word down. The spacing after the last word is not part of this sum,
    // although alignment does count it.
    double exact = a + gap() + b;
    EXPECT_GT(gap() - opts.wordspacing, 0.25 * *opts.size);  // a real space: words never run together
    struct Case {
        double width;
        double secondY;
    } cases[] = {{exact, 0}, {exact - 1, opts.lineheight}};
    for (const auto& c : cases) {
        opts.width = c.width;
        auto g = quillcog::newGroup();
        auto words = quillcog::textBreaker("alpha beta", g, opts);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[1].text->y, c.secondY) << c.width;
        double wantX = c.secondY > 0 ? 0 : a + gap();
        EXPECT_DOUBLE_EQ(words[1].text->x, wantX);
    }
}

TEST_F(TextBreaker, AWordWiderThanTheWidthStandsAloneOneLineDown) {
    opts.width = widthOf("enormous") - 1;
    auto words = quillcog::textBreaker("enormous a", group, opts);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text->y, opts.lineheight);  // the first line stays empty
    EXPECT_EQ(words[0].text->x, 0);
    EXPECT_EQ(words[1].text->y, 2 * opts.lineheight);
}

TEST_F(TextBreaker, AlignmentShiftsLinesButNotUnderlines) {
    double a = widthOf("ab"), b = widthOf("cd");
    // The spacing after the last word counts, the space of the font only between words.
    double measured = a + gap() + b + opts.wordspacing;
    // Twice the measured line leaves exactly one measured line of free room, so centring shifts by
    // half of it and right alignment by all of it. An empty or unknown align value gives the same
    // shift as "right".
    opts.width = measured * 2;
    struct Case {
        std::string align;
        double shift;
    } cases[] = {
        {"left", 0}, {"center", measured / 2}, {"right", measured}, {"", measured}, {"middle", measured}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        opts.align = c.align;
        opts.shadow = "000000";
        auto g = quillcog::newGroup();
        auto words = quillcog::textBreaker("ab cd", g, opts);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_DOUBLE_EQ(words[0].text->x, c.shift);
        EXPECT_DOUBLE_EQ(words[1].text->x, c.shift + a + gap());
        ASSERT_TRUE(words[0].shadow);
        EXPECT_DOUBLE_EQ(words[0].shadow->x, c.shift + opts.shadowShiftX);
        // Underlines stay where the words were laid out before alignment.
        EXPECT_DOUBLE_EQ(words[0].underline->x, 0);
        EXPECT_DOUBLE_EQ(words[1].underline->x, a + gap());
    }
}

TEST_F(TextBreaker, EachLineAlignsOnItsOwn) {
    opts.align = "right";
    opts.width = 500;
    auto words = quillcog::textBreaker("a #N# bb", group, opts);
    ASSERT_EQ(words.size(), 2u);
    // A line with one word measures the word plus one word spacing, so with a spacing of 6 the
    // right-aligned word ends 6 short of the width of 500.
    EXPECT_DOUBLE_EQ(words[0].text->x, 500 - widthOf("a") - opts.wordspacing);
    EXPECT_DOUBLE_EQ(words[1].text->x, 500 - widthOf("bb") - opts.wordspacing);
}

TEST_F(TextBreaker, PlaceholdersAreWholeWordsInTheSecondColour) {
    opts.replacecolor = json::array({255, 0, 0});
    quillcog::Replacements repl{{"##1", ""}, {"##lvl##", 12}, {"##name##", "Ann Lee"}};
    // Replacement works on words already split. "##1," is not equal to the key "##1" and stays as
    // it is, while "Ann Lee" remains one word in spite of its space. The empty replacement still
    // makes a word, and the closing break mark makes none, which gives six.
    auto words = quillcog::textBreaker("Hi ##1 you ##1, ##lvl## ##name## #N#", group, opts, &repl);
    ASSERT_EQ(words.size(), 6u);
    struct Want {
        const char* text;
        bool replaced;
    } want[] = {{"Hi", false}, {"", true}, {"you", false}, {"##1,", false}, {"12", true}, {"Ann Lee", true}};
    platform::Color white{1, 1, 1, 1}, red{1, 0, 0, 1};
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].text->text(), want[i].text) << i;
        EXPECT_EQ(words[i].replaced, want[i].replaced) << i;
        EXPECT_EQ(words[i].text->fill.color, want[i].replaced ? red : white) << i;
    }
    // The empty placeholder still adds one word spacing.
    EXPECT_DOUBLE_EQ(words[2].text->x, widthOf("Hi") + gap() + widthOf("") + gap());
}

TEST_F(TextBreaker, ANumberIsLaidOutAsItsText) {
    auto words = quillcog::textBreaker(12.5, group, opts);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text->text(), "12.5");
}

TEST_F(TextBreaker, StackingShadowWordUnderline) {
    opts.shadow = "000000";
    auto words = quillcog::textBreaker("a b", group, opts);
    // Each word adds three children in the order shadow, text, underline, so word 1 holds
    // positions 3, 4 and 5. Later children are drawn over earlier ones, which keeps the shadow
    // behind its text.
    ASSERT_EQ(group->numChildren(), 6u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(group->child(3 * i), words[i].shadow);
        EXPECT_EQ(group->child(3 * i + 1), words[i].text);
        EXPECT_EQ(group->child(3 * i + 2), words[i].underline);
    }
    auto& u = *words[0].underline;
    // The underline is created for each word but starts fully transparent; a caller has to raise
    // its alpha to show it.
    EXPECT_EQ(u.alpha, 0);
    EXPECT_EQ(u.strokeWidth, 1);
    EXPECT_EQ(u.stroke.color, (platform::Color{57 / 255.0, 148 / 255.0, 218 / 255.0, 1}));
    EXPECT_EQ(words[0].shadow->y, words[0].text->y + 1);  // default shift (0, 1)
}

TEST_F(TextBreaker, ShadowFormsAndTheirResolvedForm) {
    struct Case {
        json shadow;
        platform::Color want;
        json resolved;
    } cases[] = {
        {"000000", {0, 0, 0, 1}, json::array({0, 0, 0})},
        {json::array({"FFFFFF", 0.5}), {1, 1, 1, 0.5}, json::array({255, 255, 255, 0.5})},
        {json::array({0, 0, 0, 1}), {0, 0, 0, 1}, json::array({0, 0, 0, 1})},
        {json::array({255, 0, 0}), {1, 0, 0, 1}, json::array({255, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shadow.dump());
        opts.shadow = c.shadow;
        opts.shadowShiftX = 2;
        opts.shadowShiftY = 3;
        auto g = quillcog::newGroup();
        auto words = quillcog::textBreaker("w v", g, opts);
        ASSERT_TRUE(words[1].shadow);
        EXPECT_EQ(words[1].shadow->fill.color, c.want);
        EXPECT_EQ(words[1].shadow->y, 3);
        // The call replaces the caller's shadow value with a numeric array: colour parts from 0 to
        // 255, alpha from 0 to 1 and only present if it was given. The resolved form must itself
        // be valid input, since options are reused from call to call.
        EXPECT_EQ(opts.shadow, c.resolved);
        // A second call with the resolved table draws the same.
        auto again = quillcog::textBreaker("w", quillcog::newGroup(), opts);
        EXPECT_EQ(again[0].shadow->fill.color, c.want);
    }
}

TEST_F(TextBreaker, ReplaceShadowAloneDrawsNoShadows) {
    // replaceshadow only picks the colour for replaced words; whether shadows exist at all depends
    // on shadow. Without it two words give two texts and two underlines, hence four children.
    opts.replaceshadow = json::array({0, 0, 0, 1});
    quillcog::Replacements repl{{"##1", "x"}};
    auto words = quillcog::textBreaker("a ##1", group, opts, &repl);
    for (const auto& w : words) EXPECT_FALSE(w.shadow);
    EXPECT_EQ(group->numChildren(), 4u);
    // With a shadow, replaced words take replaceshadow.
    opts.shadow = "FFFFFF";
    opts.replaceshadow = json::array({255, 0, 0, 0.5});
    auto g = quillcog::newGroup();
    words = quillcog::textBreaker("a ##1", g, opts, &repl);
    EXPECT_EQ(words[0].shadow->fill.color, (platform::Color{1, 1, 1, 1}));
    EXPECT_EQ(words[1].shadow->fill.color, (platform::Color{1, 0, 0, 0.5}));
}

TEST_F(TextBreaker, ColourForms) {
    // Where the alpha ends up depends on the form. A hex string with an alpha sets the alpha of
    // the text object and leaves the fill opaque, while a fourth number goes into the fill and
    // leaves the object at 1. Number parts are divided by 255, so 51 becomes 0.2.
    struct Case {
        json color;
        platform::Color fill;
        double alpha;
    } cases[] = {
        {"50535F", {80 / 255.0, 83 / 255.0, 95 / 255.0, 1}, 1},
        {"#FF0000", {1, 0, 0, 1}, 1},
        {json::array({"FFFFFF", 0.5}), {1, 1, 1, 1}, 0.5},
        {json::array({255, 0, 51}), {1, 0, 0.2, 1}, 1},
        {json::array({255, 0, 51, 0.25}), {1, 0, 0.2, 0.25}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color.dump());
        opts.color = c.color;
        opts.shadow = "000000";
        auto words = quillcog::textBreaker("w", quillcog::newGroup(), opts);
        EXPECT_EQ(words[0].text->fill.color, c.fill);
        EXPECT_EQ(words[0].text->alpha, c.alpha);
        EXPECT_EQ(words[0].shadow->alpha, 1);  // the shadow keeps its own alpha
        EXPECT_EQ(words[0].shadow->fill.color.a, 1);
    }
    // A two-element colour's object alpha stays on replaced words under a plain replacecolor.
    opts.color = json::array({"FFFFFF", 0.5});
    opts.replacecolor = "FF0000";
    quillcog::Replacements repl{{"##1", "r"}};
    auto words = quillcog::textBreaker("##1", quillcog::newGroup(), opts, &repl);
    EXPECT_EQ(words[0].text->fill.color, (platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(words[0].text->alpha, 0.5);
}

TEST_F(TextBreaker, RemovingTheGroupRemovesEverything) {
    // A shadow must be set here, because the loop below dereferences each word's shadow pointer.
    opts.shadow = "000000";
    auto words = quillcog::textBreaker("a b c", group, opts);
    group->removeSelf();
    for (const auto& w : words) {
        EXPECT_TRUE(w.text->isRemoved());
        EXPECT_TRUE(w.shadow->isRemoved());
        EXPECT_TRUE(w.underline->isRemoved());
    }
}

}  // namespace
