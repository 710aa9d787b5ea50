/*
 * Keeps a list of rows stacked from top to bottom and gives display objects only to those near the
 * visible part of a scroll view. The scroll view drives it through two hooks: touches decide which
 * row is pressed, released or tapped, and each frame checks for a long press and then renders or
 * removes rows for the current position. Row tops must stay in ascending order without gaps, since
 * hit testing searches them, so a deletion lays the rows out again before the band is updated.
 */
#include "platform/widget/table_view.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace platform::widget {

std::shared_ptr<TableView> TableView::create(TableViewOptions options) {
    std::shared_ptr<TableView> tv(new TableView(std::move(options)));
    // This copies just the scroll view part of the options. A scrollHeight of 0 means measured,
    // which is right while there are no rows; inserting or laying out rows then sets the real sum.
    ScrollViewOptions so = tv->options_;
    so.horizontalScrollDisabled = true;
    so.scrollHeight = 0;
    tv->scroll_ = ScrollView::create(so);
    tv->scroll_->setScrollHeight(0);
    std::weak_ptr<TableView> weak = tv;
    // The container owns the table (as it owns the scroll view); removal drops both.
    if (auto c = tv->scroll_->view())
        c->addEventListener(EventKind::Finalize, [tv](Event&) { return false; });
    // The table owns the scroll view, so a strong pointer in its hooks would form a cycle.
    tv->scroll_->touchHook = [weak](const Event& e) {
        if (auto t = weak.lock()) t->touch(e);
    };
    tv->scroll_->frameHook = [weak](double now) {
        if (auto t = weak.lock()) t->frame(now);
    };
    return tv;
}

std::shared_ptr<TableView> newTableView(TableViewOptions options) {
    return TableView::create(std::move(options));
}

const char* toString(RowPhase p) {
    switch (p) {
        case RowPhase::None:
            return "";
        case RowPhase::Press:
            return "press";
        case RowPhase::Release:
            return "release";
        case RowPhase::Tap:
            return "tap";
        case RowPhase::Cancelled:
            return "cancelled";
    }
    return "?";
}

void TableView::send(RowEventKind kind, size_t i, RowPhase phase) {
    const TableRowListener* l = kind == RowEventKind::Render   ? &options_.onRowRender
                                : kind == RowEventKind::Update ? &options_.onRowUpdate
                                : kind == RowEventKind::Remove ? &options_.onRowRemove
                                                               : &options_.onRowTouch;
    if (!*l || i >= rows_.size()) return;
    // The event holds copies of the row's data, so it stays valid if the listener inserts or
    // deletes rows.
    TableRowEvent e;
    e.kind = kind;
    e.phase = phase;
    e.row = rows_[i].view;
    e.index = i + 1;
    e.id = rows_[i].id;
    e.params = rows_[i].params;
    e.target = this;
    auto keep = shared_from_this();
    (*l)(e);
}

void TableView::insertRow(const TableRowOptions& o) {
    Row r;
    // A row starts where the last one ends: after heights 40 and 60 the third top is 100. A
    // default id is fixed here, while the index in events follows later deletions.
    r.y = rows_.empty() ? 0 : rows_.back().y + rows_.back().height;
    r.height = std::max(0.0, o.rowHeight);
    const Theme& t = theme("tableView");
    r.colors = o.rowColor.value_or(t.rowColor);
    r.lineColor = o.lineColor.value_or(t.lineColor);
    r.isCategory = o.isCategory;
    r.params = o.params;
    r.id = o.id.empty() ? std::to_string(rows_.size() + 1) : o.id;
    rows_.push_back(std::move(r));
    scroll_->setScrollHeight(rows_.back().y + rows_.back().height);
    updateBand();
}

void TableView::render(size_t i) {
    auto content = scroll_->content();
    if (!content || rows_[i].view) return;
    Runtime* rt = content->runtime();
    Row& r = rows_[i];
    const double w = scroll_->viewWidth();
    auto g = Group::create(rt);
    g->y = r.y;
    auto cell = RectObject::create(rt, false);
    cell->w = w;
    cell->h = r.height;
    cell->x = w / 2;
    cell->y = r.height / 2;
    cell->fill = Paint::solid(r.colors.defaultColor);
    cell->isHitTestable = true;
    g->insert(cell);
    if (!options_.noLines) {
        const Theme& t = theme("tableView");
        auto line = RectObject::create(rt, false);
        line->w = w - t.separatorTopPadding - t.separatorBottomPadding;
        line->h = 1;
        line->x = w / 2;
        // The line is placed by its centre, so in a row 40 high it sits at 39.5 and covers 39 to
        // 40.
        line->y = r.height - 0.5;
        line->fill = Paint::solid(r.lineColor);
        g->insert(line);
    }
    content->insert(g);
    // The view is stored before the event goes out, so the listener can already find it through
    // getRowAtIndex.
    r.view = g;
    send(RowEventKind::Render, i);
}

