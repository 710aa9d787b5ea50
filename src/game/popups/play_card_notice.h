// The two full-screen card popups of the campaign screen: the confirmation of a card play and
// the notice that a player has used a card. Both draw into a layer the caller gives over and
// empty it (the layer stays) when they close. Neither keeps state outside the layer.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/display.h"

namespace game {

// Asks to confirm playing card `cardId` (held `count` times) in election `electionId`. Back
// empties the layer and sends nothing; play empties the layer, then sends the play, whose
// answer popup opens in the same layer and calls `callback` when it closes (true: reload).
void confirmPlayCard(const nlohmann::json& cardId, long long count, const nlohmann::json& electionId,
                     const platform::GroupPtr& layer, std::function<void(bool reload)> callback);

// Announces that `playerName` used card `cardId`. Either button empties the layer and then
// calls `callback`.
void notifyPlayCard(const nlohmann::json& cardId, const std::string& playerName,
                    const platform::GroupPtr& layer, std::function<void()> callback);

}  // namespace game
