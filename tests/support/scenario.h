// Scenario-test support: the whole game started headless on virtual time (768 x 1024 by
// default) in a temporary data folder, against the local game server in-process on a free
// loopback port. Helpers advance time, tap objects found by name and read settings.
// Several Games may live in one process, each with its own folder, server, run and runtime,
// removed when it is destroyed. Every call on a Game first makes its run current, so Games can
// be driven alternately. The audio device is process-wide: the first Game holds it, one made
// while it does plays silently (its sounds are still recorded as played).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/run_state.h"
#include "game/settings_store.h"
#include "gameserver/server.h"
#include "platform/audio.h"
#include "platform/headless.h"
#include "platform/http.h"
#include "platform/runtime.h"

namespace scenario {

// A folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "quorvane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The folder of the running test program (the build root for the programs of tests/).
std::string executableDir();

// 2026-01-01 00:00:00 UTC: the wall time both the game and the server start at.
inline constexpr int64_t kStartSeconds = 1767225600;

struct GameOptions {
    int pixelWidth = 768, pixelHeight = 1024;
    std::string platformName = "ios";
    std::string language = "en";
    std::string country = "US";
    bool network = true;  // false: the connection is reported missing from the start
    // Written into the player's database before the game starts.
    std::vector<std::pair<std::string, game::SettingValue>> settings;
    bool startServer = true;
    bool start = true;  // false: call Game::start() yourself
    // Plays against this server instead of one of its own (not owned; must outlive the Game;
    // startServer is then ignored): several runs, one after the other, in one world.
    gameserver::Server* server = nullptr;
    // The player's data folder, kept after the Game (a restart on the same device); empty:
    // one inside the Game's temporary folder.
    std::string dataDir;
};

class Game {
  public:
    explicit Game(GameOptions options = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Writes the preset settings and runs the game's start-up.
    void start();

    platform::Runtime& runtime() {
        activate();
        return *run_->runtime();
    }
    platform::Headless& driver() {
        activate();
        return *driver_;
    }
    game::RunState& run() { return *run_; }
    // Makes this Game's run (and runtime) the current one.
    void activate() { run_->makeCurrent(); }
    platform::Http& http() { return *http_; }
    gameserver::Server& server() { return external_ ? *external_ : *server_; }
    const std::string& dataDir() const { return dir_.path(); }

    // Virtual time since start, in ms.
    double nowMs() const;
    // Runs frames until `ms` more have passed; replies from the local server arrive within the
    // frame after they were asked for.
    void advance(double ms);
    // Runs frames until the clock reads at least `ms`.
    void advanceTo(double ms);
    // Runs frames (at most maxMs) until pred() holds; gives whether it did.
    template <class Pred>
    bool advanceUntil(Pred pred, double maxMs, double stepMs = 16.67) {
        for (double t = 0; t <= maxMs; t += stepMs) {
            if (pred()) return true;
            advance(stepMs);
        }
        return pred();
    }

    // The object of that name on the stage, or null.
    platform::ObjectPtr find(const std::string& name) const;
    // Taps the centre of the named object's bounds; false when there is no such object.
    bool tap(const std::string& name);
    void tapAt(double x, double y);

    game::SettingValue setting(const std::string& key) const;
    std::string sceneName() const;
    void setNetwork(bool on) { http_->setConnected(on); }
    platform::Audio& audio() { return *audio_; }

  private:
    GameOptions options_;
    TempDir dir_;
    std::unique_ptr<gameserver::Server> server_;
    gameserver::Server* external_ = nullptr;
    std::unique_ptr<platform::Http> http_ = std::make_unique<platform::Http>();
    std::unique_ptr<platform::Audio> audio_;
    std::unique_ptr<game::RunState> run_;  // owns the runtime
    platform::Runtime* rt_ = nullptr;
    std::unique_ptr<platform::Headless> driver_;
};

// Whether a progress view stands on the stage.
bool progressViewUp(Game& g);
// Taps the first button of the topmost open window other than its close button (the error
// window's "repeat" or "it_is_clear"); false when no window is open.
bool tapErrorButton(Game& g);

}  // namespace scenario
