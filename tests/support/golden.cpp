/*
 * Judges a rendered frame against a stored picture and turns mismatches into test failures.
 * expectScreen draws the runtime, passes the frame to check and then adds the layout findings. In
 * update mode check writes the stored picture; otherwise it loads it, counts differing pixels with
 * compare, and on a mismatch leaves the actual frame and a diffImage on disk. Relative golden
 * paths start at the compiled-in test folder, relative failure paths at the working directory.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/layout_check.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

namespace golden {

namespace fs = std::filesystem;

namespace {

fs::path underTests(const std::string& p) {
    return fs::path(p).is_absolute() ? fs::path(p) : fs::path(QUORVANE_TEST_DIR) / p;
}

fs::path underWorkingDir(const std::string& p) {
    return fs::path(p).is_absolute() ? fs::path(p) : fs::current_path() / p;
}

// Past the right or bottom edge this gives 0, which lets diffImage walk the larger of two
// pictures. Negative coordinates are not checked, so callers start at zero.
uint32_t pixelAt(const platform::Bitmap& b, int x, int y) {
    if (x >= b.width || y >= b.height) return 0;
    return reinterpret_cast<const uint32_t*>(b.pixels.data() + static_cast<size_t>(y) * b.stride)[x];
}

}  // namespace

Difference compare(const platform::Bitmap& a, const platform::Bitmap& b, int tolerance) {
    Difference d;
    // A size mismatch counts the larger area whatever the tolerance: 10x10 against 10x12 gives 120
    // pixels over.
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
            // A pixel counts once, by its worst channel: with tolerance 3, differences of 2, 3, 5
            // and 0 add one to pixelsOver, while 3 in every channel adds none.
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(ra[x * 4 + c] - rb[x * 4 + c]));
            d.maxChannel = std::max(d.maxChannel, worst);
            if (worst > tolerance) ++d.pixelsOver;
        }
    }
    return d;
}

platform::Bitmap diffImage(const platform::Bitmap& a, const platform::Bitmap& b) {
    platform::Bitmap d;
    d.width = std::max(a.width, b.width);
    d.height = std::max(a.height, b.height);
    d.stride = d.width * 4;
    d.pixels.assign(static_cast<size_t>(d.stride) * d.height, 0);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // Outside the overlap worst stays 255, so an area that one picture lacks comes out in
            // full red.
            const bool both = x < a.width && y < a.height && x < b.width && y < b.height;
            const uint32_t pa = pixelAt(a, x, y), pb = pixelAt(b, x, y);
            int worst = 255;
            if (both) {
                worst = 0;
                for (int s = 0; s < 32; s += 8)
                    worst = std::max(worst, std::abs(int((pa >> s) & 255) - int((pb >> s) & 255)));
            }
            const uint32_t g = ((pa >> 8) & 255) / 4;
            // A difference of 1 already gives red 68, and 48 or more saturates at 255. The
            // tolerance plays no part, so the diff also marks pixels that compare let pass.
            const uint32_t red = static_cast<uint32_t>(std::min(255, 64 + worst * 4));
            const uint32_t px =
                worst ? (0xFF000000u | (red << 16)) : (0xFF000000u | (g << 16) | (g << 8) | g);
            reinterpret_cast<uint32_t*>(d.pixels.data() + static_cast<size_t>(y) * d.stride)[x] = px;
        }
    return d;
}

bool updating() {
    const char* update = std::getenv("QUORVANE_UPDATE_GOLDEN");
    // The value must be exactly 1; unset, empty or "true" leaves the goldens alone.
    return update && std::string(update) == "1";
}

std::string check(const platform::Bitmap& frame, const std::string& name, const CheckOptions& o) {
    const fs::path golden = underTests(o.folder) / (name + ".png");
    // Update mode returns before any comparison, so it passes whenever the picture can be written.
    if (updating()) {
        fs::create_directories(golden.parent_path());
        return frame.savePng(golden.string()) ? "" : "cannot write golden " + golden.string();
    }
    std::shared_ptr<platform::Bitmap> expected;
    if (fs::exists(golden)) expected = platform::Bitmap::loadPng(golden.string());
    Difference d;
    if (expected) {
        d = compare(*expected, frame, o.tolerance);
        if (d.pixelsOver <= o.allowedPixels) return "";
    }
    // A failure: the actual frame and, when there is a golden, the diff side by side.
    const fs::path out = underWorkingDir(o.failuresDir);
    fs::create_directories(out);
    const std::string actual = (out / (name + ".actual.png")).string();
    const std::string diff = (out / (name + ".diff.png")).string();
    std::error_code ec;
    // Without a golden no new diff is drawn, and one from an earlier run would look current.
    fs::remove(diff, ec);
    frame.savePng(actual);
    std::ostringstream msg;
    if (!expected) {
        msg << name << ": no readable golden " << golden.string()
            << " (QUORVANE_UPDATE_GOLDEN=1 writes it); actual " << actual;
        return msg.str();
    }
    diffImage(*expected, frame).savePng(diff);
    msg << name << ": " << d.pixelsOver << " pixels differ (max channel difference " << d.maxChannel;
    if (expected->width != frame.width || expected->height != frame.height)
        msg << "; golden " << expected->width << "x" << expected->height << ", actual " << frame.width << "x"
            << frame.height;
    msg << "); golden " << golden.string() << ", actual " << actual << ", diff " << diff;
    return msg.str();
}

std::vector<std::string> layoutProblems(const platform::Runtime& rt,
                                        const std::vector<const platform::DisplayObject*>& held) {
    platform::layoutcheck::Options lo;
    lo.held = held;
    std::vector<std::string> out;
    for (const auto& f : platform::layoutcheck::run(rt, lo)) out.push_back(f.describe());
    return out;
}

std::vector<platform::layoutcheck::Finding> layerFindings(platform::Runtime& rt,
                                                          platform::DisplayObject* layer, bool screenUnder) {
    auto* group = dynamic_cast<platform::Group*>(layer);
    // An object that is not a group also gives a null cast, but it is still checked on its own
    // below.
    if (!layer || (group && group->numChildren() == 0)) return platform::layoutcheck::run(rt);
    const platform::Bounds screen{rt.screenOriginX(), rt.screenOriginY(),
                                  rt.screenOriginX() + rt.actualContentWidth(),
                                  rt.screenOriginY() + rt.actualContentHeight()};
    auto out = platform::layoutcheck::run(*layer, screen);
    if (screenUnder) {
        const bool wasVisible = layer->isVisible;
        layer->isVisible = false;
        auto under = platform::layoutcheck::run(rt);
        // Restores the earlier value instead of true, so a layer that was already hidden stays
        // hidden.
        layer->isVisible = wasVisible;
        out.insert(out.end(), under.begin(), under.end());
    }
    return out;
}

bool expectScreen(platform::Runtime& rt, const std::string& goldenPath, const ScreenOptions& o) {
    fs::path p(goldenPath);
    // check appends ".png" itself. Other endings stay, so a name like "v1.2" is kept whole.
    if (p.extension() == ".png") p.replace_extension();
    bool ok = true;
    if (!rt.renderer()) {
        ADD_FAILURE() << goldenPath << ": the runtime draws nothing (render off)";
        return false;
    }
    rt.draw();
    // The braces fill CheckOptions by position. "game/cards/golden/level_up" gives the folder
    // "game/cards/golden" and failures under "golden-failures/game/cards/golden".
    const std::string problem =
        check(rt.renderer()->frame(), p.filename().string(),
              {p.parent_path().string(), (fs::path("golden-failures") / p.parent_path()).string(),
               o.tolerance, o.allowedPixels});
    if (!problem.empty()) {
        ADD_FAILURE() << problem;
        ok = false;
    }
    // A picture mismatch does not end the function, so one run reports picture and layout problems
    // together.
    if (!o.layout) return ok;
    for (const auto& line : layoutProblems(rt, o.held)) {
        ADD_FAILURE() << p.string() << ": layout: " << line;
        ok = false;
    }
    return ok;
}

}  // namespace golden
