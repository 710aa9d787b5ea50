// Typed handles of the runtime's services: a timer's, a transition's and a listener's ids are
// distinct types, so one can never be passed where another is expected. The default handle
// (id 0, also written as a literal 0) is no handle; handing it or a stale one to a cancel is harmless.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

template <class Tag>
struct Handle {
    uint64_t id = 0;
    constexpr Handle() = default;
    constexpr explicit Handle(uint64_t value) : id(value) {}
    // A literal 0 (or nullptr) is no handle: `TimerHandle h = 0;`, `return 0;`, `h == 0`.
    constexpr Handle(std::nullptr_t) {}
    constexpr explicit operator bool() const { return id != 0; }
    constexpr auto operator<=>(const Handle&) const = default;
};

using TimerHandle = Handle<struct TimerTag>;
using TransitionHandle = Handle<struct TransitionTag>;
using ListenerId = Handle<struct ListenerTag>;
using FrameListenerId = Handle<struct FrameListenerTag>;

}  // namespace platform

template <class Tag>
struct std::hash<platform::Handle<Tag>> {
    size_t operator()(const platform::Handle<Tag>& h) const noexcept { return std::hash<uint64_t>{}(h.id); }
};
