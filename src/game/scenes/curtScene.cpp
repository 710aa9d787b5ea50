/*
 * Finishes a reload in one call of show, working on its own copy of the parameters: the slider
 * list is emptied and dropped there, and the rest, `toreload` included, goes to the newly entered
 * scene.
 */
#include "game/scenes/curtScene.h"

#include "game/modules/dorv.h"
#include "game/modules/gui.h"
#include "game/modules/screen_kit.h"
#include "platform/runtime.h"

namespace game {

void CurtScene::show(platform::SceneEvent& e) {
    if (e.phase != platform::ScenePhase::Did || !e.params) return;
    platform::SceneParams params = *e.params;
    auto sliders = params.lists.find("sliders");
    if (sliders != params.lists.end()) {
        auto& list = sliders->second;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            dorv::safeRemove(*it);
            // The copy must not hold the removed object any longer.
            it->reset();
        }
        params.lists.erase(sliders);
    }
    auto toreload = params.data.find("toreload");
    // Without a scene name it stops here, with the sliders already gone.
    if (toreload == params.data.end() || !toreload->is_string()) return;
    std::string name = toreload->get<std::string>();
    auto& scenes = platform::runtime().scenes();
    scenes.removeScene(name);
    platform::GotoOptions go;
    go.params = params;
    // Nothing to re-create: the overlay goes rather than leave the player under it.
    kit::enterScene(name, go);
}

void registerCurtScene(platform::SceneManager& scenes) {
    scenes.registerScene(kCurtSceneName, [] { return std::make_shared<CurtScene>(); });
}

}  // namespace game
