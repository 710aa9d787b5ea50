// The screen kit: what every screen of the game is built with. One way to make an object
// pressable, one way to read a text, one load sequence behind the progress view, timers and
// transitions that belong to an owner, and the small drawing helpers screens share.
// Nothing here keeps an object alive: owners are held weakly, and whatever an owner started
// is harmless once the owner has been removed.
//
// Sections: texts - press - drawing - timers - loading - scenes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/modules/gui.h"
#include "game/modules/server_api.h"
#include "platform/display.h"
#include "platform/scenes.h"
#include "platform/timers.h"

namespace kit {

// ---- texts ----------------------------------------------------------------------------------

// The text of `key` in the run's language (English where the language has none). A key that no
// language has is a fault: logged once per key and shown as the key itself, never as a blank.
std::string tr(std::string_view key);
// The list of a list-valued key; a missing key is the same fault and gives an empty list.
std::vector<std::string> trList(std::string_view key);
// Keys that were asked for and missing in this run (tests expect it to stay empty).
const std::set<std::string, std::less<>>& missingKeys();
void clearMissingKeys();

// ---- press ----------------------------------------------------------------------------------
// The game's one press protocol: a touch that ends on the object while it is unlocked locks it,
// plays the click and squeezes it (push); the squeeze ends with the phase "completed", which
// runs the action. How the object was made never matters.

struct PressOptions {
    bool sound = true;    // the button click at the press
    bool squeeze = true;  // the push transition; without it "completed" follows at once
    // The object whose squeeze is shown (default: the pressed object itself), e.g. a group
    // whose plate takes the touch.
    platform::ObjectPtr squeezeTarget;
};

// Makes `object` pressable: `action` runs once per completed press. Replaces an earlier press
// of the same object. Gives false for a null or removed object.
bool onPress(const platform::ObjectPtr& object, std::function<void()> action, PressOptions options = {});

// For a control that sends a request: the object stays locked from the press until `done` is
// called (from the reply, success or failure), so two taps send one request. `done` may be
// called more than once and after the object is gone; only the first call counts.
bool onPressRequest(const platform::ObjectPtr& object, std::function<void(std::function<void()> done)> action,
                    PressOptions options = {});

// Whether a press of the object is in progress or its request is in flight.
bool isPressLocked(const platform::ObjectPtr& object);

// ---- drawing --------------------------------------------------------------------------------

// "#rrggbb", "rrggbb", "#rrggbbaa" (the "#" optional). Anything else is a fault: logged, and
// magenta, so that it shows.
platform::Color color(std::string_view hex);
// The same forms read quietly, for input that may hold something else: nothing when it is none.
std::optional<platform::Color> parseColor(std::string_view hex);

// An image of the game's artwork: "images/" + folderAndName + graphicsX2 + ".png", w x h units at
// (x, y) with the platform's default centre anchor. A missing file is logged and drawn as the
// platform's placeholder (never null).
std::shared_ptr<platform::ImageObject> image(const platform::GroupPtr& parent, const std::string& folderAndName,
                                             double w, double h, double x = 0, double y = 0);

struct LabelOptions {
    platform::GroupPtr parent;
    std::string text;
    double x = 0, y = 0;
    double size = 24;
    bool bold = true;
    std::string color = "#ffffff";
    std::string shadow = "#000000";
    std::string align = "center";  // "left", "center", "right"
    double width = 0;              // 0: one line at its natural width; else wraps at this width
    std::string name;              // the object's name (tests find objects by name)
};
// The shadowed text every screen uses (gui::TextShadow with the game's fonts).
std::shared_ptr<gui::TextShadowView> label(const LabelOptions& options);

// The one-object form the popups, the card art and the top bar draw with: a single-line text in
// the bold game font centred at (x, y), coloured by six hex digits, over a copy shifted (dx, dy)
// in `shadowHex` at `shadowAlpha` (quillcog::addShadow, so quillcog::shadowOf finds it).
std::shared_ptr<platform::TextObject> shadowedText(const platform::GroupPtr& parent, const std::string& text,
                                                   double x, double y, double size, const std::string& hex,
                                                   const std::string& shadowHex = "000000",
                                                   double shadowAlpha = 1, double dx = 0, double dy = 2);

// ---- timers ---------------------------------------------------------------------------------
// Timers that belong to an owner (a screen's view, a row, a popup): they never fire once the
// owner is removed, and are cancelled together by owner or by tag.

platform::TimerHandle after(const platform::ObjectPtr& owner, double delayMs, std::function<void()> fn,
                            const std::string& tag = "");
// `count` 0: for ever.
platform::TimerHandle every(const platform::ObjectPtr& owner, double delayMs, std::function<void()> fn,
                            int count = 0, const std::string& tag = "");
// How many timers were cancelled.
int cancelTimers(const platform::ObjectPtr& owner);
int cancelTimers(const std::string& tag);

// ---- loading --------------------------------------------------------------------------------
// A screen's load: the progress view it was given stays up while the steps run (in order, each
// after the previous one succeeded); when all are done and the minimum time has passed, the
// progress view is hidden and `onReady` draws. A failed step shows the error window whose
// "repeat" sends that step again (the earlier steps are not repeated), or, when the screen
// gives `onFallback`, hands the error to it (the progress view is hidden first). Nothing runs
// once the owner is removed; a progress view is never left up.

class Step {
  public:
    // The step's request answered: the next step starts.
    void ok() const;
    // The step failed; the error window (or the fallback) follows.
    void fail(const game::ServerError& error) const;
    void fail(const std::string& errorText) const;
    // A reply failed or refused: its ServerError, or one made from the reply's error_text.
    // Gives true when the reply was fine (nothing done), so a step can write:
    //   if (!s.failUnlessOk(reply)) return;
    bool failUnlessOk(const game::Reply& reply) const;

