// The widget module: shadowed texts, image buttons, the modal window, the wait overlay and the
// coins and ballots window. Each constructor takes one options struct and returns a display
// group carrying the widget's methods (MoneyVotesShop returns a plain object with show()).
// Widgets are owned by their parent group like any display object; once removed, their
// methods do nothing and their timers and transitions are cancelled.
//
// Sections: hooks - TextShadow - Button - Window - progressView - MoneyVotesShop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "game/modules/back_handlers.h"
#include "game/modules/dorv.h"
#include "game/modules/user_data.h"
#include "platform/display.h"
#include "platform/scenes.h"
#include "platform/timers.h"

namespace game {
struct Reply;
}

namespace gui {

// ---- hooks ----------------------------------------------------------------------------------

// What the widgets reach outside the display: the server client and the rewarded-ads adapter.
// The defaults call the game's server client; the ads defaults report "not started, nothing
// loaded" until start-up installs the rewarded-ads adapter. Tests replace any of them.
struct Hooks {
    std::function<void(game::UserDataCallback)> getUserData;
    std::function<void(const std::string& name, std::function<void(const game::Reply&)>)> sendServerRequest;
    std::function<void()> refreshUserData;
    std::function<bool()> adsIsInited;
    std::function<bool()> adsIsLoaded;
    std::function<void()> adsShow;
    std::function<void()> adsLoad;
};
Hooks& hooks();
// Puts the default hooks back.
void resetHooks();

// A text option: a text, or a number shown in its decimal form (0 -> "0", 2.5 -> "2.5").
struct TextValue {
    std::string text;
    TextValue() = default;
    TextValue(std::string s) : text(std::move(s)) {}
    TextValue(const char* s) : text(s ? s : "") {}
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) TextValue(T number)
        : text(numberText(static_cast<double>(number))) {}
    static std::string numberText(double d);
};

// ---- TextShadow -----------------------------------------------------------------------------

struct TextShadowOptions {
    platform::GroupPtr parent;  // none: the stage
    TextValue text;
    double size = 40;
    std::string font = "CoreMellowCpBold";
    double width = 0, height = 0;  // handed to each text object (0: natural size)
    dorv::ColorValue textColor = "ff";
    dorv::ColorValue shadowColor = "00";
    double xShift = 1, yShift = 1;
    std::string align = "center";  // "left", "center", "right"
    bool multiline = false;
    double spacing = 0;
};

// One line group per line; each holds the shadow text, then the label text.
class TextShadowView : public platform::Group {
  public:
    // Replaces the text (none keeps it), lays the lines out anew and plays "bounce", "expand"
    // or "fadein" (anything else: nothing).
    void setText(std::optional<TextValue> text = std::nullopt, const std::string& effect = "");
    std::string getText() const;
    // Recolours the lines now shown; later lines keep the construction colours.
    void setColor(std::optional<dorv::ColorValue> textColor,
                  std::optional<dorv::ColorValue> shadowColor = {});
    // The label / shadow text object of line k (0-based), null when there is none.
    std::shared_ptr<platform::TextObject> label(size_t line = 0) const;
    std::shared_ptr<platform::TextObject> shadow(size_t line = 0) const;

  private:
    friend std::shared_ptr<TextShadowView> TextShadow(TextShadowOptions options);
    explicit TextShadowView(platform::Runtime* rt) : platform::Group(Kind::Group, rt) {}
    void layout();
    void onRemoved() override;
    struct State;
    std::shared_ptr<State> state_;
};

std::shared_ptr<TextShadowView> TextShadow(TextShadowOptions options);

// ---- Button ---------------------------------------------------------------------------------

class ButtonView;

struct ButtonEvent {
    std::string name = "off";
    std::shared_ptr<ButtonView> target;
};

struct ButtonOptions {
    platform::GroupPtr parent;  // none: the stage
    std::string kind;           // required: one of buttonKinds()
    std::string onLabel;
    double labelSize = 22;
    double xShift = 0, yShift = 0;
    double widthScale = 1, heightScale = 1;
    bool isActive = false;
    bool fixWidth = false, fixHeight = false;
    bool invertPress = false;
    std::function<void(const ButtonEvent&)> listener;
    std::function<void(platform::Event&)> onLostFocus;
};

struct ButtonKind {
    std::string name;
    std::string stem;  // "images/..." before the suffix
    double width, height;
    bool mirrored = false;
};
const std::vector<ButtonKind>& buttonKinds();

// The image, then a label group holding one TextShadow. Its anchor aligns its children as a
// whole. It presses by itself (squeeze, then the listener); it does not use the isLocked flag.
class ButtonView : public platform::Group {
  public:
    // Truthy: active at alpha 1; otherwise inactive at alpha 0.5, taking no presses.
    void setActive(bool flag);
    bool isActive() const;
    std::shared_ptr<platform::ImageObject> image() const;
    std::shared_ptr<TextShadowView> label() const;

  private:
    friend std::shared_ptr<ButtonView> Button(ButtonOptions options);
    explicit ButtonView(platform::Runtime* rt) : platform::Group(Kind::Group, rt) {}
    bool onTouch(platform::Event& e);
    void onRemoved() override;
    struct State;
    std::shared_ptr<State> state_;
};

