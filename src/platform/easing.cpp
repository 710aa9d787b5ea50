// The standard easing equations on t in 0..1, by name.
#include <cmath>
#include <map>
#include <stdexcept>

#include "platform/transitions.h"

namespace platform {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Makes the Back curves leave the 0..1 range: inBack(0.5) is 0.25 * (1.35079 - 1.70158), about
// -0.088.
constexpr double kBack = 1.70158;

double linear(double t) {
    return t;
}

double inQuad(double t) {
    return t * t;
}
double inCubic(double t) {
    return t * t * t;
}
double inQuart(double t) {
    return t * t * t * t;
}
double inQuint(double t) {
    return t * t * t * t * t;
}
double inSine(double t) {
    return 1 - std::cos(t * kPi / 2);
}
double inExpo(double t) {
    // The power alone would start at 2^-10, about 0.001, so 0 is returned exactly.
    return t == 0 ? 0 : std::pow(2, 10 * (t - 1));
}
double inCirc(double t) {
    // The max keeps the root's argument from going negative, which would give NaN, when t is
    // slightly above 1.
    return 1 - std::sqrt(std::max(0.0, 1 - t * t));
}
double inBack(double t) {
    return t * t * ((kBack + 1) * t - kBack);
}
double inElastic(double t) {
    // The formula gives about -0.0005 at 0, so both ends are returned exactly.
    if (t == 0 || t == 1) return t;
    // A shift of a quarter period puts the sine at -1 when t is 1, which makes the curve arrive at
    // 1.
    const double p = 0.3, s = p / 4;
    t -= 1;
    return -(std::pow(2, 10 * t) * std::sin((t - s) * 2 * kPi / p));
}
// Four parabolas of the same steepness, and 7.5625 is 2.75 squared, so the first reaches 1 at t =
// 1 / 2.75. The later ones are centred on their own interval and raised so that they touch 1 at
// its edges: the second gives 7.5625 * (0.5 / 2.75)^2 + 0.75 = 1.
double outBounce(double t) {
    const double k = 7.5625;
    if (t < 1 / 2.75) return k * t * t;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return k * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return k * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return k * t * t + 0.984375;
}
double inBounce(double t) {
    return 1 - outBounce(1 - t);
}

// The mirrored forms, from the "in" curve.
template <double (*In)(double)>
double outOf(double t) {
    // Runs the curve backwards from the end: for inQuad at 0.25 this is 1 - 0.75^2 = 0.4375.
    return 1 - In(1 - t);
}
template <double (*In)(double)>
double inOutOf(double t) {
    // Each half is the curve at half size, the second one mirrored: for inQuad, 0.75 gives 1 -
    // 0.25 / 2 = 0.875. Both halves meet at 0.5.
    return t < 0.5 ? In(2 * t) / 2 : 1 - In(2 - 2 * t) / 2;
}
template <double (*In)(double)>
double outInOf(double t) {
    return t < 0.5 ? outOf<In>(2 * t) / 2 : 0.5 + In(2 * t - 1) / 2;
}

// Back and Elastic have their own in-out shapes in the standard set.
double inOutBack(double t) {
    // The larger factor makes up in part for the halving of the overshoot below.
    const double s = kBack * 1.525;
    t *= 2;
    if (t < 1) return 0.5 * (t * t * ((s + 1) * t - s));
    t -= 2;
    // At the middle t is -1 here, giving 0.5 * (-1 + 2) = 0.5, where the first half ends.
    return 0.5 * (t * t * ((s + 1) * t + s) + 2);
}
double inOutElastic(double t) {
    if (t == 0 || t == 1) return t;
    const double p = 0.3 * 1.5, s = p / 4;
    // Time now runs from -1 to 1. At 0 the sine is -1 in both branches, so they meet at 0.5.
    t = t * 2 - 1;
    if (t < 0) return -0.5 * std::pow(2, 10 * t) * std::sin((t - s) * 2 * kPi / p);
    return std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / p) * 0.5 + 1;
}

const std::map<std::string, Easing>& table() {
    // Built on first use and shared by later lookups; C++ makes this initialisation thread-safe.
    static const std::map<std::string, Easing> t = [] {
        std::map<std::string, Easing> m;
        m["linear"] = linear;
        auto family = [&m](const std::string& name, Easing in, Easing out, Easing inOut, Easing outIn) {
            m["in" + name] = in;
            m["out" + name] = out;
            m["inOut" + name] = inOut;
            m["outIn" + name] = outIn;
        };
        family("Quad", inQuad, outOf<inQuad>, inOutOf<inQuad>, outInOf<inQuad>);
        family("Cubic", inCubic, outOf<inCubic>, inOutOf<inCubic>, outInOf<inCubic>);
        family("Quart", inQuart, outOf<inQuart>, inOutOf<inQuart>, outInOf<inQuart>);
        family("Quint", inQuint, outOf<inQuint>, inOutOf<inQuint>, outInOf<inQuint>);
        family("Sine", inSine, outOf<inSine>, inOutOf<inSine>, outInOf<inSine>);
        family("Expo", inExpo, outOf<inExpo>, inOutOf<inExpo>, outInOf<inExpo>);
        family("Circ", inCirc, outOf<inCirc>, inOutOf<inCirc>, outInOf<inCirc>);
        family("Back", inBack, outOf<inBack>, inOutBack, outInOf<inBack>);
        family("Elastic", inElastic, outOf<inElastic>, inOutElastic, outInOf<inElastic>);
        // Bounce is defined by its out form, so that function is entered directly instead of
        // mirroring inBounce back.
        family("Bounce", inBounce, outBounce, inOutOf<inBounce>, outInOf<inBounce>);
        return m;
    }();
    return t;
}

}  // namespace

Easing easingByName(const std::string& name) {
    // "easing.outQuad" and "outQuad" find the same entry. Matching is case-sensitive, and the
    // exception quotes the name as it was given.
    std::string key = name.rfind("easing.", 0) == 0 ? name.substr(7) : name;
    auto it = table().find(key);
    if (it == table().end()) throw std::invalid_argument("Unknown easing: " + name);
    return it->second;
}

}  // namespace platform
