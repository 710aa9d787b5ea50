// What the election screen ("scenes.election") offers the popups built elsewhere: the
// participation wizard and the results chain are drawn over the screen by other modules, which
// install themselves here. The screen calls the hooks with a context that names its layers, its
// parameters and the player's limits; a hook that is not installed is logged and does nothing.
//
// Lifetime: the context is a snapshot handed to the call; its layers are the screen's own (they
// go with the screen), so a hook that keeps them checks isRemoved() before it draws.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "game/modules/elections/election_record.h"
#include "game/modules/server_api.h"
#include "platform/display.h"
#include "platform/scenes.h"

namespace game::elections {

// The player's limits, read when the screen loads the player's record.
struct PlayerLimits {
    long long max_promises = 0;
    long long win_exp = 0;
    long long max_elections = 0;
    long long min_election_type = 0;
    long long activeElections = 0;  // entries of the record's active_elections
    bool known = false;             // the level had a row in the levels table
};

struct ElectionScreenContext {
    platform::GroupPtr root;        // the scene's view
    platform::GroupPtr popupLayer;  // above the content, below the top bar
    platform::GroupPtr topLayer;    // above the top bar
    platform::SceneParams params;   // the screen's own parameters (a successful candidacy hands them on)
    PlayerLimits limits;
    nlohmann::json pieces;           // getPlayerPieces' answer; an empty list until it arrives
    std::function<void()> reRender;  // redraws the candidate rows
    // The campaign screen ("scenes.election_participate") calls the same hooks: no card choice
    // there, and its achievement follows the `electionType` it was opened with (4 when absent).
    bool campaign = false;
    long long electionType = 4;  // the record's type on the election screen
    long long locationId = 0;    // the `id` of the record drawn last: where the next result is asked for
};

struct ElectionScreenHooks {
    // The participation wizard over the screen (the participate tap, when no warning applies).
    std::function<void(const ElectionScreenContext&, const ElectionInfo&)> showParticipateWizard;
    // The results chain: the answer of getUserRewardsInLocation after each drawing.
    std::function<void(const ElectionScreenContext&, const Reply&)> showWinner;
};
ElectionScreenHooks& electionScreenHooks();

}  // namespace game::elections