void TableView::unrender(size_t i) {
    Row& r = rows_[i];
    if (!r.view) return;
    // A touch on this row loses its target, so its end sends no row event for a view that is gone.
    if (targetView_ == r.view) {
        targetView_.reset();
        target_.reset();
        pressed_ = false;
    }
    send(RowEventKind::Remove, i);
    if (r.view) r.view->removeSelf();
    r.view.reset();
}

// Rendering and removal use different distances, so a small movement back and forth does not
// rebuild rows. With a view height of 480 and top at 0, a row is rendered if it ends below -480
// and starts above 960, but removed only once it ends above -960 or starts below 1440.
void TableView::updateBand() {
    if (scroll_->isRemoved()) return;
    const double h = scroll_->viewHeight();
    const double top = -getContentPosition();  // content y at the view's top edge
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        const double a = r.y, b = r.y + r.height;
        if (!r.view) {
            if (b > top - h && a < top + 2 * h) render(i);
        } else if (b < top - 2 * h || a > top + 3 * h) {
            unrender(i);
        }
    }
}

void TableView::layout() {
    double y = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        // Only rendered rows whose top changed get an Update; rows above a deleted one keep their
        // place and hear nothing.
        const bool moved = r.y != y;
        r.y = y;
        y += r.height;
        if (r.view) {
            if (moved) {
                r.view->y = r.y;
                send(RowEventKind::Update, i);
            }
        }
    }
    scroll_->setScrollHeight(y);
}

bool TableView::deleteRow(size_t index) {
    if (index == 0 || index > rows_.size()) return false;
    // The row must be unrendered before the erase, as the Remove event still needs its index and
    // data. A touch target at or after the deleted row is dropped because its index no longer
    // fits; one before it stays.
    unrender(index - 1);
    rows_.erase(rows_.begin() + static_cast<long>(index - 1));
    if (target_ && *target_ >= index - 1) {
        target_.reset();
        targetView_.reset();
        pressed_ = false;
    }
    layout();
    updateBand();
    return true;
}

void TableView::deleteAllRows() {
    for (size_t i = 0; i < rows_.size(); ++i) unrender(i);
    rows_.clear();
    target_.reset();
    targetView_.reset();
    pressed_ = false;
    scroll_->setScrollHeight(0);
    scroll_->momentum().stop();
    if (auto c = scroll_->content()) c->y = scroll_->limits(Axis::Y).max;
}

void TableView::reloadData() {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].view) {
            unrender(i);
            render(i);
        }
}

// Here y is a content position, not a row top: -200 brings content at 200 to the view's top edge.
void TableView::scrollToY(double y, double timeMs, std::function<void()> onComplete) {
    scroll_->scrollToPosition(std::nullopt, y, timeMs, std::move(onComplete));
}

// With ten rows of 50 in a view of 300 and no padding, the limits are -200 and 0. Row 3 starts at
// 100 and gives -100; row 9 starts at 400 and is held at -200. A bad index returns without calling
// onComplete.
void TableView::scrollToIndex(size_t index, double timeMs, std::function<void()> onComplete) {
    if (index == 0 || index > rows_.size()) return;
    Limits l = scroll_->limits(Axis::Y);
    double target = std::clamp(l.max - rows_[index - 1].y, l.min, l.max);
    scrollToY(target, timeMs, std::move(onComplete));
}

GroupPtr TableView::getRowAtIndex(size_t index) const {
    if (index == 0 || index > rows_.size()) return nullptr;
    return rows_[index - 1].view;
}

size_t TableView::renderedCount() const {
    size_t n = 0;
    for (auto& r : rows_) n += r.view != nullptr;
    return n;
}

