// One object of type T per Runtime, made on first use and kept in the runtime's slots, so it is
// destroyed with its runtime (after its timers are cancelled, while the stage still exists).
// T gets poll() called once per frame (after input); its destructor must not call
// Runtime::addPoller/removePoller.
#pragma once

#include <memory>

#include "platform/runtime.h"

namespace platform::detail {

template <class T>
class RuntimeSlot {
  public:
    static T& get(Runtime& rt) {
        if (T* found = find(rt)) return *found;
        T& made = rt.slots.get<Holder>(rt).value;
        T* raw = &made;
        rt.addPoller([&rt, raw] {
            if (find(rt) == raw) raw->poll();
        });
        return made;
    }
    static T* find(Runtime& rt) {
        Holder* h = rt.slots.find<Holder>();
        return h ? &h->value : nullptr;
    }

  private:
    struct Holder {
        explicit Holder(Runtime& rt) : value(rt) {}
        T value;
    };
};

}  // namespace platform::detail
