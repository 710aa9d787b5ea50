/*
 * Shows a popup for a newly reached level and remembers the highest level reported, so that the
 * same level is not announced twice. The content rows of the reached level and of the one after it
 * fill two bands of six cells under five headers. Headers and cells are groups of their own,
 * placed at their centres, so that the entry transitions can scale or turn them on the spot.
 * Everything hangs under one root group, which the caller receives and the close button fades out
 * and removes; a null group means that nothing was shown.
 */
#include "game/popups/level_up.h"

#include <algorithm>

#include "game/content_db.h"
#include "game/globals.h"
#include "game/modules/dorv.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/text_breaker.h"
#include "game/modules/user_data.h"
#include "game/popups/popup_common.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "platform/runtime.h"
#include "platform/sqlite.h"

namespace game {

namespace sql = platform::sql;
using platform::GroupPtr;

std::string officeName(long long minElectionType) {
    switch (minElectionType) {
        case 2:
            return kit::tr("president");
        case 3:
            return kit::tr("governor");
        case 4:
            return kit::tr("mayor");
        // Other codes give an empty text, so the office cell is drawn blank but still exists and
        // the row keeps its six cells.
        default:
            return "";
    }
}

void levelupWindow(const UserData& record) {
    levelupWindowFor(record.level);
}

namespace {

constexpr double kColumnStep = 140;  // between the columns' centres
constexpr double kCaptionGap = 8;    // between neighbouring texts

long long field(const ContentRow& row, const char* name) {
    return sql::asInt(sql::col(row, name));
}

std::shared_ptr<platform::TextObject> value(const GroupPtr& parent, const std::string& text, double x,
                                            double y, double size = 35, const std::string& hex = "FFFFFF") {
    return kit::shadowedText(parent, text, x, y, size, hex);
}

// The six cells of one row band, each a group at its place so that it scales about it.
std::vector<GroupPtr> drawRow(const GroupPtr& root, const ContentRow& row, double bandY, bool next,
                              long long playerLevel) {
    const double cx = g().W / 2, cy = g().H / 2;
    std::vector<GroupPtr> cells;
    // Cells are collected in the order they are made, left to right, and the entry animation
    // starts them in that order.
    auto cell = [&](double x, double dy) {
        auto c = quillcog::newGroup(root);
        c->x = cx + x;
        c->y = cy + bandY + dy;
        cells.push_back(c);
        return c;
    };
    auto level = cell(-338, 10);
    level->name = next ? "nextLevelCell" : "currentLevelCell";
    auto badge = kit::image(level, "profile/lk-levels-next-level", 53, 75, 0, 0);
    // The next row shows the id from its content row in a full-size badge; the current row shows
    // the level passed in, in a badge at 0.75. At the last level both rows come from the same
    // content row.
    if (next) {
        value(level, std::to_string(field(row, "id")), 0, -15, 28)->name = "levelNumber";
    } else {
        badge->xScale = badge->yScale = 0.75;
        value(level, std::to_string(playerLevel), 0, -10, 22)->name = "levelNumber";
    }
    value(cell(-270, -2), std::to_string(field(row, "max_card_level")), 0, 0)->name = "cardLevel";
    auto office = value(cell(-130, -2), officeName(field(row, "min_election_type")), 0, 0);
    office->name = "office";
    // The office may take 140 - 8 = 132 units, so a long word in some language stays clear of the
    // neighbouring columns.
    quillcog::shrinkToWidth(office, kColumnStep - kCaptionGap);
    value(cell(10, -2), std::to_string(field(row, "max_elections")), 0, 0)->name = "elections";
    auto exp = cell(150, -2);
    auto number = value(exp, std::to_string(field(row, "win_exp")), -15, 0);
    number->name = "winExp";
    auto xp = value(exp, "XP", 0, 0, 35, "FDC813");
    // Centred 18 right of the number's edge, but never into it.
    const double numberRight = number->x + number->width() / 2;
    // The larger distance wins. An "XP" 40 wide needs 8 + 20 = 28 units from the number's edge, so
    // 28 is used; one 16 wide needs only 16, so the 18 holds.
    popups::moveText(xp, std::max(numberRight + 18, numberRight + kCaptionGap + xp->width() / 2), 0);
    value(cell(290, -2), std::to_string(field(row, "max_promises")), 0, 0)->name = "promises";
    return cells;
}

GroupPtr drawHeader(const GroupPtr& root, int column) {
    struct Header {
        double x;
        std::string icon;
        double w, h, dx, dy;
        const char* caption;
    };
    // The x values repeat those of the last five cells in drawRow(), so a column that moves has to
    // be changed in both places. The first icon has the language in its name.
    const Header headers[] = {
        {-270, "profile/lk-levels-icons-1-" + popups::langDb(), 69, 70, 0, -6, "card_level"},
        {-130, "profile/lk-levels-icons-2", 107, 85, 0, -11, "election_type"},
        {10, "profile/lk-levels-icons-1", 61, 75, 0, -6, "elections_qty"},
        {150, "profile/lk-levels-icons-4", 53, 57, 0, -6, "per_win"},
        {290, "profile/lk-levels-icons-5", 93, 66, 2, 0, "reciprocity"},
    };
    // Needs a column in 1..5, as the index is not checked.
    const Header& h = headers[column - 1];
    auto group = quillcog::newGroup(root);
    group->name = "header" + std::to_string(column);
    group->x = g().W / 2 + h.x;
    group->y = g().H / 2 - 123;
    kit::image(group, "profile/lk-levels-icons-bg", 114, 114, 0, 0);
    kit::image(group, h.icon, h.w, h.h, h.dx, h.dy);
    // Captions share the 140 between columns: each keeps to its column's width less a gap,
    // shrinking where a language's word is longer.
    const double room = kColumnStep - kCaptionGap;
    if (column == 4) {
        // Both texts are drawn at provisional places first, because their widths can be measured
        // only once they exist.
        auto caption = kit::shadowedText(group, kit::tr(h.caption), 14, 50, 28, "FFC400");
        auto xp = kit::shadowedText(group, "XP", 0, 50, 28, "FFF6D9");
        // "XP" centred 14 left of the caption, but never into it; both within the column.
        const double scale = std::min(1.0, room / (caption->width() + kCaptionGap + xp->width()));
        caption->xScale = caption->yScale = xp->xScale = xp->yScale = scale;
        const double captionW = caption->width() * scale, xpW = xp->width() * scale;
        const double span = xpW + kCaptionGap + captionW;
        const double left = std::clamp(14 - captionW / 2 - std::max(14.0, kCaptionGap + xpW / 2) - xpW / 2,
                                       -room / 2, room / 2 - span);
        popups::moveText(xp, left + xpW / 2, 50);
        popups::moveText(caption, left + xpW + kCaptionGap + captionW / 2, 50);
        // The shadow is an object of its own that does not follow the text's scale, so it is given
        // the same one.
        for (auto& t : {caption, xp})
            if (auto sh = quillcog::shadowOf(*t)) sh->xScale = sh->yScale = scale;
    } else {
        quillcog::shrinkToWidth(kit::shadowedText(group, kit::tr(h.caption), 0, 50, 28, "FFC400"), room);
    }
    return group;
}

platform::TransitionOptions outExpo(double timeMs, double delayMs) {
    platform::TransitionOptions o;
    o.timeMs = timeMs;
    o.delayMs = delayMs;
    o.easing = "outExpo";
    return o;
}

}  // namespace

GroupPtr levelupWindowFor(long long level) {
    const long long maxReported = getSetting("max_reported").number();
    // Level 1 is not announced. A jump over several levels gives one window: with 3 reported and
    // level 5 reached, only 5 is shown and 4 is passed over.
    if (!(maxReported < level && level > 1)) return nullptr;
    const ContentRow current = getLevelData(level);
    // A level beyond the shipped content has nothing to compare; it is reported when content
    // that knows it ships.
    if (current.empty() || sql::isNull(sql::col(current, "id"))) return nullptr;
    ContentRow next = getLevelData(level + 1);
    // At the last level in the content there is no next row, so both bands show the current one.
    if (next.empty() || sql::isNull(sql::col(next, "id"))) next = current;

    soundPlay("levelup");
    // Stored before the window is built, so a further call for this level returns null even while
    // the window is still open. It follows the content checks, so a level that fails them stays
    // unreported.
    setSetting("max_reported", level);

    platform::Runtime& rt = platform::runtime();
    const double W = g().W, H = g().H, cx = W / 2, cy = H / 2;
    auto root = quillcog::newGroup(nullptr);
    root->name = "levelupWindow";

    auto dimmer = quillcog::newRect(root, cx, cy, g().Xa, g().Ya);
    dimmer->name = "dimmer";
    quillcog::setHexColor(*dimmer, "000000");
    dimmer->alpha = 0;
    // The dimmer starts transparent and fades in only after 310 ms; being hit-testable, it takes
    // touches from the start and keeps them from what lies below.
    dimmer->isHitTestable = true;
    dorv::guardedAddEventListener(dimmer, platform::EventKind::Touch, [](platform::Event&) { return true; });

    // Only the frame, title, badge and close button go into the panel. The bands, headers and
    // cells hang on the root, as they have entry transitions of their own and must not grow with
    // the panel.
    auto panel = quillcog::newGroup(root);
    panel->name = "panel";
    panel->x = cx;
    panel->y = cy;
    panel->alpha = 0.7;
    panel->xScale = panel->yScale = 0.1;
    kit::image(panel, "popups/popup1-blue", 770, 542, 0, 0);
    auto close = kit::image(panel, "popups/close-btn", 82, 82, 385 - 15 - 41, -271 + 41);
    close->name = "closeButton";
    auto title =
        kit::shadowedText(panel, kit::tr("you_riched_level"), -35, -233, 45, "FFFFFF", "000000", 0.5);
    title->name = "title";
    auto badge = kit::image(panel, "profile/lk-levels-next-level", 53, 75, 172, -225);
    // The same 1.18 enters the title's limit below. The badge's left edge is at 172 - 31.27 =
    // 140.73; less the gap of 8, and measured from the title's centre at -35, that leaves 167.73
    // on each side, or 335.46 in all.
    badge->xScale = badge->yScale = 1.18;
    // The title is centred at -35 and ends before the badge.
    quillcog::shrinkToWidth(title, 2 * (172 - 53 * 1.18 / 2 - kCaptionGap + 35));
    kit::shadowedText(panel, std::to_string(level), 172, -240, 32, "FFFFFF", "000000", 0.5)->name =
        "newLevel";

    // The bands are made before the cells so that they lie beneath them. Their offsets -20 and 50
    // are passed to drawRow() again below and have to agree.
    auto currentBand = kit::image(root, "profile/lk-levels-current", 738, 63, cx + 1, cy - 20);
    currentBand->name = "currentBand";
    auto nextBand = kit::image(root, "profile/lk-levels-next", 738, 63, cx + 1, cy + 50);
    nextBand->name = "nextBand";

    std::vector<GroupPtr> headers;
    for (int i = 1; i <= 5; ++i) headers.push_back(drawHeader(root, i));
    auto currentCells = drawRow(root, current, -20, false, level);
    auto nextCells = drawRow(root, next, 50, true, level);

    rt.transitions.to(dimmer, {{"alpha", 0.9}}, outExpo(2000, 310));
    rt.transitions.to(panel, {{"xScale", 1}, {"yScale", 1}, {"alpha", 1}}, outExpo(1000, 310));
    // All objects already stand at their final places; these transitions name only where each one
    // starts. The two bands come in from opposite sides.
    rt.transitions.from(currentBand, {{"x", -1000}, {"alpha", 0}}, outExpo(1000, 800));
    rt.transitions.from(nextBand, {{"x", 1000 + g().Xa}, {"alpha", 0}}, outExpo(1000, 800));
    // Each header starts 70 ms after the one before: the first at 1070 ms, the fifth at 1350 ms.
    for (int i = 1; i <= 5; ++i)
        rt.transitions.from(headers[i - 1], {{"alpha", 0}, {"rotation", -360}, {"xScale", 3}, {"yScale", 3}},
                            outExpo(500, 1000 + 70 * i));
    // The count must match the cells that drawRow() makes. Both rows move together, column by
    // column, from 1570 ms to 1920 ms, and the last pair comes to rest at 2420 ms.
    for (int i = 1; i <= 6; ++i)
        for (auto* cells : {&currentCells, &nextCells})
            rt.transitions.from((*cells)[i - 1], {{"alpha", 0}, {"xScale", 3}, {"yScale", 3}},
                                outExpo(500, 1500 + 70 * i));

    std::weak_ptr<platform::Group> weakRoot = root;
    auto closing = std::make_shared<bool>(false);
    // The button belongs to the root, so its listener holds the root weakly to avoid a cycle. The
    // flag makes further presses during the fade do nothing.
    popups::onPress(close, close, [weakRoot, closing] {
        auto root = weakRoot.lock();
        if (!root || *closing) return;
        *closing = true;
        platform::Runtime& rt = platform::runtime();
        rt.transitions.to(root, {{"alpha", 0}}, outExpo(1000, 0));
        // The wait equals the fade's length, so the root is removed when it has become invisible.
        rt.timers.performWithDelay(1000, [weakRoot] { dorv::safeRemove(weakRoot.lock()); });
    });
    return root;
}

}  // namespace game
