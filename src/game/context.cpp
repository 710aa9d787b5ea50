#include "game/context.h"

#include <memory>
#include <stdexcept>

namespace game {

namespace {
std::unique_ptr<Context>& slot() {
    static std::unique_ptr<Context> current;
    return current;
}
}  // namespace

long long Random::between(long long lo, long long hi) {
    if (hi <= lo) return lo;
    std::uniform_int_distribution<long long> dist(lo, hi);
    return dist(engine_);
}

double Random::unit() {
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    return dist(engine_);
}

Context& ctx() {
    auto& current = slot();
    if (!current) throw std::logic_error("game context is not set");
    return *current;
}

void setContext(Context context) {
    slot() = std::make_unique<Context>(std::move(context));
}

void clearContext() {
    slot().reset();
}

bool hasContext() {
    return slot() != nullptr;
}

}  // namespace game
