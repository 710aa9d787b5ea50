/*
 * Keeps a table of scrolling widgets in each runtime, keyed by display object, and passes touches
 * along the parent chain with it. handOver() climbs outward through enclosingScroller() and runs
 * the takeFocus it finds, while loseFocusOf() tells a given widget to let go.
 */
#include "platform/widget/focus.h"

#include "platform/object_map.h"
#include "platform/runtime.h"

namespace platform::widget {
namespace {

struct ScrollingWidgets {
    ObjectMap<ScrollingWidget> widgets;
};

ObjectMap<ScrollingWidget>* widgetsOf(const DisplayObject& object) {
    Runtime* rt = object.runtime();
    // An object without a runtime has no table: registering it does nothing and looking it up
    // gives nullptr.
    return rt ? &rt->slots.get<ScrollingWidgets>().widgets : nullptr;
}

}  // namespace

void registerScrollingWidget(const DisplayObject& object, ScrollingWidget widget) {
    if (auto* widgets = widgetsOf(object)) (*widgets)[object] = std::move(widget);
}

const ScrollingWidget* scrollingWidgetOf(const DisplayObject& object) {
    if (object.isRemoved()) return nullptr;
    auto* widgets = widgetsOf(object);
    return widgets ? widgets->find(object) : nullptr;
}

bool loseFocusOf(const DisplayObject& object) {
    const ScrollingWidget* w = scrollingWidgetOf(object);
    if (!w || !w->loseFocus) return false;
    auto fn = w->loseFocus;  // the call may replace the registration
    fn();
    return true;
}

ObjectPtr enclosingScroller(const DisplayObject& object, Axis axis) {
    for (GroupPtr p = object.parentPtr(); p; p = p->parentPtr()) {
        const ScrollingWidget* w = scrollingWidgetOf(*p);
        if (w && w->takeFocus && (axis == Axis::X ? w->horizontal : w->vertical)) return p;
    }
    return nullptr;
}

bool handOver(const DisplayObject& from, Axis axis, const Event& e) {
    ObjectPtr to = enclosingScroller(from, axis);
    if (!to) return false;
    // The lookup cannot fail here, as enclosingScroller() has just found this widget with a
    // takeFocus. The function is copied because running it may replace the registration.
    auto fn = scrollingWidgetOf(*to)->takeFocus;
    fn(e);
    return true;
}

}  // namespace platform::widget
