// Slider rows: the long vertical lists of the game (the candidate rows of the election screen,
// the rooms list, the promise board). A list is a scroll view whose content group holds, beside
// other content, one group per entry (the row) at a fixed slot. A per-frame step
// (`rowVirtualizer`) draws the rows that come within one content height of the scroll offset and
// empties those that move farther away; a row drawn for the first time flies in from the side.
// Pulling the list down past its top by 150 units reloads the screen (when the list asks for it).
//
// Each list gives its parameters (slot base and step, the build delay of the fly-in, the pull
// reload) and two operations: the renderer draws a row's content from its data (the row is
// already marked shown), the remover (optional) tidies up before the module empties the row.
//
// Lifetime: made by a screen, held by it (shared_ptr). Rows are owned by the content group; the
// module holds the scroll view weakly, and its per-frame step ends by itself once the owner or
// the scroll view is gone. A late answer (a portrait, a logo) that captured a row's `generation`
// checks `isCurrent` before it draws: emptying a row bumps the generation.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/display.h"
#include "platform/timers.h"
#include "platform/widget/scroll_view.h"

namespace game::elections {

struct Row {
    int id = 0;  // place in build order, from 1; its parity picks the side it flies in from
    nlohmann::json data;
    platform::GroupPtr group;      // inside the scroll view's content group
    bool isAnimated = false;       // its fly-in runs: the step and reRender leave it alone
    bool alreadyAnimated = false;  // it has flown in once (never cleared)
    double fnX = 0, fnY = 0;       // the slot
    unsigned generation = 0;       // bumped each time the row is emptied
    bool stale = false;            // reRender asked while it flew: emptied when the flight ends
    bool shown() const { return group && !group->isRemoved() && group->isVisible; }
};
using RowPtr = std::shared_ptr<Row>;

// Whether a late answer that captured (row, generation) may still draw into the row.
bool isCurrent(const std::weak_ptr<Row>& row, unsigned generation);

struct SliderRowsOptions {
    platform::ObjectPtr owner;  // the screen's view
    std::shared_ptr<platform::widget::ScrollView> scrollView;
    double slotBase = 0, slotStep = 0;  // fnY = base + (place - 1) * step
    std::optional<double> slotX;        // default: _W / 2 - 0.5
    double buildDelayMs = 0;            // rows 1..10 fly in after buildDelayMs + 200 * id
    std::function<void(const RowPtr&)> renderer;
    std::function<void(const RowPtr&)> remover;  // optional, before the children go
    // The pull: the background follows it; at pullDistance the step stops and onPull runs once.
    // No onPull: no pull step (the promise board).
    platform::GroupPtr background;
    platform::ObjectPtr pullHint;  // shown only while the pull uncovers it
    std::function<void()> onPull;
    double pullDistance = 150;
    double bandHeight = 0;  // 0: the content height _H
};

class SliderRows : public std::enable_shared_from_this<SliderRows> {
  public:
    static std::shared_ptr<SliderRows> create(SliderRowsOptions options);
    // The list's scroll view: top 110, left 0.5, width _W + 5, height _H - 100, friction 0.9,
    // vertical only, no background of its own.
    static platform::widget::ScrollViewOptions scrollViewOptions();

    // Builds the next row (id = count + 1), hidden at its slot; rows 1..10 are drawn at once and
    // fly in after the build delay.
    RowPtr addRow(nlohmann::json data);
    const std::vector<RowPtr>& rows() const { return rows_; }

    // `rowVirtualizer` as a per-frame listener.
    void start();
    void stop();
    bool isRunning() const { return frameListener_ != 0; }
    // One pass of the per-frame step (the listener calls it; tests may too).
    void step();
    // Empties every row that is not flying in (a flying row once its flight ends); the step
    // draws those near the band again.
    void reRender();

    // Gives the row the slot of `place` (1-based) and moves its y there in timeMs (outBack);
    // x is not animated. Hidden rows move too.
    void moveToSlot(const RowPtr& row, size_t place, double timeMs = 1000);
    double slotY(size_t place) const {
        return options_.slotBase + (static_cast<double>(place) - 1) * options_.slotStep;
    }
    double slotX() const;

    // Draws / empties one row (renderer / remover), as the step does.
    void render(const RowPtr& row);
    void empty(const RowPtr& row);
    // Puts the row at its fly-in start (steps 1-2), then runs the flight after delayMs.
    void flyIn(const RowPtr& row, double delayMs);

    std::shared_ptr<platform::widget::ScrollView> scrollView() const { return options_.scrollView; }

  private:
    explicit SliderRows(SliderRowsOptions options) : options_(std::move(options)) {}
    bool alive() const;
    SliderRowsOptions options_;
    std::vector<RowPtr> rows_;
    platform::FrameListenerId frameListener_ = 0;
    double backgroundBaseY_ = 0;
    bool pulled_ = false;
};

// Makes a drag that starts on `object` scroll the list: a move of more than 10 units vertically
// from where the finger went down hands the touch to the scroll view. Put it on a child of a
// pressable group (the group's own press listener sees every phase first otherwise).
void handTouchToScroll(const platform::ObjectPtr& object,
                       const std::weak_ptr<platform::widget::ScrollView>& scrollView);

}  // namespace game::elections
