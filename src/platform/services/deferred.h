// Work put off to the next frame: stand-ins answer from the loop, never inside the call that asked.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace platform {

class Deferred {
  public:
    void push(std::function<void()> fn) { queue_.push_back(std::move(fn)); }
    // Runs what was queued before this call; work queued while running waits for the next run.
    void run() {
        auto batch = std::move(queue_);
        queue_.clear();
        for (auto& fn : batch)
            if (fn) fn();
    }
    size_t size() const { return queue_.size(); }
    void clear() { queue_.clear(); }

  private:
    std::vector<std::function<void()>> queue_;
};

}  // namespace platform