nlohmann::json TableView::rowParams(size_t index) const {
    return index == 0 || index > rows_.size() ? nlohmann::json() : rows_[index - 1].params;
}

double TableView::rowTop(size_t index) const {
    return index == 0 || index > rows_.size() ? 0 : rows_[index - 1].y;
}

// The view check comes first because rendered rows reach beyond the visible part. The search then
// finds the last row starting at or above the point: with tops 0, 40 and 100, a y of 70 gives row
// 1, counted from 0. Below the last row there is no hit.
std::optional<size_t> TableView::rowAt(double cx, double cy) const {
    auto content = scroll_->content();
    auto c = scroll_->view();
    if (!content || !c) return std::nullopt;
    Point inView = c->contentToLocal(cx, cy);
    if (inView.x < 0 || inView.y < 0 || inView.x > scroll_->viewWidth() || inView.y > scroll_->viewHeight())
        return std::nullopt;
    Point p = content->contentToLocal(cx, cy);
    auto it =
        std::upper_bound(rows_.begin(), rows_.end(), p.y, [](double y, const Row& r) { return y < r.y; });
    if (it == rows_.begin()) return std::nullopt;
    size_t i = static_cast<size_t>(it - rows_.begin()) - 1;
    if (p.y >= rows_[i].y + rows_[i].height) return std::nullopt;
    return i;
}

void TableView::setPressed(size_t i, bool on) {
    if (i >= rows_.size() || !rows_[i].view || rows_[i].view->isRemoved()) return;
    if (auto cell = std::dynamic_pointer_cast<RectObject>(rows_[i].view->child(0)))
        cell->fill = Paint::solid(on ? rows_[i].colors.over : rows_[i].colors.defaultColor);
}

void TableView::touch(const Event& e) {
    const auto ph = e.phase;
    if (ph == Phase::Began) {
        // A touch that stops a moving table only stops it.
        permitRowTouches_ = !scroll_->momentum().isMoving() && !scroll_->momentum().isFlinging();
        touching_ = true;
        initialTouch_ = true;
        pressed_ = false;
        touchDownMs_ = static_cast<double>(e.timeMs);
        xStart_ = e.xStart;
        yStart_ = e.yStart;
        target_ = rowAt(e.x, e.y);
        if (target_ && rows_[*target_].isCategory) target_.reset();
        // The view is kept beside the index, so that a row rendered afresh during the touch is not
        // taken for the one first touched.
        targetView_ = target_ ? rows_[*target_].view : nullptr;
        return;
    }
    if (!touching_) return;
    const bool targetAlive =
        target_ && targetView_ && !targetView_->isRemoved() && rows_[*target_].view == targetView_;
    if (ph == Phase::Moved) {
        // Reaching the dead zone on either axis ends the chance of a press or tap until the next
        // Began, even if the finger returns.
        if (initialTouch_ &&
            (std::abs(e.x - xStart_) >= options_.deadZone || std::abs(e.y - yStart_) >= options_.deadZone)) {
            initialTouch_ = false;
            if (pressed_ && targetAlive) {
                setPressed(*target_, false);
                send(RowEventKind::Touch, *target_, RowPhase::Cancelled);
            }
            pressed_ = false;
        }
        return;
    }
    if (ph == Phase::Ended || ph == Phase::Cancelled) {
        touching_ = false;
        if (targetAlive && permitRowTouches_) {
            // A pressed row gets Release even when the touch is cancelled, so its listener can
            // undo the press; a tap needs a real end.
            if (pressed_) {
                setPressed(*target_, false);
                send(RowEventKind::Touch, *target_, RowPhase::Release);
            } else if (initialTouch_ && ph == Phase::Ended) {
                send(RowEventKind::Touch, *target_, RowPhase::Tap);
            }
        }
        pressed_ = false;
        target_.reset();
        targetView_.reset();
    }
}

void TableView::frame(double nowMs) {
    auto keep = shared_from_this();
    // The press check: a touch held in place long enough presses its row once.
    if (touching_ && initialTouch_ && !pressed_ && permitRowTouches_ && target_ && targetView_ &&
        !targetView_->isRemoved() && nowMs - touchDownMs_ >= options_.rowTouchDelayMs) {
        pressed_ = true;
        setPressed(*target_, true);
        send(RowEventKind::Touch, *target_, RowPhase::Press);
    }
    updateBand();
}

}  // namespace platform::widget
