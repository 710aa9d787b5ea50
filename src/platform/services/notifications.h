// Local notifications stand-in: schedules reminders on the runtime's wall clock, keeps the icon's
// badge number, and (optionally) delivers a notification to a listener when its time passes.
// Owned by Services (one per runtime); delivery runs from the services' per-frame poll.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/services/call_log.h"

namespace platform {

class Runtime;

struct NotificationOptions {
    std::string alert;
    int badge = 0;
    std::string sound;
    nlohmann::json custom = nlohmann::json::object();
};

struct ScheduledNotification {
    int64_t id = 0;
    int64_t dueWallSeconds = 0;
    double seconds = 0;  // as asked
    NotificationOptions options;
};

struct NotificationEvent {
    std::string name = "notification";
    std::string type = "local";
    int64_t id = 0;
    NotificationOptions options;
};

class Notifications : public CallLog {
  public:
    explicit Notifications(Runtime& rt) : rt_(rt) {}

    // Schedules one notification `seconds` from now (wall clock); returns its id (never 0).
    int64_t schedule(double seconds, NotificationOptions options);
    // Cancels every pending notification; returns how many there were.
    int cancelAll();
    // False for an id that is unknown, delivered or already cancelled.
    bool cancel(int64_t id);

    int badge() const { return badge_; }
    void setBadge(int value);

    const std::vector<ScheduledNotification>& pending() const { return pending_; }
    const std::vector<ScheduledNotification>& delivered() const { return delivered_; }

    // Receives each notification whose time has passed (none set: they are still moved to
    // delivered()). Delivery is on when a listener is set or deliver is true.
    void setListener(std::function<void(const NotificationEvent&)> listener) {
        listener_ = std::move(listener);
    }
    bool deliver = true;

    void poll();

  private:
    Runtime& rt_;
    std::vector<ScheduledNotification> pending_;
    std::vector<ScheduledNotification> delivered_;
    std::function<void(const NotificationEvent&)> listener_;
    int64_t nextId_ = 1;
    int badge_ = 0;
};

}  // namespace platform
