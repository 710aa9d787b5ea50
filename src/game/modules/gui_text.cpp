// TextShadow: a label over a dark copy, one line group per line.
#include <cmath>

#include "game/modules/gui.h"
#include "game/modules/quillcog.h"
#include "game/modules/transitions_ext.h"
#include "platform/runtime.h"

namespace gui {

using platform::TextObject;

// The text is kept apart from the options because setText replaces it, and layout() reads this
// copy, not the one inside the options.
struct TextShadowView::State {
    TextShadowOptions o;
    std::string text;
};

namespace {

double alignFactor(const std::string& align) {
    if (align == "left") return 0.5;
    if (align == "right") return -0.5;
    return 0;
}

TextObject::Align textAlign(const std::string& align) {
    if (align == "left") return TextObject::Align::Left;
    if (align == "right") return TextObject::Align::Right;
    return TextObject::Align::Center;
}

// Cuts the text at each newline and drops empty pieces, so "a\n\nb" gives two lines and an empty
// text gives none. The <= in the loop lets a text that ends in a newline finish with one last
// empty piece.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!piece.empty()) out.push_back(piece);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// Gives null when there is no line, or when the child at that index is not a text object, so
// callers need just one check.
std::shared_ptr<TextObject> textOf(const platform::GroupPtr& line, size_t index) {
    if (!line) return nullptr;
    return std::dynamic_pointer_cast<TextObject>(line->child(index));
}

}  // namespace

std::shared_ptr<TextShadowView> TextShadow(TextShadowOptions options) {
    auto& rt = platform::runtime();
    std::shared_ptr<TextShadowView> view(new TextShadowView(&rt));
    quillcog::setLocked(*view, false);
    if (options.parent)
        options.parent->insert(view);
    else
        rt.stage()->insert(view);
    // The state has to exist before layout(), which reads it without a null check.
    view->state_ = std::make_shared<TextShadowView::State>();
    view->state_->text = options.text.text;
    options.parent = nullptr;  // the widget must not keep its parent alive
    view->state_->o = std::move(options);
    view->layout();
    return view;
}

// Rebuilds the view from the stored text and options: one child group for each line, in order, so
// a child's index is its line number.
void TextShadowView::layout() {
    const TextShadowOptions& o = state_->o;
    // Every line of the previous text goes, however many there were.
    auto old = children();
    // The loop runs over a copy of the child list because removing a line changes the list itself.
    for (const auto& line : old) dorv::safeRemove(line);

    std::vector<std::string> lines;
    if (o.multiline && state_->text.find('\n') != std::string::npos)
        lines = splitLines(state_->text);
    else
        lines.push_back(state_->text);

    auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
    const double factor = alignFactor(o.align);
    // Both copies are raised by 8% of the font size: size 45 lifts them by 3.6.
    const double d = 0.08 * o.size;
    for (size_t k = 0; k < lines.size(); ++k) {
        auto line = platform::display::newGroup(self);
        auto make = [&](double x, double y, const dorv::ColorValue& color) {
            platform::display::TextOptions t;
            t.parent = line;
            t.text = lines[k];
            t.x = x;
            t.y = y;
            t.width = o.width;
            t.height = o.height;
            t.font = o.font;
            t.fontSize = o.size;
            t.align = textAlign(o.align);
            auto obj = quillcog::newText(t);
            dorv::setColorFill(obj, color);
            return obj;
        };
        // The shadow is made first, so the label is drawn over it. The order also fixes the
        // indexes, shadow 0 and label 1, that setColor(), label() and shadow() rely on.
        make(o.xShift, o.yShift - d, o.shadowColor);
        make(0, -d, o.textColor);
        // The width can be read only now that both texts are in the group.
        line->x = line->width() * factor;
        // The first line stays at 0 and the others follow below it: with size 55 and spacing 15
        // the second line sits at 70.
        line->y = static_cast<double>(k) * (o.size + o.spacing);
    }
}

// Without a text the stored one is laid out again and the effect still plays. The texts are made
// anew with the colours from the options, so a colour given through setColor() lasts until the
// next call.
void TextShadowView::setText(std::optional<TextValue> text, const std::string& effect) {
    if (!state_ || isRemoved()) return;
    if (text) state_->text = text->text;
    layout();
    auto self = shared_from_this();
    auto& rt = platform::runtime();
    if (effect == "bounce") {
        dorv::BounceOptions b;
        b.time = 100;
        b.range = 0.3;
        dorv::bounce(self, b);
    } else if (effect == "expand") {
        // The start values are set by hand after layout(); the transition then carries them back
        // to 1. Only the horizontal scale is squeezed.
        xScale = 0.1;
        alpha = 0;
        platform::TransitionOptions t;
        t.timeMs = 250;
        t.easing = "inQuart";
        rt.transitions.to(self, {{"xScale", 1.0}, {"alpha", 1.0}}, t);
    } else if (effect == "fadein") {
        alpha = 0;
        platform::TransitionOptions t;
        t.timeMs = 250;
        t.easing = "inQuart";
        rt.transitions.to(self, {{"alpha", 1.0}}, t);
    }
}

std::string TextShadowView::getText() const {
    return state_ ? state_->text : std::string();
}

// Recolours the present text objects in place, without a new layout. A colour that is not given
// leaves its copy as it is.
void TextShadowView::setColor(std::optional<dorv::ColorValue> textColor,
                              std::optional<dorv::ColorValue> shadowColor) {
    if (!state_ || isRemoved()) return;
    for (const auto& child : children()) {
        auto line = std::dynamic_pointer_cast<platform::Group>(child);
        if (!line) continue;
        if (shadowColor)
            if (auto s = textOf(line, 0)) dorv::setColorFill(s, *shadowColor);
        if (textColor)
            if (auto l = textOf(line, 1)) dorv::setColorFill(l, *textColor);
    }
}

std::shared_ptr<TextObject> TextShadowView::label(size_t line) const {
    return textOf(std::dynamic_pointer_cast<platform::Group>(child(line)), 1);
}

std::shared_ptr<TextObject> TextShadowView::shadow(size_t line) const {
    return textOf(std::dynamic_pointer_cast<platform::Group>(child(line)), 0);
}

// With the state gone, later calls of setText() and setColor() return at once and getText() gives
// an empty string.
void TextShadowView::onRemoved() {
    state_.reset();
}

}  // namespace gui
