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

// Points fontconfig at the bundled fonts (assets/fonts/fonts.conf). Called once by the
// runtime; measuring before it is allowed and calls it.
void initFonts(const std::string& assetsDir);

}  // namespace platform
