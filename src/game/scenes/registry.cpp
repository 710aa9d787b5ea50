// Every screen of the game registers here, before the stand-ins: a stand-in only takes a name
// that no screen has claimed. One line per screen file.
#include "game/main.h"
#include "platform/scenes.h"

namespace game {

void registerGameScenes(platform::SceneManager& scenes) {
    (void)scenes;
}

}  // namespace game
