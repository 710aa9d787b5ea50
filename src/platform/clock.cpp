#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace platform {
namespace {

double hostMonotonicMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int64_t hostEpochSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Clock::Clock(bool isVirtual) : virtual_(isVirtual) {
    // Both kinds start at the host's wall time; tests move it with setWallSeconds().
    wallBase_ = hostEpochSeconds();
    startHostMs_ = hostMonotonicMs();
}

double Clock::nowMs() const {
    return nowMs_;
}

int64_t Clock::wallSeconds() const {
    // Floor, so a clock just short of a second boundary does not round up into it.
    return wallBase_ + static_cast<int64_t>(nowMs_ / 1000.0 + 1e-9);
}

void Clock::setWallSeconds(int64_t epochSeconds) {
    // Keeps wallSeconds() == epochSeconds now and moving on with nowMs().
    wallBase_ = epochSeconds - static_cast<int64_t>(nowMs_ / 1000.0 + 1e-9);
}

int32_t Clock::utcOffsetSeconds() const {
    if (hasOffset_) return utcOffset_;
    std::time_t t = static_cast<std::time_t>(wallSeconds());
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

void Clock::advance(double ms) {
    if (!virtual_ || ms <= 0) return;
    nowMs_ += ms;
}

void Clock::sync() {
    if (virtual_) return;
    double now = hostMonotonicMs() - startHostMs_;
    if (now > nowMs_) nowMs_ = now;  // never backwards
}

}  // namespace platform
