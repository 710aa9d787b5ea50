// The countdown under the title of both election screens: texts that carry their own seconds
// (`timerVal`, kept per text with the runtime) and state (`status`: "voting" or "finishing"), ticked once
// a second. At the end of voting the screen is reloaded once; once finishing has run out, the
// location's next election is polled every 60 s and the screen reloaded into it.
//
// Lifetime: made by a screen with its view as owner and held by the screen (shared_ptr);
// its timers are in g().timers, so killTimers ends them when the screen hides, and none of them
// or a late server answer does anything once the owner is removed or the countdown is gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/modules/elections/election_record.h"
#include "game/modules/gui.h"
#include "game/modules/server_api.h"
#include "platform/display.h"
#include "platform/timers.h"

namespace game::elections {

// "mm:ss", each part at least two digits, minutes without an upper bound (7507 -> "125:07");
// 0 or less -> "00:00".
std::string showTime(long long seconds);

inline constexpr double kPollDelayMs = 60000;

struct CountdownOptions {
    platform::ObjectPtr owner;  // the screen's view
    // Reloads the screen with its own parameters through the curtain.
    std::function<void()> reload;
    // A poll found the location's next election: the screen stores it as `election_id` (the
    // reload follows).
    std::function<void(long long electionId)> setElectionId;
    long long locationId = 0;  // the record's `id`
    // Where the texts are kept; null: a list of the countdown's own (the campaign screen passes
    // &g().timerObjects).
    std::vector<platform::ObjectPtr>* list = nullptr;
    // Replaces the server call (tests); default game::getActualElection.
    std::function<void(long long locationId, ServerCallback)> getActualElection;
};

class Countdown : public std::enable_shared_from_this<Countdown> {
  public:
    static std::shared_ptr<Countdown> create(CountdownOptions options);

    // Shows showTime(seconds) in the text and makes it a countdown of that state.
    void add(const std::shared_ptr<gui::TextShadowView>& text, long long seconds, ElectionState state);
    void setLocation(long long locationId) { options_.locationId = locationId; }
    // One tick (`updateTimers`): every text of the list in order.
    void updateTimers();
    // The repeating 1000 ms tick, kept in g().timers.
    platform::TimerHandle start();

    bool reloadRequested() const { return reloadFlag_; }
    bool polling() const { return pollFlag_; }
    std::vector<platform::ObjectPtr>& texts() { return options_.list ? *options_.list : own_; }

  private:
    explicit Countdown(CountdownOptions options) : options_(std::move(options)) {}
    bool ownerAlive() const;
    void poll();
    CountdownOptions options_;
    std::vector<platform::ObjectPtr> own_;
    bool reloadFlag_ = false;
    bool pollFlag_ = false;
};

// The header of both election screens: the status plate, the title (the office's elections, the
// year and `place`), the state's line and its countdown text, which joins `countdown`. Objects
// are named `prefix` + "Title", "Status", "Countdown".
void drawElectionHeader(const platform::GroupPtr& content, const ElectionInfo& r, const std::string& place,
                        Countdown& countdown, const std::string& prefix);

}  // namespace game::elections
