/*
 * Builds text fields and alert boxes from ordinary display objects and connects them to a
 * runtime's input. Ui holds the focused field weakly and keeps the open alerts. Typed text and
 * keys reach the focused field, which changes its text, redraws and then sends an event. An alert
 * goes from show() to finish(), the one way out shared by button taps, the back key, cancelAlert()
 * and the automatic answers of poll(), so its listener runs once.
 */
#include "platform/native/native.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime.h"
#include "platform/services/runtime_slot.h"
#include "platform/utf8.h"

namespace platform::native {
namespace {

std::shared_ptr<RectObject> addRect(Runtime* rt, const GroupPtr& parent, double x, double y, double w,
                                    double h, double radius, Color fill) {
    auto r = RectObject::create(rt, radius > 0);
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    r->cornerRadius = radius;
    r->fill = Paint::solid(fill);
    parent->insert(r);
    return r;
}

std::shared_ptr<TextObject> addText(Runtime* rt, const GroupPtr& parent, const std::string& text, double x,
                                    double y, double size, Color color, double wrap = 0) {
    auto t = TextObject::create(rt);
    t->setText(text);
    t->setFontSize(size);
    t->setWrapWidth(wrap);
    if (wrap > 0) t->setAlign(TextObject::Align::Center);
    t->fill = Paint::solid(color);
    t->x = x;
    t->y = y;
    parent->insert(t);
    return t;
}

// Sign and decimal point are dropped too: "-1.5" becomes "15". Testing bytes is enough, as no byte
// of a multi-byte UTF-8 character falls in this range.
std::string digitsOnly(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

constexpr double kPad = 10;

}  // namespace

// ---- TextField ------------------------------------------------------------------------------

TextFieldPtr TextField::create(Runtime* rt, double width, double height) {
    // build() needs weak_from_this(), which works only once a shared pointer owns the field, so it
    // cannot run in the constructor.
    TextFieldPtr f(new TextField(rt));
    f->build(width, height);
    return f;
}

void TextField::build(double w, double h) {
    width_ = w;
    height_ = h;
    background_ = RectObject::create(runtime(), false);
    background_->w = w;
    background_->h = h;
    background_->fill = Paint::solid(1, 1, 1);
    background_->stroke = Paint::solid(0.6, 0.6, 0.6);
    background_->strokeWidth = 1;
    background_->isHitTestable = true;
    insert(background_);
    label_ = TextObject::create(runtime());
    // Anchored at its left edge, the label grows to the right from the padding: a width of 200
    // puts it at -90.
    label_->anchorX = 0;
    label_->x = -w / 2 + kPad;
    insert(label_);
    caret_ = RectObject::create(runtime(), false);
    caret_->w = 2;
    caret_->fill = Paint::solid(0.2, 0.4, 1);
    caret_->isVisible = false;
    insert(caret_);
    // The field owns this listener, so a strong pointer in it would keep the field alive forever.
    std::weak_ptr<DisplayObject> weakSelf = weak_from_this();
    addEventListener(EventKind::Tap, [weakSelf](Event&) {
        auto self = std::static_pointer_cast<TextField>(weakSelf.lock());
        if (!self) return false;
        setKeyboardFocus(self);
        return true;
    });
    refresh();
}

// Brings the child objects in line with the fields. The setters store a value and end here, so a
// new property needs its line here too.
void TextField::refresh() {
    const bool showPlaceholder = text_.empty();
    label_->setText(showPlaceholder ? placeholder_ : text_);
    label_->setFont(font_);
    label_->setFontSize(fontSize_);
    label_->fill = Paint::solid(showPlaceholder ? Color{0.6, 0.6, 0.6, 1} : textColor_);
    background_->isVisible = hasBackground_;
    caret_->h = std::max(4.0, fontSize_ * 1.1);
    caret_->isVisible = focused_;
    // The label's width depends on its text, font and size, so they must be set before this. Over
    // a placeholder the caret stands at the start.
    caret_->x = label_->x + (showPlaceholder ? 0 : label_->width()) + 2;
    touchContent();
}

// Sends no event; only typing, deleting, submitting and focus changes do.
void TextField::setText(const std::string& t) {
    text_ = inputType_ == "number" ? digitsOnly(t) : t;
    refresh();
}

void TextField::setPlaceholder(const std::string& p) {
    placeholder_ = p;
    refresh();
}

void TextField::setFont(const std::string& font) {
    font_ = font;
    refresh();
}

void TextField::setFontSize(double size) {
    fontSize_ = size;
    refresh();
}

// A type other than "number" becomes "default". Switching to "number" also strips the text already
// there, so "a1b2" becomes "12".
void TextField::setInputType(const std::string& type) {
    inputType_ = type == "number" ? "number" : "default";
    if (inputType_ == "number") text_ = digitsOnly(text_);
    refresh();
}

void TextField::setHasBackground(bool on) {
    hasBackground_ = on;
    refresh();
}

void TextField::setTextColor(Color c) {
    textColor_ = c;
    refresh();
}

void TextField::sendEvent(Phase phase, nlohmann::json data) {
    if (isRemoved()) return;
    Event e;
    e.kind = EventKind::UserInput;
    e.phase = phase;
    e.target = weak_from_this();
    // Indexing a null json value turns it into an object, so events without data of their own work
    // too. The text is that after the change.
    data["text"] = text_;
    e.data = std::move(data);
    dispatchEvent(e);
}

void TextField::setFocused(bool on) {
    // Without this, setting the same state twice would repeat the Began or Ended event.
    if (focused_ == on) return;
    focused_ = on;
    refresh();
    sendEvent(on ? Phase::Began : Phase::Ended);
}

// Typing appends at the end. Input that the number filter empties changes nothing and sends no
// event.
void TextField::insertText(const std::string& typed) {
    std::string add = inputType_ == "number" ? digitsOnly(typed) : typed;
    if (add.empty()) return;
    const std::string old = text_;
    text_ += add;
    refresh();
    // startPosition counts characters from 1, not bytes: typing "d" after "abc" reports 4.
    sendEvent(Phase::Editing, {{"newCharacters", add},
                               {"oldText", old},
                               {"startPosition", static_cast<long long>(utf8::length(old)) + 1},
                               {"numDeleted", 0}});
}

void TextField::deleteBack() {
    if (text_.empty()) return;
    const std::string old = text_;
    const long long n = static_cast<long long>(utf8::length(old));
    // Keeps characters 1 to n - 1, so "abc" becomes "ab" with startPosition 3. Working by
    // character avoids cutting a multi-byte one in half, and a single character is handled apart
    // because the range would be empty.
    text_ = n > 1 ? utf8::sub(old, 1, n - 1) : std::string();
    refresh();
    sendEvent(Phase::Editing,
              {{"newCharacters", ""}, {"oldText", old}, {"startPosition", n}, {"numDeleted", 1}});
}

void TextField::submit() {
    // Neither the text nor the focus changes; a listener decides what submitting means.
    sendEvent(Phase::Submitted);
}

TextFieldPtr newTextField(const GroupPtr& parent, double x, double y, double width, double height) {
    Runtime& rt = runtime();
    auto f = TextField::create(&rt, width, height);
    f->x = x;
    f->y = y;
    (parent ? parent : rt.stage())->insert(f);
    return f;
}

// ---- focus and typing -----------------------------------------------------------------------

void setKeyboardFocus(const TextFieldPtr& field) {
    // A field brings its own runtime. Clearing the focus with null acts on the current one.
    Runtime& rt = field && field->runtime() ? *field->runtime() : runtime();
    Ui& u = ui(rt);
    auto old = u.focus_.lock();
    if (old == field) return;
    if (field && field->isRemoved()) return;
    // Stored before the events go out, so a listener that asks for the focus already sees the new
    // field. The old field gets Ended before the new one gets Began.
    u.focus_ = field;
    if (old && !old->isRemoved()) old->setFocused(false);
    if (field) field->setFocused(true);
}

TextFieldPtr keyboardFocus() {
    auto f = ui().focus_.lock();
    return f && !f->isRemoved() ? f : nullptr;
}

void typeText(const std::string& text) {
    // Input that arrives while no runtime exists is dropped.
    if (!Runtime::hasCurrent()) return;
    if (auto f = keyboardFocus()) f->insertText(text);
}

void deleteBack() {
    if (!Runtime::hasCurrent()) return;
    if (auto f = keyboardFocus()) f->deleteBack();
}

void submit() {
    if (!Runtime::hasCurrent()) return;
    if (auto f = keyboardFocus()) f->submit();
}

// ---- alerts ---------------------------------------------------------------------------------

AlertHandle showAlert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                      AlertListener listener) {
    return ui().show(title, message, std::move(buttons), std::move(listener));
}

bool cancelAlert(AlertHandle handle) {
    Ui& u = ui();
    // Looked up first because finish() ignores an unknown handle without saying so, and the caller
    // is told whether the alert was open.
    auto it = std::find_if(u.open_.begin(), u.open_.end(), [handle](auto& o) { return o.id == handle; });
    if (it == u.open_.end()) return false;
    u.finish(handle, "cancelled", 0);
    return true;
}

Ui::Ui(Runtime& rt) : rt_(rt) {
    const auto& a = rt.config.at("native.alert_auto_answer");
    // A setting that is not an integer leaves autoAnswer as it was.
    if (a.is_number_integer()) autoAnswer = a.get<int>();
    keyListener_ = rt.input.addRuntimeListener(EventKind::Key, [this](Event& e) {
        if (e.phase != Phase::Down) return false;
        // Back closes the newest alert and is used up. With no alert open it falls through and is
        // reported as unhandled.
        if (e.keyName == "back" && !open_.empty()) {
            finish(open_.back().id, "cancelled", 0);
            return true;
        }
        auto f = focus_.lock();
        if (!f || f->isRemoved()) return false;
        if (e.keyName == "deleteBack") {
            f->deleteBack();
            return true;
        }
        if (e.keyName == "enter" || e.keyName == "submit") {
            f->submit();
            return true;
        }
        return false;
    });
}

Ui::~Ui() {
    // The listener holds a plain this, so it must not outlive the Ui.
    rt_.input.removeRuntimeListener(EventKind::Key, keyListener_);
}

std::vector<AlertHandle> Ui::openAlerts() const {
    std::vector<AlertHandle> out;
    for (auto& o : open_) out.push_back(o.id);
    return out;
}

// Also finds closed alerts, since finish() fills in the record and leaves it in alerts.
const AlertRecord* Ui::record(AlertHandle h) const {
    for (auto& r : alerts)
        if (r.id == h) return &r;
    return nullptr;
}

AlertHandle Ui::show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                     AlertListener listener) {
    AlertRecord r;
    r.id = next_++;
    r.title = title;
    r.message = message;
    r.buttons = std::move(buttons);
    alerts.push_back(r);
    // Whether an alert is answered automatically is settled here, and such an alert is not drawn.
    // The answer waits for poll(), so the listener does not run before the caller has the handle.
    Open o{r.id, std::move(listener), {}, autoAnswer.has_value()};
    if (!o.autoAnswered) draw(o, r);
    open_.push_back(std::move(o));
    return r.id;
}

