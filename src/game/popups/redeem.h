// The base-card redeem popup: the won badge is dragged onto one of three zones (white, neutral,
// black PR); the chosen zone's card is shown before and after, the choice is sent, and a
// continue button hands back. It draws into a layer the caller gives over and empties it when
// it closes; its endless effects run under the tag "winner", cancelled on closing.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "game/card_art.h"
#include "platform/display.h"

namespace game {

// The reply of the offer request.
struct RedeemOffer {
    Badge badge;
    std::vector<PlayerCard> cards;      // per zone, white, neutral, black: before the redeem
    std::vector<PlayerCard> cards_out;  // the same cards after it
    long long election_id = 0;

    // None unless the reply holds a badge object and three entries in each card list.
    static std::optional<RedeemOffer> fromJson(const nlohmann::json& j);
};

// Zone numbers double as the server's `variant`: 1 white, 2 neutral, 3 black.
struct RedeemZone {
    const char* kindWord;
    const char* icon;
    double iconWidth, iconHeight;
    const char* titleKey;
    double titleWidth;
    int r, g, b;
};
const RedeemZone& redeemZone(int zone);  // 1..3
// The zone frames' metal: kinds 1 and 4 bronze, 2 and 5 silver, 3 and 6 gold.
std::string redeemMetal(int badgeType);

// The three zone groups of the open popup, in zone order (empty before the first popup).
std::vector<platform::ObjectPtr>& redeemZones();

// Opens the popup for `offer` with its won `badge`; `onDone` (optional) runs after it closes.
// An offer without its badge or its three cards opens nothing and calls `onDone` at once, so
// the caller goes on.
void redeemPieces(const nlohmann::json& badge, const nlohmann::json& offer, const platform::GroupPtr& layer,
                  std::function<void()> onDone = {});

// What a zone of the open popup stands for: its card before and after the redeem.
struct RedeemZoneCards {
    PlayerCard targetCard, targetCardFull;
};
// The zone group's cards; nullptr for anything else.
const RedeemZoneCards* zoneCardsOf(const platform::DisplayObject& zone);

// A zone icon's bobbing: between yMin and yMax over timeVal ms.
struct IconBounce {
    double yMin = 18, yMax = 18;
    double timeVal = 4000;
};
// The icon's bobbing; nullptr for an object that has none (it bobs with the defaults: to y 18
// over 4000 ms).
const IconBounce* iconBounceOf(const platform::DisplayObject& icon);

// Bobbing of a zone icon between its yMin and yMax over its timeVal ms (easing inOutSine, tag
// "winner"): the first moves to yMax, the second to yMin, each starts the other.
void iconBounce1(const platform::ObjectPtr& icon);
void iconBounce2(const platform::ObjectPtr& icon);

// The zone (1..3) whose rectangle holds the point strictly inside, the rightmost on overlaps;
// 0 for none. Reads the current redeemZones().
int redeemHitTest(double x, double y);

}  // namespace game
