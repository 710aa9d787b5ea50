// The card art: big card, small card with its piece masks, and badges, checked on the objects
// they build and on screenshots.
#include "game/card_art.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cards_env.h"
#include "game/modules/quillcog.h"
#include "platform/text_layout.h"

namespace {

using namespace game;
using cardstest::CardsEnv;
using cardstest::imageWith;
using cardstest::labelWith;

// Only the id, the count and the pieces are set. The views find the name, type and rarity through
// the id, so a test picks an id for its content: 5 is drawn as a white silver card, 36 as a black
// gold one.
PlayerCard card(long long id, long long count, long long pieces) {
    PlayerCard c;
    c.id = id;
    c.count = count;
    c.pieces = pieces;
    return c;
}

// Colour channels are kept as fractions of 1, so they are rounded, not cut: 87 / 255 * 255 may
// come out just below 87, and cutting would print 56 instead of 57. The digits are upper case, and
// the expected strings have to be as well.
std::string hexOf(const platform::DisplayObject& o) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", int(std::lround(o.fill.color.r * 255)),
                  int(std::lround(o.fill.color.g * 255)), int(std::lround(o.fill.color.b * 255)));
    return buf;
}

// Counts images by a part of their path, so a caller can tell one copy of a face from two without
// knowing where in the tree they lie.
int faceCount(const platform::ObjectPtr& root, const std::string& part) {
    int n = 0;
    for (auto& i : cardstest::imagesIn(root))
        if (i->path.find(part) != std::string::npos) ++n;
    return n;
}

// ---- words, colours and numbers -------------------------------------------------------------

TEST(CardWords, TypeAndMetalWordsFallBackToNeutralAndGold) {
    // Both words have a fallback for any number outside the known ones: types other than 1 and 2
    // are neutral, rarities other than 1 and 2 are gold. So 0, 4 and 7 still lead to a name that
    // can be part of an image path.
    struct Case {
        long long type, rarity;
        const char *typeWord, *metal;
    } cases[] = {{1, 1, "white", "bronze"},
                 {2, 2, "black", "silver"},
                 {3, 3, "neutral", "gold"},
                 {0, 4, "neutral", "gold"},
                 {7, 0, "neutral", "gold"}};
    for (const auto& c : cases) {
        EXPECT_EQ(card_art::typeWord(c.type), c.typeWord) << c.type;
        EXPECT_EQ(card_art::metalWord(c.rarity), c.metal) << c.rarity;
    }
}

// The last two cases show that the default row is taken whole. Type 4 with rarity 1 does not keep
// the count colour "a96b2e" that the other cases with rarity 1 have, and type 1 with rarity 4 gets
// the same default colours.
TEST(CardWords, ColoursByTypeAndRarityWithDefaultRow) {
    struct Case {
        long long type, rarity;
        int r, g, b;
        const char *count, *word, *number;
    } cases[] = {
        {1, 1, 255, 255, 255, "a96b2e", "ffc58c", "ffe3c7"},
        {2, 2, 204, 230, 255, "577391", "b3d2f4", "e3f0ff"},
        {2, 3, 254, 229, 129, "a57e00", "fee581", "fff2bc"},
        {3, 1, 255, 255, 255, "a96b2e", "ffca95", "FFFFFF"},
        {1, 4, 255, 255, 255, "577391", "CCE6FF", "FFFFFF"},
        {4, 1, 255, 255, 255, "577391", "CCE6FF", "FFFFFF"},
    };
    for (const auto& c : cases) {
        auto got = card_art::cardColors(c.type, c.rarity);
        EXPECT_EQ(got.nameR, c.r) << c.type << "/" << c.rarity;
        EXPECT_EQ(got.nameG, c.g);
        EXPECT_EQ(got.nameB, c.b);
        EXPECT_EQ(got.count, c.count);
        EXPECT_EQ(got.levelWord, c.word);
        EXPECT_EQ(got.levelNumber, c.number);
    }
}

