// The run-wide things the game's services reach through one accessor: system information,
// folders, build settings, the wall clock, the game's one random generator and the per-run
// stores. The entry point (or a test) fills a Context and installs it with setContext into the
// current run (run_state.h); the pointed-to objects must outlive their use through ctx().
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace platform {
struct SystemInfo;
struct Folders;
class Config;
}  // namespace platform

namespace game {

class SettingsStore;
class ContentDb;
class Translation;

// The game's one random number generator: every draw of the game (auth numbers, music,
// shuffles) comes from here, so reseeding changes the whole later sequence.
class Random {
  public:
    void seed(uint64_t value) { engine_.seed(value); }
    // Uniform whole number from lo to hi, both included (hi < lo gives lo).
    long long between(long long lo, long long hi);
    // Uniform number in [0, 1).
    double unit();

  private:
    std::mt19937_64 engine_{1};
};

struct Context {
    platform::SystemInfo* system = nullptr;
    platform::Folders* folders = nullptr;
    platform::Config* config = nullptr;
    std::function<double()> nowSeconds;      // wall time, seconds since the epoch
    std::function<std::string()> localDate;  // local date as "%Y-%m-%d"
    Random random;
    SettingsStore* settings = nullptr;   // the player's settings store, once open
    ContentDb* content = nullptr;        // the shipped content database, once open
    Translation* translation = nullptr;  // the flat table of texts, once built
};

// The installed context. Throws std::logic_error("game context is not set") before setContext.
Context& ctx();
// Installs a copy of `context` into the current run; later changes go through ctx().
void setContext(Context context);
// Removes the installed context (tests).
void clearContext();
bool hasContext();

}  // namespace game
