// Text measurement with Pango through the private font configuration. Font names the game asks
// for map to bundled fonts; an unknown name falls back to the bundled regular font.
#pragma once

#include <string>

namespace platform {

struct TextMetrics {
    double width = 0, height = 0;  // content units
};

// Measures text as TextObject draws it (wrapWidth 0 = one line).
TextMetrics measureText(const std::string& text, const std::string& font, double fontSize, double wrapWidth,
                        int align /* 0 left, 1 center, 2 right */);

// Where the glyphs of a text land, relative to the top-left corner of its measured box
// (TextMetrics): the drawn bounds, without the line's ascent, descent and side bearings.
// Empty (zero size) for a text without visible glyphs.
struct TextInk {
    double x = 0, y = 0, width = 0, height = 0;
};
TextInk measureInk(const std::string& text, const std::string& font, double fontSize, double wrapWidth,
                   int align);

// Points fontconfig at the bundled fonts (assets/fonts/fonts.conf). Called once by the
// runtime; measuring before it is allowed and calls it.
void initFonts(const std::string& assetsDir);

}  // namespace platform
