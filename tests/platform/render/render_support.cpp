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
    runtime.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

platform::Renderer& TestRuntime::renderer() {
    return *runtime->renderer();
}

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
    auto un = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 255) * 255 + a / 2) / a); };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
}

Difference compare(const platform::Bitmap& a, const platform::Bitmap& b, int tolerance) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.maxChannel = 255;
        d.pixelsOver = 1L * std::max(a.width * a.height, b.width * b.height);
        return d;
    }
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* ra = a.pixels.data() + static_cast<size_t>(y) * a.stride;
        const uint8_t* rb = b.pixels.data() + static_cast<size_t>(y) * b.stride;
        for (int x = 0; x < a.width; ++x) {
            int worst = 0;
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(ra[x * 4 + c] - rb[x * 4 + c]));
            d.maxChannel = std::max(d.maxChannel, worst);
            if (worst > tolerance) ++d.pixelsOver;
        }
    }
    return d;
}

namespace {

platform::Bitmap diffImage(const platform::Bitmap& a, const platform::Bitmap& b) {
    platform::Bitmap d;
    d.width = a.width;
    d.height = a.height;
    d.stride = a.width * 4;
    d.pixels.assign(static_cast<size_t>(d.stride) * d.height, 0);
    for (int y = 0; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x) {
            int worst = 0;
            for (int c = 0; c < 4; ++c)
                worst = std::max(
                    worst, std::abs(a.pixels[y * a.stride + x * 4 + c] - b.pixels[y * b.stride + x * 4 + c]));
            // Red where they differ, a faint copy of the golden elsewhere.
            uint32_t g = a.pixels[y * a.stride + x * 4 + 1] / 4;
            uint32_t px = worst ? argb(255, std::min(255, 64 + worst * 4), 0, 0) : argb(255, g, g, g);
            reinterpret_cast<uint32_t*>(d.pixels.data() + static_cast<size_t>(y) * d.stride)[x] = px;
        }
    return d;
}

}  // namespace

std::string checkGolden(const platform::Bitmap& frame, const std::string& name, int tolerance) {
    std::string golden = std::string(QUORVANE_TEST_DIR) + "/platform/render/golden/" + name + ".png";
    const char* update = std::getenv("QUORVANE_UPDATE_GOLDEN");
    bool rewrite = update && std::string(update) == "1";
    if (rewrite || !fs::exists(golden)) {
        fs::create_directories(fs::path(golden).parent_path());
        if (!frame.savePng(golden)) return "cannot write golden " + golden;
        return "";
    }
    auto expected = platform::Bitmap::loadPng(golden);
    if (!expected) return "cannot read golden " + golden;
    Difference d = compare(*expected, frame, tolerance);
    if (d.pixelsOver == 0) return "";
    fs::path out = fs::current_path() / "render-failures";
    fs::create_directories(out);
    std::string actual = (out / (name + ".actual.png")).string();
    std::string diff = (out / (name + ".diff.png")).string();
    frame.savePng(actual);
    if (expected->width == frame.width && expected->height == frame.height)
        diffImage(*expected, frame).savePng(diff);
    std::ostringstream msg;
    msg << name << ": " << d.pixelsOver << " pixels differ (max channel difference " << d.maxChannel
        << "); golden " << golden << ", actual " << actual << ", diff " << diff;
    return msg.str();
}

}  // namespace rendertest
