// Native dialogs and the keyboard, drawn by the platform on the stage above everything:
// alerts (a plate with a title, a message and buttons named "alertButton1", ...) and single-line
// text fields (TextField) with one keyboard focus per runtime.
//
// Lifetime: the per-runtime state (open alerts, the focused field, the record of alerts, the
// script) is made on first use and destroyed with the runtime. A field that is removed loses the
// focus without an "ended" event. Alert completions run once: a press, a cancel or an automatic
// answer, whichever comes first.
//
// Typed text reaches the focused field through typeText() (the window feeds its text input into
// it), deleteBack() and submit(); the key events "deleteBack" and "enter"/"submit" do the same.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {
class Runtime;
}

namespace platform::native {

class TextField;
using TextFieldPtr = std::shared_ptr<TextField>;

// ---- alerts ---------------------------------------------------------------------------------

struct AlertEvent {
    std::string name = "completion";
    std::string action;  // "clicked" or "cancelled"
    int index = 0;       // 1-based index of the pressed button; 0 when cancelled
};

using AlertHandle = uint64_t;
using AlertListener = std::function<void(const AlertEvent&)>;

struct AlertRecord {
    AlertHandle id = 0;
    std::string title, message;
    std::vector<std::string> buttons;
    std::string action;  // "" while open, then "clicked" or "cancelled"
    int index = 0;
};

// Shows an alert; the listener receives the pressed button. Returns its handle (never 0).
AlertHandle showAlert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                      AlertListener listener = {});
// Closes an open alert with "cancelled"; false for a closed or unknown handle.
bool cancelAlert(AlertHandle handle);

// ---- text fields ----------------------------------------------------------------------------

// A single-line field: a group (origin at its centre) with a background, the text or the
// placeholder, and a caret while focused. Input events go to listeners of UserInput on the
// field: phase Began (focus gained), Editing (data: newCharacters, oldText, text,
// startPosition (1-based), numDeleted), Submitted (Enter) and Ended (focus lost); data.text
// always holds the field's text.
class TextField : public Group {
  public:
    static TextFieldPtr create(Runtime* rt, double width, double height);

    const std::string& text() const { return text_; }
    // Sets the text without events (number fields keep only the digits).
    void setText(const std::string& t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p);
    void setFont(const std::string& font);
    void setFontSize(double size);
    double fontSize() const { return fontSize_; }
    const std::string& font() const { return font_; }
    // "default" or "number" (digits only).
    void setInputType(const std::string& type);
    const std::string& inputType() const { return inputType_; }
    void setHasBackground(bool on);
    bool hasBackground() const { return hasBackground_; }
    void setTextColor(Color c);
    bool isFocused() const { return focused_; }
    double fieldWidth() const { return width_; }
    double fieldHeight() const { return height_; }

    // Editing as the keyboard does it, whether focused or not (focus routing is the caller's).
    void insertText(const std::string& typed);
    void deleteBack();
    void submit();

    // The drawn parts (tests, styling).
    std::shared_ptr<RectObject> background() const { return background_; }
    std::shared_ptr<TextObject> label() const { return label_; }

  private:
    friend void setKeyboardFocus(const TextFieldPtr&);
    TextField(Runtime* rt) : Group(Kind::Group, rt) {}
    void build(double w, double h);
    void refresh();
    void sendEvent(Phase phase, nlohmann::json data = nlohmann::json::object());
    void setFocused(bool on);
    std::string text_, placeholder_, font_ = "DejaVu Sans", inputType_ = "default";
    double fontSize_ = 28, width_ = 0, height_ = 0;
    bool hasBackground_ = true, focused_ = false;
    Color textColor_{0, 0, 0, 1};
    std::shared_ptr<RectObject> background_, caret_;
    std::shared_ptr<TextObject> label_;
};

// Makes a field centred at (x, y) inside parent (the stage when null), in the current runtime.
TextFieldPtr newTextField(const GroupPtr& parent, double x, double y, double width, double height);

// Gives the keyboard to a field ("ended" to the old one, "began" to the new one); nullptr hides it.
void setKeyboardFocus(const TextFieldPtr& field);
TextFieldPtr keyboardFocus();
// Keyboard input to the focused field of the current runtime; nothing without a focus.
void typeText(const std::string& text);
void deleteBack();
void submit();

// ---- per-runtime state and script -----------------------------------------------------------

class Ui {
  public:
    explicit Ui(Runtime& rt);
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // Every alert shown, in order, with its outcome.
    std::vector<AlertRecord> alerts;
    // Script: answer every alert with this 1-based button on the next frame, without drawing it
    // (0: cancel it). Run setting "native.alert_auto_answer".
    std::optional<int> autoAnswer;

    // Alerts open now, oldest first.
    std::vector<AlertHandle> openAlerts() const;
    const AlertRecord* record(AlertHandle h) const;

    void poll();

  private:
    friend AlertHandle showAlert(const std::string&, const std::string&, std::vector<std::string>,
                                 AlertListener);
    friend bool cancelAlert(AlertHandle);
    friend void setKeyboardFocus(const TextFieldPtr&);
    friend TextFieldPtr keyboardFocus();
    struct Open {
        AlertHandle id;
        AlertListener listener;
        std::weak_ptr<Group> view;
        bool autoAnswered = false;
    };
    AlertHandle show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                     AlertListener listener);
    void finish(AlertHandle id, const std::string& action, int index);
    void draw(Open& o, const AlertRecord& r);
    Runtime& rt_;
    std::vector<Open> open_;
    std::weak_ptr<TextField> focus_;
    AlertHandle next_ = 1;
    ListenerId keyListener_ = 0;
};

Ui& ui(Runtime& rt);
Ui& ui();

}  // namespace platform::native
