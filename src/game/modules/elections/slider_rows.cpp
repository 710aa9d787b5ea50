/*
 * Draws the rows of a long scroll list as they near the visible part and empties them as they
 * leave. addRow places one hidden group per entry; the frame listener set by start then runs step,
 * which compares a row's current y with the scroll offset and calls render or empty. flyIn marks a
 * row isAnimated from the start of its delay until 800 ms into the flight, and step and reRender
 * leave its content alone for that time. reRender draws nothing itself, so the list must be
 * running for its rows to come back.
 */
#include "game/modules/elections/slider_rows.h"

#include <cmath>

#include "game/globals.h"
#include "game/modules/screen_kit.h"
#include "game/modules/transitions_ext.h"
#include "platform/runtime.h"

namespace game::elections {

// A row emptied and drawn again is shown once more but carries a higher generation, so an answer
// requested by the earlier drawing still fails here.
bool isCurrent(const std::weak_ptr<Row>& weak, unsigned generation) {
    auto row = weak.lock();
    return row && row->shown() && row->generation == generation;
}

// A shared_ptr must own the list before start or flyIn runs, as both call weak_from_this. The
// background's y is taken here as its resting place, so position it before this call.
std::shared_ptr<SliderRows> SliderRows::create(SliderRowsOptions options) {
    auto rows = std::shared_ptr<SliderRows>(new SliderRows(std::move(options)));
    if (rows->options_.background) rows->backgroundBaseY_ = rows->options_.background->y;
    return rows;
}

platform::widget::ScrollViewOptions SliderRows::scrollViewOptions() {
    platform::widget::ScrollViewOptions o;
    o.top = 110;
    o.left = 0.5;
    o.width = g().W + 5;
    o.height = g().H - 100;
    o.friction = 0.9;
    o.horizontalScrollDisabled = true;
    o.hideBackground = true;
    return o;
}

double SliderRows::slotX() const {
    return options_.slotX ? *options_.slotX : g().W / 2 - 0.5;
}

bool SliderRows::alive() const {
    if (options_.owner && options_.owner->isRemoved()) return false;
    return options_.scrollView && !options_.scrollView->isRemoved() && options_.scrollView->content();
}

RowPtr SliderRows::addRow(nlohmann::json data) {
    auto row = std::make_shared<Row>();
    row->id = static_cast<int>(rows_.size()) + 1;
    row->data = std::move(data);
    auto content = options_.scrollView ? options_.scrollView->content() : nullptr;
    row->group = platform::display::newGroup(content);
    row->group->name = "sliderRow" + std::to_string(row->id);
    row->fnX = slotX();
    row->fnY = slotY(static_cast<size_t>(row->id));
    row->group->x = row->fnX;
    row->group->y = row->fnY;
    row->group->isVisible = false;
    rows_.push_back(row);
    // Later rows stay hidden until step finds them in the band. With buildDelayMs 300, row 1 sets
    // off at 500 ms and row 10 at 2300 ms.
    if (row->id <= 10) {
        render(row);
        flyIn(row, options_.buildDelayMs + 200.0 * row->id);
    }
    return row;
}

void SliderRows::render(const RowPtr& row) {
    if (!row || !row->group || row->group->isRemoved()) return;
    // Set before the renderer runs, since isCurrent rejects a hidden row and would drop an answer
    // that arrives during the drawing.
    row->group->isVisible = true;
    if (options_.renderer) options_.renderer(row);
}

void SliderRows::empty(const RowPtr& row) {
    if (!row || !row->group || row->group->isRemoved()) return;
    // The remover runs while the children are still there. reRender also empties rows that are
    // already hidden, so the remover must cope with a row that has no content.
    if (options_.remover) options_.remover(row);
    row->stale = false;
    row->group->isVisible = false;
    ++row->generation;
    auto children = row->group->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->removeSelf();
}

void SliderRows::flyIn(const RowPtr& row, double delayMs) {
    if (!row || !row->group || row->group->isRemoved()) return;
    auto& group = row->group;
    // Odd rows start 450 to the right of the slot, turned by -25; even rows start 450 to the left,
    // turned by 25.
    double s = row->id % 2 == 1 ? -1 : 1;
    group->x = row->fnX - 450 * s;
    group->y = row->fnY + 1200;
    group->rotation = 25 * s;
    group->xScale = group->yScale = 1.5;
    row->isAnimated = true;
    row->alreadyAnimated = true;
    std::weak_ptr<Row> weak = row;
    std::weak_ptr<SliderRows> list = weak_from_this();
    kit::after(group, delayMs, [weak, list] {
        auto r = weak.lock();
        if (!r || !r->group || r->group->isRemoved()) return;
        auto& tr = platform::runtime().transitions;
        platform::TransitionOptions o;
        o.timeMs = 1000;
        o.easing = "outBack";
        tr.to(r->group, {{"x", r->fnX}}, o);
        tr.to(r->group, {{"y", r->fnY}}, o);
        tr.to(r->group, {{"rotation", 0}}, o);
        tr.to(r->group, {{"xScale", 1}, {"yScale", 1}}, o);
        kit::after(r->group, 800, [weak, list] {
            auto r2 = weak.lock();
            if (!r2 || !r2->group || r2->group->isRemoved()) return;
            quillcog::flutter(r2->group);
            r2->isAnimated = false;
            // Its content predates a reRender: the step draws it afresh.
            if (auto l = list.lock(); l && r2->stale) l->empty(r2);
        });
    });
}

void SliderRows::start() {
    if (frameListener_) return;
    std::weak_ptr<SliderRows> weak = weak_from_this();
    frameListener_ = platform::runtime().frames.add([weak](double) {
        if (auto self = weak.lock()) self->step();
    });
}

void SliderRows::stop() {
    if (!frameListener_) return;
    platform::runtime().frames.remove(frameListener_);
    frameListener_ = 0;
}

void SliderRows::step() {
    if (!alive()) {
        // The screen or its list is gone: nothing will ever be drawn again.
        if (options_.owner && options_.owner->isRemoved()) stop();
        return;
    }
    double p = options_.scrollView->getContentPosition().y;
    double o = std::abs(p);
    double H = options_.bandHeight > 0 ? options_.bandHeight : g().H;
    for (const auto& row : rows_) {
        if (row->isAnimated || !row->group || row->group->isRemoved()) continue;
        double y = row->group->y;
        // With H 1000 and o 500, the band runs from y -500 to 1500. A row exactly on either edge
        // keeps its present state, as the comparisons are strict.
        if ((y - H > o || y + H < o) && row->shown()) {
            empty(row);
        } else if (o - H < y && y < o + H && !row->shown()) {
            render(row);
            if (row->alreadyAnimated) {
                // moveToSlot changes fnX without moving the group's x, so a row drawn again is put
                // on its slot here.
                row->group->x = row->fnX;
                row->group->y = row->fnY;
            } else {
                flyIn(row, 0);
            }
        }
    }
    if (!options_.onPull) return;
    if (options_.background && !options_.background->isRemoved())
        options_.background->y = backgroundBaseY_ + (p > 0 ? p : 0);
    if (options_.pullHint && !options_.pullHint->isRemoved()) options_.pullHint->isVisible = p > 0;
    // pulled_ is not reset, so a later start cannot make the same list reload twice.
    if (p >= options_.pullDistance && !pulled_) {
        pulled_ = true;
        stop();
        options_.onPull();
    }
}

void SliderRows::reRender() {
    for (const auto& row : rows_) {
        if (row->isAnimated)
            row->stale = true;
        else
            empty(row);
    }
}

// step judges a row by its group's y, not by fnY, so a moving row is drawn or emptied on the way
// as it crosses the band's edge.
void SliderRows::moveToSlot(const RowPtr& row, size_t place, double timeMs) {
    if (!row || !row->group || row->group->isRemoved()) return;
    row->fnX = slotX();
    row->fnY = slotY(place);
    platform::TransitionOptions o;
    o.timeMs = timeMs;
    o.easing = "outBack";
    platform::runtime().transitions.to(row->group, {{"y", row->fnY}}, o);
}

void handTouchToScroll(const platform::ObjectPtr& object,
                       const std::weak_ptr<platform::widget::ScrollView>& scrollView) {
    if (!object) return;
    object->addEventListener(platform::EventKind::Touch, [scrollView](platform::Event& e) {
        if (e.phase != platform::Phase::Moved || std::abs(e.y - e.yStart) <= 10) return false;
        auto sv = scrollView.lock();
        if (!sv || sv->isRemoved()) return false;
        sv->takeFocus(e);
        return true;
    });
}

}  // namespace game::elections
