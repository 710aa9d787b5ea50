// The game as the platform sees it: its name (the data folders are named after it), its built
// resources and settings file, and its names for the bundled fonts. The program hands these to
// the platform once at start with installApp(), before it makes a runtime.
#pragma once

#include "platform/system.h"

namespace game {

platform::AppInfo appInfo();
// The three font names the game's texts use, mapped to the bundled faces.
void registerFontNames();
// Both of the above.
void installApp();

}  // namespace game
