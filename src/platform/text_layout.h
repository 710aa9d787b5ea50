// Text measurement with Pango through the private font configuration. The bundled faces answer to
// their own names ("DejaVu Sans", "DejaVu Sans Bold", "DejaVu Sans Condensed Bold") and to the
// names the program registers for them; an unknown name falls back to the bundled regular face.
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

// The bundled faces a font name can stand for.
enum class FontFace { Regular, Bold, CondensedBold };
// Lets texts name a bundled face by the program's own name for it (process-wide, like the font
// configuration itself; registering a name again changes its face).
void registerFontName(const std::string& name, FontFace face);

// Points fontconfig at the bundled fonts (assets/fonts/fonts.conf). Called once by the
// runtime; measuring before it is allowed and calls it.
void initFonts(const std::string& assetsDir);

}  // namespace platform
