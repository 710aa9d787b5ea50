// The tape view: a horizontal strip of frames in a clipping container. A frame is a record (a
// width and the screen's params); its display, the frame view, exists only while the frame is
// near the visible band, and the screen draws it each time onFrameRender reports a new frame
// view (so a renderer must be able to draw the same frame any number of times). The strip
// follows the finger with the widget library's momentum scrolling and reports touches on frames
// as FramePhase (press, release, tap, cancelled, swipes).
//
// Lifetime: newTapeView gives the widget; its container (view()) belongs where the caller puts
// it and keeps the widget alive. Removing the container ends the widget: its per-frame and
// resume listeners go, running animations finish without effect, methods do nothing harmful.
// Frame views are groups in the strip (frameIndexOf tells their frame); their cell is the child
// named "_cell", the separator "_separator".
//
// Sections: events - options - the widget.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/runtime.h"
#include "platform/widget/momentum.h"
#include "platform/widget/theme.h"

namespace tapeView {

class TapeView;

// ---- events ---------------------------------------------------------------------------------

// Sent each time a frame view is built, after it is placed, inserted and given its listeners,
// with the frame's index, id and params.
struct FrameRenderEvent {
    platform::GroupPtr frame;
    int index = 0;
    nlohmann::json id, params;
    TapeView* target = nullptr;
};

// A frame touch.
enum class FramePhase { Press, Release, Tap, Cancelled, SwipeLeft, SwipeRight };
// The name, for log lines only.
const char* toString(FramePhase p);

struct FrameTouchEvent {
    FramePhase phase = FramePhase::Tap;
    platform::ObjectPtr target;
    platform::ObjectPtr row;
    int index = 0;  // the row's frame index, 0 when the row is no frame view
    TapeView* tape = nullptr;
};

// What the listener hears: every touch the strip handles (a copy, target the strip, phase as
// the dead zone left it), and flings that stop at a limit (direction "left" at the end of the
// content, "right" at its start; limitReached true).
struct TapeEvent {
    platform::Event touch;
    std::string direction;
    bool limitReached = false;
    TapeView* target = nullptr;
    platform::Phase phase() const { return touch.phase; }
};

// ---- options --------------------------------------------------------------------------------

struct FrameColors {
    platform::Color defaultColor;
    platform::Color over;
};

struct TapeViewOptions {
    platform::GroupPtr parent;            // null: the stage
    double left = 0, top = 0;             // the top-left corner, unless x and y are both given
    std::optional<double> x, y;           // the centre
    std::optional<double> width, height;  // the content area's size when absent
    std::string id = "widget_tableView";
    std::string style;
    std::optional<platform::Color> backgroundColor;
    bool hideBackground = false;
    double topPadding = 0, leftPadding = 0, rightPadding = 0;
    double frameWidth = 100;
    bool noLines = false;
    std::function<void(const FrameRenderEvent&)> onFrameRender;
    bool isLocked = false;
    double friction = 0.972;
    double maxVelocity = 2;
    double scrollStopThreshold = 250;
    bool isBounceEnabled = true;
    double rowTouchDelay = 110;
    std::function<void(const FrameTouchEvent&)> onFrameTouch;
    std::function<void(const TapeEvent&)> listener;
};

struct FrameColorOption {
    std::optional<platform::Color> defaultColor, over;
};

struct InsertFrameOptions {
    std::optional<double> frameWidth;  // absent (false): the strip's default
    std::optional<FrameColorOption> frameColor;
    std::optional<platform::Color> lineColor;
    nlohmann::json params = nlohmann::json::object();
    nlohmann::json id;  // null: the frame's index
};

struct DeleteOptions {
    double slideUpTransitionTime = 500;
    double slideLeftTransitionTime = 500;
};

struct ScrollToXOptions {
    double x = 0;
    double time = 400;
    std::function<void()> onComplete;
};

// ---- the widget -----------------------------------------------------------------------------

class TapeView : public std::enable_shared_from_this<TapeView> {
  public:
    ~TapeView();

    std::shared_ptr<platform::Container> view() const { return container_.lock(); }
    platform::GroupPtr strip() const { return strip_.lock(); }
    const std::string& id() const { return id_; }
    bool isRemoved() const;

