/*
 * Plays a timed placeholder on the stage in place of an ad and reports what happens to one
 * listener, through the deferred queue. init() stores that listener and queues the step that makes
 * the network ready; until it has run, isLoaded() is false and show() is refused. show() builds
 * the placeholder and starts a timer that drives tick(). The countdown running out, the close
 * button and the back key all lead to end(), which takes the placeholder down and queues the
 * closing events.
 */
#include "platform/services/ads.h"

#include <cmath>

#include "platform/runtime.h"

namespace platform {
namespace {
constexpr double kTickMs = 250;
}

const char* toString(AdEvent::Phase p) {
    switch (p) {
        case AdEvent::Phase::Initialised:
            return "initialised";
        case AdEvent::Phase::Loaded:
            return "loaded";
        case AdEvent::Phase::Displayed:
            return "displayed";
        case AdEvent::Phase::Reward:
            return "reward";
        case AdEvent::Phase::Finished:
            return "finished";
        case AdEvent::Phase::Closed:
            return "closed";
        case AdEvent::Phase::Failed:
            return "failed";
    }
    return "?";
}

AdNetwork::AdNetwork(Runtime& rt, Deferred& later, std::string name)
    : rt_(rt), later_(later), name_(std::move(name)) {}

// The placement is copied when the event is made, so a later show() does not change events already
// queued. The queued work holds `this`, so the network must outlive it.
void AdNetwork::emit(AdEvent::Phase phase, const std::string& adType, bool isError, std::string response) {
    AdEvent e;
    e.provider = name_;
    e.phase = phase;
    e.adType = adType;
    e.placement = showingPlacement_;
    e.isError = isError;
    e.response = std::move(response);
    // Read the listener when the event is delivered: a re-init replaces it for pending ones too.
    later_.push([this, e] {
        if (listener_) listener_(e);
    });
}

void AdNetwork::init(nlohmann::json keys, AdListener listener) {
    record("init", {{"keys", keys}});
    listener_ = std::move(listener);
    // Once the network is ready, a further init() only swaps the listener and sends no second
    // event.
    if (initRequested_ && initialised_) return;
    initRequested_ = true;
    if (!initialises) return;
    later_.push([this] {
        // Set here and not in init(), so the network counts as ready only from the queue run on.
        // The event goes straight to the listener: emit() would push it again, and Deferred::run()
        // leaves work queued during a run for the next one.
        initialised_ = true;
        AdEvent e;
        e.provider = name_;
        e.phase = AdEvent::Phase::Initialised;
        if (listener_) listener_(e);
    });
}

// Any type other than "interstitial" is answered from `fill`.
bool AdNetwork::isLoaded(const std::string& adType) const {
    if (!initialised_) return false;
    return adType == "interstitial" ? interstitialFill : fill;
}

void AdNetwork::load(const std::string& adType, const std::string& placement) {
    record("load", {{"adType", adType}, {"placement", placement}});
    // Before the network is ready, a load is only recorded; no event follows.
    if (!initialised_) return;
    if (isLoaded(adType))
        emit(AdEvent::Phase::Loaded, adType);
    else
        emit(AdEvent::Phase::Failed, adType, true, "No fill");
}

bool AdNetwork::show(const std::string& adType, const std::string& placement) {
    record("show", {{"adType", adType}, {"placement", placement}});
    // Leaves before the placement is overwritten, so the ad on screen keeps its own placement in
    // its later events.
    if (isShowing()) return false;
    showingPlacement_ = placement;
    if (!isLoaded(adType)) {
        emit(AdEvent::Phase::Failed, adType, true, initialised_ ? "No fill" : "Not initialised");
        return false;
    }
    showingType_ = adType;

    const double w = rt_.contentWidth(), h = rt_.contentHeight();
    auto overlay = Group::create(&rt_);
    overlay->name = "adPlaceholder";
    rt_.stage()->insert(overlay);

    auto plate = RectObject::create(&rt_, false);
    plate->w = w;
    plate->h = h;
    plate->x = w / 2;
    plate->y = h / 2;
    plate->setFillColor(0.08, 0.08, 0.1, 0.96);
    plate->isHitTestable = true;
    // The plate takes every touch: nothing below reacts while the ad plays.
    plate->addEventListener(EventKind::Touch, [](Event&) { return true; });
    plate->addEventListener(EventKind::Tap, [](Event&) { return true; });
    overlay->insert(plate);

    auto label = TextObject::create(&rt_);
    label->setText("Advertisement");
    label->setFontSize(48);
    label->x = w / 2;
    label->y = h / 2 - 40;
    label->setFillColor(1, 1, 1);
    overlay->insert(label);

    auto countdown = TextObject::create(&rt_);
    // Rounded up to whole seconds: 3000 ms starts at 3, and so would 2500 ms.
    countdown->setText(std::to_string(static_cast<int>(std::ceil(videoMs / 1000.0))));
    countdown->setFontSize(40);
    countdown->x = w / 2;
    countdown->y = h / 2 + 40;
    countdown->setFillColor(0.8, 0.8, 0.8);
    countdown->name = "adCountdown";
    overlay->insert(countdown);

    auto closeButton = RectObject::create(&rt_, true);
    closeButton->name = "adCloseButton";
    closeButton->w = closeButton->h = 64;
    closeButton->cornerRadius = 12;
    closeButton->x = w - 50;
    closeButton->y = 50;
    closeButton->setFillColor(0.3, 0.3, 0.35);
    closeButton->addEventListener(EventKind::Touch, [](Event&) { return true; });
    closeButton->addEventListener(EventKind::Tap, [this](Event&) {
        close();
        return true;
    });
    overlay->insert(closeButton);
    auto cross = TextObject::create(&rt_);
    cross->setText("X");
    cross->setFontSize(36);
    cross->x = closeButton->x;
    cross->y = closeButton->y;
    overlay->insert(cross);

    // Both members are weak pointers: the stage keeps the placeholder alive, and its removal by
    // other code shows up as a failed lock().
    overlay_ = overlay;
    countdown_ = countdown;
    startedMs_ = rt_.clock.nowMs();
    // The 0 asks for endless repeats; end() cancels the timer.
    timer_ = rt_.timers.performWithDelay(
        kTickMs, [this] { tick(); }, 0);
    emit(AdEvent::Phase::Displayed, adType);
    return true;
}

void AdNetwork::tick() {
    if (!overlay_.lock()) {
        end(false);  // someone removed the placeholder: the ad ends unwatched
        return;
    }
    // Time left comes from the clock, not from counting ticks, so a late tick does not lengthen
    // the ad. The small tolerance ends the ad now when rounding leaves a tiny remainder, instead
    // of one tick later.
    const double left = videoMs - (rt_.clock.nowMs() - startedMs_);
    if (left <= 1e-6) {
        end(true);
        return;
    }
    // Taking off 1e-9 keeps rounding noise from showing a second too many: with 2000.0000001 ms
    // left, plain ceil would give 3, this gives 2. With 2750 ms left it still gives 3.
    if (auto c = countdown_.lock())
        c->setText(std::to_string(static_cast<int>(std::ceil(left / 1000.0 - 1e-9))));
}

void AdNetwork::close() {
    if (!overlay_.lock() && !timer_) return;
    record("close");
    end(false);
}

bool AdNetwork::handleBackPressed() {
    if (!isShowing()) return false;
    record("back");
    end(false);
    return true;
}

// A non-zero timer_ marks a running ad. It is cleared first, so a repeated call returns at once
// and Closed is queued once per ad.
void AdNetwork::end(bool watched) {
    if (!timer_) return;
    rt_.timers.cancel(timer_);
    timer_ = 0;
    if (auto o = overlay_.lock()) o->removeSelf();
    // The references are dropped before the events are delivered, so a listener can already start
    // the next ad from its handler.
    overlay_.reset();
    countdown_.reset();
    if (watched) {
        if (showingType_ == "rewardedVideo") emit(AdEvent::Phase::Reward, showingType_);
        emit(AdEvent::Phase::Finished, showingType_);
    }
    emit(AdEvent::Phase::Closed, showingType_);
}

}  // namespace platform
