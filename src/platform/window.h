// The desktop window: shows the renderer's frames in an SDL2 window, keeps the letterbox when
// resized, turns the mouse into touch id 1, Esc and Backspace into the "back" key and
// Ctrl+Backspace into "deleteBack" with the command key down, and closing into a quit.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace platform {

class Window {
  public:
    Window(Runtime& rt, const std::string& title, int width, int height);
    ~Window();
    bool ok() const { return ok_; }
    // Runs the loop at 60 frames per second until the runtime asks to quit.
    void run();
    // Text typed into the window goes here while a text field has keyboard focus.
    void setTextInputSink(std::function<void(const std::string& text)> sink);

  private:
    struct Impl;
    Impl* impl_ = nullptr;
    Runtime& rt_;
    bool ok_ = false;
};

}  // namespace platform
