// Every screen of the game registers here, before the stand-ins: a stand-in only takes a name
// that no screen has claimed. One line per screen file.
#include "game/main.h"
#include "game/modules/elections/participate_wizard.h"
#include "game/modules/elections/results_chain.h"
#include "game/scenes/menu.h"
#include "platform/scenes.h"

namespace game {

void registerStep1Scene(platform::SceneManager& scenes);
void registerStep2Scene(platform::SceneManager& scenes);
void registerStep3Scene(platform::SceneManager& scenes);

void registerElectionScene(platform::SceneManager& scenes);        // scenes/election.cpp
void registerChooseElectionScene(platform::SceneManager& scenes);  // scenes/choose_election.cpp
void registerCampaignScene(platform::SceneManager& scenes);        // scenes/election_participate.cpp
void registerParticipateScene(platform::SceneManager& scenes);     // scenes/participate.cpp
void registerPromisesScene(platform::SceneManager& scenes);        // scenes/promisesScene.cpp

void registerGameScenes(platform::SceneManager& scenes) {
    hub::registerMenuScene(scenes);
    registerStep1Scene(scenes);
    registerStep2Scene(scenes);
    registerStep3Scene(scenes);
    registerElectionScene(scenes);
    registerChooseElectionScene(scenes);
    registerCampaignScene(scenes);
    registerParticipateScene(scenes);
    registerPromisesScene(scenes);
    elections::installParticipateWizard();
    elections::installResultsChain();
}

}  // namespace game
