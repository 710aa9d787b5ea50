// Objects of a run kept by type: one T per owner, made on first use, destroyed with the owner
// (or by clear()) in the reverse order they were made. Layers keep their per-run state here
// instead of in process globals, so several runs can live in one process.
#pragma once

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace platform {

class Slots {
  public:
    Slots() = default;
    ~Slots() { clear(); }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    // The T of this owner, default-made (or made from args) on first use.
    template <class T, class... Args>
    T& get(Args&&... args) {
        if (T* found = find<T>()) return *found;
        auto value = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = value.get();
        entries_.push_back({std::type_index(typeid(T)), std::move(value)});
        return *raw;
    }
    template <class T>
    T* find() const {
        for (const auto& e : entries_)
            if (e.key == std::type_index(typeid(T))) return static_cast<T*>(e.value.get());
        return nullptr;
    }
    // Destroys the T; false when there was none.
    template <class T>
    bool erase() {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key != std::type_index(typeid(T))) continue;
            // Moved out first: T's destructor may look itself up and must find nothing.
            auto doomed = std::move(it->value);
            entries_.erase(it);
            return true;
        }
        return false;
    }
    // Destroys every object, last made first. Objects made meanwhile go too.
    void clear() {
        while (!entries_.empty()) {
            auto doomed = std::move(entries_.back().value);
            entries_.pop_back();
        }
    }

  private:
    struct Entry {
        std::type_index key;
        std::shared_ptr<void> value;
    };
    std::vector<Entry> entries_;
};

}  // namespace platform
