// Pieces shared by the card art and the shared popups: word-by-word text blocks, the
// touch-swallowing veil, the press protocol on a control and the hooks through which the popups
// reach the server client and the shop windows (tests replace them). Texts and shadowed texts
// are the screen kit's. Nothing here keeps state beyond the hooks.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/modules/text_breaker.h"
#include "platform/display.h"

namespace game::popups {

// Element i (1-based) of a list-valued key, "" outside it (a missing key is kit::trList's fault).
std::string trItem(const std::string& key, long long index1);
// The content language ("ru" or "en"; "en" without a table).
std::string langDb();

// Moves a text and its shadow together.
void moveText(const std::shared_ptr<platform::TextObject>& text, double x, double y);

// Lays `text` out by textBreaker into a new group of `parent` whose left edge is at `leftX`
// and whose vertical centre is at `centreY`; with a `maxHeight` the text shrinks until the
// block is no taller (quillcog::textBreakerFit).
platform::GroupPtr textBlock(const platform::GroupPtr& parent, const std::string& text,
                             quillcog::TextBreakerOptions& options, double leftX, double centreY,
                             const quillcog::Replacements* replacements = nullptr, double maxHeight = 0);

// A black rectangle twice the content size centred on the parent's origin that swallows every
// touch and tap.
std::shared_ptr<platform::RectObject> veilRect(const platform::GroupPtr& parent, double alpha);
// Makes `object` swallow touches and taps (for dimmers).
void swallowTouches(const platform::ObjectPtr& object);

// The press protocol on a control: an "ended" touch on the unlocked `listenOn` locks it and
// starts push on `pressed` (with the click unless `silent`); the "completed" phase that push
// sends back unlocks it and runs `action`, so presses in between do nothing. `listenOn` is the
// pressed object itself, or the image of a button group whose group is pushed. Touches never
// go further.
void onPress(const platform::ObjectPtr& listenOn, const platform::ObjectPtr& pressed,
             std::function<void()> action, bool silent = false);

// The endless celebration effects, every step under the tag "winner": sun rays turning 10
// degrees per 1000 ms, and a particle burst at (x, y) of `parent` growing from scale 0.1 to 2
// while fading out over 10 s, then replaced by a new one on top.
void turnRays(const platform::ObjectPtr& rays);
void particleChain(const platform::GroupPtr& parent, double x, double y);

// Removes every child of the layer, top first; the layer stays.
void emptyLayer(const platform::GroupPtr& layer);

// What the popups call outside the display. Defaults: the server client and the shop windows.
struct PopupHooks {
    std::function<void(long long electionId, long long cardId, const platform::GroupPtr& layer,
                       std::function<void(bool)> callback)>
        playCard;
    std::function<void(int variant, long long electionId)> approveReward;
    std::function<void(int kind)> showShop;  // 1 coins (MoneyShop), 2 ballots (VotesShop)
};
PopupHooks& hooks();
void resetHooks();

// Sets the server client's answer-popup hook and the record intake's level-up hook. Call once
// at start-up, after the server client has loaded.
void installPopupHooks();

}  // namespace game::popups
