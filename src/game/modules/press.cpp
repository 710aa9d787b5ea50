#include "game/modules/press.h"

#include "game/modules/dorv.h"
#include "game/modules/quillcog.h"
#include "game/modules/transitions_ext.h"
#include "game/sounds.h"
#include "platform/runtime.h"

namespace press {

namespace {

using platform::ObjectPtr;
using RequestAction = std::function<void(std::function<void()>)>;

// Squeeze time of quillcog::push; its "completed" follows 2 x this after the call.
constexpr double kSqueezeMs = quillcog::PushOptions{}.time;

struct Component {
    Options options;  // without the squeeze target, which is held weakly:
    std::weak_ptr<platform::DisplayObject> squeezeTarget;
    bool ownSqueeze = true;  // the touched object is squeezed
    RequestAction action;
    bool holdUntilDone = false;
    bool pressing = false;  // between the press and its "completed"
    bool inFlight = false;  // a request's done() not called yet
    unsigned press = 0;     // counts presses, so a late done() of an earlier press is ignored
};

// The object's "completed": unlock, then act (a request keeps it locked until done()).
void complete(const ObjectPtr& self, const std::shared_ptr<Component>& c) {
    c->pressing = false;
    quillcog::setLocked(*self, false);
    if (!c->holdUntilDone) {
        if (c->action) c->action({});
        return;
    }
    c->inFlight = true;
    quillcog::setLocked(*self, true);
    unsigned press = c->press;
    std::weak_ptr<platform::DisplayObject> weak = self;
    auto done = [weak, c, press] {
        if (c->press != press || !c->inFlight) return;
        c->inFlight = false;
        if (auto s = weak.lock(); s && !s->isRemoved()) quillcog::setLocked(*s, false);
    };
    if (c->action)
        c->action(done);
    else
        done();
}

// Whether push(target) itself sends "completed" to `self`: it reaches the target and the
// target's direct children.
bool pushReaches(const ObjectPtr& target, const ObjectPtr& self) {
    return target == self || self->parentPtr() == target;
}

void start(const ObjectPtr& self, const std::shared_ptr<Component>& c) {
    quillcog::setLocked(*self, true);
    c->pressing = true;
    ++c->press;
    if (c->options.sound) game::soundButtons();
    if (c->options.onPress) c->options.onPress();
    if (self->isRemoved()) return;
    if (!c->options.squeeze) {
        complete(self, c);
        return;
    }
    auto target = c->ownSqueeze ? self : c->squeezeTarget.lock();
    if (!target) {
        complete(self, c);
        return;
    }
    quillcog::push(target);
    if (pushReaches(target, self)) return;
    std::weak_ptr<platform::DisplayObject> weak = self;
    unsigned press = c->press;
    platform::runtime().timers.performWithDelay(2 * kSqueezeMs, [weak, c, press] {
        auto s = weak.lock();
        if (s && !s->isRemoved() && c->pressing && c->press == press) complete(s, c);
    });
}

bool install(const ObjectPtr& object, RequestAction action, bool holdUntilDone, Options options) {
    if (!object || object->isRemoved()) return false;
    if (auto old = dorv::touchListenerId(*object))
        dorv::guardedRemoveEventListener(object, platform::EventKind::Touch, old);
    auto c = std::make_shared<Component>();
    c->options = std::move(options);
    c->ownSqueeze = !c->options.squeezeTarget;
    c->squeezeTarget = c->options.squeezeTarget;
    c->options.squeezeTarget.reset();
    c->action = std::move(action);
    c->holdUntilDone = holdUntilDone;
    // The component owns the flag: whatever made the object, it starts unlocked.
    quillcog::setLocked(*object, false);
    std::weak_ptr<platform::DisplayObject> weak = object;
    dorv::addTouchListener(object, [weak, c](platform::Event& e) {
        auto self = weak.lock();
        if (!self || self->isRemoved()) return true;
        if (e.phase == platform::Phase::Completed) {
            if (c->pressing)
                complete(self, c);
            else if (c->inFlight)
                quillcog::setLocked(*self, true);  // another object's squeeze cleared our lock
            return true;
        }
        if (c->options.accepts && !c->options.accepts()) return false;
        if (e.phase == platform::Phase::Ended && !c->inFlight && quillcog::isUnlocked(*self)) start(self, c);
        return true;
    });
    return true;
}

}  // namespace

bool attach(const ObjectPtr& object, std::function<void()> action, Options options) {
    RequestAction run;
    if (action) run = [action = std::move(action)](std::function<void()>) { action(); };
    return install(object, std::move(run), false, std::move(options));
}

bool attachRequest(const ObjectPtr& object, std::function<void(std::function<void()> done)> action,
                   Options options) {
    return install(object, std::move(action), true, std::move(options));
}

bool isLocked(const ObjectPtr& object) {
    return object && !object->isRemoved() && !quillcog::isUnlocked(*object);
}

}  // namespace press
