// The runtime: one object owning the clock, the stage, scenes, input, timers, transitions,
// per-frame listeners, the renderer and the services of one run. One thread, one loop.
// Each frame, in order: input, finished network transfers (pollers), due timers, transitions,
// per-frame listeners, then drawing if anything changed.
// Several runtimes may live in one process (tests); code reaches "the" runtime through
// platform::runtime(), which the entry point (or a test) sets with makeCurrent().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/system.h"
#include "platform/timers.h"
#include "platform/transitions.h"

namespace platform {

// The width of the content area in units, whatever the screen: the one place it is written.
inline constexpr double kContentWidth = 768.0;

class Renderer;

struct RuntimeOptions {
    bool virtualTime = true;
    SystemInfo system = SystemInfo::host();
    Folders folders;  // empty documents: Folders::make() defaults
    Config config;    // empty: Config::load()
    bool loadConfig = true;
    bool render = true;  // false: no renderer at all (pure logic tests)
};

class Runtime {
  public:
    explicit Runtime(RuntimeOptions opts = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void makeCurrent();
    static bool hasCurrent();

    Clock clock;
    Timers timers;
    Transitions transitions;
    FrameListeners frames;
    Input input{this};
    SystemInfo system;
    Folders folders;
    Config config;
    ImageCache images;

    // Root of the display tree.
    const GroupPtr& stage() const { return stage_; }
    SceneManager& scenes() { return *scenes_; }
    Renderer* renderer() { return renderer_.get(); }

    // Content area: 768 wide, 768 x pixelHeight / pixelWidth high, letterboxed and centred.
    // Since the height follows the screen's aspect, the content fills the screen exactly: the
    // visible origin is (0, 0) and the actual content size is the content size.
    double contentWidth() const { return kContentWidth; }
    double contentHeight() const;
    double actualContentWidth() const;
    double actualContentHeight() const;
    double screenOriginX() const;
    double screenOriginY() const;
    // Content units per screen pixel and back.
    double pixelScale() const;  // pixels per content unit
    // Changes the screen's pixel size (resizes the renderer); throws std::invalid_argument
    // "Invalid pixel size" for a size that is not positive.
    void setPixelSize(int w, int h);

    // Absolute path of a file under a base folder ("" for a name that escapes it).
    std::string pathFor(const std::string& name, BaseDir base) const;

    // Hooks run each frame right after input: network transfers, audio completions, services.
    using PollerId = uint64_t;
    PollerId addPoller(std::function<void()> fn);
    bool removePoller(PollerId id);

    // Runs one frame: advances a virtual clock by dtMs (a real clock syncs), then the loop.
    void step(double dtMs = Clock::kFrameMs);
    // Virtual time: runs whole frames of 16.67 ms until `ms` more have passed; the part of a
    // frame left over is carried to the next call, so advance(100) twice equals advance(200).
    void advance(double ms);
    // Draws now if anything changed (the window calls it after step()).
    bool draw();

    // The run ends after the current frame (window close, headless end).
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // Finds an object by name anywhere on the stage.
    ObjectPtr findByName(const std::string& name) const;

    uint64_t frameCount() const { return frameCount_; }

  private:
    static void teardown(DisplayObject& obj);
    GroupPtr stage_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<Renderer> renderer_;
    struct Poller {
        PollerId id;
        std::shared_ptr<std::function<void()>> fn;
    };
    std::vector<Poller> pollers_;
    PollerId nextPoller_ = 1;
    bool quit_ = false;
    uint64_t frameCount_ = 0;
    double advanceCarryMs_ = 0;
};

// The current runtime; calling it with none set is a programmer error (throws logic_error).
Runtime& runtime();

}  // namespace platform
