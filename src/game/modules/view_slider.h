// The rows of the seven political views (`ViewSlider`): a coloured band with an arc-shaped
// track, the two end icons, a knob and five touchable positions, and the label above. A tap on
// a position writes the axis's setting at once; onboarding step 2 and the party creation form
// draw the same block. The block is owned by the group it is drawn into.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/widget/scroll_view.h"

namespace game::view_slider {

// Positions on the track: offsets from the row's centre and the scale of knob and square.
struct Position {
    double x, y, scale;
};
inline constexpr std::array<Position, 5> kPositions{
    {{-179, 21, 1}, {-84.5, 24, 0.88}, {-1.5, 27.5, 0.8}, {82, 24, 0.88}, {178.5, 21, 1}}};

// The stored value of an axis (1..7), a value outside 1..5 read and written as 3.
int storedValue(int axis);

// A row's label text: the title and ":", then the level word and the pole word.
struct LabelText {
    std::string title;  // with the ":"
    std::string value;
};
LabelText labelText(int axis, int value);

struct Row {
    platform::GroupPtr group;
    std::shared_ptr<platform::ImageObject> knob, leftIcon, rightIcon;
    std::array<platform::ObjectPtr, 5> squares;
    platform::GroupPtr label;
};

class Block {
  public:
    // Draws the seven rows into `parent`, row k centred at (0, firstY + (k - 1) * gap);
    // drags on the positions go to `scroll` when given.
    static std::shared_ptr<Block> draw(const platform::GroupPtr& parent, double firstY, double gap,
                                       std::weak_ptr<platform::widget::ScrollView> scroll = {});
    // Redraws the seven labels from the settings (`printValues`).
    void printValues();
    const std::vector<Row>& rows() const { return rows_; }

  private:
    void choose(int axis, int value);
    std::vector<Row> rows_;
};

}  // namespace game::view_slider
