/*
 * Runs the popup in which a badge is dragged onto one of three zones to swap a card for another.
 * `redeemPieces` checks the offer, draws the zones, badge and hidden continue button, and attaches
 * `dragItems` to the badge. A release over a zone, found by `redeemHitTest`, goes to `choose`,
 * which plays the exchange and reports the zone number through the `approveReward` hook. The zone
 * list is shared state: position i - 1 must hold zone i, since hit testing, card lookup and the
 * animations all rely on that order. Continue stops the effects, clears the layer and the list,
 * and then calls `onDone`.
 */
#include "game/popups/redeem.h"

#include <algorithm>
#include <optional>

#include "game/context.h"
#include "game/globals.h"
#include "game/main.h"
#include "game/modules/blur.h"
#include "game/modules/dorv.h"
#include "game/modules/press.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/text_breaker.h"
#include "game/modules/transitions_ext.h"
#include "game/popups/popup_common.h"
#include "game/run_state.h"
#include "game/sounds.h"
#include "platform/json_util.h"
#include "platform/object_map.h"
#include "platform/runtime.h"

namespace game {

namespace pj = platform::json;
using platform::GroupPtr;
using platform::ObjectPtr;

// Gives nullopt unless the badge is an object and both lists hold at least three entries, so a
// returned offer has exactly three cards on each side. Entries beyond the third are ignored, and a
// missing election id becomes 0.
std::optional<RedeemOffer> RedeemOffer::fromJson(const nlohmann::json& j) {
    const auto& badge = pj::field(j, "badge");
    if (!badge.is_object()) return std::nullopt;
    auto cards = pj::list(pj::field(j, "cards"));
    auto cardsOut = pj::list(pj::field(j, "cards_out"));
    if (cards.size() < 3 || cardsOut.size() < 3) return std::nullopt;
    RedeemOffer o;
    o.badge = Badge::fromJson(badge);
    for (int i = 0; i < 3; ++i) {
        o.cards.push_back(PlayerCard::fromJson(cards[i]));
        o.cards_out.push_back(PlayerCard::fromJson(cardsOut[i]));
    }
    o.election_id = pj::integer(j, "election_id", 0);
    return o;
}

const RedeemZone& redeemZone(int zone) {
    static const RedeemZone kZones[] = {
        {"white", "basecards-angel", 101, 163, "white_pr", 120, 255, 255, 255},
        {"neutral", "basecards-yogi", 164, 144, "neutrals", 170, 255, 255, 255},
        {"black", "basecards-demon", 156, 158, "black_pr", 140, 204, 230, 255},
    };
    // Zones count from 1: zone 3 gives the third row, while 0, 4 or anything else out of range
    // falls back to the first. The table is static, so the returned reference stays valid.
    return kZones[zone >= 1 && zone <= 3 ? zone - 1 : 0];
}

// Types 2 and 5 are silver, 3 and 6 gold, and every other value, known or not, is bronze. The word
// becomes part of the zone frame's image name.
std::string redeemMetal(int badgeType) {
    switch (badgeType) {
        case 2:
        case 5:
            return "silver";
        case 3:
        case 6:
            return "gold";
        default:
            return "bronze";
    }
}

namespace {
struct ZonesSlot {
    std::vector<ObjectPtr> zones;
};
}  // namespace

std::vector<ObjectPtr>& redeemZones() {
    if (gameStarted()) return mainGlobals().redeemZones;
    // Outside a started game (tests, tools) the list lives here.
    return runSlot<ZonesSlot>().zones;
}

namespace {

// The zones' cards and the icons' bobbing, kept with the runtime.
struct RedeemDecorations {
    platform::ObjectMap<RedeemZoneCards> zones;
    platform::ObjectMap<IconBounce> icons;
};
RedeemDecorations& decorations() {
    return platform::runtime().slots.get<RedeemDecorations>();
}

// One leg of the bobbing: `target` picks which bound of the icon's entry to move to and `next`
// starts the opposite leg on completion. An icon without an entry uses the defaults of IconBounce.
// A removed icon ends the cycle.
void bounceTo(const ObjectPtr& icon, double IconBounce::*target, void (*next)(const ObjectPtr&)) {
    if (!icon || icon->isRemoved()) return;
    const IconBounce* found = iconBounceOf(*icon);
    const IconBounce bounce = found ? *found : IconBounce{};
    platform::TransitionOptions o;
    o.timeMs = bounce.timeVal;
    o.easing = "inOutSine";
    o.tag = "winner";
    o.onComplete = [next](const ObjectPtr& obj) { next(obj); };
    platform::runtime().transitions.to(icon, {{"y", bounce.*target}}, o);
}

}  // namespace

const RedeemZoneCards* zoneCardsOf(const platform::DisplayObject& zone) {
    return decorations().zones.find(zone);
}

const IconBounce* iconBounceOf(const platform::DisplayObject& icon) {
    return decorations().icons.find(icon);
}

// The two functions name each other as the next step, so the icon swings between its bounds until
// it is removed or the transition is cancelled. From a start at 18 with bounds 11 and 25, the
// first leg covers 7 units and later ones 14, each in the same `timeVal`.
void iconBounce1(const ObjectPtr& icon) {
    bounceTo(icon, &IconBounce::yMax, &iconBounce2);
}

void iconBounce2(const ObjectPtr& icon) {
    bounceTo(icon, &IconBounce::yMin, &iconBounce1);
}

// Gives the 1-based number of the zone containing the point, or 0 for none. Each zone is taken as
// a box centred on its x and y, with the edges themselves outside. The coordinates are those of
// the zones' parent group, and if boxes overlap the later zone wins.
int redeemHitTest(double x, double y) {
    int found = 0;
    const auto& zones = redeemZones();
    for (size_t i = 0; i < zones.size() && i < 3; ++i) {
        const ObjectPtr& z = zones[i];
        if (!z || z->isRemoved()) continue;
        const double hw = z->width() / 2, hh = z->height() / 2;
        if (x > z->x - hw && x < z->x + hw && y > z->y - hh && y < z->y + hh) found = static_cast<int>(i) + 1;
    }
    return found;
}

namespace {

// The badge's drag state (the fields the badge carries for its listener).
struct BadgeState {
    // Weak, as are the groups below: the badge's listener owns this state, so a strong pointer
    // back to the badge would keep both alive forever.
    std::weak_ptr<BadgeView> badge;
    double initX = 0, initY = 0;
    // Where the badge stood when the touch began; empty until the first touch.
    std::optional<double> markX, markY;
    std::weak_ptr<platform::Group> hideGroup, contGroup, titleGroup, backGroup;
    long long election_id = 0;
    RedeemOffer offer;
    // Set once a zone is taken; from then on the badge ignores further touches.
    bool chosen = false;
};

platform::TransitionOptions outExpo(double timeMs, double delayMs = 0) {
    platform::TransitionOptions o;
    o.timeMs = timeMs;
    o.delayMs = delayMs;
    o.easing = "outExpo";
    return o;
}

// The frames' name band is 202 units wide: a title with a word longer than that (one long word
// in some languages) shrinks about its centre, so that it stays where the line stood. Its words
// are measured, not the block: the block also holds invisible line boxes.
constexpr double kTitleRoom = 200;
void fitTitle(platform::Group& title) {
    std::optional<platform::Bounds> ink;
    for (size_t k = 0; k < title.numChildren(); ++k) {
        auto word = std::dynamic_pointer_cast<platform::TextObject>(title.child(k));
        if (!word) continue;
        // Word bounds are in content coordinates, so the united width is what shows on screen and
        // can be compared with the room.
        const platform::Bounds b = word->contentBounds();
        if (!ink) ink = b;
        ink->xMin = std::min(ink->xMin, b.xMin), ink->xMax = std::max(ink->xMax, b.xMax);
        ink->yMin = std::min(ink->yMin, b.yMin), ink->yMax = std::max(ink->yMax, b.yMax);
    }
    if (!ink || ink->xMax - ink->xMin <= kTitleRoom) return;
    const double scale = kTitleRoom / (ink->xMax - ink->xMin);
    // The centre of the words in the title's own coordinates, the point that must not move when
    // the scale changes.
    const platform::Point pin =
        title.contentToLocal((ink->xMin + ink->xMax) / 2, (ink->yMin + ink->yMax) / 2);
    const double pinX = title.x + title.xScale * pin.x, pinY = title.y + title.yScale * pin.y;
    // The scale is assigned rather than multiplied, so the title is expected to be at scale 1
    // beforehand. Words 250 wide give 0.8; with the title at x -100 and the pin at 100, the centre
    // is at 0, and the new x of -80 keeps it there.
    title.xScale = title.yScale = scale;
    title.x = pinX - scale * pin.x;
    title.y = pinY - scale * pin.y;
}

// Plays the exchange for zone `k` (1 to 3, as found by the hit test). The flag goes up first, so
// the rest of the drag cannot start a second choice.
void choose(BadgeState& s, int k) {
    platform::Runtime& rt = platform::runtime();
    s.chosen = true;
    auto badge = s.badge.lock();
    auto back = s.backGroup.lock();
    if (!badge || !back) return;
    const double W = g().W, H = g().H;

    rt.transitions.to(badge, {{"alpha", 0}, {"xScale", 0.1}, {"yScale", 0.1}}, outExpo(600));
    if (auto t = s.titleGroup.lock())
        rt.transitions.to(t, {{"alpha", 0}, {"xScale", 0.1}, {"yScale", 0.1}}, outExpo(600));

    const auto& zones = redeemZones();
    for (int i = 1; i <= 3 && i <= static_cast<int>(zones.size()); ++i)
        if (i != k)
            rt.transitions.to(zones[i - 1], {{"alpha", 0}, {"xScale", 0.1}, {"yScale", 0.1}}, outExpo(1000));

    // Both cards are drawn invisible at the spot and scale the chosen zone is about to reach, so
    // the fades below look like one card changing in place.
    auto before = drawSmallCard(s.offer.cards[k - 1], false, back);
    auto after = drawSmallCard(s.offer.cards_out[k - 1], false, back);
    for (auto& c : {before, after}) {
        c->x = W / 2;
        c->y = H / 2 - 14;
        c->xScale = c->yScale = 1.4;
        c->alpha = 0;
    }
    if (k <= static_cast<int>(zones.size())) {
        const ObjectPtr& zone = zones[k - 1];
        // The zone reaches the centre at 1600 ms. From 1700 to 4700 ms it fades out while the old
        // card fades in; the new card appears from 4000 to 5000 ms, and the old one fades from
        // 4900 to 5900 ms, when the new one already covers it.
        rt.transitions.to(zone, {{"x", W / 2}, {"y", H / 2 - 14}, {"xScale", 1.4}, {"yScale", 1.4}},
                          outExpo(1000, 600));
        rt.transitions.to(zone, {{"alpha", 0}}, outExpo(3000, 1700));
    }
    rt.transitions.to(before, {{"alpha", 1}}, outExpo(3000, 1700));
    rt.transitions.to(before, {{"alpha", 0}}, outExpo(1000, 4900));
    rt.transitions.to(after, {{"alpha", 1}}, outExpo(1000, 4000));
    if (auto cont = s.contGroup.lock()) rt.transitions.to(cont, {{"alpha", 1}}, outExpo(3000, 1700));

    // The choice is reported right away, without waiting for the animation or for the continue
    // button.
    if (popups::hooks().approveReward) popups::hooks().approveReward(k, s.election_id);
}

// The badge's touch listener (dragItems): follows the finger, and on release either puts the
// badge back or takes the zone under it. Every event stops here.
bool dragItems(const std::shared_ptr<BadgeState>& s, platform::Event& e) {
    auto badge = s->badge.lock();
    if (!badge || s->chosen) return true;
    platform::Runtime& rt = platform::runtime();
    if (e.phase == platform::Phase::Began) {
        s->markX = badge->x;
        s->markY = badge->y;
        if (auto glow = s->hideGroup.lock()) rt.transitions.to(glow, {{"alpha", 0}}, outExpo(500));
    } else if (e.phase == platform::Phase::Moved) {
        // A move with no touch begun on the badge has nothing to follow.
        if (!s->markX) return true;
        // The finger's travel is added to the starting position, so the badge does not jump to the
        // fingertip: a badge at 384 touched at 400 and dragged to 450 moves to 434.
        badge->x = *s->markX + (e.x - e.xStart);
        badge->y = *s->markY + (e.y - e.yStart);
    } else if (e.phase == platform::Phase::Ended) {
        // The badge's own position decides, not the finger's, which may be off its centre.
        const int k = redeemHitTest(badge->x, badge->y);
        if (k == 0) {
            rt.transitions.to(badge, {{"x", s->initX}, {"y", s->initY}, {"rotation", 0}}, outExpo(500));
            if (auto glow = s->hideGroup.lock()) rt.transitions.to(glow, {{"alpha", 1}}, outExpo(500));
        } else {
            choose(*s, k);
        }
    }
    return true;
}

}  // namespace

void redeemPieces(const nlohmann::json& badgeJson, const nlohmann::json& offerJson, const GroupPtr& layer,
                  std::function<void()> onDone) {
    // The offer must carry its own badge object even when `badgeJson` is given, because the latter
    // replaces the badge only after the offer has parsed.
    std::optional<RedeemOffer> offer = RedeemOffer::fromJson(offerJson);
    if (offer && badgeJson.is_object()) offer->badge = Badge::fromJson(badgeJson);
    if (!offer || !layer || layer->isRemoved()) {
        dorv::decoratedPrint("redeem offer without its badge or cards");
        // An unusable offer or layer still calls `onDone`, so the caller's sequence goes on
        // without the popup.
        if (onDone) onDone();
        return;
    }
    quillcog::blurProxy(layer, [offer = *offer, layer, onDone] {
        if (layer->isRemoved()) return;
        platform::Runtime& rt = platform::runtime();
        const double W = g().W, H = g().H;

        auto back = quillcog::newGroup(layer);
        back->name = "backGroup";
        back->alpha = 0;
        // A group of its own, added after `back`, keeps the badge above the zones and out of the
        // fade-in. The hit test compares badge and zone positions directly, so both groups must
        // keep the same origin and scale.
        auto badgeGroup = quillcog::newGroup(layer);
        badgeGroup->name = "badgeGroup";
        auto veil = popups::veilRect(back, 0);
        rt.transitions.to(back, {{"alpha", 1}}, outExpo(2000, 310));
        rt.transitions.to(veil, {{"alpha", 0.9}}, outExpo(2000, 310));

        auto glow = quillcog::newGroup(back);
        glow->name = "glowGroup";
        auto rays = quillcog::newImageRect(glow, imagePath("popups/sun-rays"), 543, 543);
        rays->name = "sunRays";
        rays->x = W / 2;
        rays->y = H / 2 + 184;
        popups::turnRays(rays);
        popups::particleChain(glow, W / 2, H / 2 + 184);
        std::weak_ptr<platform::Group> weakGlow = glow;
        // The second particle chain starts halfway through the first one's 10 s burst. Continue
        // cancels the timer in case it has not fired yet.
        const platform::TimerHandle particleTimer = rt.timers.performWithDelay(5000, [weakGlow, W, H] {
            if (auto g = weakGlow.lock()) popups::particleChain(g, W / 2, H / 2 + 184);
        });

        const std::string metal = redeemMetal(offer.badge.type);
        auto& zones = redeemZones();
        // Entries left by an earlier popup would shift the new zones away from their index.
        zones.clear();
        for (int i = 1; i <= 3; ++i) {
            const RedeemZone& z = redeemZone(i);
            auto zone = quillcog::newGroup(back);
            zone->name = std::string("zone:") + z.kindWord;
            // The centres lie at W / 2 - 245, W / 2 and W / 2 + 245, which leaves 13 units between
            // the 232-wide frames.
            zone->x = W / 2 - 245 + 245 * (i - 1);
            zone->y = H / 2 - 180;
            decorations().zones[*zone] = {offer.cards[i - 1], offer.cards_out[i - 1]};
            quillcog::newImageRect(
                zone,
                imagePath(std::string("card-popups/small-cards/card-small-") + z.kindWord + "-" + metal), 232,
                338);
            auto icon = quillcog::newImageRect(zone, imagePath(std::string("base-cards/") + z.icon),
                                               z.iconWidth, z.iconHeight);
            icon->name = "zoneIcon";
            icon->y = 18;
            // A random period per icon keeps the three from bobbing in step; without a context it
            // is a fixed 4000 ms. The entry must exist before `iconBounce1`, which reads it at
            // once.
            decorations().icons[*icon] = {
                .yMin = 11, .yMax = 25, .timeVal = hasContext() ? ctx().random.between(2000, 6000) : 4000.0};
            iconBounce1(icon);

            quillcog::TextBreakerOptions o;
            o.size = 35;
            o.font = g().fontCoreMellow;
            o.width = z.titleWidth;
            o.wordspacing = 3;
            o.lineheight = 32;
            o.align = "center";
            o.color = {z.r, z.g, z.b};
            o.replacecolor = {255, 223, 120};
            o.shadow = {0, 0, 0, 1};
            o.shadowShiftX = 0;
            o.shadowShiftY = 2;
            quillcog::Replacements r{{"##1", ""}};
            auto title = popups::textBlock(zone, kit::tr(z.titleKey), o, 2 - z.titleWidth / 2, 0, &r);
            const platform::Bounds tb = title->localBounds();
            // Replaces the vertical centring by textBlock: the block's top edge goes to -155, so
            // titles of one line and of several start at the same height.
            title->y = title->numChildren() ? -155 - tb.yMin : -155;
            // Comes after the placing, because the shrink keeps the words centred where they stand
            // now.
            fitTitle(*title);
            kit::shadowedText(zone, kit::tr("drag_here"), 0, 128, 24, "FFFFFF", "000000", 0.5);
            zones.push_back(zone);
        }

        auto cont = quillcog::newGroup(back);
        cont->name = "continueButton";
        cont->x = W / 2;
        cont->y = H / 2 + 400;
        cont->alpha = 0;
        quillcog::newImageRect(cont, imagePath("card-popups/btn-play"), 382, 114);
        kit::shadowedText(cont, kit::tr("continue"), 0, 0, 53, "FFFFFF");

        auto badge = drawBadge(offer.badge, BadgeOptions{false, true}, badgeGroup);
        badge->x = W / 2;
        badge->y = H / 2 + 184;
        badge->xScale = badge->yScale = 0.3;
        rt.transitions.to(badge, {{"xScale", 1.4}, {"yScale", 1.4}}, outExpo(1000, 310));

        auto plate = quillcog::newImageRect(back, imagePath("card-shop/book-info"), 738, 116);
        plate->xScale = plate->yScale = 0.954;
        plate->x = W / 2;
        // The terms in H cancel out: the plate's centre is 85 units from the top at any content
        // height.
        plate->y = H / 2 - 427 - (H - 1024) / 2;
        quillcog::TextBreakerOptions info;
        info.size = 40;
        info.font = g().fontCoreMellow;
        info.width = 580;
        info.wordspacing = 3;
        info.lineheight = 38;
        info.align = "left";
        info.color = {255, 255, 255};
        info.replacecolor = {255, 223, 120};
        info.shadow = {0, 0, 0, 1};
        info.shadowShiftX = 0;
        info.shadowShiftY = 2;
        quillcog::Replacements r{{"##1", ""}};
        popups::textBlock(back, kit::tr("drag_info"), info, plate->x - 247, plate->y - 1, &r)->name =
            "dragInfo";

        auto titles = quillcog::newGroup(back);
        titles->name = "titleGroup";
        auto congrat = kit::shadowedText(titles, kit::tr("congrat_base"), W / 2, H / 2 + 396, 40, "FFFFFF",
                                         "000000", 0.5);
        quillcog::shrinkToWidth(congrat, W - 40);  // long in French and German
        auto badgeName = kit::shadowedText(titles, "« " + badge->name + " »", W / 2, H / 2 + 440, 50,
                                           "FFFFFF", "000000", 0.5);
        badgeName->name = "badgeName";
        quillcog::shrinkToWidth(badgeName, W - 40);  // long names in some languages

        auto state = std::make_shared<BadgeState>();
        state->badge = badge;
        // The place the badge returns to when it is dropped outside the zones.
        state->initX = badge->x;
        state->initY = badge->y;
        state->hideGroup = glow;
        state->contGroup = cont;
        state->titleGroup = titles;
        state->backGroup = back;
        state->election_id = offer.election_id;
        state->offer = offer;
        dorv::addTouchListener(badge, [state](platform::Event& e) { return dragItems(state, e); });

        // Hidden (alpha 0) the button takes no presses; it can be pressed once it fades in.
        std::weak_ptr<platform::Group> weakCont = cont;
        press::Options o;
        o.accepts = [weakCont] {
            auto self = weakCont.lock();
            return self && self->alpha > 0;
        };
        press::attach(
            cont,
            [layer, onDone, particleTimer] {
                // The effects and the timer are stopped before their objects are removed. `onDone`
                // runs last, when the layer and the zone list are empty and ready for another
                // popup.
                dorv::registryCancel("winner");
                platform::runtime().timers.cancel(particleTimer);
                popups::emptyLayer(layer);
                redeemZones().clear();
                if (onDone) onDone();
            },
            o);
    });
}

}  // namespace game
