/*
 * Keeps the installed Context in a slot of the current run, so it is reached only while a run
 * exists, and draws the game's random numbers.
 */
#include "game/context.h"

#include <memory>
#include <stdexcept>

#include "game/run_state.h"

namespace game {

namespace {
struct ContextSlot {
    std::unique_ptr<Context> context;
};
std::unique_ptr<Context>* slot() {
    if (!hasRun()) return nullptr;
    return &runSlot<ContextSlot>().context;
}
}  // namespace

long long Random::between(long long lo, long long hi) {
    // Returns without touching the engine, so an empty or one-value range does not advance the
    // random sequence.
    if (hi <= lo) return lo;
    std::uniform_int_distribution<long long> dist(lo, hi);
    return dist(engine_);
}

double Random::unit() {
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    return dist(engine_);
}

Context& ctx() {
    auto* current = slot();
    if (!current || !*current) throw std::logic_error("game context is not set");
    return **current;
}

void setContext(Context context) {
    // Replaces the earlier Context object, so references taken from ctx() before this call become
    // invalid.
    run().slots.get<ContextSlot>().context = std::make_unique<Context>(std::move(context));
}

void clearContext() {
    if (auto* current = slot()) current->reset();
}

bool hasContext() {
    auto* current = slot();
    return current && *current;
}

}  // namespace game
