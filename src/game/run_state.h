// One run of the game: the platform runtime it plays on and everything the game keeps between
// frames (context and settings, globals, the user record, hooks, caches, the started run), in
// one object destroyed as a whole. No process global holds game state: the game reaches the
// current run through run(), which the entry point (or a test) sets with makeCurrent(). The
// older accessors (ctx(), g(), mainGlobals(), platform::runtime()) are views of the current run.
// Several runs may live in one process; whoever drives one makes it current first.
#pragma once

#include <memory>

#include "platform/runtime.h"
#include "platform/slots.h"

namespace game {

class RunState {
  public:
    RunState() = default;
    // Owns `rt` (made current with the run).
    explicit RunState(std::unique_ptr<platform::Runtime> rt);
    // The game's state goes first (last made first), then the runtime with its own slots.
    ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // Makes this run, and its runtime when it has one, the current one.
    void makeCurrent();
    bool isCurrent() const;
    // Plays on `rt` (owned elsewhere; must outlive the run's use of it).
    void attach(platform::Runtime& rt) { rt_ = &rt; }
    platform::Runtime* runtime() const { return rt_; }

    // The game's per-run objects by type (one of each).
    platform::Slots slots;

  private:
    std::unique_ptr<platform::Runtime> ownRuntime_;
    platform::Runtime* rt_ = nullptr;
};

// The current run; throws std::logic_error("no game run is current") when none is.
RunState& run();
bool hasRun();

// The current run's T, made on first use.
template <class T>
T& runSlot() {
    return run().slots.get<T>();
}

}  // namespace game