  private:
    friend class Load;
    struct Run;
    std::shared_ptr<Run> run_;
    size_t index_ = 0;
    unsigned attempt_ = 0;
};

struct LoadOptions {
    platform::ObjectPtr owner;                 // the screen's view (or a popup)
    std::shared_ptr<gui::ProgressView> pview;  // may be null: then a fresh one is shown
    bool showOwnProgress = true;               // with no pview, show a progress view of our own
    double minTimeMs = 0;                      // counted from start()
    std::function<void()> onReady;
    std::function<void(const game::ServerError&)> onFallback;
};

class Load {
  public:
    explicit Load(LoadOptions options);
    // Adds a step; `run` sends the request and calls exactly one of ok() / fail() later.
    Load& step(std::string name, std::function<void(const Step&)> run);
    void start();
    // Stops: no later step, no onReady; the progress view is hidden.
    void cancel();
    bool isRunning() const;
    bool isDone() const;

  private:
    std::shared_ptr<Step::Run> run_;
};

// ---- scenes ---------------------------------------------------------------------------------

// Whether a scene of that name can be entered. Entering an unregistered name through the game's
// scene changes is a logged fault that hides the progress view handed on; it never throws.
bool sceneExists(const std::string& name);
// The game's one way to change scenes: a name nobody registered is logged, hides the progress
// view handed on in the parameters (gui::pviewOf) and gives false; it never throws out of the
// frame. Gives true once the change is under way.
bool enterScene(const std::string& name, platform::GotoOptions options = {});

// ---- late answers -------------------------------------------------------------------------

// Wraps f(screen, args...) so that it runs only while the scene and its view exist: an answer
// that comes back for a screen that is gone does nothing.
template <class Screen, class F>
auto guardedBy(const std::shared_ptr<Screen>& screen, F f) {
    std::weak_ptr<Screen> weak = screen;
    return [weak, f](auto&&... args) {
        auto self = weak.lock();
        if (!self || !self->view() || self->view()->isRemoved()) return;
        f(*self, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace kit
