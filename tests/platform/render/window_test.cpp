// The window's input mapping, driven through SDL's event queue on the dummy video driver.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "render_support.h"

using namespace platform;

namespace {

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x, e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x, e.button.y = y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&e);
}

void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}

TEST(Window, MouseKeysTextAndCloseReachTheRuntime) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    rendertest::TestRuntime t(384, 512);  // half a pixel per content unit, virtual clock
    auto pad = display::newRect(nullptr, 384, 512, 768, 1024);
    pad->setFillColor(0.2, 0.2, 0.2);
    std::vector<std::string> phases;
    std::vector<Point> points;
    pad->addEventListener(EventKind::Touch, [&](Event& e) {
        phases.push_back(toString(e.phase));
        points.push_back({e.x, e.y});
        EXPECT_EQ(e.id, 1);
        return true;
    });
    std::vector<std::string> keys;
    t.rt().input.addRuntimeListener(EventKind::Key, [&](Event& e) {
        keys.push_back(e.keyName + (e.isCommandDown ? "+command" : ""));
        return false;
    });

    Window w(t.rt(), "test", 384, 512);
    if (!w.ok()) GTEST_SKIP() << "no SDL video driver";
    std::string typed;
    w.setTextInputSink([&](const std::string& s) { typed += s; });

    pushMouse(SDL_MOUSEMOTION, 10, 10);  // hovering is not touching
    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 200);
    pushMouse(SDL_MOUSEMOTION, 150, 250);
    pushMouse(SDL_MOUSEBUTTONUP, 150, 250);
    pushMouse(SDL_MOUSEMOTION, 160, 260);
    pushKey(SDLK_ESCAPE);
    pushKey(SDLK_BACKSPACE);
    pushKey(SDLK_BACKSPACE, KMOD_LCTRL);
    pushKey(SDLK_a);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "й");
    SDL_PushEvent(&text);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);

    w.run();  // handles the queue, runs one frame, stops on the quit

    EXPECT_TRUE(t.rt().quitRequested());
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "moved", "ended"}));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].x, 200);  // frame pixels -> content units
    EXPECT_DOUBLE_EQ(points[0].y, 400);
    EXPECT_DOUBLE_EQ(points[2].x, 300);
    EXPECT_EQ(keys, (std::vector<std::string>{"back", "back", "deleteBack+command"}));
    EXPECT_EQ(typed, "й");
}

// A window wider than the frame's shape shows it letterboxed: a click maps through the bars
// and the scale to the same content point.
TEST(Window, LetterboxedWindowKeepsContentCoordinates) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    rendertest::TestRuntime t(384, 512);
    auto pad = display::newRect(nullptr, 384, 512, 768, 1024);
    std::vector<Point> points;
    pad->addEventListener(EventKind::Touch, [&](Event& e) {
        points.push_back({e.x, e.y});
        return true;
    });
    Window w(t.rt(), "letterbox", 1000, 1024);  // frame shown 768 x 1024, bars of 116 each side
    if (!w.ok()) GTEST_SKIP() << "no SDL video driver";
    pushMouse(SDL_MOUSEBUTTONDOWN, 116 + 200, 400);
    pushMouse(SDL_MOUSEBUTTONUP, 116 + 200, 400);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    w.run();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x, 200, 2);  // window 2 px per frame px, frame 0.5 px per content unit
    EXPECT_NEAR(points[0].y, 400, 2);
}

}  // namespace
