// One object of type T per Runtime, made on first use and destroyed with its runtime.
//
// The runtime has no destruction hook, so the slot registers a poller whose closure owns a guard:
// when the runtime's destructor drops its pollers, the guard erases the entry and T goes with it.
// At that point the stage still exists but timers are cancelled; T's destructor must not call
// Runtime::addPoller/removePoller. T gets poll() called once per frame (after input).
// The registry lives for the whole process (never destroyed), so no static-destruction order
// problem arises for runtimes that outlive main().
#pragma once

#include <map>
#include <memory>

#include "platform/runtime.h"

namespace platform::detail {

template <class T>
class RuntimeSlot {
  public:
    static T& get(Runtime& rt) {
        auto& reg = registry();
        auto it = reg.find(&rt);
        if (it != reg.end()) return *it->second;
        auto obj = std::make_unique<T>(rt);
        T* raw = obj.get();
        reg.emplace(&rt, std::move(obj));
        auto guard = std::make_shared<Guard>(&rt);
        rt.addPoller([guard, raw] { raw->poll(); });
        return *raw;
    }
    static T* find(Runtime& rt) {
        auto& reg = registry();
        auto it = reg.find(&rt);
        return it == reg.end() ? nullptr : it->second.get();
    }

  private:
    struct Guard {
        explicit Guard(Runtime* r) : rt(r) {}
        ~Guard() {
            // Move out first: T's destructor may look itself up and must find nothing.
            auto& reg = registry();
            auto it = reg.find(rt);
            if (it == reg.end()) return;
            auto doomed = std::move(it->second);
            reg.erase(it);
            doomed.reset();
        }
        Runtime* rt;
    };
    static std::map<Runtime*, std::unique_ptr<T>>& registry() {
        static auto* reg = new std::map<Runtime*, std::unique_ptr<T>>();
        return *reg;
    }
};

}  // namespace platform::detail
