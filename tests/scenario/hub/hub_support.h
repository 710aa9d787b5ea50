// What the hub and onboarding scenarios share: a local server of their own (so a returning
// player can be seeded before the game starts), the game's gateway requests read back from it,
// and the screenshot check.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameserver/server.h"
#include "gameserver/world.h"
#include "support/scenario.h"

namespace hub_test {

// The game's own requests of an action (the banner server has actions of the same names).
std::vector<gameserver::RecordedRequest> gameRequests(const gameserver::Server& server, const std::string& action);
// The game's gateway actions in the order they arrived, without the banner server's.
std::vector<std::string> gameActions(const gameserver::Server& server);

// A server and a player on it who finished onboarding: party, rewards to collect, a face.
struct Returning {
    scenario::TempDir dir{"quorvane-hub"};
    std::unique_ptr<gameserver::Server> server;
    int64_t player = 0;
    Returning();
    // The options of a game of that player (its id and onboarding finished).
    scenario::GameOptions options(const std::string& language = "en", long long tutorialStep = 1,
                                  const std::string& platform = "ios") const;
};

// Runs the start-up and waits for the hub's board; false when it is not drawn.
bool openHub(scenario::Game& g);

// Runs until the hub has drawn its board (the mayor block is there) and 1.5 s more.
bool waitForBoard(scenario::Game& g, double maxMs = 8000);

// Drags the page up by dy units (a finger from the lower part of the screen), then settles.
void scrollUp(scenario::Game& g, double dy);
// Scrolls until the named object's centre is on screen, then taps it.
bool tapOnPage(scenario::Game& g, const std::string& name);

// Whether a progress view is on the stage.
bool progressViewUp(scenario::Game& g);
// Taps the button of the open error window; false when none is open.
bool tapErrorButton(scenario::Game& g);

// Compares the current frame with the golden of that name (tests/scenario/hub/golden) and runs
// the layout check over the stage; each problem is a test failure. True when all is well.
bool checkShot(scenario::Game& g, const std::string& name, bool layout = true);

}  // namespace hub_test