// Each piece adds 0.2 to the count: 2 cards and 3 pieces give 2 + 3 * 0.2 = 2.6. A whole number
// has no decimal part, and the zero of 10 has to stay when trailing zeros are dropped.
TEST(CardWords, CountLabelIsTheShortestDecimal) {
    struct Case {
        long long count, pieces;
        const char* text;
    } cases[] = {{3, 0, "3"}, {2, 3, "2.6"}, {1, 0, "1"}, {0, 4, "0.8"}, {1, 1, "1.2"}, {10, 0, "10"}};
    for (const auto& c : cases) EXPECT_EQ(card_art::countLabel(c.count, c.pieces), c.text);
}

// Numbers are accepted both as text and as json numbers. A count that is absent stays empty
// instead of becoming 0, because a badge with count 0 is drawn dimmed; an absent multer becomes 1.
// Type 9 is brought down to 6 and multer 0 up to 1.
TEST(CardWords, RecordsReadNumbersSentAsText) {
    auto c = PlayerCard::fromJson({{"card_id", "36"}, {"count", "2"}, {"pieces", 3}, {"is_usable", 1}});
    EXPECT_EQ(c.idNumber(), 36);
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(c.pieces, 3);
    auto b = Badge::fromJson({{"type", "5"}, {"multer", "2"}, {"level", "3"}, {"count", "4"}});
    EXPECT_EQ(b.type, 5);
    EXPECT_EQ(b.multer, 2);
    EXPECT_EQ(b.level, 3);
    EXPECT_EQ(b.count, 4);
    auto missing = Badge::fromJson({{"type", 2}});
    EXPECT_FALSE(missing.count.has_value());
    EXPECT_EQ(missing.multer, 1);
    // Out of range values are drawn as the nearest kind rather than no kind at all.
    EXPECT_EQ(Badge::fromJson({{"type", 9}, {"multer", 0}}).type, 6);
    EXPECT_EQ(Badge::fromJson({{"type", 9}, {"multer", 0}}).multer, 1);
}

// ---- small card -----------------------------------------------------------------------------

TEST(SmallCard, PieceStatesAndCountLabels) {
    CardsEnv e;
    struct Case {
        long long count, pieces;
        bool whole;
        std::optional<int> mask;
        std::optional<std::string> label;
    } cases[] = {
        {2, 3, false, std::nullopt, "2.6"}, {1, 0, false, std::nullopt, "1"}, {0, 3, false, 3, std::nullopt},
        {0, 0, false, 0, std::nullopt},     {0, 3, true, 0, std::nullopt},    {3, 2, true, std::nullopt, "3"},
        {0, 4, false, 4, std::nullopt},     {0, 9, false, 4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.pieces) + (c.whole ? " whole" : ""));
        auto view = drawSmallCard(card(5, c.count, c.pieces), c.whole);
        EXPECT_EQ(view->maskNumber, c.mask);
        auto layer = std::static_pointer_cast<platform::Group>(view->findByName("faceLayer"));
        ASSERT_TRUE(layer);
        // The parts outline lies at the bottom whatever the state.
        auto parts = std::dynamic_pointer_cast<platform::ImageObject>(view->child(0));
        ASSERT_TRUE(parts);
        EXPECT_NE(parts->path.find("card-popups/card-parts"), std::string::npos);
        if (c.mask) {
            ASSERT_TRUE(layer->mask);
            EXPECT_EQ(layer->mask->path, "images/card-popups/mask/" + std::to_string(*c.mask) + ".png");
            // The dark copy: the same face, black at 0.3, 5 below, behind the face and masked alike.
            EXPECT_EQ(faceCount(view, "card-small-white-silver"), 2);
            auto dark = std::static_pointer_cast<platform::ImageObject>(view->child(1));
            EXPECT_NE(dark->path.find("card-small-white-silver"), std::string::npos);
            EXPECT_DOUBLE_EQ(dark->alpha, 0.3);
            EXPECT_DOUBLE_EQ(dark->y, 5);
            EXPECT_EQ(hexOf(*dark), "000000");
            ASSERT_TRUE(dark->mask);
            EXPECT_EQ(dark->mask->path, layer->mask->path);
        } else {
            EXPECT_FALSE(layer->mask);
            EXPECT_EQ(faceCount(view, "card-small-white-silver"), 1);
        }
        auto label = std::dynamic_pointer_cast<platform::TextObject>(view->findByName("countLabel"));
        // Label and plaque are checked as a pair, so neither can be drawn without the other.
        EXPECT_EQ(label != nullptr, c.label.has_value());
        EXPECT_EQ(imageWith(view, "card-small-count-silver") != nullptr, c.label.has_value());
        if (label && c.label) {
            EXPECT_EQ(label->text(), *c.label);
            EXPECT_EQ(hexOf(*label), "577391");
            auto shadow = quillcog::shadowOf(*label);
            ASSERT_TRUE(shadow);
            EXPECT_EQ(hexOf(*shadow), "FFFFFF");
            EXPECT_DOUBLE_EQ(label->x, 91);
            EXPECT_DOUBLE_EQ(label->y, -151);
        }
        // A view drawn without a parent goes on the stage, so it is taken off before the next case
        // adds its own.
        view->removeSelf();
    }
}