// Raises std::invalid_argument("Unknown button kind: <kind>") for a kind not in the table.
std::shared_ptr<ButtonView> Button(ButtonOptions options);

// ---- Window ---------------------------------------------------------------------------------

struct WindowOptions {
    std::string kind = "brown";        // "brown", "brown-cut", "green", "blue", "store-popup"
    std::optional<std::string> title;  // none: the translation of `hint`
    bool reuse = false;
    std::function<void()> onOpen;
    std::function<void()> onClose;
};

// A dimmer over the screen and a frame that flies in from the right and out to the left.
class WindowView : public platform::Group {
  public:
    // Flies in; onOpen at the end when `fire`. Pushes the back handler.
    void open(bool fire = false);
    // Inserts into the frame group (resetTransform: position 0, 0, scale 1, rotation 0).
    void addContent(const platform::ObjectPtr& object, bool resetTransform = false);
    // Flies out; onClose at the end when `fire`; removes the window unless `reuse`.
    void close(bool fire = false);
    // Replaces the title (none keeps it).
    void setTitle(std::optional<std::string> text);

    bool isClosing() const;
    std::shared_ptr<platform::RectObject> dimmer() const;
    platform::GroupPtr frame() const;
    std::shared_ptr<TextShadowView> title() const;
    std::shared_ptr<ButtonView> closeButton() const;

    struct State;  // private to the widget's source

  private:
    friend std::shared_ptr<WindowView> Window(WindowOptions options);
    explicit WindowView(platform::Runtime* rt) : platform::Group(Kind::Group, rt) {}
    void onRemoved() override;
    std::shared_ptr<State> state_;
};

struct WindowKind {
    std::string name, stem;
    double width, height;
};
const std::vector<WindowKind>& windowKinds();

// Built on the stage, invisible until open(). Raises std::invalid_argument
// ("Unknown window kind: <kind>") for a kind not in the table.
std::shared_ptr<WindowView> Window(WindowOptions options = {});

// ---- progressView ---------------------------------------------------------------------------

class ProgressView;

struct ProgressEvent {
    std::shared_ptr<ProgressView> target;
};

struct ProgressViewOptions {
    std::string message;
    bool showAtStart = true;
};

// The full-screen wait overlay: a twice-blurred still of the screen (or a static picture on a
// weak GPU) under a message. It swallows touches while not fully transparent.
class ProgressView : public platform::Group {
  public:
    // Fades in; after the show delay calls `callback` with the overlay.
    void show(std::function<void(const ProgressEvent&)> callback = {});
    // Fades out, removes the overlay, then calls `callback`. Deferred while a show is pending.
    void hide(std::function<void()> callback = {});

    bool isWeak() const;
    double showDelayMs() const;
    std::shared_ptr<TextShadowView> message() const;

  private:
    friend std::shared_ptr<ProgressView> progressView(ProgressViewOptions options);
    explicit ProgressView(platform::Runtime* rt) : platform::Group(Kind::Group, rt) {}
    void runHide();
    void onRemoved() override;
    struct State;
    std::shared_ptr<State> state_;
};

// True on a GPU that cannot take the blur: largest texture side of at most 2048.
bool isWeakGpu();
std::shared_ptr<ProgressView> progressView(ProgressViewOptions options);
// The progress view a scene was given in `pview`, or null.
std::shared_ptr<ProgressView> pviewOf(const platform::SceneParams& params);

// ---- MoneyVotesShop -------------------------------------------------------------------------

struct MoneyVotesShopOptions {
    std::string goods = "money";  // "money" or "votes"
    int videoReward = 10;
    // Called with the reward step when the offer is pressed (the game passes showRewardVideo).
    std::function<void(std::function<void()> giveVideoReward)> onPressVideo;
};

// The window of one currency with its rewarded-video offer; built once, opened by show().
class MoneyVotesShopView : public std::enable_shared_from_this<MoneyVotesShopView> {
  public:
    // Asks for the player's record, then opens the window and sets the offer's state.
    void show();

    // Parts, for the top bar and tests.
    std::shared_ptr<WindowView> window() const;
    std::shared_ptr<ButtonView> offer() const;
    platform::GroupPtr band(int index) const;  // 0 top, 1 bottom
    bool bandActive(int index) const;
    // The reward flight and the server operation; what a watched video triggers.
    void giveVideoReward();

  private:
    friend std::shared_ptr<MoneyVotesShopView> MoneyVotesShop(MoneyVotesShopOptions options);
    MoneyVotesShopView() = default;
    void letParticles(int index);
    void particleStep(int index, uint64_t generation);
    void onClosed();
    struct State;
    std::shared_ptr<State> state_;
};

std::shared_ptr<MoneyVotesShopView> MoneyVotesShop(MoneyVotesShopOptions options);

// The first run of letters and digits of a text, and the run of letters, digits and white
// space after its first line feed ("" without one). Letters of any alphabet count.
std::string firstWord(const std::string& text);
std::string secondLine(const std::string& text);

}  // namespace gui
