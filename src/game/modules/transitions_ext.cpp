/*
 * Plays multi-step animations by starting each transition from the completion callback of the one
 * before. That callback owns the shared state of its sequence, so the state lives as long as a
 * transition holds it, while the animated object is held weakly and checked before the next step.
 * In dorv each step also writes its running transition into a record shared with a registry, which
 * is how a handle given out at the start can stop a later step. The quillcog sequences are not
 * registered, and push and slide use timers, apart from their transitions, to send the completed
 * event.
 */
#include "game/modules/transitions_ext.h"

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "game/context.h"
#include "game/modules/dorv.h"
#include "game/modules/quillcog.h"
#include "platform/runtime.h"

namespace dorv {

using platform::ObjectPtr;
using platform::TransitionHandle;
using platform::TransitionOptions;

namespace {

// Shared by the registry and the chain's state: each step overwrites `current`, so a cancel
// reaches the step now running and not the first one.
struct Chain {
    TransitionHandle current = 0;
};

// `next` is raised before use, so the first chain gets id 1 and 0 stays free to mean no chain. Ids
// are not reused within a registry, so an old handle cannot match a newer chain.
struct Registry {
    std::map<uint64_t, std::shared_ptr<Chain>> chains;
    uint64_t next = 0;
};

Registry& registry(platform::Runtime& rt) {
    return detail::perRuntime<Registry>(rt);
}

void requireObject(const ObjectPtr& obj) {
    if (!obj) throw std::invalid_argument("For transitions display object is expected");
}

// What every step needs. registerChain fills it, so it has to run before the first step, which
// uses `rt`, `obj` and `chain`. `steps` counts completed steps: 0 marks the first one, which alone
// takes the delay and onStart, and its parity gives pulse and shake their direction.
struct ChainBase {
    platform::Runtime* rt = nullptr;
    platform::WeakObject obj;
    std::shared_ptr<Chain> chain;
    uint64_t id = 0;
    int steps = 0;
};

template <class State>
ChainHandle registerChain(const std::shared_ptr<State>& s, const ObjectPtr& obj) {
    s->rt = &platform::runtime();
    s->obj = obj;
    s->chain = std::make_shared<Chain>();
    auto& reg = registry(*s->rt);
    s->id = ++reg.next;
    reg.chains[s->id] = s->chain;
    return ChainHandle{s->id};
}

// ---- scale bounce ---------------------------------------------------------------------------

struct BounceState : ChainBase {
    BounceOptions o;
    double restX = 1, restY = 1, range = 0.1, dir = 1;
};

// Starts one swing around the rest scale; the next is started from onComplete. With range 0.1 and
// a rest scale of 1 the targets are 1.1, 0.9, 1.05, 0.95 and so on. After 16 steps the range has
// been halved 8 times to about 0.00039, which is under the limit, and the chain ends.
void bounceStep(const std::shared_ptr<BounceState>& s) {
    auto obj = s->obj.lock();
    if (!obj || obj->isRemoved()) return;
    TransitionOptions t;
    t.timeMs = s->o.time;
    t.delayMs = s->steps == 0 ? s->o.delay : 0;
    t.easing = "outInQuad";
    if (s->steps == 0) t.onStart = s->o.onStart;
    t.onComplete = [s](const ObjectPtr& o) {
        ++s->steps;
        s->dir = -s->dir;
        // Halved only after an even number of steps, so that both sides of a swing get the same
        // range.
        if (s->steps % 2 == 0) s->range /= 2;
        if (s->range > 0.0005) {
            bounceStep(s);
            return;
        }
        // The last swing stops slightly off the rest scale, so the exact values are put back here.
        o->xScale = s->restX;
        o->yScale = s->restY;
        // Erased before the caller's onComplete runs, so inside that callback the handle is
        // already unknown and cancelling it gives 0.
        registry(*s->rt).chains.erase(s->id);
        if (s->o.onComplete) s->o.onComplete(o);
    };
    double v = s->range * s->dir;
    s->chain->current = s->rt->transitions.to(obj, {{"xScale", s->restX + v}, {"yScale", s->restY + v}}, t);
}

// ---- pulse ----------------------------------------------------------------------------------

struct PulseState : ChainBase {
    PulseOptions o;
    double restX = 1, restY = 1, restRotation = 0;
};

// Even steps go to the large side and odd ones to the small side. There is no end condition: the
// chain runs until it is cancelled or its object is gone.
void pulseStep(const std::shared_ptr<PulseState>& s) {
    auto obj = s->obj.lock();
    if (!obj || obj->isRemoved()) return;
    bool first = s->steps == 0;
    double sign = s->steps % 2 == 0 ? 1 : -1;
    TransitionOptions t;
    // The first step travels from rest to one extreme, half the way of the later ones, which go
    // from extreme to extreme; hence its shorter time.
    t.timeMs = first ? 0.6 * s->o.time : s->o.time;
    t.delayMs = first ? s->o.delay : 0;
    t.easing = "inOutSine";
    if (first) t.onStart = s->o.onStart;
    t.onCancel = [s](const ObjectPtr& o) {
        if (s->o.onCancel) s->o.onCancel(o);
    };
    t.onComplete = [s](const ObjectPtr&) {
        ++s->steps;
        pulseStep(s);
    };
    // The range multiplies the rest scale, so a mirrored object stays mirrored: a rest of -1 with
    // range 0.1 swings between -1.1 and -0.9.
    platform::PropertyValues values{{"xScale", s->restX * (1 + sign * s->o.range)},
                                    {"yScale", s->restY * (1 + sign * s->o.range)}};
    if (s->o.rotation) values.push_back({"rotation", s->restRotation + sign * *s->o.rotation});
    s->chain->current = s->rt->transitions.to(obj, values, t);
}

// ---- shake ----------------------------------------------------------------------------------

struct ShakeState : ChainBase {
    ShakeOptions o;
    double restX = 0, restY = 0;
};

void shakeStep(const std::shared_ptr<ShakeState>& s) {
    auto obj = s->obj.lock();
    if (!obj || obj->isRemoved()) return;
    bool first = s->steps == 0;
    double dir = s->steps % 2 == 0 ? 1 : -1;
    TransitionOptions t;
    t.timeMs = first ? 0.7 * s->o.time : s->o.time;
    t.delayMs = first ? s->o.delay : 0;
    // Left unset when the caller names no easing, so that the platform's default applies.
    if (s->o.transition) t.easing = *s->o.transition;
    t.delta = true;
    if (first) t.onStart = s->o.onStart;
    t.onCancel = [s](const ObjectPtr& o) {
        if (s->o.onCancel) s->o.onCancel(o);
    };
    t.onComplete = [s](const ObjectPtr&) {
        ++s->steps;
        shakeStep(s);
    };
    platform::PropertyValues values;
    if (s->o.x) values.push_back({"x", s->restX + *s->o.x * dir});
    if (s->o.y) values.push_back({"y", s->restY + *s->o.y * dir});
    s->chain->current = s->rt->transitions.to(obj, values, t);
}

}  // namespace

ChainHandle bounce(const ObjectPtr& object, BounceOptions options) {
    requireObject(object);
    auto s = std::make_shared<BounceState>();
    s->o = std::move(options);
    s->restX = object->xScale;
    s->restY = object->yScale;
    s->range = s->o.range;
    auto h = registerChain(s, object);
    bounceStep(s);
    return h;
}

ChainHandle pulse(const ObjectPtr& object, PulseOptions options) {
    requireObject(object);
    auto s = std::make_shared<PulseState>();
    s->o = std::move(options);
    s->restX = object->xScale;
    s->restY = object->yScale;
    s->restRotation = object->rotation;
    auto h = registerChain(s, object);
    pulseStep(s);
    return h;
}

ChainHandle shake(const ObjectPtr& object, ShakeOptions options) {
    requireObject(object);
    auto s = std::make_shared<ShakeState>();
    s->o = std::move(options);
    s->restX = object->x;
    s->restY = object->y;
    auto h = registerChain(s, object);
    shakeStep(s);
    return h;
}

int registryCancel(std::source_location where) {
    printAt(where, "WARNING: transition canceled globally");
    return platform::runtime().transitions.cancelAll();
}

int registryCancel(ChainHandle chain) {
    auto& rt = platform::runtime();
    auto& reg = registry(rt);
    auto it = reg.chains.find(chain.id);
    if (it == reg.chains.end()) return 0;
    // Copied out first, because erasing invalidates the iterator and `current` is still needed
    // below. Erasing before the cancel means the handle is already forgotten if onCancel asks for
    // it again.
    auto record = it->second;
    reg.chains.erase(it);
    return rt.transitions.cancel(record->current);
}

int registryCancel(const ObjectPtr& object) {
    return registryCancel(object.get());
}

int registryCancel(const platform::DisplayObject* object) {
    if (!object) return 0;
    return platform::runtime().transitions.cancel(object);
}

int registryCancel(const std::string& tag) {
    return platform::runtime().transitions.cancelTag(tag);
}
// Building a std::string from a null pointer is undefined, so a null tag is turned into an empty
// one first.
int registryCancel(const char* tag) {
    return registryCancel(std::string(tag ? tag : ""));
}

int registryCancel(TransitionHandle transition) {
    return platform::runtime().transitions.cancel(transition);
}

size_t registeredChains() {
    return registry(platform::runtime()).chains.size();
}

}  // namespace dorv

