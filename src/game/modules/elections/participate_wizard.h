// The participation wizard: the popup through which the player stands as a candidate in the
// election shown on the election screen. Page 1 names the office and the place with what a win
// earns, page 2 lists the four promises and sends the candidacy, page 3 is one promise's detail
// page (the mutual vote, coins or ballots per person, a base card).
//
// Lifetime: the popup lives in the host screen's popup layer and goes with it; the choices live
// from the opening until the close or the change to the campaign screen. Answers that come back
// after the popup is gone do nothing.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "game/modules/elections/election_record.h"
#include "platform/display.h"
#include "platform/scenes.h"

namespace game::elections {

struct WizardInputs {
    platform::GroupPtr layer;     // the host screen's popup layer
    platform::GroupPtr tutorial;  // where tutorial step 11 is drawn (a group over the whole screen)
    ElectionInfo election;
    platform::SceneParams params;  // the election screen's parameters, handed to the campaign screen
    long long isPremium = 0, level = 1;
    long long winExp = 0, maxPromises = 0;  // of the player's level
    // Kept by the election screen: its base cards (getPlayerPieces) and its backvoter count,
    // which each opening refreshes with getBackvotersAmount.
    std::shared_ptr<std::vector<nlohmann::json>> badges;
    std::shared_ptr<long long> backvoters;
};

// Opens the wizard on page 1 and gives its popup group (named "participateWizard").
platform::GroupPtr showParticipateWizard(WizardInputs inputs);

// Makes the election screen's participate tap open the wizard (once per run, at start-up).
void installParticipateWizard();

}  // namespace game::elections
