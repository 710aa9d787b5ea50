// The software renderer: draws the stage with Cairo and Pango into a pixel buffer of the
// screen's size, exactly and deterministically. It remembers what it drew and redraws only the
// damaged region of what changed; rasterised texts and shapes are cached.
#pragma once

#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/display.h"

namespace platform {

class Renderer {
  public:
    Renderer(Runtime* rt, int pixelWidth, int pixelHeight);
    ~Renderer();
    void resize(int pixelWidth, int pixelHeight);
    // Brings the frame up to date; returns false when nothing changed since the last call.
    bool render();
    // Forces the next render() to redraw everything.
    void invalidate();
    // The current frame (screen pixels, premultiplied ARGB32).
    const Bitmap& frame() const;
    bool savePng(const std::string& path);
    // Draws one object (and its subtree) alone into a bitmap at screen resolution, cropped to
    // its content bounds.
    std::shared_ptr<Bitmap> renderObject(const ObjectPtr& obj);
    // Statistics of the last render(), for benchmarks and tests.
    struct Stats {
        int objectsDrawn = 0;
        double damagedArea = 0;
        bool fullRedraw = false;
    };
    Stats lastStats() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
