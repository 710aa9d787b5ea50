// The curtain scene "scenes.curtScene": an empty stepping stone for reloads. Its show ("did")
// removes the caller's `sliders`, removes the scene named in `toreload` and enters it again with
// the same parameters (sliders cleared), without an effect, while the progress view in `pview`
// covers the display. The scene stays registered after use.
#pragma once

#include <memory>

#include "platform/scenes.h"

namespace game {

inline constexpr const char* kCurtSceneName = "scenes.curtScene";

class CurtScene : public platform::Scene {
  public:
    void show(platform::SceneEvent& e) override;
};

// Registers the scene with the scene manager.
void registerCurtScene(platform::SceneManager& scenes);

}  // namespace game
