// Side data per display object, for code that decorates objects it does not own (a press flag,
// a listener id, a shadow): a map keyed by the object's identity, not its address. Keys are weak
// and ordered by owner, so an object that is gone never hands its entry to a new object at the
// same address; entries of gone objects are dropped as the map grows. Keep one where its state
// belongs (a runtime's slots, a widget), never in a process global.
#pragma once

#include <algorithm>
#include <map>
#include <memory>

#include "platform/display.h"

namespace platform {

template <class T>
class ObjectMap {
  public:
    // The entry of a live object, or nullptr.
    T* find(const DisplayObject& object) {
        auto it = entries_.find(object.weak_from_this());
        return it == entries_.end() || it->first.expired() ? nullptr : &it->second;
    }
    const T* find(const DisplayObject& object) const {
        auto it = entries_.find(object.weak_from_this());
        return it == entries_.end() || it->first.expired() ? nullptr : &it->second;
    }
    // The object's entry, default-made on first use. An object that no shared_ptr owns (none is
    // made that way) gets a scratch value that is not kept.
    T& operator[](const DisplayObject& object) {
        std::weak_ptr<const DisplayObject> key = object.weak_from_this();
        if (key.expired()) {
            scratch_ = T{};
            return scratch_;
        }
        if (entries_.size() >= sweepAt_) sweep();
        return entries_[std::move(key)];
    }
    // False when the object had no entry.
    bool erase(const DisplayObject& object) { return entries_.erase(object.weak_from_this()) > 0; }
    // Entries kept, including those of gone objects not yet dropped.
    size_t size() const { return entries_.size(); }

  private:
    void sweep() {
        std::erase_if(entries_, [](const auto& e) { return e.first.expired(); });
        sweepAt_ = std::max<size_t>(64, entries_.size() * 2);
    }
    std::map<std::weak_ptr<const DisplayObject>, T, std::owner_less<std::weak_ptr<const DisplayObject>>>
        entries_;
    size_t sweepAt_ = 64;
    T scratch_{};
};

}  // namespace platform
