/*
 * Keeps the single shared set of hooks, created empty at first use.
 */
#include "game/modules/elections/election_screen.h"

namespace game::elections {

ElectionScreenHooks& electionScreenHooks() {
    static ElectionScreenHooks hooks;
    return hooks;
}

}  // namespace game::elections
