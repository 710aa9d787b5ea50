// A logic-only runtime (no renderer) with its own data folder, made current for display::.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace platform::testing {

// Gives each test its own runtime and data folder. SetUp() builds both before the test body runs,
// and TearDown() destroys them in the reverse order. A derived fixture that overrides either one
// has to call the version here.
class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name together keep tests apart, even when several test
        // processes run at once.
        dir_ = std::filesystem::temp_directory_path() /
               ("disp-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Process ids are reused, so an earlier run that was cut short may have left a folder of
        // the same name.
        std::filesystem::remove_all(dir_);
        RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        o.folders = Folders::make(dir_.string());
        o.folders.ensure();
        rt_ = std::make_unique<Runtime>(std::move(o));
        // The display:: constructors take no runtime argument and use the current one, so this
        // must come before the first of them.
        rt_->makeCurrent();
    }
    void TearDown() override {
        // The runtime goes first, so that it no longer exists when its folder is deleted.
        rt_.reset();
        std::error_code ec;
        // With an error code this overload reports a failure instead of throwing, so a failed
        // cleanup does not fail the test.
        std::filesystem::remove_all(dir_, ec);
    }

    Runtime& rt() { return *rt_; }
    const GroupPtr& stage() { return rt_->stage(); }

    // Writes a PNG into the documents folder; `white(x, y)` decides each pixel (else black).
    template <class F>
    void writePng(const std::string& name, int w, int h, F white) {
        Bitmap b;
        b.width = w;
        b.height = h;
        b.stride = w * 4;
        // The cast comes before the multiplication, so the size is computed as size_t and not as
        // int.
        b.pixels.assign(static_cast<size_t>(b.stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t v = white(x, y) ? 255 : 0;
                // Four bytes per pixel, row after row: in a 30-wide picture, pixel (2, 1) starts
                // at 1 * 120 + 2 * 4 = 128.
                uint8_t* p = &b.pixels[static_cast<size_t>(y) * b.stride + x * 4];
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        auto path = std::filesystem::path(rt_->folders.documents) / name;
        std::filesystem::create_directories(path.parent_path());
        // A failed ASSERT leaves only this helper; the calling test records the failure and runs
        // on.
        ASSERT_TRUE(b.savePng(path.string()));
    }
    // For tests that care about a picture's size and not its contents: all pixels are white.
    void writePng(const std::string& name, int w, int h) {
        writePng(name, w, h, [](int, int) { return true; });
    }
    void writeFile(const std::string& name, const std::string& text);

    std::filesystem::path dir_;
    std::unique_ptr<Runtime> rt_;
};

// Defined outside the class in a header, so it must be inline to be included by several test
// files. An existing file is overwritten.
inline void RuntimeTest::writeFile(const std::string& name, const std::string& text) {
    auto path = std::filesystem::path(rt_->folders.documents) / name;
    std::filesystem::create_directories(path.parent_path());
    FILE* f = std::fopen(path.string().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

}  // namespace platform::testing
