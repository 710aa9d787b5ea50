// Compiled into every test program: the game's names and paths reach the platform before any
// test makes a runtime, as the program's main gives them.
#include "game/app.h"

namespace {
const bool installed = (game::installApp(), true);
}  // namespace
