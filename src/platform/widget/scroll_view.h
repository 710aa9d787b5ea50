// A scroll view: a clipping container of width x height whose content group moves under the
// finger with momentum scrolling (vertical and/or horizontal), rubber band and spring-back.
//
// Coordinates: the container's origin is its top-left corner; content children are placed in
// the content group from (0, 0) at the top-left. The content position (getContentPosition) is
// the content group's offset: 0 (or the leading padding) at the start, negative when scrolled
// on, positive while pulled past the start, so a screen sees a pull past the top as contentY > 0.
//
// Lifetime: the container keeps the widget alive (its listeners own it); removing the container
// (removeSelf on view()) ends the widget: its per-frame step stops and its methods become
// harmless. The widget holds its display objects weakly. Do not keep a ScrollView beyond the
// life of its runtime.
//
// Nested widgets: the container is registered as a scrolling widget (widget/focus.h), so a
// widget inside that does not scroll along this view's axis (a horizontal strip in a vertical
// view) hands such drags over to it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/widget/momentum.h"
#include "platform/widget/theme.h"

namespace platform::widget {

class ScrollView;

// What the listener is told: touches it handles (phase) and flings that stop at a limit
// (Phase::None, limitReached "top", "bottom", "left" or "right").
struct ScrollEvent {
    Phase phase = Phase::None;
    std::string limitReached;
    double x = 0, y = 0;                // the touch point, content (stage) coordinates
    double contentX = 0, contentY = 0;  // the content position
    const Event* touch = nullptr;       // the touch being handled (null for limit events)
    ScrollView* target = nullptr;
};

struct ScrollViewOptions {
    GroupPtr parent;                           // null: the stage
    double left = 0, top = 0;                  // top-left corner, unless x and y are both given
    std::optional<double> x, y;                // centre
    double width = 0, height = 0;              // 0: the content area's width / height
    double scrollWidth = 0, scrollHeight = 0;  // 0: measured from the content
    bool horizontalScrollDisabled = false;
    bool verticalScrollDisabled = false;
    double friction = 0.972;
    double maxVelocity = 2;
    double scrollStopThresholdMs = 250;
    bool isBounceEnabled = true;
    bool isLocked = false;
    bool hideBackground = false;
    std::optional<Color> backgroundColor;  // the theme's white
    double topPadding = 0, bottomPadding = 0, leftPadding = 0, rightPadding = 0;
    std::function<void(const ScrollEvent&)> listener;
    std::string id = "widget_scrollView";
};

class ScrollView : public std::enable_shared_from_this<ScrollView> {
  public:
    static std::shared_ptr<ScrollView> create(ScrollViewOptions options);
    ~ScrollView();

    // The clipping container (insert it where it belongs) and the content group.
    std::shared_ptr<Container> view() const { return container_.lock(); }
    GroupPtr content() const { return content_.lock(); }
    const std::string& id() const { return options_.id; }
    bool isRemoved() const;

    // Puts an object into the content, so that it scrolls.
    void insert(const ObjectPtr& obj);
    Point getContentPosition() const;
    // Stops any fling and moves the content to x and/or y over timeMs (outQuad); no limit is
    // applied. onComplete runs when it arrives (not when a later move replaces it).
    void scrollToPosition(std::optional<double> x, std::optional<double> y, double timeMs = 400,
                          std::function<void()> onComplete = {});
    // "top", "bottom", "left" or "right": the start or end limit of the content.
    void scrollTo(const std::string& where, double timeMs = 400, std::function<void()> onComplete = {});

    void setScrollWidth(double w) { options_.scrollWidth = w; }
    void setScrollHeight(double h) { options_.scrollHeight = h; }
    double scrollWidth() const;  // the content's width used for the limits
    double scrollHeight() const;
    double viewWidth() const { return options_.width; }
    double viewHeight() const { return options_.height; }
    Limits limits(Axis a) const;

    void setIsLocked(bool locked);
    bool isLocked() const { return momentum_.isLocked; }
    // A child hands the touch it holds over: the widget continues it as its own drag.
    void takeFocus(const Event& e);
    // Springs back within the limits (a parent took the touch away).
    void loseFocus() { momentum_.springBack(); }

    Momentum& momentum() { return momentum_; }
    // Widgets built on the scroll view (the table view) see each touch before the scrolling.
    std::function<void(const Event&)> touchHook;
    // Runs after the momentum step of each frame.
    std::function<void(double nowMs)> frameHook;

  private:
    explicit ScrollView(Runtime& rt, ScrollViewOptions o);
    void build();
    bool handleTouch(const Event& e);
    void frame(double nowMs);
    void tell(const ScrollEvent& e);
    Runtime& rt_;
    ScrollViewOptions options_;
    Momentum momentum_;
    std::weak_ptr<Container> container_;
    std::weak_ptr<Group> content_;
    std::weak_ptr<RectObject> background_;
    FrameListenerId frameListener_ = 0;
    TransitionHandle scrollTween_ = 0;
};

std::shared_ptr<ScrollView> newScrollView(ScrollViewOptions options);

}  // namespace platform::widget
