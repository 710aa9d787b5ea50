/*
 * Gives screens their shared effects: press animation, counting labels, time texts, the error
 * popup, scene changes and rewarded video. Most functions only set work up and return, and the
 * rest happens in transition, timer, button or progress view callbacks. Those callbacks therefore
 * own copies or shared state, and hold labels and windows weakly. Both scene changes go through
 * `enterBehind`, which takes the overlay away again if the scene cannot be entered.
 */
#include "game/modules/utils.h"

#include <cmath>
#include <cstdlib>

#include "game/globals.h"
#include "game/modules/dorv.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/transitions_ext.h"
#include "platform/log.h"
#include "platform/runtime.h"

namespace utils {

using platform::ObjectPtr;

namespace {

// A number from a number or a text holding one (the whole text, blanks around it allowed).
std::optional<double> numberOf(const nlohmann::json& v) {
    // `strtod` skips leading blanks itself and stops at the first character it cannot use, so the
    // later checks look at what is left: " 42 " gives 42, while "42px", "" and "inf" give nothing.
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    const char* begin = s.c_str();
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    if (*end != '\0' || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Enters a scene from behind the overlay; a name nobody registered must not leave the player
// stuck under it, so the overlay goes and the failure is logged.
void enterBehind(const std::string& name, const platform::SceneParams& params,
                 const std::shared_ptr<gui::ProgressView>& pview) {
    platform::GotoOptions go;
    go.params = params;
    if (!kit::enterScene(name, go) && pview) pview->hide();
}

std::string twoDigits(double v) {
    // Padding is decided on the rounded value, so 7 gives "07", and a value that rounds up to 10
    // gets no extra zero.
    double r = dorv::roundWhole(v);
    if (r >= 0 && r < 10) return "0" + gui::TextValue::numberText(r);
    return gui::TextValue::numberText(r);
}

}  // namespace

void animatePress(const ObjectPtr& object, std::function<void()> sound,
                  std::function<void(const ObjectPtr&)> onComplete) {
    if (!object || object->isRemoved()) return;
    auto& rt = platform::runtime();
    double sx = object->xScale, sy = object->yScale;
    dorv::registryCancel(object);
    platform::TransitionOptions down;
    down.timeMs = 70;
    down.onComplete = [sound](const ObjectPtr&) {
        if (sound) sound();
    };
    rt.transitions.to(object, {{"xScale", sx * 0.95}, {"yScale", sy * 0.95}}, down);
    platform::TransitionOptions up;
    up.timeMs = 70;
    // The delay equals the length of the downward transition, so the two run back to back; change
    // both times together.
    up.delayMs = 70;
    up.onComplete = [onComplete](const ObjectPtr& o) {
        if (onComplete) onComplete(o);
    };
    rt.transitions.to(object, {{"xScale", sx}, {"yScale", sy}}, up);
}

std::optional<platform::TimerHandle> charge(ChargeOptions o) {
    auto start = numberOf(o.start);
    auto value = numberOf(o.value);
    if (!value || !o.object) return std::nullopt;
    if (!start) start = 0;
    // At least one tick: a time of 0 would otherwise divide by zero and never end.
    int ticks = std::max(1, static_cast<int>(std::ceil(o.time / 3)));
    // Rounding up guarantees that the ticks suffice to reach the value. From 0 to 100 in a time of
    // 100 there are 34 ticks with a step of 3, and the last one reaches 102. From 0 to 10 the step
    // is 1, so the count ends early, at tick 10.
    double step = std::ceil((*value - *start) / ticks);
    struct Count {
        double current, value, step;
        // Held weakly so that the count does not keep a removed label alive; it still runs to its
        // end and calls `onComplete`.
        std::weak_ptr<gui::TextShadowView> label;
        std::string prefix, postfix;
        std::function<void()> onComplete;
        bool done = false;
    };
    auto c =
        std::make_shared<Count>(Count{*start, *value, step, o.object, o.prefix, o.postfix, o.onComplete});
    auto& rt = platform::runtime();
    platform::Runtime* rtp = &rt;
    return rt.timers.performWithDelay(
        3,
        [c, rtp](platform::TimerEvent& e) {
            if (c->done) return;
            auto label = c->label.lock();
            c->current += c->step;
            // The exact value is written here rather than the overshot count, so 102 shows as 100.
            // A value at or below the start gets here on the first tick.
            if (c->current >= c->value) {
                c->done = true;
                if (label) label->setText(c->prefix + gui::TextValue::numberText(c->value) + c->postfix);
                rtp->timers.cancel(e.source);
                if (c->onComplete) c->onComplete();
            } else if (label) {
                label->setText(c->prefix + gui::TextValue::numberText(c->current) + c->postfix);
            }
        },
        ticks);
}

// 3725 leaves 5 seconds and 62 minutes, which split into 1 hour and 2 minutes: "01", "02", "05".
FormattedTime formatTime(double input) {
    double seconds = input, minutes = 0, hours = 0;
    if (input >= 60) {
        seconds = std::fmod(input, 60);
        minutes = (input - seconds) / 60;
        if (minutes > 59) {
            double rest = std::fmod(minutes, 60);
            hours = (minutes - rest) / 60;
            minutes = rest;
        }
    }
    return {twoDigits(hours), twoDigits(minutes), twoDigits(seconds)};
}

ErrorWindow showError(std::optional<std::string> text, double delayMs, std::function<void()> retry) {
    auto& rt = platform::runtime();
    const auto& G = game::g();
    gui::WindowOptions w;
    w.kind = "brown";
    w.onClose = [] {};
    auto window = gui::Window(w);
    auto frame = window->frame();

    auto icon = quillcog::newImageRect(frame, game::imagePath("popups/alert-icon"), 130, 131);
    icon->anchorX = 0;
    icon->anchorY = 0;
    icon->x = -G.Xa / 2 + 70;
    icon->y = -130;

    // The button listener and the timer hold the window weakly, so neither prolongs its life; if
    // it is gone by then, they skip it.
    std::weak_ptr<gui::WindowView> weak = window;
    gui::ButtonOptions b;
    b.parent = frame;
    b.kind = "rect-green-short";
    b.isActive = true;
    b.labelSize = 51;
    b.xShift = -2;
    b.yShift = -2;
    b.onLabel = kit::tr(retry ? "repeat" : "it_is_clear");
    b.listener = [weak, retry](const gui::ButtonEvent&) {
        // Closing comes first, so a retry that fails and shows another error does not do so under
        // this window.
        if (auto win = weak.lock()) win->close(false);
        if (retry) retry();
    };
    auto button = gui::Button(b);
    button->y = 120;

    gui::TextShadowOptions t;
    t.parent = frame;
    // Only an absent text falls back to the translation; an empty string is shown as it is.
    t.text = text ? *text : kit::tr("error_mess");
    t.size = 45;
    t.textColor = "ff";
    t.shadowColor = dorv::ColorValue{0, 0.5};
    t.multiline = true;
    t.spacing = 5;
    t.align = "left";
    auto message = gui::TextShadow(t);
    // Starts to the right of the icon: its width of 130 plus a gap of 20.
    message->x = icon->x + 130 + 20;
    message->y = -100;

    // The window is opened from the timer even when the delay is 0, so the caller gets the window
    // and the timer handle back together.
    auto timer = rt.timers.performWithDelay(delayMs, [weak] {
        if (auto win = weak.lock()) win->open(false);
    });
    return {window, timer};
}

void gotoScene(const std::string& name, platform::SceneParams params) {
    gui::ProgressViewOptions o;
    o.message = kit::tr("download_data");
    o.showAtStart = false;
    auto pview = gui::progressView(o);
    // The parameters are shared because the callback outlives this call and has to add the view to
    // them before the scene is entered.
    auto shared = std::make_shared<platform::SceneParams>(std::move(params));
    pview->show([name, shared](const gui::ProgressEvent& e) {
        shared->objects["pview"] = e.target;
        enterBehind(name, *shared, e.target);
    });
}

void reloadScene(const std::string& name, platform::SceneParams params) {
    gui::ProgressViewOptions o;
    o.message = kit::tr("download_data");
    o.showAtStart = false;
    auto pview = gui::progressView(o);
    auto shared = std::make_shared<platform::SceneParams>(std::move(params));
    pview->show([name, shared](const gui::ProgressEvent& e) {
        // The scene entered is the curtain, so the real target travels as data. A `toreload` or
        // `pview` entry supplied by the caller is overwritten.
        shared->data["toreload"] = name;
        shared->objects["pview"] = e.target;
        enterBehind("scenes.curtScene", *shared, e.target);
    });
}

void showRewardVideo(std::function<void()> callback) {
    auto& h = gui::hooks();
    if (!h.adsIsInited || !h.adsIsInited()) return;
    // Stored before the ads adapter is asked to show or load anything, replacing an earlier
    // callback. When the adapter has not started, the return above leaves the earlier one in
    // place.
    game::localVideoCallback() = std::move(callback);
    if (h.adsIsLoaded && h.adsIsLoaded()) {
        if (h.adsShow) h.adsShow();
    } else if (h.adsLoad) {
        h.adsLoad();
    }
}

}  // namespace utils
