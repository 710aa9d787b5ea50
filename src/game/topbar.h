// The top bar: coins, ballots, the free-ballot plate and a back (or menu) button, drawn into a
// group the screen owns. One set of bar globals for the whole program: each new bar replaces
// them, so they always refer to the bar drawn last; once that bar's group is gone, a tick only
// does its settings work. The bar's one-second tick timer is kept in g().timers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/scenes.h"
#include "platform/timers.h"

namespace game {

// The bar drawn last.
struct TopBarGlobals {
    std::shared_ptr<platform::TextObject> goldBarText;   // coins count (shadow via shadowOf)
    std::shared_ptr<platform::TextObject> moneyBarText;  // ballots count
    std::shared_ptr<platform::TextObject> energyTimer;   // the countdown
    platform::GroupPtr barLayer1, barLayer2, barLayer3;  // new ballots, get ballots, countdown
    platform::GroupPtr coinsPlate, ballotsPlate;         // the plates' groups
    std::shared_ptr<platform::ImageObject> backButton;   // null without one
    std::string backScene;
    std::optional<platform::SceneParams> params;
    platform::TimerHandle timerBarRefrest = 0;
    long long timeNext = 0;  // last value of the setting read by the bar
};
TopBarGlobals& topBar();

// Empties the group, draws the bar into it, starts the tick timer and ticks once. backScene
// defaults to "scenes.menu"; params (may be absent) with data "noBack" true draw no back
// button, and are handed unchanged to the back scene.
void drawBarInner(const platform::GroupPtr& group, std::optional<std::string> backScene = std::nullopt,
                  std::optional<platform::SceneParams> params = std::nullopt);
// Refreshes the countdown, the plate's layer and the counts from the settings.
void timeTick();
// The countdown text for r seconds: whole minutes, a colon, two-digit seconds (65 -> "1:05").
std::string countdownText(long long seconds);
// Makes the player-record intake call timeTick (start-up calls it once).
void installTopBar();
// Forgets the bar globals (a new run, tests).
void resetTopBar();

}  // namespace game