TEST(SmallCard, CarriesTheRecordAndNameAndCentresTheLevelLine) {
    CardsEnv e;
    auto view = drawSmallCard(card(9, 1, 0));
    EXPECT_EQ(view->cardId.idNumber(), 9);
    EXPECT_EQ(view->cardId.count, 1);
    EXPECT_EQ(view->name, "Rally with a Concert");
    auto word = labelWith(view, e.tr.text("level"));
    auto number = labelWith(view, "3");
    ASSERT_TRUE(word && number);
    EXPECT_EQ(hexOf(*word), "FEE581");
    EXPECT_EQ(hexOf(*number), "FFF2BC");
    // Both x values are centres, so half a width is taken off or added to reach the outer edges.
    // The line as a whole is centred on 2, whatever the widths of the translated word and the
    // number.
    const double left = word->x - word->width() / 2, right = number->x + number->width() / 2;
    EXPECT_NEAR((left + right) / 2, 2, 1e-9);
    // 2 units and a space of the font apart.
    const double space = platform::measureText(" ", word->font(), 33, 0, 0).width;
    // Guards the next check: if the measured space came out as 0, a gap of just 2 units would pass
    // as correct.
    EXPECT_GT(space, 5);
    EXPECT_NEAR(number->x - number->width() / 2 - (word->x + word->width() / 2), 2 + space, 1e-9);
    EXPECT_DOUBLE_EQ(word->y, 125.5);
    auto icon = imageWith(view, "card-icons/rally");
    ASSERT_TRUE(icon);
    EXPECT_DOUBLE_EQ(icon->x, -0.5);
    EXPECT_DOUBLE_EQ(icon->y, 15);
}

