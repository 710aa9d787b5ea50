// Stand-ins for the hub and the first onboarding step until their screens exist, so that the
// start-up runs end to end: each shows the top bar and its scene name below it.
#include <memory>

#include "game/main.h"
#include "game/topbar.h"
#include "platform/display.h"
#include "platform/scenes.h"

namespace game {

namespace {

class PlaceholderScene : public platform::Scene {
  public:
    void create(platform::SceneEvent&) override {
        drawBarInner(platform::display::newGroup(view()));
        platform::display::TextOptions o;
        o.parent = view();
        o.text = sceneName();
        o.font = "CoreMellowCpBold";
        o.fontSize = 40;
        o.align = platform::TextObject::Align::Center;
        auto title = platform::display::newText(o);
        title->x = 384;
        title->y = 160;
        title->name = "sceneTitle";
    }
};

}  // namespace

void registerPlaceholderScenes(platform::SceneManager& scenes) {
    for (const char* name : {"scenes.menu", "scenes.step1"})
        if (!scenes.isRegistered(name))
            scenes.registerScene(name, [] { return std::make_shared<PlaceholderScene>(); });
}

}  // namespace game
