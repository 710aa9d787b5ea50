// The hub, "scenes.menu": the root of navigation. The package row and the advertising cadence
// with the rate prompt are built by their own modules; they plug in through HubHooks, which
// stay empty until those modules set them (an empty hook is skipped).
#pragma once

#include <functional>
#include <memory>

#include "game/modules/user_data.h"
#include "platform/display.h"
#include "platform/scenes.h"

namespace game::hub {

struct HubHooks {
    // Create: the package confirmation window is built (and deleted on destroy).
    std::function<void()> buildPackageWindow;
    std::function<void()> deletePackageWindow;
    // Create: the creation is counted and the advertising cadence runs, over the root group.
    std::function<void(const platform::GroupPtr& root)> onCreate;
    // Row 4 of the board: draws the bronze, silver and gold tiles into the row's group (board
    // coordinates, centred on x 384) with the record drawn (null when the request failed) and
    // gives the bronze tile, the highlight of tutorial step 9 (null when none).
    std::function<platform::ObjectPtr(const platform::GroupPtr& row, const UserData* record)> drawPackages;
    // Every draw of the board: the rate window's texts and the count for the rate prompt.
    std::function<void(const platform::GroupPtr& rateLayer)> onDraw;
};
HubHooks& hooks();

void registerMenuScene(platform::SceneManager& scenes);

}  // namespace game::hub