void Ui::draw(Open& o, const AlertRecord& r) {
    Runtime* rt = &rt_;
    const double w = rt_.contentWidth(), h = rt_.contentHeight();
    auto view = Group::create(rt);
    view->name = "nativeAlert";
    rt_.stage()->insert(view);
    auto shade = addRect(rt, view, w / 2, h / 2, w, h, 0, {0, 0, 0, 0.5});
    // The shade spans the content area and consumes touches and taps, so that what lies beneath
    // does not react.
    shade->isHitTestable = true;
    shade->addEventListener(EventKind::Touch, [](Event&) { return true; });
    shade->addEventListener(EventKind::Tap, [](Event&) { return true; });

    const double plateW = 560;
    const double btnH = 72, gap = 12;
    const bool row = r.buttons.size() <= 2;
    auto titleText = TextObject::create(rt);
    titleText->setText(r.title);
    titleText->setFontSize(34);
    auto messageText = TextObject::create(rt);
    messageText->setText(r.message);
    messageText->setFontSize(28);
    // The wrap width must be set before the height is read below, because wrapping decides the
    // number of lines.
    messageText->setWrapWidth(plateW - 60);
    messageText->setAlign(TextObject::Align::Center);
    const double titleH = r.title.empty() ? 0 : std::max(40.0, titleText->height());
    const double messageH = r.message.empty() ? 0 : std::max(34.0, messageText->height());
    const size_t n = std::max<size_t>(r.buttons.size(), 1);
    // Three stacked buttons take 3 * 72 + 2 * 12 = 240.
    const double buttonsH = row ? btnH : n * btnH + (n - 1) * gap;
    // With a title 40 high, a message 34 high and one row of buttons this is 30 + 40 + 16 + 34 +
    // 30 + 72 + 24 = 246. y below walks down by the same amounts, so a change to one needs the
    // same change in the other.
    const double plateH = 30 + titleH + (titleH > 0 ? 16 : 0) + messageH + 30 + buttonsH + 24;
    const double top = h / 2 - plateH / 2;
    auto plate = addRect(rt, view, w / 2, h / 2, plateW, plateH, 18, {0.96, 0.96, 0.97, 1});
    plate->name = "alertPlate";
    double y = top + 30;
    if (titleH > 0) {
        titleText->x = w / 2;
        titleText->y = y + titleH / 2;
        titleText->fill = Paint::solid(0, 0, 0);
        titleText->name = "alertTitle";
        view->insert(titleText);
        y += titleH + 16;
    }
    if (messageH > 0) {
        messageText->x = w / 2;
        messageText->y = y + messageH / 2;
        messageText->fill = Paint::solid(0.15, 0.15, 0.15);
        messageText->name = "alertMessage";
        view->insert(messageText);
        y += messageH;
    }
    y += 30;
    // Copied because the tap listeners outlive the record that r refers to.
    const AlertHandle id = r.id;
    for (size_t i = 0; i < r.buttons.size(); ++i) {
        double bx, by, bw;
        if (row) {
            // Two buttons are (560 - 48 - 12) / 2 = 250 wide each, with centres 131 to the left
            // and right of the middle. One button alone is 512 wide.
            bw = r.buttons.size() == 1 ? plateW - 48 : (plateW - 48 - gap) / 2;
            bx = w / 2 - plateW / 2 + 24 + bw / 2 + i * (bw + gap);
            by = y + btnH / 2;
        } else {
            bw = plateW - 48;
            bx = w / 2;
            by = y + btnH / 2 + i * (btnH + gap);
        }
        auto b = addRect(rt, view, bx, by, bw, btnH, 12, {0.2, 0.45, 0.9, 1});
        b->name = "alertButton" + std::to_string(i + 1);
        // Listeners get button numbers from 1; 0 stands for a cancelled alert.
        const int index = static_cast<int>(i) + 1;
        b->addEventListener(EventKind::Touch, [](Event&) { return true; });
        b->addEventListener(EventKind::Tap, [this, id, index](Event&) {
            finish(id, "clicked", index);
            return true;
        });
        auto label = addText(rt, view, r.buttons[i], bx, by, 28, {1, 1, 1, 1});
        label->name = "alertButtonLabel" + std::to_string(i + 1);
    }
    o.view = view;
}