namespace quillcog {

using platform::ObjectPtr;
using platform::TransitionHandle;
using platform::TransitionOptions;

namespace {

constexpr const char* kAnim = "anim";
constexpr const char* kHueAngle = "fill.effect.angle";

void requireObject(const ObjectPtr& obj) {
    if (!obj) throw std::invalid_argument("For transitions display object is expected");
}

platform::GroupPtr asGroup(const ObjectPtr& obj) {
    // The cast below is unchecked; isGroup() is what makes it valid.
    if (!obj || !obj->isGroup()) return nullptr;
    return std::static_pointer_cast<platform::Group>(obj);
}

bool hasFill(const platform::DisplayObject& o) {
    return o.fill.kind != platform::Paint::Kind::None;
}

void setHueEffect(platform::DisplayObject& o) {
    // Starts from a fresh effect so that no parameter of an earlier one, such as a turned angle,
    // carries over.
    o.fill.effect = platform::FillEffect{};
    o.fill.effect.kind = platform::FillEffect::Kind::Hue;
}

// Without a game context (tools, tests of this module) each runtime draws from its own engine,
// seeded alike, so every run sees the same numbers.
struct FallbackRandom {
    std::mt19937_64 engine{7};
};

double randomUnit() {
    if (game::hasContext()) return game::ctx().random.unit();
    auto& engine = platform::runtime().slots.get<FallbackRandom>().engine;
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

// ---- hue bounce -----------------------------------------------------------------------------

struct HueState {
    platform::Runtime* rt = nullptr;
    platform::WeakObject obj;
    platform::WeakObject hueTarget;
    HueBounceOptions o;
    double target = 0.9, range = 0.1;
    bool first = true;
};

// Scales to `target` and turns the hue alongside it. The targets are absolute, whatever scale the
// object had before: range 0.1 gives 0.9, 1.1, 0.95 and 1.025, then the range is 0.00625 and the
// sequence ends. The handle returned is that of this step alone, since later steps get their own.
TransitionHandle hueStep(const std::shared_ptr<HueState>& s) {
    auto obj = s->obj.lock();
    if (!obj || obj->isRemoved()) return 0;
    TransitionOptions t;
    t.timeMs = s->o.time;
    t.delayMs = s->first ? s->o.delay : 0;
    t.easing = "outInQuad";
    // Started before the callbacks go into `t`, so onStart and the chaining onComplete belong to
    // the scale transition only and do not run twice. Without a hue target only the scale moves. A
    // target of 0.9 gives the angle 9.
    if (auto hue = s->hueTarget.lock()) s->rt->transitions.to(hue, {{kHueAngle, s->target * 10}}, t);
    if (s->first) t.onStart = s->o.onStart;
    s->first = false;
    t.onComplete = [s](const ObjectPtr& o) {
        s->target = s->target < 1 ? 1 + s->range : 1 - s->range;
        s->range /= 2;
        if (s->range > 0.01)
            hueStep(s);
        else if (s->o.onComplete)
            s->o.onComplete(o);
    };
    return s->rt->transitions.to(obj, {{"xScale", s->target}, {"yScale", s->target}}, t);
}

}  // namespace

TransitionHandle bounce(const ObjectPtr& group, HueBounceOptions options) {
    requireObject(group);
    auto s = std::make_shared<HueState>();
    s->rt = &platform::runtime();
    s->obj = group;
    s->o = std::move(options);
    s->range = s->o.range;
    s->target = 1 - s->range;
    // The hue goes on the group's first child; a lone object with a fill takes it itself.
    ObjectPtr hue;
    if (auto g = asGroup(group))
        hue = g->child(0);
    else
        hue = group;
    if (hue && hasFill(*hue)) {
        setHueEffect(*hue);
        s->hueTarget = hue;
    }
    return hueStep(s);
}

// ---- press protocol -------------------------------------------------------------------------

void sendCompleted(const ObjectPtr& object) {
    if (!object || object->isRemoved() || !object->hasEventListener(platform::EventKind::Touch)) return;
    // Unlocked before the event goes out, so a listener that checks the lock already finds it
    // open.
    setLocked(*object, false);
    platform::Event e;
    e.kind = platform::EventKind::Touch;
    e.phase = platform::Phase::Completed;
    e.target = object;
    object->dispatchToFirst(e);
}

// Squeezes the object and lets it spring back in a second transition. With range 0.1 and side -1,
// xScale goes to -0.9 and then to -1, while yScale goes to 0.9 and then to 1.
TransitionHandle push(const ObjectPtr& object, PushOptions o) {
    requireObject(object);
    auto& rt = platform::runtime();
    TransitionOptions t;
    t.timeMs = o.time;
    t.delayMs = o.delay;
    t.easing = "outQuart";
    t.tag = kAnim;

    // Becomes true only for a lone object with a fill; a group has its first child locked instead
    // and gets no hue.
    bool hue = false;
    if (!o.disableHue) {
        if (auto g = asGroup(object)) {
            if (auto first = g->child(0)) setLocked(*first, true);
        } else if (hasFill(*object)) {
            setHueEffect(*object);
            setLocked(*object, true);
            hue = true;
        }
    }

    platform::Runtime* rtp = &rt;
    platform::WeakObject weak = object;
    // Only this copy gets the onComplete. The return leg uses plain `t`, so it starts nothing
    // further.
    TransitionOptions first = t;
    first.onComplete = [rtp, weak, t, o, hue](const ObjectPtr&) {
        auto obj = weak.lock();
        if (!obj) return;
        rtp->transitions.to(obj, {{"yScale", 1.0}, {"xScale", o.side}}, t);
        if (hue) rtp->transitions.to(obj, {{kHueAngle, 0.0}}, t);
    };
    auto handle =
        rt.transitions.to(object, {{"yScale", 1 - o.range}, {"xScale", (1 - o.range) * o.side}}, first);
    if (hue) rt.transitions.to(object, {{kHueAngle, 10 * (1 - o.range)}}, t);

    // Completion timers start at the call and keep their objects alive.
    double after = 2 * o.time;
    rt.timers.performWithDelay(after, [object] { sendCompleted(object); });
    if (auto g = asGroup(object)) {
        for (size_t i = 0; i < g->numChildren(); ++i) {
            auto child = g->child(i);
            if (!child || !child->hasEventListener(platform::EventKind::Touch)) continue;
            rt.timers.performWithDelay(after, [g, i] { sendCompleted(g->child(i)); });
        }
    }
    return handle;
}

TransitionHandle slide(const ObjectPtr& object, SlideOptions o) {
    requireObject(object);
    auto& rt = platform::runtime();
    TransitionOptions t;
    t.timeMs = o.time;
    t.delayMs = o.delay;
    t.easing = "outQuart";
    t.tag = kAnim;
    // Values are relative: +range and then -range bring the object back to where it was, for
    // example x 40, 50, 40 with range 10.
    t.delta = true;
    platform::Runtime* rtp = &rt;
    platform::WeakObject weak = object;
    TransitionOptions first = t;
    first.onComplete = [rtp, weak, t, o](const ObjectPtr&) {
        if (auto obj = weak.lock()) rtp->transitions.to(obj, {{"x", -o.range}}, t);
    };
    auto handle = rt.transitions.to(object, {{"x", o.range}}, first);
    rt.timers.performWithDelay(2 * o.time, [object] {
        sendCompleted(object);
        if (auto g = asGroup(object)) sendCompleted(g->child(0));
    });
    return handle;
}

namespace {

struct FlutterState {
    platform::Runtime* rt = nullptr;
    platform::WeakObject obj;
    double time = 300, delay = 0, amplitude = 0;
};

// Swings the rotation to the other side with 0.4 of the last amplitude each time. From 0.5 the
// steps are 0.5, -0.2, 0.08, -0.032 and 0.0128; the next would be about -0.005, below the limit,
// so five steps run.
TransitionHandle flutterStep(const std::shared_ptr<FlutterState>& s) {
    auto obj = s->obj.lock();
    if (!obj || obj->isRemoved()) return 0;
    TransitionOptions t;
    t.timeMs = s->time;
    t.delayMs = s->delay;
    t.easing = "inOutQuad";
    t.onComplete = [s](const ObjectPtr&) {
        s->delay = 0;
        s->amplitude *= -0.4;
        if (std::fabs(s->amplitude) > 0.01) flutterStep(s);
    };
    return s->rt->transitions.to(obj, {{"rotation", s->amplitude}}, t);
}

}  // namespace

TransitionHandle flutter(const ObjectPtr& object, FlutterOptions o) {
    requireObject(object);
    auto s = std::make_shared<FlutterState>();
    s->rt = &platform::runtime();
    s->obj = object;
    s->time = o.time;
    s->delay = o.delay;
    // An even chance decides which side the first swing goes to.
    s->amplitude = o.range * (randomUnit() < 0.5 ? 1 : -1);
    return flutterStep(s);
}

}  // namespace quillcog
