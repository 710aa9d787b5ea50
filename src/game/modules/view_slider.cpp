/*
 * Draws seven rows of five touchable squares and keeps the picture in step with the stored
 * settings. Drawing reads the setting of each axis, places the knob and gives every square a touch
 * listener. A finished touch comes back to the block, which writes the setting, animates the knob
 * and rebuilds the labels. Label drawing takes its values from the settings store and not from an
 * argument, so a new value must be written before the labels are printed. Axes and values count
 * from 1 and are shifted by one at each array access.
 */
#include "game/modules/view_slider.h"

#include "game/main.h"
#include "game/modules/screen_common.h"
#include "game/modules/screen_kit.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "platform/runtime.h"

namespace game::view_slider {

namespace {

// Indexed by axis - 1, so it needs an entry for each axis that draw() loops over; axes 6 and 7
// reuse the first two colours.
const char* const kBands[] = {"pink", "blue", "yellow", "green", "grey", "pink", "blue"};

// The checked at() throws for an axis without a key: axis 0 gives -1, which the cast turns into
// the largest size_t.
std::string settingKey(int axis) {
    return mainGlobals().settingVariables.at(static_cast<size_t>(axis - 1));
}

// On axis 7 the picture depends on the value and both ends show the same one ("step2/character4"
// for value 4); on the others it depends on the side alone. That is why choose() replaces icons
// only for axis 7.
std::string iconName(int axis, int side, int value) {
    if (axis == 7) return "step2/character" + std::to_string(value);
    return "step2/" + settingKey(axis) + std::to_string(side);
}

// Needs a value in 1..5, as the index is not checked; storedValue() and the squares supply only
// such values.
void placeKnob(const Row& row, int value) {
    const auto& p = kPositions[static_cast<size_t>(value - 1)];
    row.knob->x = p.x;
    row.knob->y = p.y;
    row.knob->xScale = row.knob->yScale = p.scale;
}

}  // namespace

int storedValue(int axis) {
    const std::string key = settingKey(axis);
    long long v = getSetting(key).number();
    // The range is tested on the long long, before the cast, so a huge stored number cannot wrap
    // into 1..5.
    if (v < 1 || v > 5) {
        setSetting(key, 3);
        v = 3;
    }
    return static_cast<int>(v);
}

LabelText labelText(int axis, int value) {
    const auto& titles = mainGlobals().settingTitles;
    std::string title = axis >= 1 && static_cast<size_t>(axis) <= titles.size() ? titles[axis - 1] : "";
    std::string v = valueLabel(axis, value);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return {title + ":", v};
}

std::shared_ptr<Block> Block::draw(const platform::GroupPtr& parent, double firstY, double gap,
                                   std::weak_ptr<platform::widget::ScrollView> scroll) {
    auto block = std::make_shared<Block>();
    for (int axis = 1; axis <= 7; ++axis) {
        Row row;
        row.group = platform::display::newGroup(parent);
        row.group->name = "viewRow" + std::to_string(axis);
        row.group->x = 0;
        row.group->y = firstY + (axis - 1) * gap;
        kit::image(row.group, std::string("step2/band-") + kBands[axis - 1], 738, 154);
        kit::image(row.group, "step2/track", 706, 126, 0, 10);
        int value = storedValue(axis);
        row.leftIcon = kit::image(row.group, iconName(axis, 1, value), 104, 100, -292, -4);
        row.rightIcon = kit::image(row.group, iconName(axis, 2, value), 104, 100, 292, -4);
        for (int v = 1; v <= 5; ++v) {
            const auto& p = kPositions[static_cast<size_t>(v - 1)];
            auto square = platform::display::newRect(row.group, p.x, p.y, 90, 90);
            square->xScale = square->yScale = p.scale;
            // An invisible object gets no touches unless it is hit-testable, so both flags are
            // needed. The scale applies to the touch area too: the middle square is 90 * 0.8 = 72
            // units wide.
            square->isVisible = false;
            square->isHitTestable = true;
            square->name = "view" + std::to_string(axis) + "_" + std::to_string(v);
            // A weak reference keeps the listeners from holding the block alive. Once its last
            // shared owner lets go, taps are still consumed but change nothing.
            std::weak_ptr<Block> weak = block;
            if (!scroll.expired()) screens::passDragsTo(square, scroll);
            square->addEventListener(platform::EventKind::Touch, [weak, axis, v](platform::Event& e) {
                if (e.phase == platform::Phase::Ended)
                    if (auto b = weak.lock()) b->choose(axis, v);
                return true;
            });
            row.squares[static_cast<size_t>(v - 1)] = square;
        }
        row.knob = kit::image(row.group, "step2/knob", 57, 57);
        row.knob->name = "viewKnob" + std::to_string(axis);
        placeKnob(row, value);
        row.label = platform::display::newGroup(row.group);
        row.label->y = -48;
        block->rows_.push_back(row);
    }
    // Has to follow the loop, because printValues() indexes all seven rows.
    block->printValues();
    return block;
}

void Block::printValues() {
    for (int axis = 1; axis <= 7; ++axis) {
        auto& row = rows_[static_cast<size_t>(axis - 1)];
        if (!row.label || row.label->isRemoved()) continue;
        while (row.label->numChildren() > 0) row.label->child(0)->removeSelf();
        auto text = labelText(axis, storedValue(axis));
        kit::LabelOptions t;
        t.parent = row.label;
        t.text = text.title;
        t.size = 30;
        t.align = "left";
        t.shadow = "#00000099";
        t.name = "viewTitle" + std::to_string(axis);
        auto title = kit::label(t);
        // Copying the title's options keeps parent, size, alignment and shadow equal for both
        // texts.
        kit::LabelOptions v = t;
        v.text = text.value;
        v.color = "#FFE04D";
        v.name = "viewValue" + std::to_string(axis);
        auto value = kit::label(v);
        // Title and value centred together, 5 units apart (measured as drawn).
        auto tb = title->contentBounds(), vb = value->contentBounds();
        // With a title 100 wide and a value 60 wide, left is -(100 + 5 + 60) / 2 = -82.5, and the
        // value starts at -82.5 + 105 = 22.5.
        double tw = tb.width(), vw = text.value.empty() ? 0 : vb.width();
        double left = -(tw + 5 + vw) / 2;
        double scale = row.group->contentTransform().a;
        // The scale is a divisor below, so zero must not get through.
        if (scale <= 0) scale = 1;
        // Shifts the text by the distance between its wanted and its present left edge, which
        // works whatever the text's anchor is.
        title->x += left - (tb.xMin - row.label->localToContent(0, 0).x) / scale;
        value->x += left + tw + 5 - (vb.xMin - row.label->localToContent(0, 0).x) / scale;
    }
}

void Block::choose(int axis, int value) {
    soundButtons();
    auto& row = rows_[static_cast<size_t>(axis - 1)];
    setSetting(settingKey(axis), value);
    const auto& p = kPositions[static_cast<size_t>(value - 1)];
    auto& tr = platform::runtime().transitions;
    auto knob = row.knob;
    // A second tap may come while the knob is still moving; the running step is dropped so that
    // two do not pull at the same knob.
    tr.cancel(knob.get());
    platform::TransitionOptions shrink;
    shrink.timeMs = 200;
    shrink.easing = "inOutCubic";
    // Shrink, move and grow run one after another, 200 ms each, every step started by the end of
    // the one before. The position is captured by copy because the steps outlive this call.
    shrink.onComplete = [p](const platform::ObjectPtr& o) {
        platform::TransitionOptions move;
        move.timeMs = 200;
        move.easing = "inOutCubic";
        move.onComplete = [p](const platform::ObjectPtr& o2) {
            platform::TransitionOptions grow;
            grow.timeMs = 200;
            grow.easing = "inOutCubic";
            platform::runtime().transitions.to(o2, {{"xScale", p.scale}, {"yScale", p.scale}}, grow);
        };
        platform::runtime().transitions.to(o, {{"x", p.x}, {"y", p.y}}, move);
    };
    // The shrink is relative to the present scale, but the growth ends at the absolute p.scale, so
    // an interrupted animation still finishes at the right size.
    tr.to(knob, {{"xScale", knob->xScale / 5}, {"yScale", knob->yScale / 5}}, shrink);
    if (axis == 7) {
        // New pictures in the same places and layers.
        for (auto* icon : {&row.leftIcon, &row.rightIcon}) {
            auto old = *icon;
            // The new picture is created on top of the row, so the old one's index is read first
            // and the new one is moved there before the old one goes.
            auto index = row.group->indexOf(old.get());
            auto fresh = kit::image(row.group, iconName(7, icon == &row.leftIcon ? 1 : 2, value), 104, 100, old->x,
                                    old->y);
            if (index) row.group->insert(*index, fresh);
            old->removeSelf();
            *icon = fresh;
        }
    }
    printValues();
}

}  // namespace game::view_slider
