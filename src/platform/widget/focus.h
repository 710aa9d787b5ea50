// The focus hand-over between scrolling widgets nested in one another (a horizontal strip in a
// vertical scroll view). Each widget registers the object that holds its touches with what it
// scrolls and how it takes a touch over or gives one up. A widget that sees a drag along an axis
// it does not scroll hands the touch to the nearest enclosing widget that does; the one that
// takes a touch tells the widget it took it from to let go (spring back).
//
// Lifetime: registrations are kept with the object's runtime and end with the object.
#pragma once

#include <functional>

#include "platform/display.h"
#include "platform/widget/momentum.h"

namespace platform::widget {

struct ScrollingWidget {
    bool horizontal = false, vertical = false;
    // Continues the touch (a moved event another widget held) as this widget's own drag.
    std::function<void(const Event&)> takeFocus;
    // Another widget took the touch away: spring back within the limits.
    std::function<void()> loseFocus;
};

// Registers (or replaces) the widget of `object`.
void registerScrollingWidget(const DisplayObject& object, ScrollingWidget widget);
// The widget registered for the object, or nullptr.
const ScrollingWidget* scrollingWidgetOf(const DisplayObject& object);
// Runs the object's loseFocus; false when it has none.
bool loseFocusOf(const DisplayObject& object);
// The nearest strict ancestor whose widget scrolls along `axis` and can take a touch; null
// when there is none.
ObjectPtr enclosingScroller(const DisplayObject& object, Axis axis);
// Hands the touch from the widget of `from` to the nearest enclosing widget that scrolls along
// `axis`: true when one took it.
bool handOver(const DisplayObject& from, Axis axis, const Event& e);

}  // namespace platform::widget
