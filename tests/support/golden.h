// Screenshot tests: comparing a frame with a golden PNG kept under tests/, within a tolerance.
// A missing golden, or QUORVANE_UPDATE_GOLDEN=1, writes it; a mismatch writes the actual frame
// and a diff image into a failures folder of the working directory and says where.
#pragma once

#include <string>

#include "platform/bitmap.h"

namespace golden {

struct Difference {
    int maxChannel = 0;   // largest difference of one channel
    long pixelsOver = 0;  // pixels with a channel over the tolerance
};

// Pixel by pixel over premultiplied ARGB; pictures of different sizes differ everywhere.
Difference compare(const platform::Bitmap& a, const platform::Bitmap& b, int tolerance);
// Red where the pictures differ, a dim copy of the golden elsewhere.
platform::Bitmap diffImage(const platform::Bitmap& golden, const platform::Bitmap& actual);

struct CheckOptions {
    std::string folder;       // relative to tests/, e.g. "game/gui/golden"
    std::string failuresDir;  // under the working directory, e.g. "gui-failures"
    int tolerance = 3;
    long allowedPixels = 0;  // pixels allowed over the tolerance (antialiasing noise)
};

// "" when the frame matches <folder>/<name>.png, else the reason with the paths written.
std::string check(const platform::Bitmap& frame, const std::string& name, const CheckOptions& o);

}  // namespace golden
