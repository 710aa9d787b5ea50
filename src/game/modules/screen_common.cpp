/*
 * Builds small shared screen parts: scene entry with an optional cross-fade, drag hand-over to a
 * scroll view, the step header, the warning block and face picture names. The drawing functions
 * make a named group under the given parent, fill it through the screen kit or the text breaker
 * and return it for the caller to place. No state is kept between calls.
 */
#include "game/modules/screen_common.h"

#include <cmath>
#include <stdexcept>

#include "game/modules/dorv.h"
#include "game/modules/gui.h"
#include "game/modules/screen_kit.h"
#include "game/modules/text_breaker.h"
#include "platform/runtime.h"

namespace screens {

void enter(const std::string& name, double timeMs, platform::SceneParams params) {
    platform::GotoOptions go;
    // Zero or a negative time leaves the options' effect and duration at their defaults.
    if (timeMs > 0) {
        go.effect = "crossFade";
        go.timeMs = timeMs;
    }
    go.params = std::move(params);
    kit::enterScene(name, go);
}

void passDragsTo(const platform::ObjectPtr& object, const std::weak_ptr<platform::widget::ScrollView>& scroll) {
    if (!object) return;
    platform::ObjectPtr catcher = object;
    if (auto group = std::dynamic_pointer_cast<platform::Group>(object)) {
        // The press protocol answers "completed" to the first touch listener of a pressable, so a
        // group keeps its own listener list to itself: an invisible cover on top of it watches
        // for drags and lets every other touch through to the group.
        auto b = group->localBounds();
        // An empty group has no area to cover, so it gets no drag handling at all.
        if (b.empty()) return;
        // The rectangle is placed by its centre: bounds from -50 to 150 give x 50 and width 200.
        auto cover = platform::display::newRect(group, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, b.width(),
                                                b.height());
        cover->isVisible = false;
        // Needed because the cover is invisible and must still receive touches.
        cover->isHitTestable = true;
        cover->name = "dragCover";
        catcher = cover;
    }
    // Returning false lets the touch travel on. A vertical move of exactly 20 is still left to the
    // control; beyond that the view takes the focus. The weak pointer keeps this listener from
    // holding the scroll view alive.
    catcher->addEventListener(platform::EventKind::Touch, [scroll](platform::Event& e) {
        if (e.phase != platform::Phase::Moved || std::abs(e.y - e.yStart) <= 20) return false;
        auto view = scroll.lock();
        if (!view || view->isRemoved()) return false;
        view->takeFocus(e);
        return true;
    });
}

platform::GroupPtr stepHeader(const platform::GroupPtr& parent, int current) {
    auto group = platform::display::newGroup(parent);
    group->name = "stepHeader";
    const double xs[] = {-255, 0, 255};
    for (int i = 0; i < 3; ++i) {
        kit::LabelOptions o;
        o.parent = group;
        o.text = kit::tr("step" + std::to_string(i + 1));
        o.x = xs[i];
        o.size = 30;
        // current counts from 1 and i from 0; a value outside 1 to 3 highlights no title.
        o.color = i + 1 == current ? "#FFE04D" : "#ffffff";
        o.shadow = "#00000099";
        o.name = "stepTitle" + std::to_string(i + 1);
        kit::label(o);
        // Two arrows for three titles, each midway between its neighbours, at x -127.5 and 127.5.
        if (i < 2) kit::image(group, "step1/step-arrow", 40, 34, (xs[i] + xs[i + 1]) / 2, 0);
    }
    return group;
}

// Rejoins the remaining words with single spaces: "Take ##1 care" becomes "Take care". Only a word
// that is exactly "##1" is dropped.
std::string withoutPlaceholder(const std::string& text) {
    std::string out;
    for (const auto& word : quillcog::splitText(text, " ")) {
        if (word == "##1") continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

platform::GroupPtr warningBlock(const platform::GroupPtr& parent, double width, double size, double lineHeight,
                                bool icon, bool removePlaceholder) {
    auto group = platform::display::newGroup(parent);
    group->name = "warningBlock";
    kit::LabelOptions t;
    t.parent = group;
    t.text = kit::tr("warning") + "!";
    t.size = 40;
    t.color = "#FFE04D";
    t.shadow = "#00000099";
    t.name = "warningTitle";
    auto title = kit::label(t);
    if (icon) {
        // Measured from the drawn title, since its width depends on the language: a title 120 wide
        // puts the icon's centre at -100.
        double half = title->width() / 2;
        kit::image(group, "step1/alert", 50, 46, -half - 40, 0);
    }
    auto text = platform::display::newGroup(group);
    text->name = "warningText";
    quillcog::TextBreakerOptions b;
    b.size = size;
    b.font = "CoreMellowCpBold";
    b.color = "FFFFFF";
    b.shadow = nlohmann::json::array({0, 0, 0, 0.6});
    b.width = width;
    b.lineheight = lineHeight;
    b.wordspacing = 5;
    b.align = "center";
    quillcog::Replacements blank{{"##1", ""}};
    if (removePlaceholder)
        quillcog::textBreaker(withoutPlaceholder(kit::tr("start_warning")), text, b);
    else
        quillcog::textBreaker(kit::tr("start_warning"), text, b, &blank);
    // The text column starts at its left edge, so half the width to the left centres it under the
    // title.
    text->x = -width / 2;
    text->y = 28;
    return group;
}

std::string facePicture(long long gender, long long faceIndex) {
    std::string n = std::to_string(faceIndex);
    // Single digits are padded to two: 7 gives "07", while 12 and negative numbers stay as they
    // are.
    if (faceIndex >= 0 && faceIndex < 10) n = "0" + n;
    return std::string("faces/") + (gender == 2 ? "female" : "male") + n;
}

}  // namespace screens
