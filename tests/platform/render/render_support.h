// Helpers of the renderer tests: runtimes of a given pixel size, generated bitmaps and image
// files, and comparison against golden PNGs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/runtime.h"
#include "support/golden.h"

namespace rendertest {

// A runtime drawing w x h pixels, current, with its resources in a fresh folder.
struct TestRuntime {
    TestRuntime(int w, int h);
    ~TestRuntime();
    platform::Runtime& rt() { return *runtime; }
    platform::Renderer& renderer();
    std::string resources;  // folder of resource files the test writes
    std::unique_ptr<platform::Runtime> runtime;
};

// ARGB32 premultiplied bitmap from a function giving straight (r, g, b, a) bytes.
std::shared_ptr<platform::Bitmap> makeBitmap(int w, int h, const std::function<uint32_t(int x, int y)>& argb);
uint32_t argb(int a, int r, int g, int b);
// The pixel at (x, y) as straight-alpha 0xAARRGGBB.
uint32_t pixel(const platform::Bitmap& b, int x, int y);

using golden::compare;
using golden::Difference;

// Compares the frame with tests/platform/render/golden/<name>.png (support/golden.h): a missing
// golden fails, QUORVANE_UPDATE_GOLDEN=1 writes it; a failure writes <name>.actual.png and
// <name>.diff.png into render-failures/ of the working directory and says where.
std::string checkGolden(const platform::Bitmap& frame, const std::string& name, int tolerance = 3);

}  // namespace rendertest
