/*
 * Gives render tests a runtime with folders of its own, bitmaps made from a function, and pixel
 * and golden-image checks. Colours pass in and out as straight ARGB words, while bitmaps hold them
 * premultiplied, so makeBitmap and pixel convert in opposite directions.
 */
#include "render_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/renderer.h"

namespace fs = std::filesystem;

namespace rendertest {

namespace {

std::string freshFolder() {
    static int counter = 0;
    // The process id keeps parallel test runs apart, the counter the runtimes within one process.
    // Leftovers under the same name are removed first.
    fs::path p = fs::temp_directory_path() /
                 ("quorvane-render-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

}  // namespace

TestRuntime::TestRuntime(int w, int h) {
    std::string root = freshFolder();
    resources = root + "/resources";
    fs::create_directories(resources);
    platform::RuntimeOptions opts;
    opts.loadConfig = false;
    opts.system.pixelWidth = w;
    opts.system.pixelHeight = h;
    opts.folders = platform::Folders::make(root + "/data", resources);
    runtime = std::make_unique<platform::Runtime>(opts);
    runtime->makeCurrent();
}

TestRuntime::~TestRuntime() {
    std::string root = fs::path(resources).parent_path().string();
    // The runtime must end before its folders are deleted; as a member it would otherwise outlive
    // this body.
    runtime.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

platform::Renderer& TestRuntime::renderer() {
    return *runtime->renderer();
}

// Each part must be 0 to 255: nothing is masked, so a larger value spills into its neighbour.
uint32_t argb(int a, int r, int g, int b) {
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

std::shared_ptr<platform::Bitmap> makeBitmap(int w, int h, const std::function<uint32_t(int, int)>& fn) {
    auto bmp = std::make_shared<platform::Bitmap>();
    bmp->width = w;
    bmp->height = h;
    bmp->stride = w * 4;
    bmp->pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = fn(x, y);
            uint32_t a = c >> 24;
            // Rounds down: 200 at alpha 128 becomes 100.
            auto pm = [&](int shift) { return ((c >> shift) & 255) * a / 255; };
            uint32_t p = (a << 24) | (pm(16) << 16) | (pm(8) << 8) | pm(0);
            reinterpret_cast<uint32_t*>(bmp->pixels.data() + static_cast<size_t>(y) * bmp->stride)[x] = p;
        }
    return bmp;
}

uint32_t pixel(const platform::Bitmap& b, int x, int y) {
    uint32_t p = reinterpret_cast<const uint32_t*>(b.pixels.data() + static_cast<size_t>(y) * b.stride)[x];
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    // Rounds to nearest, yet can't restore what was cut off: 100 at alpha 128 reads as 199, not
    // 200.
    auto un = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 255) * 255 + a / 2) / a); };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
}

std::string checkGolden(const platform::Bitmap& frame, const std::string& name, int tolerance) {
    return golden::check(frame, name, {"platform/render/golden", "render-failures", tolerance, 0});
}

}  // namespace rendertest
