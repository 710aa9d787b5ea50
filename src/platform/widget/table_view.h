// A table view: a vertical scroll view of rows with their own heights. Only rows near the
// visible part have display objects: a row is rendered (onRowRender) when it comes within one
// view height of the visible band and removed (onRowRemove) when it lies two view heights away;
// a row that comes back is rendered afresh. Row touches: Press after rowTouchDelay ms held in
// place, Release when a pressed row is let go, Tap for a short touch, Cancelled when a
// pressed row is dragged away. A touch-down that stops a moving table gives no row events.
//
// Row views: a group in the content at y = the row's top, holding the cell (child 0, the row's
// colour, catching touches) and, unless noLines, a separator line at its bottom (child 1).
// A row's index (1-based), id and params come with its events. Lifetime as for ScrollView.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/widget/scroll_view.h"

namespace platform::widget {

class TableView;

// Which listener an event goes to, and the phase of a row touch.
enum class RowEventKind { Render, Update, Remove, Touch };
enum class RowPhase { None, Press, Release, Tap, Cancelled };
// The names, for log lines only.
const char* toString(RowPhase p);

struct TableRowEvent {
    RowEventKind kind = RowEventKind::Render;
    RowPhase phase = RowPhase::None;  // Touch only
    GroupPtr row;
    size_t index = 0;  // 1-based
    std::string id;
    nlohmann::json params;
    TableView* target = nullptr;
};

using TableRowListener = std::function<void(const TableRowEvent&)>;

struct TableRowOptions {
    double rowHeight = 40;
    std::optional<RowColors> rowColor;  // the theme's row colours
    std::optional<Color> lineColor;     // the theme's line colour
    bool isCategory = false;            // takes no touches
    nlohmann::json params = nlohmann::json::object();
    std::string id;  // "" gives the index
};

struct TableViewOptions : ScrollViewOptions {
    TableViewOptions() {
        id = "widget_tableView";
        horizontalScrollDisabled = true;
    }
    bool noLines = false;
    double rowTouchDelayMs = 110;
    double deadZone = 20;  // a touch that leaves it is a drag: no tap, a press is cancelled
    TableRowListener onRowRender;
    TableRowListener onRowUpdate;  // a rendered row moved (rows above it inserted or deleted)
    TableRowListener onRowRemove;
    TableRowListener onRowTouch;
};

class TableView : public std::enable_shared_from_this<TableView> {
  public:
    static std::shared_ptr<TableView> create(TableViewOptions options);

    std::shared_ptr<Container> view() const { return scroll_->view(); }
    ScrollView& scrollView() { return *scroll_; }

    // Appends a row; it is rendered at once when it lies near the visible part.
    void insertRow(const TableRowOptions& options);
    // Removes one row (1-based); the rows below move up. False for no such row.
    bool deleteRow(size_t index);
    // Removes every row and returns the content to its start.
    void deleteAllRows();
    // Renders every rendered row afresh (remove, then render).
    void reloadData();
    // Scrolls so that the row's top meets the view's top, within the content.
    void scrollToIndex(size_t index, double timeMs = 400, std::function<void()> onComplete = {});
    void scrollToY(double y, double timeMs = 400, std::function<void()> onComplete = {});
    double getContentPosition() const { return scroll_->getContentPosition().y; }
    size_t getNumRows() const { return rows_.size(); }
    // The row's view while it is rendered, else nullptr.
    GroupPtr getRowAtIndex(size_t index) const;
    size_t renderedCount() const;
    double rowTop(size_t index) const;
    // The row's params (null for no such row).
    nlohmann::json rowParams(size_t index) const;

    void setIsLocked(bool locked) { scroll_->setIsLocked(locked); }
    bool isLocked() const { return scroll_->isLocked(); }
    void takeFocus(const Event& e) { scroll_->takeFocus(e); }

  private:
    struct Row {
        double y = 0, height = 0;
        RowColors colors;
        Color lineColor;
        bool isCategory = false;
        nlohmann::json params;
        std::string id;
        GroupPtr view;
    };
    explicit TableView(TableViewOptions o) : options_(std::move(o)) {}
    void frame(double nowMs);
    void touch(const Event& e);
    void updateBand();
    void layout();
    void render(size_t i);
    void unrender(size_t i);
    void setPressed(size_t i, bool on);
    void send(RowEventKind kind, size_t i, RowPhase phase = RowPhase::None);
    std::optional<size_t> rowAt(double contentX, double contentY) const;
    TableViewOptions options_;
    std::shared_ptr<ScrollView> scroll_;
    std::vector<Row> rows_;
    // The current touch.
    bool touching_ = false, initialTouch_ = false, permitRowTouches_ = false, pressed_ = false;
    std::optional<size_t> target_;
    GroupPtr targetView_;
    double touchDownMs_ = 0;
    double xStart_ = 0, yStart_ = 0;
};

std::shared_ptr<TableView> newTableView(TableViewOptions options);

}  // namespace platform::widget
