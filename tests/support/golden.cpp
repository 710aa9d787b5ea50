#include "support/golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace golden {

namespace fs = std::filesystem;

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
            uint32_t g = a.pixels[y * a.stride + x * 4 + 1] / 4;
            uint32_t red = static_cast<uint32_t>(std::min(255, 64 + worst * 4));
            uint32_t px = worst ? (0xFF000000u | (red << 16)) : (0xFF000000u | (g << 16) | (g << 8) | g);
            reinterpret_cast<uint32_t*>(d.pixels.data() + static_cast<size_t>(y) * d.stride)[x] = px;
        }
    return d;
}

std::string check(const platform::Bitmap& frame, const std::string& name, const CheckOptions& o) {
    const std::string golden = std::string(QUORVANE_TEST_DIR) + "/" + o.folder + "/" + name + ".png";
    const char* update = std::getenv("QUORVANE_UPDATE_GOLDEN");
    if ((update && std::string(update) == "1") || !fs::exists(golden)) {
        fs::create_directories(fs::path(golden).parent_path());
        return frame.savePng(golden) ? "" : "cannot write golden " + golden;
    }
    auto expected = platform::Bitmap::loadPng(golden);
    if (!expected) return "cannot read golden " + golden;
    const Difference d = compare(*expected, frame, o.tolerance);
    if (d.pixelsOver <= o.allowedPixels) return "";
    const fs::path out = fs::current_path() / o.failuresDir;
    fs::create_directories(out);
    const std::string actual = (out / (name + ".actual.png")).string();
    const std::string diff = (out / (name + ".diff.png")).string();
    frame.savePng(actual);
    if (expected->width == frame.width && expected->height == frame.height)
        diffImage(*expected, frame).savePng(diff);
    std::ostringstream msg;
    msg << name << ": " << d.pixelsOver << " pixels differ (max channel difference " << d.maxChannel
        << "); golden " << golden << ", actual " << actual << ", diff " << diff;
    return msg.str();
}

}  // namespace golden
