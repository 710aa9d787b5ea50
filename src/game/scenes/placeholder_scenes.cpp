// Stand-ins for the screens the hub and onboarding open that are not built yet, so that every
// way out of them leads somewhere: each shows the top bar and its scene name, hides the
// progress view it was handed and answers the back key (and the bar's menu button) with the
// hub. A stand-in only takes a name that no screen has registered.
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "game/globals.h"
#include "game/main.h"
#include "game/modules/back_handlers.h"
#include "game/modules/gui.h"
#include "game/modules/screen_common.h"
#include "game/topbar.h"
#include "platform/display.h"
#include "platform/scenes.h"

namespace game {

namespace {

class PlaceholderScene : public platform::Scene {
  public:
    void create(platform::SceneEvent&) override {
        bar_ = platform::display::newGroup(view());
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

    void show(platform::SceneEvent& e) override {
        if (e.phase == platform::ScenePhase::Will) {
            // The hub itself and onboarding have no way back to the hub.
            bool home = isHomeOrOnboarding();
            platform::SceneParams p;
            if (home) p.data["noBack"] = true;
            drawBarInner(bar_, std::nullopt, p);
            return;
        }
        if (e.phase != platform::ScenePhase::Did) return;
        if (e.params)
            if (auto pview = gui::pviewOf(*e.params)) pview->hide();
        if (!isHomeOrOnboarding() && !back_) {
            back_ = dorv::makeBackHandler([](dorv::BackEvent&) {
                screens::enter("scenes.menu", 400);
                return true;
            });
            dorv::addBackHandler(back_);
        }
    }

    void hide(platform::SceneEvent& e) override {
        if (e.phase != platform::ScenePhase::Will) return;
        g().killTimers();
        dropBack();
    }

    void destroy(platform::SceneEvent&) override { dropBack(); }

  private:
    bool isHomeOrOnboarding() const {
        const auto& n = sceneName();
        return n == "scenes.menu" || n == "scenes.step1" || n == "scenes.step2" || n == "scenes.step3";
    }
    void dropBack() {
        if (back_) dorv::removeBackHandler(back_);
        back_.reset();
    }
    platform::GroupPtr bar_;
    dorv::BackFunctionPtr back_;
};

}  // namespace

namespace {
// Which managers' names went to stand-ins (the manager's address is only compared).
std::set<std::pair<const platform::SceneManager*, std::string>>& taken() {
    static std::set<std::pair<const platform::SceneManager*, std::string>> names;
    return names;
}
}  // namespace

bool isPlaceholderScene(const platform::SceneManager& scenes, const std::string& name) {
    return taken().count({&scenes, name}) > 0;
}

void registerPlaceholderScenes(platform::SceneManager& scenes) {
    for (const char* name : {"scenes.menu", "scenes.step1", "scenes.step2", "scenes.step3",
                             "scenes.choose_election", "scenes.election", "scenes.election_participate",
                             "scenes.promisesScene", "scenes.profileScene", "scenes.partyScene", "scenes.friends",
                             "scenes.card_shop", "scenes.base_cards", "scenes.packageOverlay",
                             "scenes.settingsScene"})
        if (!scenes.isRegistered(name)) {
            scenes.registerScene(name, [] { return std::make_shared<PlaceholderScene>(); });
            taken().insert({&scenes, name});
        }
}

}  // namespace game
