/*
 * Gives screens their common tools: translated texts, press handling, drawing helpers, owned
 * timers, a step-by-step loader and checked scene changes. Most helpers are thin layers that fill
 * an options struct and call the game or platform modules. The loader holds the real state: Load
 * and its Step tokens share one Run, each step reports back through ok or fail, and that report
 * starts the next step, offers a retry or ends the load. Text lookups record unknown keys per
 * runtime, and bad input such as a missing key, colour or scene is logged instead of thrown.
 */
#include "game/modules/screen_kit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/context.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/dorv.h"
#include "game/modules/press.h"
#include "game/modules/quillcog.h"
#include "game/modules/transitions_ext.h"
#include "game/modules/utils.h"
#include "game/sounds.h"
#include "platform/runtime.h"

namespace kit {

// ---- texts ----------------------------------------------------------------------------------

namespace {
using KeySet = std::set<std::string, std::less<>>;
// The record belongs to the run, so two games in one process keep their own.
struct MissingKeys {
    KeySet keys;
};
// Null when there is no current runtime, since the record has nowhere to live then.
KeySet* missing() {
    if (!platform::Runtime::hasCurrent()) return nullptr;
    return &dorv::detail::perRuntime<MissingKeys>(platform::runtime()).keys;
}
void reportMissing(std::string_view key) {
    auto* keys = missing();
    // insert reports whether the key was new, so a key is printed once per run. Without a runtime
    // nothing is remembered and it is printed at each lookup.
    if (!keys || keys->insert(std::string(key)).second)
        dorv::decoratedPrint("missing text key", std::string(key));
}
// The run's table, or null before it is built (early start-up, bare unit tests).
const game::Translation* table() {
    return game::hasContext() ? game::ctx().translation : nullptr;
}
}  // namespace

// Falls back to the key itself, so a gap shows on screen as readable text. A key that holds a list
// counts as missing here, just as a plain string does in trList.
std::string tr(std::string_view key) {
    const auto* value = table() ? table()->find(key) : nullptr;
    if (!value || !std::holds_alternative<std::string>(*value)) {
        reportMissing(key);
        return std::string(key);
    }
    return std::get<std::string>(*value);
}

std::vector<std::string> trList(std::string_view key) {
    const auto* value = table() ? table()->find(key) : nullptr;
    if (!value || !std::holds_alternative<std::vector<std::string>>(*value)) {
        reportMissing(key);
        return {};
    }
    return std::get<std::vector<std::string>>(*value);
}

const std::set<std::string, std::less<>>& missingKeys() {
    // Gives the returned reference something to point to when there is no runtime.
    static const KeySet none;
    auto* keys = missing();
    return keys ? *keys : none;
}

void clearMissingKeys() {
    if (auto* keys = missing()) keys->clear();
}

// ---- press ----------------------------------------------------------------------------------

namespace {
press::Options pressOptions(PressOptions o) {
    press::Options p;
    p.sound = o.sound;
    p.squeeze = o.squeeze;
    p.squeezeTarget = std::move(o.squeezeTarget);
    return p;
}
}  // namespace

bool onPress(const platform::ObjectPtr& object, std::function<void()> action, PressOptions options) {
    return press::attach(object, std::move(action), pressOptions(std::move(options)));
}

bool onPressRequest(const platform::ObjectPtr& object, std::function<void(std::function<void()> done)> action,
                    PressOptions options) {
    return press::attachRequest(object, std::move(action), pressOptions(std::move(options)));
}

bool isPressLocked(const platform::ObjectPtr& object) {
    return press::isLocked(object);
}

// ---- drawing --------------------------------------------------------------------------------

std::optional<platform::Color> parseColor(std::string_view hex) {
    std::string s(hex);
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    // Checked before converting because std::stoi throws on text without digits and accepts a
    // partly valid pair, reading "1g" as 1.
    bool ok = (s.size() == 6 || s.size() == 8) &&
              std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!ok) return std::nullopt;
    // Two hex digits become a value from 0 to 1: "#FF8000" gives 1, about 0.502 and 0, with alpha
    // 1 as no fourth pair is present; a fourth pair "99" gives 0.6.
    auto byte = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0; };
    return platform::Color{byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : 1.0};
}

platform::Color color(std::string_view hex) {
    if (auto c = parseColor(hex)) return *c;
    dorv::decoratedPrint("bad colour", std::string(hex));
    // Opaque magenta makes a bad colour string easy to spot on screen.
    return platform::Color{1, 0, 1, 1};
}

std::shared_ptr<platform::ImageObject> image(const platform::GroupPtr& parent,
                                             const std::string& folderAndName, double w, double h, double x,
                                             double y) {
    auto img = quillcog::newImageRect(parent, game::imagePath(folderAndName), w, h);
    img->x = x;
    img->y = y;
    return img;
}

