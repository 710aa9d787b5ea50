#include "game/modules/tutorial.h"

#include "game/settings_store.h"

namespace game::tutorial {

void load() {
    long long step = getSetting("tutorial_step").number();
    if (step < 1 || step > kStepCount) setSetting("tutorial_step", 1);
}

void show(const std::string&, const platform::GroupPtr&, const std::vector<platform::ObjectPtr>&,
          std::optional<int>) {}

}  // namespace game::tutorial
