// Every screen of the game registers here, before the stand-ins: a stand-in only takes a name
// that no screen has claimed. One line per screen file.
#include "game/main.h"
#include "game/scenes/menu.h"
#include "platform/scenes.h"

namespace game {

void registerStep1Scene(platform::SceneManager& scenes);
void registerStep2Scene(platform::SceneManager& scenes);
void registerStep3Scene(platform::SceneManager& scenes);

void registerGameScenes(platform::SceneManager& scenes) {
    hub::registerMenuScene(scenes);
    registerStep1Scene(scenes);
    registerStep2Scene(scenes);
    registerStep3Scene(scenes);
}

}  // namespace game