std::shared_ptr<gui::TextShadowView> label(const LabelOptions& o) {
    gui::TextShadowOptions t;
    t.parent = o.parent;
    t.text = o.text;
    t.size = o.size;
    t.font = o.bold ? game::g().fonts.bold : game::g().fonts.regular;
    t.textColor = o.color;
    t.shadowColor = o.shadow;
    t.align = o.align;
    // A width of 0 or less leaves the label on a single line; a positive one makes it wrap.
    if (o.width > 0) {
        t.width = o.width;
        t.multiline = true;
    }
    auto view = gui::TextShadow(t);
    view->x = o.x;
    view->y = o.y;
    if (!o.name.empty()) view->name = o.name;
    return view;
}

std::shared_ptr<platform::TextObject> shadowedText(const platform::GroupPtr& parent, const std::string& text,
                                                   double x, double y, double size, const std::string& hex,
                                                   const std::string& shadowHex, double shadowAlpha,
                                                   double dx, double dy) {
    platform::display::TextOptions o;
    o.parent = parent;
    o.text = text;
    o.font = game::g().fontCoreMellow;
    o.fontSize = size;
    auto t = quillcog::newText(o);
    t->x = x;
    t->y = y;
    quillcog::setHexColor(*t, hex);
    const platform::Color shade = color(shadowHex);
    // color() gives fractions while the shadow is passed channels from 0 to 255, so they are
    // scaled back; rounding removes the floating-point drift. An alpha inside shadowHex has no
    // effect, because shadowAlpha is used.
    quillcog::addShadow(t, dx, dy, game::g().fontCoreMellow, std::round(shade.r * 255),
                        std::round(shade.g * 255), std::round(shade.b * 255), shadowAlpha);
    return t;
}

// ---- timers ---------------------------------------------------------------------------------

namespace {
// Shared by after and every. The owner and tag stored here are what the two cancelTimers overloads
// select by.
platform::TimerHandle start(const platform::ObjectPtr& owner, double delayMs, std::function<void()> fn,
                            int count, const std::string& tag) {
    platform::TimerOptions o;
    o.iterations = count;
    o.owner = owner;
    o.tag = tag;
    return platform::runtime().timers.performWithDelay(delayMs, std::move(fn), o);
}
}  // namespace

platform::TimerHandle after(const platform::ObjectPtr& owner, double delayMs, std::function<void()> fn,
                            const std::string& tag) {
    return start(owner, delayMs, std::move(fn), 1, tag);
}

platform::TimerHandle every(const platform::ObjectPtr& owner, double delayMs, std::function<void()> fn,
                            int count, const std::string& tag) {
    return start(owner, delayMs, std::move(fn), count, tag);
}

int cancelTimers(const platform::ObjectPtr& owner) {
    return platform::runtime().timers.cancel(owner.get());
}

int cancelTimers(const std::string& tag) {
    return platform::runtime().timers.cancelTag(tag);
}

// ---- loading --------------------------------------------------------------------------------

struct Step::Run {
    LoadOptions options;
    std::vector<std::pair<std::string, std::function<void(const Step&)>>> steps;
    // Index of the step to run or now running; only ok() moves it on, so a failed step can be run
    // again.
    size_t next = 0;
    // Counts step runs and is not reset by start(). It tells a late answer from the current one:
    // if a step failed as attempt 3 and is retried as attempt 4, an ok from attempt 3 is ignored.
    unsigned attempt = 0;
    bool running = false, done = false, cancelled = false;
    double startedMs = 0;
    std::shared_ptr<gui::ProgressView> pview;

    // A load without an owner is never stopped by this test.
    bool ownerGone() const { return options.owner && options.owner->isRemoved(); }
    void hideProgress() {
        if (pview && !pview->isRemoved()) pview->hide();
        // Letting go of the view makes further calls harmless.
        pview.reset();
    }
    static void runStep(const std::shared_ptr<Run>& self) {
        // Tested before each step, so a removed screen starts no further requests.
        if (self->cancelled || self->ownerGone()) {
            self->hideProgress();
            return;
        }
        if (self->next >= self->steps.size()) {
            finish(self);
            return;
        }
        // The token records which step and attempt it belongs to. It also shares ownership of the
        // run, so a pending request keeps the run alive after the Load object is gone.
        Step s;
        s.run_ = self;
        s.index_ = self->next;
        s.attempt_ = ++self->attempt;
        // A step that calls ok() at once runs the next step inside this call.
        self->steps[self->next].second(s);
    }
    static void finish(const std::shared_ptr<Run>& self) {
        double waited = platform::runtime().clock.nowMs() - self->startedMs;
        // Keeps the progress view up for at least minTimeMs: with a minimum of 500 and 320 already
        // passed, completion waits another 180.
        double left = self->options.minTimeMs - waited;
        auto complete = [self] {
            // Tested again because the load may be cancelled or its owner removed during the wait.
            if (self->cancelled || self->ownerGone()) {
                self->hideProgress();
                return;
            }
            // The state is settled before onReady runs, so the callback sees a finished load and
            // may start it again.
            self->running = false;
            self->done = true;
            self->hideProgress();
            if (self->options.onReady) self->options.onReady();
        };
        if (left > 0)
            platform::runtime().timers.performWithDelay(left, complete);
        else
            complete();
    }
};