    void insertFrame(InsertFrameOptions options = {});
    void deleteFrame(int index);
    void deleteFrames(const std::vector<int>& indices, DeleteOptions options = {});
    void deleteAllFrames();
    // Brings the frame's left edge to the view's left edge, within the content.
    void scrollToIndex(int index, double timeMs = 400, std::function<void()> onComplete = {});
    void scrollToIndex(int index, std::function<void()> onComplete) {
        scrollToIndex(index, 400, std::move(onComplete));
    }
    // Stops any fling and animates the offset to x (inOutQuad); no limit is applied.
    void scrollToX(ScrollToXOptions options);
    double getContentPosition() const;
    int getNumRows() const { return numberOfRows_; }
    platform::GroupPtr getFrameAtIndex(int index) const;
    // The index of the frame a frame view shows, 0 for anything else.
    int frameIndexOf(const platform::ObjectPtr& frameView) const;
    // A listed frame's id and params (null for no such frame).
    nlohmann::json frameId(int index) const;
    nlohmann::json frameParams(int index) const;
    void reloadData();
    void setIsLocked(bool locked);
    bool isLocked() const { return isLocked_; }
    // The strip takes over a touch a child holds.
    void takeFocus(const platform::Event& event);
    // Logs that the widget does not scale.
    void scale();
    void insert(const platform::ObjectPtr& object);
    void insert(size_t position, const platform::ObjectPtr& object);
    // Springs the offset back within the limits (a scrolling parent took the touch away).
    void loseFocus();

    // State for screens and tests.
    double scrollWidth() const { return scrollWidth_; }
    double velocity() const { return momentum_.velocity(); }
    double width() const { return width_; }
    double height() const { return height_; }
    platform::widget::Limits limits() const;
    bool isDeletingRow() const { return isDeletingRow_; }
    // Listed frame indices in order.
    std::vector<int> indices() const;
    // The record's centre along the strip at offset 0, and its width (nothing when unlisted).
    std::optional<double> frameX(int index) const;
    std::optional<double> frameWidth(int index) const;

  private:
    friend std::shared_ptr<TapeView> newTapeView(TapeViewOptions options);
    struct Frame {
        int index = 0;
        nlohmann::json id, params;
        double x = 0, width = 0, height = 0;
        FrameColors rowColor;
        platform::Color lineColor;
        platform::GroupPtr view;
        bool deleting = false;
        // Touch state of the current view (a rebuilt view starts afresh).
        bool wasTouched = false, cannotTap = false;
    };
    using FramePtr = std::shared_ptr<Frame>;

    TapeView(platform::Runtime& rt, TapeViewOptions o);
    void build();
    bool handleTouch(platform::Event& e);
    bool handleTap(const platform::GroupPtr& frameView);
    void frameStep(double nowMs);
    void pressCheck(double nowMs);
    void cullFrames();
    void buildFrame(const FramePtr& f);
    void dropFrame(const FramePtr& f);
    void removalPass(const std::vector<FramePtr>& deleted, const DeleteOptions& o);
    void setPressed(const platform::GroupPtr& frameView, bool pressed);
    void send(FramePhase phase, const platform::ObjectPtr& target, const platform::ObjectPtr& row);
    platform::GroupPtr frameViewOf(const platform::ObjectPtr& obj) const;
    FramePtr frameOfView(const platform::ObjectPtr& obj) const;
    FramePtr frameAt(int index) const;
    void addFrameListener();
    void warn(const std::string& text);

    platform::Runtime& rt_;
    TapeViewOptions options_;
    std::string id_;
    platform::widget::Momentum momentum_;
    std::weak_ptr<platform::Container> container_;
    std::weak_ptr<platform::Group> strip_;
    std::weak_ptr<platform::RectObject> background_;
    platform::FrameListenerId frameListener_ = 0;
    platform::ListenerId systemListener_ = 0;
    bool finalized_ = false;

    const platform::widget::Theme& theme_;
    std::map<int, FramePtr> rows_;
    int numberOfRows_ = 0;
    double scrollWidth_ = 0;
    double width_ = 0, height_ = 0;
    bool isDeletingRow_ = false;
    bool hasRenderedRows_ = false;
    double left_ = 0;

    // Touch state.
    bool isLocked_ = false;
    bool hasHitLeftLimit_ = false, hasHitRightLimit_ = false;
    int64_t timeHeld_ = 0;
    bool initialTouch_ = false;
    bool permitRowTouches_ = false;
    platform::Phase phase_ = platform::Phase::None;
    bool pressSent_ = false;  // a Press went out and waits for its Release
    std::weak_ptr<platform::DisplayObject> targetRow_;
    bool detached_ = false;  // the touch left the view: momentum hears nothing until the next one
};

std::shared_ptr<TapeView> newTapeView(TapeViewOptions options = {});

}  // namespace tapeView
