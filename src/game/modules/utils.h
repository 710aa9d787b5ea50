// The utils: small operations screens share. A press animation, a counting label, a time
// splitter, the error window, scene changes behind a progress view (directly, or as a reload
// through the curtain scene "scenes.curtScene") and the call that plays a rewarded video.
// Nothing here keeps state beyond the timers and overlays it starts.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "game/modules/gui.h"
#include "platform/scenes.h"
#include "platform/timers.h"

namespace utils {

// A short press on any object: 70 ms down to 0.95 of its scale (`sound` runs at the bottom),
// 70 ms back, then onComplete with the object. Cancels the object's running transitions first.
void animatePress(const platform::ObjectPtr& object, std::function<void()> sound = {},
                  std::function<void(const platform::ObjectPtr&)> onComplete = {});

struct ChargeOptions {
    std::shared_ptr<gui::TextShadowView> object;  // required: the label
    double time = 100;                            // nominal duration, sets the number of ticks
    nlohmann::json start = 0;                     // a number, or a text holding one
    nlohmann::json value;                         // required: a number, or a text holding one
    std::string prefix, postfix;
    std::function<void()> onComplete;
};
// Counts the label up to the value every 3 ms; gives the repeating timer, or nothing when it
// does not start (no label, or a value that is not a number).
std::optional<platform::TimerHandle> charge(ChargeOptions options);

struct FormattedTime {
    std::string hours, minutes, seconds;
    bool operator==(const FormattedTime&) const = default;
};
// Hours (not folded into days), minutes and seconds, each at least two digits.
FormattedTime formatTime(double seconds);

struct ErrorWindow {
    std::shared_ptr<gui::WindowView> window;
    platform::TimerHandle timer = 0;  // opens the window after `delay`
};
// The standard error popup: `text` (default the translation of `error_mess`) after `delayMs`;
// its button reads "repeat" with a retry, else "it_is_clear", closes and then calls `retry`.
ErrorWindow showError(std::optional<std::string> text = std::nullopt, double delayMs = 0,
                      std::function<void()> retry = {});

// Enters `name` behind a new progress view (given to the scene as `pview`), without an effect.
void gotoScene(const std::string& name, platform::SceneParams params = {});
// Re-creates `name` through the curtain scene behind a new progress view: the scene receives
// `params` plus `toreload` (its own name) and `pview`.
void reloadScene(const std::string& name, platform::SceneParams params = {});

// Plays a rewarded video; `callback` runs once a video has been watched to its end. Does nothing
// while the ads adapter has not started.
void showRewardVideo(std::function<void()> callback);

}  // namespace utils
