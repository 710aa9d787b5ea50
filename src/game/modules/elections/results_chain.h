// The results chain of the election screens: the winner of an ended election, the player's own
// result in it (with the promise bonuses when any were won), the claim of that result, the card
// choice for a base card won (election screen only) and the request for the next result, until
// the server has none left in the location.
//
// Lifetime: the views live in the host screen's popup layer and go with it; every answer that
// comes back later checks that the layer is still on the stage, and is dropped when it is not
// (the next visit asks the server again). The claim is sent only after the card choice, so that
// the exchange is still open when it is offered; the next result is asked for once the claim
// has been answered.
#pragma once

#include <nlohmann/json.hpp>

#include "game/modules/elections/election_screen.h"

namespace game::elections {

// The achievement a result at place 1 unlocks ("" when none): a voter's, else the office's by
// the election type (4 mayor, 3 governor, 2 president, any other the party leader).
std::string winAchievement(bool voter, long long electionType);
// "victory" or "defeat": a voter wins at place 1, a candidate within the top seven.
std::string resultSound(bool voter, long long place);
// Whether a player result carries any of the four bonuses (the fields as sent).
bool hasBonuses(const nlohmann::json& player);

// The entry point of both screens: nothing for a refusal or for "no_rewards" 1, else the
// winner page of the result.
void showWinner(const ElectionScreenContext& context, const Reply& reply);

// Sets electionScreenHooks().showWinner (once per run, at start-up).
void installResultsChain();

}  // namespace game::elections