void Step::ok() const {
    // Ignores answers that no longer count: after cancel, after completion, from an earlier step
    // or from an older attempt. This also makes a second ok() from the same step harmless.
    if (!run_ || run_->cancelled || run_->done || run_->next != index_ || run_->attempt != attempt_) return;
    ++run_->next;
    Run::runStep(run_);
}

void Step::fail(const game::ServerError& error) const {
    if (!run_ || run_->cancelled || run_->done || run_->next != index_ || run_->attempt != attempt_) return;
    auto run = run_;
    if (run->ownerGone()) {
        run->hideProgress();
        return;
    }
    // A fallback ends the load for good: it counts as done, onReady does not run and no retry is
    // offered.
    if (run->options.onFallback) {
        run->running = false;
        run->done = true;
        run->hideProgress();
        run->options.onFallback(error);
        return;
    }
    dorv::decoratedPrint("load step failed", run->steps[index_].first, error.error, error.error_text);
    // The error window is the way on: no progress view stays up behind it.
    run->hideProgress();
    // The retry runs the failed step again, since next has not moved; steps already completed are
    // not repeated. The closure holds the run, so the error window can outlive the Load object.
    utils::showError(error.error_text.empty() ? std::nullopt : std::optional<std::string>(error.error_text),
                     0, [run] { Run::runStep(run); });
}

void Step::fail(const std::string& errorText) const {
    game::ServerError e;
    // Marks an error made from plain text, with no server reply behind it.
    e.error = -1;
    e.error_text = errorText;
    fail(e);
}

// Lets a step leave early: on false the failure has already been reported, and the step should
// call neither ok nor fail again.
bool Step::failUnlessOk(const game::Reply& reply) const {
    if (reply.error) {
        fail(*reply.error);
        return false;
    }
    return true;
}

Load::Load(LoadOptions options) : run_(std::make_shared<Step::Run>()) {
    run_->options = std::move(options);
}

// Steps run in the order they were added; returning the object allows chained calls.
Load& Load::step(std::string name, std::function<void(const Step&)> run) {
    run_->steps.emplace_back(std::move(name), std::move(run));
    return *this;
}

void Load::start() {
    // A second start during a load is ignored. After completion or cancel, start runs all steps
    // again from the first.
    if (run_->running) return;
    run_->running = true;
    run_->done = false;
    run_->cancelled = false;
    run_->next = 0;
    run_->startedMs = platform::runtime().clock.nowMs();
    run_->pview = run_->options.pview;
    // An own view is made only when the caller handed none over.
    if (!run_->pview && run_->options.showOwnProgress) {
        gui::ProgressViewOptions p;
        run_->pview = gui::progressView(p);
    }
    // An owner removed while a request is out takes the progress view with it at once.
    if (auto owner = run_->options.owner) {
        // Weak, so the listener on the owner does not keep the run alive.
        std::weak_ptr<Step::Run> weak = run_;
        owner->addEventListener(platform::EventKind::Finalize, [weak](platform::Event&) {
            if (auto run = weak.lock()) run->hideProgress();
            return false;
        });
    }
    Step::Run::runStep(run_);
}

// Answers still on their way are dropped by the checks in ok and fail, so neither onReady nor
// onFallback runs for them.
void Load::cancel() {
    run_->cancelled = true;
    run_->running = false;
    run_->hideProgress();
}

bool Load::isRunning() const {
    return run_->running;
}
bool Load::isDone() const {
    return run_->done;
}

// ---- scenes ---------------------------------------------------------------------------------

bool sceneExists(const std::string& name) {
    auto& scenes = platform::runtime().scenes();
    return scenes.isRegistered(name) || scenes.get(name) != nullptr;
}

bool enterScene(const std::string& name, platform::GotoOptions options) {
    if (!sceneExists(name)) {
        dorv::decoratedPrint("scene change failed:", name, "Unknown scene: " + name);
        // The scene that would have taken over the progress view is not entered, so the view is
        // hidden here rather than left covering the current scene.
        if (auto pview = gui::pviewOf(options.params)) pview->hide();
        return false;
    }
    platform::runtime().scenes().gotoScene(name, std::move(options));
    return true;
}

}  // namespace kit
