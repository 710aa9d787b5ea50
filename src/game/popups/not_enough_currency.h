// The not-enough-currency popup: names the shortfall of coins (kind 1) or ballots (kind 2) and
// leads to that currency's shop window. Drawn on the stage above every scene, it belongs to no
// scene; each call opens its own popup, which lives until its close or go-to-shop button.
#pragma once

#include <optional>
#include <string>

#include "platform/display.h"

namespace game {

// Opens the popup; kind 2 is ballots, anything else coins. `text` replaces the kind's default
// description. Gives the popup's group.
platform::GroupPtr notEnoughCurrency(int kind = 1, const std::optional<std::string>& text = std::nullopt);

}  // namespace game
