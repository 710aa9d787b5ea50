/*
 * Ticks the election screens' countdown texts and acts when one runs out. The seconds and state of
 * a text sit in a map kept with the runtime, while the text itself sits in a list that may be
 * shared. drawElectionHeader makes a text and hands it to add; start then sets up the tick that
 * counts it down and, at zero, asks for a reload or schedules a poll. Callbacks hold weak
 * references, so the timers do not keep a Countdown alive.
 */
#include "game/modules/elections/countdown.h"

#include "game/context.h"
#include "game/globals.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/dorv.h"
#include "game/modules/screen_kit.h"
#include "platform/json_util.h"
#include "platform/object_map.h"
#include "platform/runtime.h"

namespace game::elections {

namespace js = platform::json;

std::string showTime(long long s) {
    if (s <= 0) return "00:00";
    // For 125 s this gives 2 minutes and 125 - 120 = 5 seconds, shown as "02:05".
    long long minutes = s / 60, seconds = s - 60 * minutes;
    auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return two(minutes) + ":" + two(seconds);
}

namespace {
// What each countdown text counts, kept with the runtime: a text in a shared list (the campaign
// screen's g().timerObjects) is ticked by whichever countdown walks that list.
struct CountdownText {
    // Seconds left. It is not counted below 0; a text found at 0 makes the tick act on status
    // instead.
    long long timerVal = 0;
    ElectionState status = ElectionState::Voting;
};
struct CountdownTexts {
    platform::ObjectMap<CountdownText> entries;
};
platform::ObjectMap<CountdownText>& countdownTexts() {
    return platform::runtime().slots.get<CountdownTexts>().entries;
}
}  // namespace

// The constructor is private, so make_shared cannot reach it. The object must be owned by a
// shared_ptr because weak_from_this is used for every callback.
std::shared_ptr<Countdown> Countdown::create(CountdownOptions options) {
    return std::shared_ptr<Countdown>(new Countdown(std::move(options)));
}

bool Countdown::ownerAlive() const {
    return options_.owner && !options_.owner->isRemoved();
}

void Countdown::add(const std::shared_ptr<gui::TextShadowView>& text, long long seconds,
                    ElectionState state) {
    if (!text) return;
    // Adding the same text again replaces its entry but lists it twice, so it would lose two
    // seconds per tick; add each text once.
    countdownTexts()[*text] = {seconds, state};
    text->setText(showTime(seconds));
    texts().push_back(text);
}

void Countdown::updateTimers() {
    if (!ownerAlive()) return;
    // A reload may remove the texts; walk a copy.
    auto list = texts();
    for (const auto& obj : list) {
        // A shared list may hold objects that were removed or never got an entry; both are passed
        // over.
        CountdownText* entry = obj && !obj->isRemoved() ? countdownTexts().find(*obj) : nullptr;
        if (!entry) continue;
        // A text at 1 shows "00:00" on this tick; the reload or poll comes from the next tick,
        // which finds it at 0.
        if (entry->timerVal > 0) {
            const long long value = --entry->timerVal;
            if (auto t = std::dynamic_pointer_cast<gui::TextShadowView>(obj)) t->setText(showTime(value));
        } else if (entry->status == ElectionState::Voting && !reloadFlag_) {
            // Set before the call, so later texts in this walk and later ticks do not ask again.
            // Nothing clears it: the end of voting causes one reload per Countdown.
            reloadFlag_ = true;
            if (options_.reload) options_.reload();
        } else if (entry->status == ElectionState::Finishing && !pollFlag_) {
            // Stays set from scheduling until an answer without a next election clears it, so the
            // ticks in between do not pile up polls.
            pollFlag_ = true;
            std::weak_ptr<Countdown> weak = weak_from_this();
            auto h = kit::after(options_.owner, kPollDelayMs, [weak] {
                if (auto self = weak.lock()) self->poll();
            });
            g().timers.push_back(h);
        }
    }
}

void Countdown::poll() {
    // The owner may have been removed during the wait before this call.
    if (!ownerAlive()) return;
    std::weak_ptr<Countdown> weak = weak_from_this();
    auto answer = [weak](const Reply& r) {
        auto self = weak.lock();
        if (!self || !self->ownerAlive()) return;  // the screen is gone: a late answer
        if (!r.ok() || !r.json.is_object() || js::has(r.json, "error")) {
            // A failed poll tries again a minute later rather than stop for good.
            dorv::decoratedPrint("getActualElection failed; polling again");
            // The text still stands at 0, so the next tick finds the flag clear and schedules
            // another poll after kPollDelayMs.
            self->pollFlag_ = false;
            return;
        }
        long long id = js::integer(r.json, "election_id", 0);
        // A missing election_id also reads as 0: no next election is known yet, so the wait starts
        // over.
        if (id == 0) {
            self->pollFlag_ = false;
            return;
        }
        // The id is stored before the reload, which must already open the new election. pollFlag_
        // stays set, so this Countdown does not poll again.
        if (self->options_.setElectionId) self->options_.setElectionId(id);
        if (self->options_.reload) self->options_.reload();
    };
    if (options_.getActualElection)
        options_.getActualElection(options_.locationId, answer);
    else
        getActualElection(options_.locationId, answer);
}

// Each call adds one more repeating timer, and two would count twice as fast, so call it once per
// Countdown.
platform::TimerHandle Countdown::start() {
    std::weak_ptr<Countdown> weak = weak_from_this();
    auto h = kit::every(options_.owner, 1000, [weak] {
        if (auto self = weak.lock()) self->updateTimers();
    });
    g().timers.push_back(h);
    return h;
}

void drawElectionHeader(const platform::GroupPtr& content, const ElectionInfo& r, const std::string& place,
                        Countdown& countdown, const std::string& prefix) {
    auto& G = g();
    kit::image(content, "election/header-status-bg", 745, 122, G.mX, 85);
    // Takes the first four characters of the local date as the year; without a date source the
    // title has no year.
    std::string year = ctx().localDate ? ctx().localDate().substr(0, 4) : "";
    fitWidth(
        kit::label({.parent = content,
                    .text = kit::tr("elections") + " " + year + ". " + place,
                    .x = G.mX,
                    .y = 62,
                    .size = 30,
                    .name = prefix + "Title"}),
        560);
    // Decided once, so the status line, the chosen end time and the state given to the countdown
    // agree.
    auto state = stateOf(r);
    auto status = kit::label(
        {.parent = content,
         .text = kit::tr(state == ElectionState::Voting ? "voting_in_progress" : "voting_ended") + ":",
         .x = G.mX + 20,
         .y = 106,
         .size = 24,
         .color = "#ffe27a",
         .align = "right",
         .name = prefix + "Status"});
    kit::image(content, "election/timer-icon", 36, 36, G.mX + 48, 106);
    auto timer = kit::label({.parent = content,
                             .text = "",
                             .x = G.mX + 74,
                             .y = 106,
                             .size = 26,
                             .color = "#ffe27a",
                             .align = "left",
                             .name = prefix + "Countdown"});
    countdown.add(timer, state == ElectionState::Voting ? r.voting_end_time : r.finishing_end_time, state);
    // The line is right-aligned at G.mX + 20, so this limit keeps its left end at 90 or beyond:
    // with G.mX at 384 it may be 314 wide.
    fitWidth(status, G.mX + 20 - 90);
}

}  // namespace game::elections
