/*
 * Turns a delay into an absolute due second, keeps the reminder pending, and moves it to the
 * delivered list once the wall clock reaches that second. schedule() and the cancel calls change
 * only what is pending, and poll() is the one place where entries leave by coming due. Requests
 * from callers go through record(), while a delivery leaves no record.
 */
#include "platform/services/notifications.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace platform {

int64_t Notifications::schedule(double seconds, NotificationOptions options) {
    const int64_t id = nextId_++;
    record("schedule", {{"id", id},
                        {"seconds", seconds},
                        {"alert", options.alert},
                        {"badge", options.badge},
                        {"sound", options.sound},
                        {"custom", options.custom}});
    // A time in the past (or not a number) is due at once, as a system scheduler treats it.
    double s = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    ScheduledNotification n;
    n.id = id;
    n.seconds = seconds;
    // Rounded up to whole seconds, so a short delay is not due at once: at wall second 100, a
    // delay of 0.2 gives 101 and 2.5 gives 103, while -4 gives 100.
    n.dueWallSeconds = rt_.clock.wallSeconds() + static_cast<int64_t>(std::ceil(s));
    n.options = std::move(options);
    pending_.push_back(std::move(n));
    return id;
}

int Notifications::cancelAll() {
    record("cancelAll");
    int n = static_cast<int>(pending_.size());
    pending_.clear();
    return n;
}

bool Notifications::cancel(int64_t id) {
    record("cancel", {{"id", id}});
    auto it = std::find_if(pending_.begin(), pending_.end(), [id](auto& n) { return n.id == id; });
    if (it == pending_.end()) return false;
    pending_.erase(it);
    return true;
}

void Notifications::setBadge(int value) {
    record("setBadge", {{"badge", value}});
    badge_ = value;
}

void Notifications::poll() {
    if (!deliver || pending_.empty()) return;
    const int64_t now = rt_.clock.wallSeconds();
    std::vector<ScheduledNotification> due;
    // Stable: earlier due time first, then scheduling order.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](auto& a, auto& b) { return a.dueWallSeconds < b.dueWallSeconds; });
    auto split =
        std::find_if(pending_.begin(), pending_.end(), [now](auto& n) { return n.dueWallSeconds > now; });
    due.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(split));
    pending_.erase(pending_.begin(), split);
    // The due entries have already left pending_, so a listener may schedule or cancel without
    // disturbing this loop; cancel() for an id of this batch returns false.
    for (auto& n : due) {
        delivered_.push_back(n);
        if (listener_) {
            NotificationEvent e;
            e.id = n.id;
            e.options = n.options;
            listener_(e);
        }
    }
}

}  // namespace platform