// Two separate fallbacks meet here: the face falls back to gold, while the colours take the
// default row and not a gold one.
TEST(SmallCard, OddRarityTakesGoldFaceAndDefaultColours) {
    CardsEnv e;
    auto view = drawSmallCard(card(cardstest::kOddRarity, 2, 0));
    EXPECT_TRUE(imageWith(view, "card-small-white-gold"));
    auto label = std::dynamic_pointer_cast<platform::TextObject>(view->findByName("countLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(hexOf(*label), "577391");
    EXPECT_EQ(hexOf(*labelWith(view, e.tr.text("level"))), "CCE6FF");
}

TEST(SmallCard, RussianContentLanguageReadsRussianColumns) {
    // The language given to the environment also selects the content columns, so the view's name
    // comes out in Russian without any argument to the draw call.
    CardsEnv e({384, 512, "ru"});
    auto view = drawSmallCard(card(cardstest::kSmearCard, 1, 0));
    EXPECT_EQ(view->name, "Клевета");
}

TEST(SmallCard, TallScreensUseDoubleImagesButPlainMasks) {
    CardsEnv e({768, 1024});
    // The suffix is asserted first because every path below relies on it; without it the failures
    // would look like missing images.
    ASSERT_EQ(g().graphicsX2, "@2x");
    auto view = drawSmallCard(card(5, 0, 2));
    EXPECT_TRUE(imageWith(view, "card-small-white-silver@2x.png"));
    EXPECT_TRUE(imageWith(view, "card-icons/baby@2x.png"));
    // The mask path keeps its plain name although the face and the icon beside it take the suffix.
    auto layer = view->findByName("faceLayer");
    EXPECT_EQ(layer->mask->path, "images/card-popups/mask/2.png");
    // The level sheet's double frames still draw at the display size.
    Badge b;
    b.type = 3;
    b.level = 7;
    auto badge = drawBadge(b);
    auto mark = badge->findByName("levelMark:g7");
    ASSERT_TRUE(mark);
    // The sheet is loaded by its plain name to get the frame's display size. The mark has to match
    // that size, so a frame from the double sheet must be scaled down and not drawn at its pixel
    // size.
    auto sheet = platform::display::newImageSheet("images/base-cards/card-level.png");
    auto frame = sheet->frames[*sheet->frameIndex("g7")];
    EXPECT_DOUBLE_EQ(mark->width(), frame.width);
    EXPECT_DOUBLE_EQ(mark->height(), frame.height);
}

// ---- big card -------------------------------------------------------------------------------

TEST(BigCard, CountPlaqueAndEffectFrame) {
    CardsEnv e;
    struct Case {
        long long id, count;
        bool plaque;
        const char *amount, *frame, *colour;
    } cases[] = {
        {cardstest::kSmearCard, 0, false, "15", "frame-red", "FF6600"},
        {cardstest::kZeroCard, 3, true, "0", "frame-green", "B5D71A"},
        {9, 1, true, "60", "frame-green", "B5D71A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto view = drawBigCard(card(c.id, c.count, 4));
        EXPECT_EQ(imageWith(view, "card-big-count-") != nullptr, c.plaque);
        if (c.plaque) {
            auto count = labelWith(view, std::to_string(c.count));
            ASSERT_TRUE(count);
            EXPECT_DOUBLE_EQ(count->x, 165);
            EXPECT_DOUBLE_EQ(count->y, -281.5);
            EXPECT_EQ(hexOf(*quillcog::shadowOf(*count)), "FFFFFF");
        }
        // Looks for the common start of the frame names, so a frame of the wrong colour is found
        // and then fails on its path instead of counting as absent.
        auto frame = imageWith(view, "card-popups/frame-");
        ASSERT_TRUE(frame);
        EXPECT_NE(frame->path.find(c.frame), std::string::npos);
        EXPECT_DOUBLE_EQ(frame->x, -146);
        EXPECT_DOUBLE_EQ(frame->y, 121);
        auto amount = labelWith(view, c.amount);
        ASSERT_TRUE(amount);
        EXPECT_EQ(hexOf(*amount), c.colour);
        // A big card never shows pieces.
        EXPECT_FALSE(imageWith(view, "mask/"));
        EXPECT_FALSE(imageWith(view, "card-parts"));
        for (auto& i : cardstest::imagesIn(view)) EXPECT_FALSE(i->mask);
        view->removeSelf();
    }
}

// Uses one black gold card for all the fixed positions. Its name colour "FEE581" is the 254, 229,
// 129 of the row for type 2 and rarity 3, so the name on the face and the colour table have to
// agree.
TEST(BigCard, PartsArePlacedAsDrawnOnTheFace) {
    CardsEnv e;
    auto view = drawBigCard(card(36, 2, 0));
    EXPECT_EQ(view->cardId.idNumber(), 36);
    auto face = imageWith(view, "card-big-black-gold");
    ASSERT_TRUE(face);
    EXPECT_DOUBLE_EQ(face->width(), 433);
    EXPECT_DOUBLE_EQ(face->height(), 635);
    auto icon = imageWith(view, "card-icons/gossip");
    ASSERT_TRUE(icon);
    EXPECT_DOUBLE_EQ(icon->xScale, 1.31);
    EXPECT_DOUBLE_EQ(icon->x, 1);
    EXPECT_DOUBLE_EQ(icon->y, -52);
    auto plaque = imageWith(view, "card-big-count-gold");
    ASSERT_TRUE(plaque);
    EXPECT_DOUBLE_EQ(plaque->y, -272.5);
    auto action = labelWith(view, e.tr.text("action"));
    ASSERT_TRUE(action);
    EXPECT_EQ(hexOf(*action), "FFDA46");
    EXPECT_DOUBLE_EQ(action->x, 96);
    auto condition = labelWith(view, e.tr.text("condition"));
    ASSERT_TRUE(condition);
    EXPECT_EQ(hexOf(*condition), "FF6600");
    EXPECT_DOUBLE_EQ(condition->y, 186);
    // The name block: its layout box starts at x -147 and is centred on y -232.
    auto nameWord = labelWith(view, "Rumour");
    ASSERT_TRUE(nameWord);
    auto block = nameWord->parentPtr();
    EXPECT_DOUBLE_EQ(block->x, -147);
    // The bounds are in the block's own coordinates, so the block's y is added to their middle.
    // The check holds the centre, not the top edge, and so stays true when a name takes more
    // lines.
    platform::Bounds b = block->localBounds();
    EXPECT_NEAR(block->y + (b.yMin + b.yMax) / 2, -232, 1e-9);
    EXPECT_EQ(hexOf(*nameWord), "FEE581");
}

// ---- badge ----------------------------------------------------------------------------------

TEST(Badge, KindsPlatesLevelsAndNames) {
    CardsEnv e;
    struct Case {
        int type, multer, level;
        const char *word, *multerWord, *mark;
        double plate, levelOffset;
        const char* nameEnd;
    } cases[] = {
        {1, 1, 9, "bronze", "base", "levelMark:b9", 52, 4, "9"},
        {2, 2, 1, "silver", "double", "levelMark:s1", 56, 1, "1"},
        {3, 3, 10, "gold", "triple", "levelMark:g10", 45, 10, "10"},
        {3, 1, 11, "gold", "base", "levelMark:max", 45, 10, "max"},
        {4, 1, 2, "platina", "base", "levelMark:max", 57, 2, "max"},
        {5, 2, 3, "izumrud", "double", "levelMark:max", 49, 12, "max"},
        {6, 3, 11, "brilliant", "triple", "levelMark:max", 49, 6, "max"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Badge b;
        b.type = c.type;
        b.multer = c.multer;
        b.level = c.level;
        b.count = 1;
        auto view = drawBadge(b);
        EXPECT_EQ(view->badgeImage, std::string("images/base-cards/base-card-") + c.word);
        auto base = std::static_pointer_cast<platform::ImageObject>(view->findByName("badgeBase"));
        EXPECT_EQ(base->path, view->badgeImage + ".png");
        auto plate = std::static_pointer_cast<platform::ImageObject>(view->findByName("multerPlate"));
        EXPECT_EQ(plate->path, std::string("images/base-cards/") + c.multerWord + "-card-en.png");
        EXPECT_DOUBLE_EQ(plate->y, -c.plate);
        auto mark = view->findByName(c.mark);
        ASSERT_TRUE(mark);
        EXPECT_DOUBLE_EQ(mark->x, 1);
        EXPECT_DOUBLE_EQ(mark->y, c.levelOffset);
        if (std::string(c.mark) == "levelMark:max") {
            EXPECT_EQ(std::static_pointer_cast<platform::ImageObject>(mark)->path,
                      std::string("images/base-cards/max-lvl-") + c.word + "-en.png");
        }
        auto kind = std::static_pointer_cast<platform::TextObject>(view->findByName("kindName"));
        EXPECT_EQ(kind->text(), e.tr.item("base_card_types", c.type));
        // The kind's name moves with the level mark: for bronze 51 + 4 = 55, for gold 51 + 10 =
        // 61.
        EXPECT_DOUBLE_EQ(kind->y, 51 + c.levelOffset);
        // The full name is kind, multer and level. At the top level one phrase replaces both the
        // number and the word for level, so the end has two forms.
        const std::string expectedName =
            e.tr.item("base_card_types", c.type) + " " + e.tr.item("base_card_multers", c.multer) + " " +
            (std::string(c.nameEnd) == "max" ? e.tr.text("max_level")
                                             : c.nameEnd + std::string(" ") + e.tr.text("level"));
        EXPECT_EQ(view->name, expectedName);
        EXPECT_FALSE(view->shadow);
        view->removeSelf();
    }
    // Every draw copies the names under their word keys.
    EXPECT_EQ(e.tr.text("badge_type_izumrud"), e.tr.item("base_card_types", 5));
    EXPECT_EQ(e.tr.text("badge_multer_triple"), e.tr.item("base_card_multers", 3));
}

// The label starts at 2, since a single badge needs no number. A count of 0 dims the badge to 0.3,
// unless noCount is set: then the count is ignored altogether, so 0 stays at full alpha and 5 gets
// no label.
TEST(Badge, CountLabelAndDimming) {
    CardsEnv e;
    struct Case {
        std::optional<long long> count;
        bool noCount;
        std::optional<std::string> label;
        double alpha;
    } cases[] = {
        {0, false, std::nullopt, 0.3}, {1, false, std::nullopt, 1}, {2, false, "2", 1},
        {17, false, "17", 1},          {0, true, std::nullopt, 1},  {std::nullopt, true, std::nullopt, 1},
        {5, true, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.count ? std::to_string(*c.count) : "none") + (c.noCount ? " noCount" : ""));
        Badge b;
        b.type = 2;
        b.count = c.count;
        auto view = drawBadge(b, BadgeOptions{c.noCount, false});
        auto label = std::dynamic_pointer_cast<platform::TextObject>(view->findByName("countLabel"));
        EXPECT_EQ(label != nullptr, c.label.has_value());
        EXPECT_EQ(view->findByName("countLabelImage") != nullptr, c.label.has_value());
        if (label && c.label) {
            EXPECT_EQ(label->text(), *c.label);
            EXPECT_DOUBLE_EQ(label->x, 94);
            EXPECT_DOUBLE_EQ(label->y, 78);
        }
        EXPECT_DOUBLE_EQ(view->alpha, c.alpha);
        view->removeSelf();
    }
}

// With no record at all, a bronze badge of level 9 with the count 9 is drawn. The second option
// asks for the shadow, which the view then keeps in its shadow field; without it that field is
// empty.
TEST(Badge, DefaultsAndShadow) {
    CardsEnv e;
    auto view = drawBadge(std::nullopt, BadgeOptions{false, true});
    EXPECT_EQ(view->badgeImage, "images/base-cards/base-card-bronze");
    EXPECT_TRUE(view->findByName("levelMark:b9"));
    auto label = std::dynamic_pointer_cast<platform::TextObject>(view->findByName("countLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "9");
    ASSERT_TRUE(view->shadow);
    EXPECT_DOUBLE_EQ(view->shadow->y, 107);
    EXPECT_DOUBLE_EQ(view->shadow->width(), 153);
    // The shadow lies under the badge.
    EXPECT_EQ(view->indexOf(view->shadow.get()), 0u);
}

TEST(Badge, RussianPlatesAndMaxLevelImage) {
    CardsEnv e({384, 512, "ru"});
    Badge b;
    // Kind 6 shows the "max" mark at any level, so the level can stay at its default while both
    // images with a language in their name are checked.
    b.type = 6;
    b.multer = 3;
    auto view = drawBadge(b);
    EXPECT_EQ(std::static_pointer_cast<platform::ImageObject>(view->findByName("multerPlate"))->path,
              "images/base-cards/triple-card-ru.png");
    EXPECT_EQ(std::static_pointer_cast<platform::ImageObject>(view->findByName("levelMark:max"))->path,
              "images/base-cards/max-lvl-brilliant-ru.png");
}

TEST(CardArt, GroupsGoToTheGivenParentAndStartNothing) {
    CardsEnv e;
    auto parent = platform::display::newGroup();
    // Counted before drawing, because the environment may already have some running; only a change
    // would mean that a draw call started one. The caller is left to animate the views and to add
    // touch handling.
    const size_t before = e.rt->transitions.activeCount(), timers = e.rt->timers.activeCount();
    auto big = drawBigCard(card(1, 1, 0), parent);
    auto small = drawSmallCard(card(1, 0, 2), false, parent);
    auto badge = drawBadge(Badge{}, {}, parent);
    EXPECT_EQ(parent->numChildren(), 3u);
    EXPECT_EQ(big->parent(), parent.get());
    EXPECT_EQ(small->parent(), parent.get());
    EXPECT_EQ(badge->parent(), parent.get());
    EXPECT_EQ(e.rt->transitions.activeCount(), before);
    EXPECT_EQ(e.rt->timers.activeCount(), timers);
    // The views are converted to one pointer type, since a braced list in a loop needs a single
    // element type.
    for (auto& o : {platform::ObjectPtr(big), platform::ObjectPtr(small), platform::ObjectPtr(badge)})
        EXPECT_FALSE(o->hasEventListener(platform::EventKind::Touch));
    // Without a parent they go on the stage.
    auto loose = drawBadge(Badge{});
    EXPECT_EQ(loose->parent(), e.rt->stage().get());
}

// ---- screenshots ----------------------------------------------------------------------------

// Name, description and condition keep to their blocks in every language (fr and de show the
// English content columns, with their own labels).
TEST(CardArtScreens, BigCard) {
    struct Case {
        const char* lang;
        const char* golden;
    } cases[] = {{"en", "big_card"}, {"ru", "big_card_ru"}, {"fr", "big_card_fr"}, {"de", "big_card_de"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // A new environment for each language, as the language is set when it is made. It lasts
        // for one pass of the loop, so no card is left over on the next screenshot.
        CardsEnv e({384, 512, c.lang});
        auto bg = platform::display::newRect(nullptr, 384, 512, 768, 1024);
        bg->setFillColor(0.2, 0.25, 0.3);
        auto view = drawBigCard(card(36, 3, 0));
        view->x = 384;
        view->y = 512;
        e.advance(20);
        EXPECT_TRUE(golden::expectScreen(*e.rt, std::string("game/cards/golden/") + c.golden, {3, 0}));
    }
}

TEST(CardArtScreens, SmallCardsWithThreePieces) {
    CardsEnv e;
    auto bg = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    bg->setFillColor(0.2, 0.25, 0.3);
    // Left: three pieces collected, none whole; right: two whole cards and three pieces.
    auto parts = drawSmallCard(card(5, 0, 3));
    parts->x = 200;
    parts->y = 512;
    // With two whole cards the three pieces show up only in the label, 2.6, while the left card
    // has no label and shows its pieces through mask 3.
    auto whole = drawSmallCard(card(5, 2, 3));
    whole->x = 568;
    whole->y = 512;
    e.advance(20);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/cards/golden/small_cards_three_pieces", {3, 0}));
}

TEST(CardArtScreens, OneBadgeOfEachKind) {
    CardsEnv e;
    auto bg = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    bg->setFillColor(0.2, 0.25, 0.3);
    // Lays the kinds out in two rows of three: x is 140, 384 or 628 and y is 300 or 700, so kind 5
    // stands at 384, 700. The multers run 1, 2, 3 in each row. Levels are the odd numbers from 1
    // to 11, of which only the first three show as numbers, because kinds 4 to 6 have the "max"
    // mark.
    for (int kind = 1; kind <= 6; ++kind) {
        Badge b;
        b.type = kind;
        b.multer = (kind - 1) % 3 + 1;
        b.level = kind * 2 - 1;
        b.count = kind - 1;  // the first is dimmed, the second has no label
        auto view = drawBadge(b, BadgeOptions{false, true});
        view->x = 140 + ((kind - 1) % 3) * 244;
        view->y = 300 + ((kind - 1) / 3) * 400;
    }
    e.advance(20);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/cards/golden/badges_every_kind", {3, 0}));
}

}  // namespace
