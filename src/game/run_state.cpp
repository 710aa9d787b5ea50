/*
 * Keeps one process-wide pointer to the current run: makeCurrent() sets it, run() and hasRun()
 * read it, and the destructor points it at the dying run while that run's slots are cleared.
 */
#include "game/run_state.h"

#include <stdexcept>

namespace game {

namespace {
RunState* gCurrent = nullptr;
}  // namespace

RunState::RunState(std::unique_ptr<platform::Runtime> rt)
    : ownRuntime_(std::move(rt)), rt_(ownRuntime_.get()) {}

RunState::~RunState() {
    // The game's objects may reach the run while they go.
    RunState* before = gCurrent;
    gCurrent = this;
    slots.clear();
    // Destroying a run that was not current gives the former one back.
    gCurrent = before == this ? nullptr : before;
    ownRuntime_.reset();
}

void RunState::makeCurrent() {
    gCurrent = this;
    if (rt_) rt_->makeCurrent();
}

bool RunState::isCurrent() const {
    return gCurrent == this;
}

RunState& run() {
    if (!gCurrent) throw std::logic_error("no game run is current");
    return *gCurrent;
}

bool hasRun() {
    return gCurrent != nullptr;
}

}  // namespace game
