/*
 * Reads player cards and badges from JSON and draws them as groups of images and texts. A card's
 * id leads to its content row, whose type and rarity become the words that pick image files and
 * the colours of the texts; a badge carries its own type, multiplier and level, which are clamped
 * on reading and again on use. Each draw function gets an empty view from newView() and fills it
 * from back to front, so the order of its calls is also the stacking order. Digits for badge
 * levels come from a sheet shared between badges.
 */
#include "game/card_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "game/content_db.h"
#include "game/context.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/main.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/text_breaker.h"
#include "game/popups/popup_common.h"
#include "game/run_state.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/sqlite.h"
#include "platform/text_layout.h"

namespace game {

namespace pj = platform::json;
namespace sql = platform::sql;
using platform::GroupPtr;

// ---- records --------------------------------------------------------------------------------

PlayerCard PlayerCard::fromJson(const nlohmann::json& j) {
    PlayerCard c;
    // "id" takes precedence over "card_id". The value is stored as it came, and idNumber()
    // converts it when a number is needed.
    if (pj::has(j, "id"))
        c.id = pj::field(j, "id");
    else
        c.id = pj::field(j, "card_id");
    c.count = pj::integer(j, "count", 0);
    c.pieces = pj::integer(j, "pieces", 0);
    return c;
}

nlohmann::json PlayerCard::toJson() const {
    return {{"id", id}, {"count", count}, {"pieces", pieces}};
}

// An id that cannot be read as an integer gives 0.
long long PlayerCard::idNumber() const {
    return pj::integer(id, 0);
}

Badge Badge::fromJson(const nlohmann::json& j) {
    Badge b;
    // Clamping happens in long long, before the narrowing to int, so a huge number in a reply ends
    // at the limit instead of wrapping: type 5000000000 becomes 6. A missing level reads as 9, a
    // missing type or multer as 1.
    b.type = static_cast<int>(std::clamp<long long>(pj::integer(j, "type", 1), 1, 6));
    b.multer = static_cast<int>(std::clamp<long long>(pj::integer(j, "multer", 1), 1, 3));
    b.level = static_cast<int>(std::clamp<long long>(pj::integer(j, "level", 9), 1, 11));
    // An absent count stays unset, which is not the same as 0: drawBadge() fades a badge with
    // count 0 but leaves one without a count opaque. Negative counts become 0.
    const auto& count = pj::field(j, "count");
    if (count.is_null())
        b.count.reset();
    else
        b.count = std::max<long long>(0, pj::integer(count, 0));
    return b;
}

// ---- words and colours ----------------------------------------------------------------------

namespace card_art {

// The word becomes part of card image names, so it must match the files. Any type other than 1 and
// 2, including 0, is "neutral".
std::string typeWord(long long type) {
    return type == 1 ? "white" : type == 2 ? "black" : "neutral";
}

std::string metalWord(long long rarity) {
    // Any rarity other than 1 and 2 counts as gold here, while cardColors() returns its defaults
    // for a pair outside its table.
    return rarity == 1 ? "bronze" : rarity == 2 ? "silver" : "gold";
}

// These words serve both as parts of image names and as translation keys, so a changed spelling
// must be changed in both places. A type outside 1 to 6 falls back to "bronze".
std::string badgeKindWord(int type) {
    static const char* const kWords[] = {"bronze", "silver", "gold", "platina", "izumrud", "brilliant"};
    return kWords[type >= 1 && type <= 6 ? type - 1 : 0];
}

std::string badgeMulterWord(int multer) {
    static const char* const kWords[] = {"base", "double", "triple"};
    return kWords[multer >= 1 && multer <= 3 ? multer - 1 : 0];
}

// Types 4 to 6 have no steps: type 5 with level 3 still gives 11, the level that is named and
// drawn as the maximum.
int badgeLevel(const Badge& badge) {
    if (badge.type >= 4 && badge.type <= 6) return 11;
    return std::clamp(badge.level, 1, 11);
}

CardColors cardColors(long long type, long long rarity) {
    // The three numbers colour the card's name; the strings are hex colours for the count, the
    // level word and the level number.
    struct Entry {
        int r, g, b;
        const char *count, *word, *number;
    };
    // Keyed by type, then rarity. The count colour depends on rarity alone, the others on both.
    static const std::map<std::pair<long long, long long>, Entry> kTable = {
        {{1, 1}, {255, 255, 255, "a96b2e", "ffc58c", "ffe3c7"}},
        {{1, 2}, {255, 255, 255, "577391", "b3d2f4", "e3f0ff"}},
        {{1, 3}, {255, 255, 255, "a57e00", "fee581", "fff2bc"}},
        {{2, 1}, {255, 197, 140, "a96b2e", "ffc58c", "ffe3c7"}},
        {{2, 2}, {204, 230, 255, "577391", "b3d2f4", "e3f0ff"}},
        {{2, 3}, {254, 229, 129, "a57e00", "fee581", "fff2bc"}},
        {{3, 1}, {255, 255, 255, "a96b2e", "ffca95", "FFFFFF"}},
        {{3, 2}, {255, 255, 255, "577391", "cce6ff", "FFFFFF"}},
        {{3, 3}, {255, 255, 255, "a57e00", "ffe98f", "FFFFFF"}},
    };
    CardColors c;
    auto it = kTable.find({type, rarity});
    if (it == kTable.end()) return c;
    const Entry& e = it->second;
    c.nameR = e.r, c.nameG = e.g, c.nameB = e.b;
    c.count = e.count, c.levelWord = e.word, c.levelNumber = e.number;
    return c;
}

// Works in tenths to stay in integers: 2 cards and 3 pieces are 20 + 6 = 26, written "2.6", while
// 1 card and 5 pieces make 20, written "2".
std::string countLabel(long long count, long long pieces) {
    long long tenths = count * 10 + pieces * 2;  // pieces are fifths of a card
    if (tenths % 10 == 0) return std::to_string(tenths / 10);
    // The sign is kept apart because -4 / 10 is 0 in integer division and would lose it; -4 tenths
    // come out as "-0.4".
    std::string sign = tenths < 0 ? "-" : "";
    long long a = std::llabs(tenths);
    return sign + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

std::string badgeName(const Badge& badge) {
    // The copying needs a translation table in the context; without one, the lookups below run on
    // the keys as they are.
    Translation* t = hasContext() ? ctx().translation : nullptr;
    if (t) {
        // The names are copied under word keys so the card books can look them up by word.
        for (int i = 1; i <= 6; ++i) t->set("badge_type_" + badgeKindWord(i), t->item("base_card_types", i));
        for (int i = 1; i <= 3; ++i)
            t->set("badge_multer_" + badgeMulterWord(i), t->item("base_card_multers", i));
    }
    // A badge of type 2, multer 3 and level 7 reads "badge_type_silver", "badge_multer_triple",
    // then 7 and the word for level. Level 11 shows no number.
    std::string name = kit::tr("badge_type_" + badgeKindWord(badge.type)) + " " +
                       kit::tr("badge_multer_" + badgeMulterWord(badge.multer));
    int level = badgeLevel(badge);
    if (level < 11)
        name += " " + std::to_string(level) + " " + kit::tr("level");
    else
        name += " " + kit::tr("max_level");
    return name;
}

}  // namespace card_art

// ---- views ----------------------------------------------------------------------------------

std::shared_ptr<CardView> CardView::create(platform::Runtime* rt) {
    return std::shared_ptr<CardView>(new CardView(rt));
}

std::shared_ptr<BadgeView> BadgeView::create(platform::Runtime* rt) {
    return std::shared_ptr<BadgeView>(new BadgeView(rt));
}

namespace {

// Creates an unlocked view and puts it on the stage when no parent is given. Children are then
// placed relative to the view's own origin, so a caller can move the whole drawing at once.
template <class View>
std::shared_ptr<View> newView(const GroupPtr& parent) {
    platform::Runtime& rt = platform::runtime();
    auto view = View::create(&rt);
    quillcog::setLocked(*view, false);
    (parent ? parent : rt.stage())->insert(view);
    return view;
}

// The font, the shadow 2 units below the text and the replacement colour are common to every text
// block of the cards; the arguments set the rest.
quillcog::TextBreakerOptions blockOptions(double size, double width, double wordspacing, double lineheight,
                                          const std::string& align, nlohmann::json color) {
    quillcog::TextBreakerOptions o;
    o.font = g().fontCoreMellow;
    o.shadow = nlohmann::json::array({0, 0, 0, 1});
    o.shadowShiftX = 0;
    o.shadowShiftY = 2;
    o.replacecolor = nlohmann::json::array({255, 223, 120});
    o.size = size;
    o.width = width;
    o.wordspacing = wordspacing;
    o.lineheight = lineheight;
    o.align = align;
    o.color = std::move(color);
    return o;
}

// The language code completes the column name: "name_" with "en" reads name_en, so the column must
// be passed with its trailing underscore.
std::string rowText(const ContentRow& row, const std::string& column) {
    return sql::asText(sql::col(row, column + popups::langDb()));
}

}  // namespace

// ---- big card -------------------------------------------------------------------------------

std::shared_ptr<CardView> drawBigCard(const PlayerCard& card, const GroupPtr& parent) {
    auto view = newView<CardView>(parent);
    view->cardId = card;
    // The content row supplies everything but the count, which comes from the player's record.
    const ContentRow row = getCardData(ContentId(card.id));
    const long long type = sql::asInt(sql::col(row, "type")), rarity = sql::asInt(sql::col(row, "rarity"));
    const std::string tw = card_art::typeWord(type), mw = card_art::metalWord(rarity);
    const card_art::CardColors colors = card_art::cardColors(type, rarity);
    view->name = rowText(row, "name_");

    kit::image(view, "card-popups/big-cards/card-big-" + tw + "-" + mw, 433, 635);
    // The icon is made at 172 units and then enlarged, so it covers about 225.
    auto icon = kit::image(view, "card-icons/" + sql::asText(sql::col(row, "icon")), 172, 172, 1, -52);
    icon->xScale = icon->yScale = 1.31;

    // The count plaque appears only for a card the player owns.
    if (card.count > 0) {
        kit::image(view, "card-popups/big-cards/card-big-count-" + mw, 100, 86, 165, -272.5);
        kit::shadowedText(view, std::to_string(card.count), 165, -281.5, 58, colors.count, "FFFFFF");
    }

    // The braced colour becomes a JSON array of three numbers, the form blockOptions() passes on.
    auto nameOptions = blockOptions(54.5, 300, 4.5, 46, "center", {colors.nameR, colors.nameG, colors.nameB});
    // Blocks keep to their frames: the name above the icon, the description inside the effect
    // block, the conditions inside the condition block; longer texts shrink.
    popups::textBlock(view, view->name, nameOptions, -147, -232, nullptr, 2 * (-232 + 165));

    kit::image(view, "card-popups/action-blk", 369, 111, 0, 137);
    const long long amount = sql::asInt(sql::col(row, "action_amount"));
    // The sign shows only in the colours: -5 gives a 5 in a red frame and 5 gives a 5 in a green
    // one. Zero is green too.
    const bool hurts = amount < 0;
    kit::image(view, std::string("card-popups/frame-") + (hurts ? "red" : "green"), 63, 63, -146, 121);
    kit::shadowedText(view, std::to_string(std::llabs(amount)), -144, 118, 50, hurts ? "FF6600" : "B5D71A");
    kit::shadowedText(view, kit::tr("action"), 96, 173, 22.5, "FFDA46");
    // The last argument below is twice the distance from the text's y to the block's top edge: the
    // block is 111 high around 137, so its top is 81.5 and the limit 2 * 37.5 = 75.
    auto descOptions = blockOptions(29.5, 270, 5, 28, "left", {255, 255, 255});
    popups::textBlock(view, rowText(row, "description_"), descOptions, -107, 119, nullptr, 2 * (119 - 81.5));

    kit::image(view, "card-popups/condition-blk", 369, 111, 0, 223);
    kit::shadowedText(view, kit::tr("condition"), -96, 186, 22.5, "FF6600");
    // Here the nearer edge is the bottom one, 223 + 55.5 = 278.5, which gives a limit of 2 * 39.5
    // = 79.
    auto condOptions = blockOptions(29.5, 270, 5, 28, "left", {255, 125, 125});
    popups::textBlock(view, rowText(row, "conditions_"), condOptions, -133, 239, nullptr, 2 * (278.5 - 239));
    return view;
}

// ---- small card -----------------------------------------------------------------------------

std::shared_ptr<CardView> drawSmallCard(const PlayerCard& card, bool whole, const GroupPtr& parent) {
    auto view = newView<CardView>(parent);
    view->cardId = card;
    const ContentRow row = getCardData(ContentId(card.id));
    const long long type = sql::asInt(sql::col(row, "type")), rarity = sql::asInt(sql::col(row, "rarity"));
    const std::string tw = card_art::typeWord(type), mw = card_art::metalWord(rarity);
    const card_art::CardColors colors = card_art::cardColors(type, rarity);
    view->name = rowText(row, "name_");

    // Five pieces make a card, so at most 4 can be left over. With whole set they are dropped, and
    // an owned card's label stays an integer.
    const long long pieces = whole ? 0 : std::clamp<long long>(card.pieces, 0, 4);
    const bool masked = card.count <= 0;
    // Pieces show in one of two ways: as the fraction in the count label of an owned card, or as
    // the number of the mask on a card not owned yet.
    const int pieceNumber = masked ? static_cast<int>(pieces) : 0;
    const std::string face = "card-popups/small-cards/card-small-" + tw + "-" + mw;

    kit::image(view, "card-popups/card-parts", 228, 334);
    std::shared_ptr<platform::ImageObject> dark;
    // A faint black copy of the face lies under the real one, 5 units lower. It stays outside the
    // layer and therefore needs its own mask below.
    if (masked) {
        dark = kit::image(view, face, 232, 338, 0, 5);
        quillcog::setHexColor(*dark, "000000");
        dark->alpha = 0.3;
    }

    // Everything the mask must cut goes into this layer; the card-parts backing is added to the
    // view itself and stays whole.
    auto layer = quillcog::newGroup(view);
    layer->name = "faceLayer";
    kit::image(layer, face, 232, 338);
    kit::image(layer, "card-icons/" + sql::asText(sql::col(row, "icon")), 172, 172, -0.5, 15);
    // Never present together with a mask, since masked means a count of 0 or less.
    if (card.count > 0) {
        kit::image(layer, "card-popups/small-cards/card-small-count-" + mw, 51, 46, 90, -146);
        auto label = kit::shadowedText(layer, card_art::countLabel(card.count, pieces), 91, -151, 30,
                                       colors.count, "FFFFFF");
        label->name = "countLabel";
    }
    auto nameOptions = blockOptions(34.5, 200, 4.5, 31, "center", {colors.nameR, colors.nameG, colors.nameB});
    popups::textBlock(layer, view->name, nameOptions, -97, -114, nullptr, 2 * (-114 + 71));

    // The level word and its number form one line centred on x 2.
    auto word = kit::shadowedText(layer, kit::tr("level"), 0, 125.5, 33, colors.levelWord);
    auto number = kit::shadowedText(layer, std::to_string(sql::asInt(sql::col(row, "level"))), 0, 125.5, 33,
                                    colors.levelNumber);
    // 2 units and the space the bundled fonts' measured widths leave out.
    const double gap = 2 + platform::measureText(" ", word->font(), 33, 0, 0).width;
    // Both texts are made at x 0 first because their widths are known only afterwards. With widths
    // 60 and 20 and a gap of 10 the total is 90 and left is -43; the word is centred on -13 and
    // the number on 37, so the line runs from -43 to 47 around x 2.
    const double total = word->width() + gap + number->width();
    const double left = 2 - total / 2;
    popups::moveText(word, left + word->width() / 2, 125.5);
    popups::moveText(number, left + word->width() + gap + number->width() / 2, 125.5);

    if (masked) {
        // The number is 0 to 4, so a mask file is needed for each of these. The face and its dark
        // copy get the same shape, each through a mask of its own.
        const std::string maskPath = "images/card-popups/mask/" + std::to_string(pieceNumber) + ".png";
        layer->setMask(platform::display::newMask(maskPath));
        dark->setMask(platform::display::newMask(maskPath));
        view->maskNumber = pieceNumber;
    }
    return view;
}

// ---- badge ----------------------------------------------------------------------------------

namespace {

// Vertical places that differ by kind of badge: plate is the distance of the multiplier plate
// above the centre, level the y of the level mark, which also shifts the kind's name.
struct KindOffsets {
    double plate, level;
};

// Indexed by type - 1, with the first entry for a type out of range. Type 3 puts the plate at y
// -45, the level mark at 10 and the name at 51 + 10 = 61.
KindOffsets offsetsOf(int type) {
    static const KindOffsets kOffsets[] = {{52, 4}, {56, 1}, {45, 10}, {57, 2}, {49, 12}, {49, 6}};
    return kOffsets[type >= 1 && type <= 6 ? type - 1 : 0];
}

struct SheetsSlot {
    std::map<std::string, platform::SheetPtr> sheets;
};

platform::SheetPtr levelSheet() {
    if (gameStarted() && mainGlobals().sheetDigits2) return mainGlobals().sheetDigits2;
    // Outside a started game (tools, tests) the sheet is loaded once per path.
    auto& sheets = runSlot<SheetsSlot>().sheets;
    const std::string path = imagePath("base-cards/card-level");
    // The reference points into the map, so the assignment below stores the sheet for later calls.
    // An entry that is still null is tried again next time.
    auto& sheet = sheets[path];
    if (!sheet) sheet = platform::display::newImageSheet(path);
    return sheet;
}

}  // namespace

// Draws a default badge when there is no record. The parts get names, so they can be told apart
// among the view's children.
std::shared_ptr<BadgeView> drawBadge(const std::optional<Badge>& record, const BadgeOptions& options,
                                     const GroupPtr& parent) {
    const Badge badge = record.value_or(Badge{});
    auto view = newView<BadgeView>(parent);
    const std::string kind = card_art::badgeKindWord(badge.type);
    const std::string multer = card_art::badgeMulterWord(badge.multer);
    const int level = card_art::badgeLevel(badge);
    // noCount puts 1 in place of the real count, which suppresses both the plaque for several
    // badges and the fading at 0.
    const std::optional<long long> count = options.noCount ? std::optional<long long>(1) : badge.count;
    const KindOffsets off = offsetsOf(badge.type);
    view->name = card_art::badgeName(badge);

    if (options.drawShadow) {
        view->shadow = kit::image(view, "base-cards/card-shadow", 153, 21, 0, 107);
        view->shadow->name = "badgeShadow";
    }
    view->badgeImage = "images/base-cards/base-card-" + kind;
    kit::image(view, "base-cards/base-card-" + kind, 209, 214)->name = "badgeBase";
    kit::image(view, "base-cards/" + multer + "-card-" + popups::langDb(), 115, 33, 0, -off.plate)->name =
        "multerPlate";

    if (level <= 10) {
        platform::SheetPtr sheet = levelSheet();
        // Silver at level 7 uses frame "s7". One letter is enough because only bronze, silver and
        // gold reach this branch; brilliant would share its "b" with bronze, but its level is
        // always 11.
        const std::string frame = kind.substr(0, 1) + std::to_string(level);
        // If the frame is not found, the sheet's frame count is passed as the index, or 0 when
        // there is no sheet.
        auto index = sheet ? sheet->frameIndex(frame) : std::nullopt;
        auto mark =
            quillcog::newImageFromSheet(view, sheet, index.value_or(sheet ? sheet->frames.size() : 0));
        mark->x = 1;
        mark->y = off.level;
        mark->name = "levelMark:" + frame;
    } else {
        kit::image(view, "base-cards/max-lvl-" + kind + "-" + popups::langDb(), 115, 47, 1, off.level)->name =
            "levelMark:max";
    }

    auto kindName = kit::shadowedText(view, popups::trItem("base_card_types", badge.type), 0, 51 + off.level,
                                      24, "FFFFFF");
    kindName->name = "kindName";
    // The kind's name keeps clear of the count plaque on the right (and within the card without it).
    double room = count && *count > 1 ? 120 : 190;
    // A name 150 wide with room for 120 gets k = 0.8. The shadow is a separate object and has to
    // shrink by the same factor to stay under its text.
    if (kindName->width() > room) {
        double k = room / kindName->width();
        kindName->xScale = kindName->yScale = k;
        if (auto shadow = quillcog::shadowOf(*kindName)) shadow->xScale = shadow->yScale = k;
    }

    if (count && *count > 1) {
        kit::image(view, "base-cards/cards-count-label", 60, 60, 93, 81)->name = "countLabelImage";
        kit::shadowedText(view, std::to_string(*count), 94, 78, 38, "FFFFFF")->name = "countLabel";
    }
    // Fades the whole badge, shadow included. An unset count does not come here.
    if (count && *count == 0) view->alpha = 0.3;
    return view;
}

}  // namespace game
