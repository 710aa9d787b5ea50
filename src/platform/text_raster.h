// Private to the renderer and the text layout: rasterising a text with the exact layout that
// measureText() measures. Not part of the platform's public interface.
#pragma once

#include <cairo.h>

#include <string>

namespace platform::textraster {

struct TextSpec {
    std::string text;
    std::string font;
    double fontSize = 20;
    double wrapWidth = 0;  // 0: one line
    int align = 0;         // 0 left, 1 center, 2 right
};

// The bundled family a requested font name resolves to ("" names and unknown ones: regular).
std::string resolvedFontName(const std::string& font);

// Draws the text with its layout origin at (0, 0) of cr's user space, in content units,
// filling with cr's current source.
void showText(cairo_t* cr, const TextSpec& req);

// The text as an A8 coverage image at `scale` device pixels per content unit; the layout
// origin sits at pixel (originX, originY). The caller owns the surface.
struct Raster {
    cairo_surface_t* surface = nullptr;
    int originX = 0, originY = 0;
};
Raster rasterize(const TextSpec& req, double scale);

}  // namespace platform::textraster
