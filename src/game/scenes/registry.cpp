// Every screen of the game registers here, before the stand-ins: a stand-in only takes a name
// that no screen has claimed. One line per screen file.
#include "game/main.h"
#include "game/modules/elections/participate_wizard.h"
#include "game/modules/elections/results_chain.h"
#include "platform/scenes.h"

namespace game {

void registerElectionScene(platform::SceneManager& scenes);        // scenes/election.cpp
void registerChooseElectionScene(platform::SceneManager& scenes);  // scenes/choose_election.cpp
void registerParticipateScene(platform::SceneManager& scenes);     // scenes/participate.cpp
void registerPromisesScene(platform::SceneManager& scenes);        // scenes/promisesScene.cpp

void registerGameScenes(platform::SceneManager& scenes) {
    (void)scenes;
    registerElectionScene(scenes);
    registerChooseElectionScene(scenes);
    registerParticipateScene(scenes);
    registerPromisesScene(scenes);
    elections::installParticipateWizard();
    elections::installResultsChain();
}

}  // namespace game
