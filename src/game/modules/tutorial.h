// The tutorial module (`tutorialModule` of the game): the numbered steps a guide character shows
// over the screens of a new player. Its state is the setting `tutorial_step` alone.
// For now it holds the load rule; show() draws nothing yet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace game::tutorial {

// The last step, also the total the counter shows.
inline constexpr int kStepCount = 23;

// Run once per launch after the settings store is ready: a `tutorial_step` below 1 or above
// kStepCount (unset, cancelled -1, finished 24) becomes 1.
void load();

// Draws the step over a screen when `tutorial_step` is that step and its screen key matches.
void show(const std::string& screenKey, const platform::GroupPtr& group,
          const std::vector<platform::ObjectPtr>& highlights = {}, std::optional<int> step = std::nullopt);

}  // namespace game::tutorial
