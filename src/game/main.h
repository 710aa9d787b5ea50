// The entry script: start-up in its fixed order, the intro, the connection check and the first
// scene, plus the globals it sets for the rest of the game. startGame runs the loading steps
// synchronously and leaves the intro to the runtime's timers; the state it builds lives until
// stopGame (or the next startGame) and is reached through mainGlobals().
//
// Sections: options - globals - start and stop - the entry script's functions.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/http.h"
#include "platform/runtime.h"

namespace game {

// ---- options --------------------------------------------------------------------------------

struct StartOptions {
    // The run's HTTP client and audio device; the game makes its own when null. Either must
    // outlive stopGame. The game polls both each frame.
    platform::Http* http = nullptr;
    platform::Audio* audio = nullptr;
};

// ---- globals --------------------------------------------------------------------------------

struct DropDowns {
    std::vector<std::string> work;
    std::vector<std::string> hobby;
};

// The entry script's globals besides those of globals.h (screen metrics, graphicsX2, fonts,
// timers and timerObjects with killTimers and killMainTimerObjects, the two shop windows).
struct MainGlobals {
    std::string startScipt = "menu";
    int malePhotos = 30, femalePhotos = 18;
    std::vector<platform::ObjectPtr> redeemZones;
    // fbGroupLink and loggedIntoGC live with their owners: social_login.h and game_service.h.
    bool disableVKiOS = false;
    std::string device_id;

    std::vector<std::string> settingVariables = {"outer_politics", "economics",     "ecology",  "religion",
                                                 "liberty",        "globalisation", "character"};
    std::vector<std::string> settingTitles;
    std::vector<std::vector<std::string>> valuesArray;           // per axis: two pole words
    std::vector<std::string> valueLevels;                        // level words for 1..5
    std::map<int, std::vector<std::string>> valueLevels_custom;  // axis (1-based) -> words
    DropDowns dropDowns;

    platform::SheetPtr sheetDigits, sheetDigits2;  // the image sheets (imageDigits, imageDigits2)

    // The analytics hook: logs nothing anywhere.
    struct Analytics {
        void logEvent(const std::string&) const {}
    } analytics;
};

// The run's globals; throws std::logic_error("game is not started") before startGame.
MainGlobals& mainGlobals();
bool gameStarted();

// The label of view axis `axis` (1..7) at value 1..5: level word, a space, pole word.
std::string valueLabel(int axis, int value);

// ---- start and stop -------------------------------------------------------------------------

// Runs the loading steps on `rt` (made current) in the current run (run_state.h), then starts
// the intro. Ends an earlier start of that run first. The game context is installed for the run.
void startGame(platform::Runtime& rt, const StartOptions& options = {});
// Cancels the current run's timers, closes its databases and audio, clears the context.
void stopGame();
// The run's HTTP client (the one the server client sends through).
platform::Http& gameHttp();

// ---- the entry script's functions -----------------------------------------------------------

// The first-run settings: balance 100, energy 30, game_initialized 1, tutorial_step 1,
// username "", max_reported 1; then the first scene becomes onboarding.
void gameInit();
// Plays the intro; its timers carry the start-up on to the first scene.
void show_logo();
// Without a connection shows the no-internet popup (which calls back here on close);
// otherwise enters the first scene.
void checkConnection();
// Enters "scenes." + startScipt at once, with no effect and no parameters.
void loadGameScene();

// Registers every screen of the game (scenes/registry.cpp).
void registerGameScenes(platform::SceneManager& scenes);
// Registers stand-ins for the scenes the hub and onboarding open that nobody has registered.
void registerPlaceholderScenes(platform::SceneManager& scenes);
// Whether the scene of that name is one of those stand-ins.
bool isPlaceholderScene(const platform::SceneManager& scenes, const std::string& name);

}  // namespace game
