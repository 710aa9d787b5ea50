// Screenshot tests: comparing a frame with a golden PNG kept under tests/, within a tolerance,
// and checking that every text of the screen fits (platform/layout_check.h).
//
// A golden is written only when QUORVANE_UPDATE_GOLDEN=1 is set; a missing golden is a failure,
// so deleting one makes its test fail. On any failure the actual frame and a diff image are
// written side by side into a failures folder of the working directory, and the message says
// where. Most tests want one call:
//
//     golden::expectScreen(*rt, "game/cards/golden/level_up");
//
// which draws the runtime, compares its frame with tests/game/cards/golden/level_up.png and runs
// the layout check over the stage, adding a test failure for each problem.
#pragma once

#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/layout_check.h"

namespace platform {
class Runtime;
class DisplayObject;
}  // namespace platform

namespace golden {

struct Difference {
    int maxChannel = 0;   // largest difference of one channel
    long pixelsOver = 0;  // pixels with a channel over the tolerance
};

// Pixel by pixel over premultiplied ARGB; pictures of different sizes differ everywhere.
Difference compare(const platform::Bitmap& a, const platform::Bitmap& b, int tolerance);
// Red where the pictures differ (and where only one of them has pixels), a dim copy of the
// golden elsewhere; as large as the larger of the two.
platform::Bitmap diffImage(const platform::Bitmap& golden, const platform::Bitmap& actual);

// True when QUORVANE_UPDATE_GOLDEN=1 asks for goldens to be (re)written.
bool updating();

struct CheckOptions {
    std::string folder;       // relative to tests/ (e.g. "game/gui/golden"), or absolute
    std::string failuresDir;  // under the working directory (e.g. "gui-failures"), or absolute
    int tolerance = 3;
    long allowedPixels = 0;  // pixels allowed over the tolerance (antialiasing noise)
};

// "" when the frame matches <folder>/<name>.png, else the reason with the paths written.
std::string check(const platform::Bitmap& frame, const std::string& name, const CheckOptions& o);

// Each layout problem of the runtime's stage as one line; empty when every text fits.
std::vector<std::string> layoutProblems(const platform::Runtime& rt,
                                        const std::vector<const platform::DisplayObject*>& held = {});

// The layout check of a screen with a layer over it (a popup layer, a dimmed overlay): the layer
// on its own against the visible screen and, with `screenUnder`, the screen with the layer
// hidden for the while. A null layer or a group with nothing in it: the whole screen.
std::vector<platform::layoutcheck::Finding> layerFindings(platform::Runtime& rt,
                                                          platform::DisplayObject* layer,
                                                          bool screenUnder = true);

struct ScreenOptions {
    int tolerance = 3;
    long allowedPixels = 40;
    bool layout = true;  // false: compare the picture only
    // Objects a drag holds above the layout (see platform/layout_check.h).
    std::vector<const platform::DisplayObject*> held;
};

// Draws the runtime, compares with tests/<goldenPath>.png (failures under
// golden-failures/<goldenPath's folder>) and runs the layout check; adds a gtest failure per
// problem. True when all is well.
bool expectScreen(platform::Runtime& rt, const std::string& goldenPath, const ScreenOptions& o = {});

}  // namespace golden