void Ui::finish(AlertHandle id, const std::string& action, int index) {
    auto it = std::find_if(open_.begin(), open_.end(), [id](auto& o) { return o.id == id; });
    if (it == open_.end()) return;
    Open o = std::move(*it);
    // The entry leaves the list before the listener runs. The listener may then show or cancel
    // alerts freely, and a second finish() for the same id finds nothing.
    open_.erase(it);
    if (auto v = o.view.lock()) v->removeSelf();
    for (auto& r : alerts)
        if (r.id == id) {
            r.action = action;
            r.index = index;
        }
    // By now the view is gone and the record holds the answer, so the listener sees the finished
    // state.
    if (o.listener) {
        AlertEvent e;
        e.action = action;
        e.index = index;
        o.listener(e);
    }
}

void Ui::poll() {
    // Automatic answers, in the order the alerts were shown.
    std::vector<AlertHandle> due;
    // Handles are gathered first because finish() erases from open_ and listeners may add to it.
    // Alerts shown by those listeners wait for the next poll().
    for (auto& o : open_)
        if (o.autoAnswered) due.push_back(o.id);
    for (AlertHandle id : due) {
        const AlertRecord* r = record(id);
        const int a = autoAnswer.value_or(0);
        const int buttons = r ? static_cast<int>(r->buttons.size()) : 0;
        // An answer without a matching button cancels: 2 for an alert with one button, or 0.
        if (a >= 1 && a <= buttons)
            finish(id, "clicked", a);
        else
            finish(id, "cancelled", 0);
    }
    // Alerts stay above whatever was put on the stage after them.
    auto& stage = rt_.stage();
    std::vector<ObjectPtr> views;
    for (auto& o : open_)
        if (auto v = o.view.lock(); v && !v->isRemoved() && v->parent() == stage.get()) views.push_back(v);
    const auto& kids = stage->children();
    bool onTop = kids.size() >= views.size();
    // The last children of the stage must be the alert views in the order shown. With children A,
    // alert, B the last one is B, so the alert has to move.
    for (size_t k = 0; onTop && k < views.size(); ++k)
        onTop = kids[kids.size() - views.size() + k] == views[k];
    if (!onTop)
        for (auto& v : views) v->toFront();
    // A removed field drops the focus silently.
    if (auto f = focus_.lock(); f && f->isRemoved()) focus_.reset();
}

Ui& ui(Runtime& rt) {
    return detail::RuntimeSlot<Ui>::get(rt);
}
Ui& ui() {
    return ui(runtime());
}

}  // namespace platform::native
