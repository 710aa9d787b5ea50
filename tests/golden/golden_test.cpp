// The golden-image check: a missing golden fails unless the update switch asks for it, and every
// failure leaves the actual frame and a diff image behind.
#include "support/golden.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

platform::Bitmap solid(int w, int h, uint32_t argb) {
    platform::Bitmap b;
    b.width = w;
    b.height = h;
    b.stride = w * 4;
    b.pixels.resize(static_cast<size_t>(b.stride) * h);
    for (int i = 0; i < w * h; ++i) reinterpret_cast<uint32_t*>(b.pixels.data())[i] = argb;
    return b;
}

// A scratch folder and the update switch set as the test says, both restored afterwards.
class Golden : public testing::Test {
  protected:
    Golden() {
        dir = fs::temp_directory_path() / ("quorvane-golden-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (const char* v = std::getenv("QUORVANE_UPDATE_GOLDEN")) saved = v;
        unsetenv("QUORVANE_UPDATE_GOLDEN");
        opts = {(dir / "golden").string(), (dir / "failures").string(), 3, 0};
    }
    ~Golden() override {
        if (saved)
            setenv("QUORVANE_UPDATE_GOLDEN", saved->c_str(), 1);
        else
            unsetenv("QUORVANE_UPDATE_GOLDEN");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::optional<std::string> saved;
    golden::CheckOptions opts;
};

TEST_F(Golden, AMissingGoldenFailsAndIsNotWritten) {
    const auto frame = solid(8, 8, 0xFF336699);
    const std::string problem = golden::check(frame, "shot", opts);
    EXPECT_NE(problem.find("no readable golden"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(dir / "golden" / "shot.png"));
    EXPECT_TRUE(fs::exists(dir / "failures" / "shot.actual.png"));  // to look at, or to adopt
    // Asking again still fails: nothing was written behind the test's back.
    EXPECT_NE(golden::check(frame, "shot", opts), "");
}

TEST_F(Golden, TheUpdateSwitchWritesAndThenTheGoldenHolds) {
    const auto frame = solid(8, 8, 0xFF336699);
    setenv("QUORVANE_UPDATE_GOLDEN", "0", 1);  // only "1" counts
    EXPECT_NE(golden::check(frame, "shot", opts), "");
    setenv("QUORVANE_UPDATE_GOLDEN", "1", 1);
    EXPECT_EQ(golden::check(frame, "shot", opts), "");
    EXPECT_TRUE(fs::exists(dir / "golden" / "shot.png"));
    unsetenv("QUORVANE_UPDATE_GOLDEN");
    EXPECT_EQ(golden::check(frame, "shot", opts), "");
    // Removing it makes the same check fail again.
    fs::remove(dir / "golden" / "shot.png");
    EXPECT_NE(golden::check(frame, "shot", opts), "");
}

TEST_F(Golden, AMismatchWritesTheActualFrameAndADiffBesideIt) {
    setenv("QUORVANE_UPDATE_GOLDEN", "1", 1);
    ASSERT_EQ(golden::check(solid(8, 8, 0xFF000000), "shot", opts), "");
    unsetenv("QUORVANE_UPDATE_GOLDEN");
    struct Case {
        platform::Bitmap frame;
        bool passes;
    } cases[] = {
        {solid(8, 8, 0xFF020202), true},   // within the tolerance
        {solid(8, 8, 0xFFFFFFFF), false},  // every pixel off
        {solid(9, 8, 0xFF000000), false},  // another size
    };
    for (auto& c : cases) {
        fs::remove_all(dir / "failures");
        const std::string problem = golden::check(c.frame, "shot", opts);
        EXPECT_EQ(problem.empty(), c.passes) << problem;
        EXPECT_EQ(fs::exists(dir / "failures" / "shot.actual.png"), !c.passes);
        EXPECT_EQ(fs::exists(dir / "failures" / "shot.diff.png"), !c.passes);
        if (!c.passes) {
            EXPECT_NE(problem.find("shot.diff.png"), std::string::npos) << problem;
        }
    }
    auto diff = platform::Bitmap::loadPng((dir / "failures" / "shot.diff.png").string());
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->width, 9);  // as large as the larger picture
}

}  // namespace
