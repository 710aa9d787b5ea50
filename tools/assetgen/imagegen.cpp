// Build tool: draws every picture listed in the image manifest with Cairo and Pango, in the
// normal form and the double form (name + "@2x" before the extension), plus a frame table
// (<name>.json, <name>@2x.json) next to each image sheet.
//
//   quorvane-imagegen MANIFEST OUTDIR FONTS_CONF STAMP
//
// Output is deterministic: no clock, no global random state; the only "noise" is seeded from the
// image path. Text goes through the private font configuration, so every machine draws the same
// glyphs. Names ending in ".jpg" receive PNG data: the game's loader decodes by content.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// One accepted manifest line. Width and height are content units and above zero once parseManifest
// has taken the entry; the double form changes the pixel count, not these numbers. Worker threads
// read the entries by reference, so the list must not change while they run.
struct Entry {
    std::string path;
    int width = 0, height = 0;
    std::string style;
    std::string color = "#888888";
    std::string label;  // the rest of the line
    int line = 0;
};

// Channels run from 0 to 1 and are not premultiplied. The default, an opaque mid grey, is also
// what parseHex gives for text that is too short.
struct Rgb {
    double r = 0.5, g = 0.5, b = 0.5, a = 1;
};

// The leading # is optional, characters after the sixth digit are ignored, and alpha stays 1.
// "#e6b422" is cut into e6, b4 and 22, that is 230, 180 and 34 out of 255, or about 0.90, 0.71 and
// 0.13.
Rgb parseHex(const std::string& text) {
    std::string h = text;
    if (!h.empty() && h[0] == '#') h.erase(0, 1);
    Rgb c;
    if (h.size() < 6) return c;
    auto byte = [&](int i) { return std::stoi(h.substr(i, 2), nullptr, 16) / 255.0; };
    c.r = byte(0);
    c.g = byte(2);
    c.b = byte(4);
    return c;
}

// Linear blend of all four channels: t = 0 gives a, t = 1 gives b, and t is not clamped.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Rgb lighter(const Rgb& c, double t) {
    return mix(c, {1, 1, 1, c.a}, t);
}
// Scales each colour channel by 1 - t and keeps alpha: 0.8 made darker by 0.25 becomes 0.6.
Rgb darker(const Rgb& c, double t) {
    return mix(c, {0, 0, 0, c.a}, t);
}
Rgb withAlpha(Rgb c, double a) {
    c.a = a;
    return c;
}
// The weights add up to 1, so the result stays between 0 and 1, with green counting most.
double luminance(const Rgb& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

const Rgb kWhite{1, 1, 1, 1};
const Rgb kBlack{0, 0, 0, 1};
const Rgb kGold = parseHex("#e6b422");

// Small deterministic generator seeded from the image path (FNV-1a).
struct Rng {
    uint64_t state;
    explicit Rng(const std::string& seed) : state(1469598103934665603ull) {
        // The unsigned loop variable makes bytes above 127 hash alike whether plain char is signed
        // or not.
        for (unsigned char ch : seed) state = (state ^ ch) * 1099511628211ull;
        // The shifts and xors below can never leave zero, so a zero state would repeat for ever.
        if (state == 0) state = 1;
    }
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 11);
    }
    // Moves in steps of a hundred-thousandth of the range and does not reach hi: for 40 to 140, a
    // remainder of 25000 gives 65.
    double uniform(double lo, double hi) { return lo + (hi - lo) * (next() % 100000) / 100000.0; }
};

// Any run of white space separates words. Blank text gives an empty vector, so a caller must check
// before it reads the first word.
std::vector<std::string> splitWords(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Drawing context: one per image, holding the Cairo context and the thread's Pango context.

struct Canvas {
    // Borrowed from render, which has already applied the scale. Drawing code therefore works in
    // content units for both the normal and the double form.
    cairo_t* cr;
    // Owned by the worker thread and reused from picture to picture, so text must bring it up to
    // date with cr before measuring.
    PangoContext* pango;
    double w, h;
    const Entry& e;
    Rgb base;
    // Starts afresh from the path for each scale, so both forms of a picture get the same random
    // positions. Each uniform call moves it on, which makes the order and number of calls part of
    // the picture.
    Rng rng;

    void set(const Rgb& c) const { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

    void roundRect(double x, double y, double rw, double rh, double r) const {
        // Caps the radius at half the shorter side, which turns an oversized value into a pill
        // shape: 100 x 20 with r 36 uses 10.
        r = std::max(0.0, std::min(r, std::min(rw, rh) / 2));
        // Without a new sub-path Cairo would join the current point to the first arc with a line.
        // Callers can therefore collect several shapes in one path and fill them together.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + rw - r, y + r, r, -kPi / 2, 0);
        cairo_arc(cr, x + rw - r, y + rh - r, r, 0, kPi / 2);
        cairo_arc(cr, x + r, y + rh - r, r, kPi / 2, kPi);
        cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
        cairo_close_path(cr);
    }

    // Sets the source only; the caller fills, strokes or paints afterwards. Above y0 and below y1
    // the end colours simply continue.
    void vgradient(double y0, double y1, const Rgb& top, const Rgb& bottom) const {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
        cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
        cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
        cairo_set_source(cr, p);
        // Cairo keeps its own reference to the source, so this drops only the local one.
        cairo_pattern_destroy(p);
    }

    // Colours run from the centre outwards, and beyond r the outer colour continues. Many callers
    // place the centre above the middle of their shape, which puts the bright spot near the top.
    void radial(double cx, double cy, double r, const Rgb& inner, const Rgb& outer) const {
        cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
        cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
        cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
    }

    // A glossy rounded body: gradient fill, dark rim, light top highlight.
    void glossy(double x, double y, double rw, double rh, double r, const Rgb& c, double rim = -1) const {
        // A negative rim asks for the default, 5 percent of the shorter side but at least 1.5: a
        // 200 x 60 body gets 3.
        if (rim < 0) rim = std::max(1.5, std::min(rw, rh) * 0.05);
        roundRect(x, y, rw, rh, r);
        vgradient(y, y + rh, lighter(c, 0.25), darker(c, 0.25));
        // Keeps the path, because the rim strokes the same outline. The stroke is centred on it,
        // so half the rim lies outside the given rectangle and callers need to leave a margin.
        cairo_fill_preserve(cr);
        set(darker(c, 0.55));
        cairo_set_line_width(cr, rim);
        cairo_stroke(cr);
        // The highlight starts inside the rim and covers the upper 45 percent, fading from clearly
        // visible to almost nothing.
        roundRect(x + rim * 1.5, y + rim * 1.5, rw - rim * 3, rh * 0.45, r * 0.8);
        vgradient(y, y + rh * 0.5, withAlpha(kWhite, 0.45), withAlpha(kWhite, 0.05));
        cairo_fill(cr);
    }

    // Only adds to the path. The new sub-path keeps circles gathered before one fill from being
    // joined by lines.
    void circle(double cx, double cy, double r) const {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    }

    // Centred text fitted into maxWidth (shrinking the size), with an optional dark outline.
    void text(const std::string& s, double cx, double cy, double size, double maxWidth, const Rgb& c,
              bool outline = true, const char* family = "DejaVu Sans Bold") const {
        // Styles may pass an empty label without testing it first.
        if (s.empty()) return;
        PangoLayout* layout = pango_layout_new(pango);
        // The shared Pango context must take over this picture's transform, and the layout must
        // hear of the change. Otherwise text would be measured with the scale or rotation of an
        // earlier drawing.
        pango_cairo_update_context(cr, pango);
        pango_layout_context_changed(layout);
        pango_layout_set_text(layout, s.c_str(), -1);
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        PangoRectangle ink, logical;
        // Each pass takes 10 percent off the size until the line fits or the size is below 4. Text
        // 300 wide at size 50 with 250 allowed is roughly 270 wide at 45 and 243 at 40.5, where
        // the loop stops.
        for (int i = 0; i < 30; ++i) {
            PangoFontDescription* fd = pango_font_description_from_string(family);
            // An absolute size is in device units and not in points, so no screen resolution
            // enters the result.
            pango_font_description_set_absolute_size(fd, size * PANGO_SCALE);
            pango_layout_set_font_description(layout, fd);
            pango_font_description_free(fd);
            pango_layout_get_pixel_extents(layout, &ink, &logical);
            if (logical.width <= maxWidth || size < 4) break;
            size *= 0.9;
        }
        // The logical rectangle may start away from the layout's origin, so its offset is taken
        // off along with half its size.
        double x = cx - logical.width / 2.0 - logical.x;
        double y = cy - logical.height / 2.0 - logical.y;
        cairo_move_to(cr, x, y);
        // The glyphs become a path, so that the same shapes can be stroked for the outline and
        // then filled.
        pango_cairo_layout_path(cr, layout);
        if (outline) {
            set(withAlpha(darker(c, 0.8), 0.85));
            cairo_set_line_width(cr, std::max(1.0, size * 0.12));
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            // The outline goes first and the fill then covers its inner half, so the letters keep
            // their full weight.
            cairo_stroke_preserve(cr);
        }
        set(c);
        cairo_fill(cr);
        g_object_unref(layout);
    }

    // Alternates outer and inner corners, starting straight up. Five points give ten corners 36
    // degrees apart, and with r 10 the inner ones lie at 4.5. It only adds to the path, so the
    // caller picks the colour and fills.
    void star(double cx, double cy, double r, double inner = 0.45, int points = 5) const {
        cairo_new_sub_path(cr);
        for (int i = 0; i < points * 2; ++i) {
            double a = -kPi / 2 + i * kPi / points;
            double rr = (i % 2 == 0) ? r : r * inner;
            cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
        }
        cairo_close_path(cr);
    }

    // White suits most grounds; above 0.62 the text turns dark brown. The default "#888888" has a
    // luminance of about 0.53 and so gets white.
    Rgb textColourOn(const Rgb& bg) const { return luminance(bg) > 0.62 ? parseHex("#3a2a1a") : kWhite; }
};

// Any other word, an empty one included, gives the gold tone.
Rgb metalColour(const std::string& word) {
    if (word == "bronze") return parseHex("#c07a3e");
    if (word == "silver") return parseHex("#b9c6d2");
    return parseHex("#e8b923");
}

// ---------------------------------------------------------------------------------------------
// Styles. Each draws into the unit square of the entry's size (w x h content units).

void drawPlate(Canvas& c) {
    // The corners follow the shorter side: a 200 x 60 plate gets a radius of 10.8.
    double r = std::min(c.w, c.h) * 0.18;
    c.glossy(2, 2, c.w - 4, c.h - 4, r, c.base);
    if (!c.e.label.empty())
        c.text(c.e.label, c.w / 2, c.h / 2, c.h * 0.5, c.w * 0.85, c.textColourOn(c.base));
}

// The big card's effect and condition blocks overlap in their frames: each is a panel with a
// tab reaching into the other's frame where its label stands (the effect's at the bottom right,
// the condition's at the top left), transparent elsewhere so neither hides the other's texts.
void drawBlockWithTab(Canvas& c, bool tabBelow) {
    // At height 200 the form with the tab below has its panel from 2 to 155 and its tab from 120
    // to 194. The other form has the panel from 45 to 198 and the tab from 4 to 80.
    const double r = c.h * 0.16;
    const double panelTop = tabBelow ? 2 : c.h * 0.225, panelBottom = tabBelow ? c.h * 0.775 : c.h - 2;
    const double tabX0 = (tabBelow ? 0.60 : 0.05) * c.w, tabX1 = (tabBelow ? 0.92 : 0.43) * c.w;
    const double tabY0 = tabBelow ? c.h * 0.6 : c.h * 0.02, tabY1 = tabBelow ? c.h * 0.97 : c.h * 0.4;
    // The tab is painted first, so the panel covers the overlapping part and the tab seems to come
    // out from behind it.
    c.glossy(tabX0, tabY0, tabX1 - tabX0, tabY1 - tabY0, r * 0.7, c.base);
    c.glossy(2, panelTop, c.w - 4, panelBottom - panelTop, r, c.base);
}

// The dark shape ends four units below the glossy body and shows as its lower edge. The label sits
// near the left end instead of the middle: on a button 64 high it is centred at x 35.2 and may be
// 64 wide.
void drawButton(Canvas& c) {
    double r = c.h * 0.28;
    c.roundRect(2, 5, c.w - 4, c.h - 7, r);
    c.set(darker(c.base, 0.6));
    cairo_fill(c.cr);
    c.glossy(2, 2, c.w - 4, c.h - 8, r, c.base);
    if (!c.e.label.empty()) c.text(c.e.label, c.h * 0.55, c.h / 2 - 2, c.h * 0.5, c.h, kWhite);
}

// The dark circle lies two units lower and shows as a thin edge. The radius leaves just enough
// room for it: at 60 x 60 it is 28, and the lower circle ends exactly at 60.
void drawRoundButton(Canvas& c) {
    double r = std::min(c.w, c.h) / 2 - 2;
    c.circle(c.w / 2, c.h / 2 + 2, r);
    c.set(darker(c.base, 0.6));
    cairo_fill(c.cr);
    c.circle(c.w / 2, c.h / 2, r);
    c.radial(c.w / 2, c.h * 0.35, r * 1.2, lighter(c.base, 0.35), darker(c.base, 0.25));
    cairo_fill_preserve(c.cr);
    c.set(darker(c.base, 0.55));
    cairo_set_line_width(c.cr, std::max(1.5, r * 0.08));
    cairo_stroke(c.cr);
    c.text(c.e.label, c.w / 2, c.h / 2, r * 1.0, r * 1.5, kWhite);
}

// Also serves as the ground of drawBarsIcon. The glyph is centred and shrinks to stay within one
// and a half radii.
void drawIcon(Canvas& c) {
    double r = std::min(c.w, c.h) / 2 - 1.5;
    c.circle(c.w / 2, c.h / 2, r);
    c.radial(c.w / 2, c.h * 0.35, r * 1.2, lighter(c.base, 0.3), darker(c.base, 0.3));
    cairo_fill_preserve(c.cr);
    c.set(withAlpha(kWhite, 0.8));
    cairo_set_line_width(c.cr, std::max(1.0, r * 0.08));
    cairo_stroke(c.cr);
    c.text(c.e.label, c.w / 2, c.h / 2, r * 1.15, r * 1.5, kWhite);
}

void drawCardIcon(Canvas& c) {
    // A medallion with the glyph and, when given, a caption word under it.
    auto words = splitWords(c.e.label);
    // Only the first word reaches the picture; an empty label shows a question mark.
    std::string glyph = words.empty() ? "?" : words[0];
    double r = std::min(c.w, c.h) / 2 - 3;
    c.circle(c.w / 2, c.h / 2, r);
    c.radial(c.w / 2, c.h * 0.4, r, lighter(c.base, 0.45), darker(c.base, 0.2));
    cairo_fill_preserve(c.cr);
    c.set(kGold);
    cairo_set_line_width(c.cr, r * 0.07);
    cairo_stroke(c.cr);
    // A faint second ring inside the gold rim, at 86 percent of the radius.
    c.circle(c.w / 2, c.h / 2, r * 0.86);
    c.set(withAlpha(kWhite, 0.35));
    cairo_set_line_width(c.cr, r * 0.03);
    cairo_stroke(c.cr);
    c.text(glyph, c.w / 2, c.h / 2, r * 1.05, r * 1.5, kWhite);
}

// Corners, margins and the title band have fixed sizes, so popups of different sizes share the
// same border. The layers go from back to front: shadow, body with gold rim, darker inner area,
// title band, then the optional cut line and the label.
void drawPopup(Canvas& c, bool cut) {
    double r = 36;
    c.roundRect(6, 10, c.w - 12, c.h - 12, r);
    c.set(withAlpha(kBlack, 0.35));
    cairo_fill(c.cr);
    c.roundRect(4, 4, c.w - 8, c.h - 12, r);
    c.vgradient(0, c.h, lighter(c.base, 0.2), darker(c.base, 0.3));
    cairo_fill_preserve(c.cr);
    c.set(kGold);
    cairo_set_line_width(c.cr, 6);
    cairo_stroke(c.cr);
    c.roundRect(18, 18, c.w - 36, c.h - 40, r * 0.6);
    c.set(withAlpha(darker(c.base, 0.5), 0.35));
    cairo_fill(c.cr);
    // Title band.
    c.roundRect(c.w * 0.2, 10, c.w * 0.6, 62, 22);
    c.vgradient(10, 72, lighter(c.base, 0.35), c.base);
    cairo_fill(c.cr);
    if (cut) {
        c.set(withAlpha(kWhite, 0.35));
        cairo_set_line_width(c.cr, 3);
        double dash[] = {12, 8};
        cairo_set_dash(c.cr, dash, 2, 0);
        cairo_move_to(c.cr, 30, c.h * 0.72);
        cairo_line_to(c.cr, c.w - 30, c.h * 0.72);
        cairo_stroke(c.cr);
        // Dashes are a setting of the Cairo context. Left on, they would also break up the outline
        // of the label drawn next.
        cairo_set_dash(c.cr, nullptr, 0, 0);
    }
    if (!c.e.label.empty()) c.text(c.e.label, c.w / 2, c.h / 2, c.h * 0.16, c.w * 0.8, kGold);
}

// Paints the whole surface without rounded corners or transparency, which lets drawBanner use it
// as a ground.
void drawBg(Canvas& c) {
    c.vgradient(0, c.h, lighter(c.base, 0.25), darker(c.base, 0.35));
    cairo_paint(c.cr);
    // Soft diagonal stripes and a few round lights read as "stage" without stealing attention.
    c.set(withAlpha(kWhite, 0.05));
    // Each stripe leans right by the full height, so the first one starts at -h; otherwise the
    // upper left corner would stay bare. With height 100 it runs from x -100 at the bottom to 0 at
    // the top. The stripes are 26 wide and repeat every 60.
    for (double x = -c.h; x < c.w; x += 60) {
        cairo_move_to(c.cr, x, c.h);
        cairo_line_to(c.cr, x + c.h, 0);
        cairo_line_to(c.cr, x + c.h + 26, 0);
        cairo_line_to(c.cr, x + 26, c.h);
        cairo_close_path(c.cr);
    }
    cairo_fill(c.cr);
    for (int i = 0; i < 14; ++i) {
        // The three declarations are evaluated in the written order, which fixes the random number
        // each one receives. Reordering them would change every background.
        double x = c.rng.uniform(0, c.w), y = c.rng.uniform(0, c.h), r = c.rng.uniform(40, 140);
        c.circle(x, y, r);
        c.radial(x, y, r, withAlpha(kWhite, 0.10), withAlpha(kWhite, 0));
        cairo_fill(c.cr);
    }
}

// Square-cornered and painted up to the edges. The gold lines, 4 units at the bottom and 2 at the
// top, share one fill, and the pale band begins just under the upper line.
void drawBar(Canvas& c) {
    c.vgradient(0, c.h, lighter(c.base, 0.2), darker(c.base, 0.35));
    cairo_paint(c.cr);
    c.set(withAlpha(kGold, 0.9));
    cairo_rectangle(c.cr, 0, c.h - 4, c.w, 4);
    cairo_rectangle(c.cr, 0, 0, c.w, 2);
    cairo_fill(c.cr);
    c.set(withAlpha(kWhite, 0.12));
    cairo_rectangle(c.cr, 0, 2, c.w, c.h * 0.4);
    cairo_fill(c.cr);
}

void drawPanel(Canvas& c) {
    // 10 percent of the shorter side up to a limit of 24: 300 x 200 gives 20, while 600 x 400
    // gives 24.
    double r = std::min(24.0, std::min(c.w, c.h) * 0.1);
    c.roundRect(2, 2, c.w - 4, c.h - 4, r);
    c.vgradient(0, c.h, lighter(c.base, 0.12), darker(c.base, 0.12));
    cairo_fill_preserve(c.cr);
    c.set(withAlpha(darker(c.base, 0.5), 0.8));
    cairo_set_line_width(c.cr, 3);
    cairo_stroke(c.cr);
}

// The label is read as a number from 1 to 3. Text or an empty label reads as 0, which matches no
// tab and leaves all three lowered.
void drawTabs(Canvas& c, bool withPanel) {
    // Three tabs; the one named by the label is raised and bright.
    int chosen = std::atoi(c.e.label.c_str());
    // Above a panel the tabs take 30 percent of the height but at most 90: 60 at a height of 200,
    // and 90 at 500. Without a panel they fill the picture.
    double tabH = withPanel ? std::min(90.0, c.h * 0.3) : c.h;
    if (withPanel) {
        // Painted before the tabs and starting 8 units above their nominal lower edge, so the tabs
        // cover its top border.
        c.roundRect(2, tabH - 8, c.w - 4, c.h - tabH + 6, 18);
        c.set(c.base);
        cairo_fill_preserve(c.cr);
        c.set(darker(c.base, 0.4));
        cairo_set_line_width(c.cr, 3);
        cairo_stroke(c.cr);
    }
    double tw = c.w / 3;
    for (int i = 1; i <= 3; ++i) {
        bool on = i == chosen;
        // Tabs not chosen are pulled 60 percent towards grey and then darkened, so they keep a
        // hint of the base colour.
        Rgb col = on ? c.base : darker(mix(c.base, parseHex("#7f8c8d"), 0.6), 0.2);
        double top = on ? 2 : tabH * 0.15;
        // Each tab reaches 12 units past tabH, which puts its rounded lower corners over the panel
        // or, without a panel, beyond the picture's edge.
        c.roundRect((i - 1) * tw + 3, top, tw - 6, tabH - top + 12, 16);
        c.vgradient(top, tabH, lighter(col, on ? 0.3 : 0.1), col);
        cairo_fill_preserve(c.cr);
        c.set(darker(col, 0.5));
        cairo_set_line_width(c.cr, 2.5);
        cairo_stroke(c.cr);
    }
    // Without a panel, a strip in the base colour closes the row at the bottom and joins on to the
    // chosen tab.
    if (!withPanel) {
        c.set(c.base);
        cairo_rectangle(c.cr, 0, c.h - 8, c.w, 8);
        cairo_fill(c.cr);
    }
}

void drawRibbon(Canvas& c) {
    // The depth of the cut at both ends. At 200 x 40 it is 18, and the text may be 156.8 wide,
    // which keeps it clear of the 164 left between the two cuts.
    double notch = c.h * 0.45;
    cairo_t* cr = c.cr;
    cairo_move_to(cr, 0, c.h * 0.1);
    cairo_line_to(cr, c.w, c.h * 0.1);
    cairo_line_to(cr, c.w - notch, c.h * 0.5);
    cairo_line_to(cr, c.w, c.h * 0.9);
    cairo_line_to(cr, 0, c.h * 0.9);
    cairo_line_to(cr, notch, c.h * 0.5);
    cairo_close_path(cr);
    c.vgradient(0, c.h, lighter(c.base, 0.25), darker(c.base, 0.3));
    cairo_fill_preserve(cr);
    c.set(darker(c.base, 0.55));
    cairo_set_line_width(cr, std::max(1.0, c.h * 0.04));
    cairo_stroke(cr);
    c.text(c.e.label, c.w / 2, c.h / 2, c.h * 0.5, c.w - 2.4 * notch, kWhite);
}

// Builds on drawBg, including its random lights, so a banner's background also depends on its
// path. The two stars share one path and one gold fill.
void drawBanner(Canvas& c) {
    drawBg(c);
    c.roundRect(20, 20, c.w - 40, c.h - 40, 24);
    c.set(withAlpha(kWhite, 0.15));
    cairo_fill(c.cr);
    c.star(c.w * 0.15, c.h * 0.3, c.h * 0.12);
    c.star(c.w * 0.85, c.h * 0.3, c.h * 0.12);
    c.set(kGold);
    cairo_fill(c.cr);
    c.text(c.e.label, c.w / 2, c.h * 0.45, c.h * 0.18, c.w * 0.8, kWhite);
    c.text("QUORVANE", c.w / 2, c.h * 0.75, c.h * 0.1, c.w * 0.6, kGold);
}

// The emblem takes the height from 12 to 68 percent, and the label sits below it, centred at 84
// percent. The label uses the base colour, as there is no ground behind it.
void drawLogo(Canvas& c) {
    double cx = c.w / 2, cy = c.h * 0.4;
    double r = c.h * 0.28;
    c.circle(cx, cy, r);
    c.radial(cx, cy - r * 0.3, r * 1.3, lighter(c.base, 0.4), darker(c.base, 0.3));
    cairo_fill(c.cr);
    c.star(cx, cy, r * 0.75);
    c.set(kWhite);
    cairo_fill(c.cr);
    c.text(c.e.label, cx, c.h * 0.84, c.h * 0.2, c.w * 0.95, c.base);
}

// Like an icon but without a rim; the label may be as large as the disc allows.
void drawLogoRound(Canvas& c) {
    double r = std::min(c.w, c.h) / 2 - 2;
    c.circle(c.w / 2, c.h / 2, r);
    c.radial(c.w / 2, c.h * 0.4, r * 1.2, lighter(c.base, 0.35), darker(c.base, 0.3));
    cairo_fill(c.cr);
    c.text(c.e.label, c.w / 2, c.h / 2, r * 1.1, r * 1.5, kWhite);
}

// The ground of an icon with a dark rim and no glyph; a label has no effect.
void drawDisc(Canvas& c) {
    double r = std::min(c.w, c.h) / 2 - 1.5;
    c.circle(c.w / 2, c.h / 2, r);
    c.radial(c.w / 2, c.h * 0.38, r * 1.2, lighter(c.base, 0.3), darker(c.base, 0.15));
    cairo_fill_preserve(c.cr);
    c.set(darker(c.base, 0.45));
    cairo_set_line_width(c.cr, std::max(1.0, r * 0.08));
    cairo_stroke(c.cr);
}

void drawRing(Canvas& c) {
    double r = std::min(c.w, c.h) / 2;
    double t = std::max(3.0, r * 0.12);
    // A stroke is centred on its path, so half the thickness is taken off to stay inside the
    // picture. At 100 x 100 the thickness is 6 and the path radius 46, so the ring covers 43 to
    // 49, and the dark line then marks its inner edge at 43.
    c.circle(c.w / 2, c.h / 2, r - t / 2 - 1);
    c.set(lighter(c.base, 0.1));
    cairo_set_line_width(c.cr, t);
    cairo_stroke(c.cr);
    c.circle(c.w / 2, c.h / 2, r - t - 1);
    c.set(withAlpha(darker(c.base, 0.5), 0.9));
    cairo_set_line_width(c.cr, 1.5);
    cairo_stroke(c.cr);
}

void drawFrame(Canvas& c) {
    double t = std::max(3.0, std::min(c.w, c.h) * 0.09);
    double r = std::min(c.w, c.h) * 0.15;
    // Insets the path by half the border width plus one. At 100 x 100 the border is 9 wide, the
    // path starts at 5.5, and the stroke covers 1 to 10.
    c.roundRect(t / 2 + 1, t / 2 + 1, c.w - t - 2, c.h - t - 2, r);
    c.set(withAlpha(darker(c.base, 0.3), 0.35));
    cairo_fill_preserve(c.cr);
    // Set after the fill, so the gradient colours only the border while the middle keeps its
    // translucent tint.
    c.vgradient(0, c.h, lighter(c.base, 0.3), darker(c.base, 0.2));
    cairo_set_line_width(c.cr, t);
    cairo_stroke(c.cr);
}

// Just a highlight on a transparent ground, to be laid over another picture; neither the base
// colour nor the label is used.
void drawGloss(Canvas& c) {
    c.roundRect(6, 4, c.w - 12, c.h * 0.45, 20);
    c.vgradient(0, c.h * 0.5, withAlpha(kWhite, 0.5), withAlpha(kWhite, 0));
    cairo_fill(c.cr);
}

// Fades from nearly solid at the top to clear at the bottom, over the whole surface.
void drawShade(Canvas& c) {
    c.vgradient(0, c.h, withAlpha(c.base, 0.85), withAlpha(c.base, 0));
    cairo_paint(c.cr);
}

void drawShadow(Canvas& c) {
    cairo_save(c.cr);
    cairo_translate(c.cr, c.w / 2, c.h / 2);
    // Turns the unit circle into an ellipse that fills the picture: 200 x 40 scales by 100 and 20.
    // The gradient is set in the same scaled space, so it flattens along with the shape, and the
    // restore must come after the fill.
    cairo_scale(c.cr, c.w / 2, c.h / 2);
    c.circle(0, 0, 1);
    c.radial(0, 0, 1, withAlpha(kBlack, 0.55), withAlpha(kBlack, 0));
    cairo_fill(c.cr);
    cairo_restore(c.cr);
}

void drawGlow(Canvas& c) {
    // The longer side sets the radius and the shorter one is squeezed: 200 x 100 gives r 100 with
    // scales of 1 and 0.5. As in drawShadow, the fill has to happen before the restore.
    double r = std::max(c.w, c.h) / 2;
    cairo_save(c.cr);
    cairo_translate(c.cr, c.w / 2, c.h / 2);
    cairo_scale(c.cr, c.w / 2 / r, c.h / 2 / r);
    c.circle(0, 0, r);
    c.radial(0, 0, r, withAlpha(c.base, 0.9), withAlpha(c.base, 0));
    cairo_fill(c.cr);
    cairo_restore(c.cr);
}

void drawRays(Canvas& c) {
    // Half the diagonal, so the rays reach past every side.
    double cx = c.w / 2, cy = c.h / 2, r = std::hypot(c.w, c.h) / 2;
    int n = 16;
    for (int i = 0; i < n; ++i) {
        // 16 rays stand 22.5 degrees apart, and each is 9 degrees wide with a gap of 13.5.
        double a0 = 2 * kPi * i / n, a1 = a0 + kPi / n * 0.8;
        cairo_move_to(c.cr, cx, cy);
        cairo_line_to(c.cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
        cairo_line_to(c.cr, cx + r * std::cos(a1), cy + r * std::sin(a1));
        cairo_close_path(c.cr);
    }
    // The colour is fully clear at half the shorter side, so the straight outer ends of the rays
    // are not seen.
    c.radial(cx, cy, std::min(c.w, c.h) / 2, withAlpha(c.base, 0.8), withAlpha(c.base, 0));
    cairo_fill(c.cr);
}

void drawParticles(Canvas& c) {
    for (int i = 0; i < 70; ++i) {
        double x = c.rng.uniform(0, c.w), y = c.rng.uniform(0, c.h), r = c.rng.uniform(2, 9);
        // Full strength at mid-height, down to zero at the top and bottom edges: at height 100, y
        // 25 gives 0.5. Particles thus do not look cut off at those edges.
        double fade = 1 - std::abs(y - c.h / 2) / (c.h / 2);
        c.circle(x, y, r * 2.5);
        c.radial(x, y, r * 2.5, withAlpha(c.base, 0.7 * fade), withAlpha(c.base, 0));
        cairo_fill(c.cr);
        c.star(x, y, r, 0.3, 4);
        c.set(withAlpha(kWhite, 0.9 * fade));
        cairo_fill(c.cr);
    }
}

// Draws one coin from back to front: a dark copy shifted down as the edge, the face, an inner ring
// and the sign. It needs 1.12 radii of room below cy because of that shift.
void drawCoinAt(Canvas& c, double cx, double cy, double r, const Rgb& col) {
    c.circle(cx, cy + r * 0.12, r);
    c.set(darker(col, 0.45));
    cairo_fill(c.cr);
    c.circle(cx, cy, r);
    c.radial(cx - r * 0.3, cy - r * 0.3, r * 1.4, lighter(col, 0.5), darker(col, 0.15));
    cairo_fill(c.cr);
    c.circle(cx, cy, r * 0.72);
    c.set(darker(col, 0.3));
    cairo_set_line_width(c.cr, r * 0.09);
    cairo_stroke(c.cr);
    c.text("$", cx, cy, r * 1.0, r * 1.2, lighter(col, 0.6), false);
}

void drawCoin(Canvas& c) {
    // Smaller than half the side and moved up by 6 percent of r, so that face and lower edge are
    // centred as a pair. At 100 x 100, r is 44, and the coin runs from 3.36 to 96.64.
    double r = std::min(c.w, c.h) / 2 * 0.88;
    drawCoinAt(c, c.w / 2, c.h / 2 - r * 0.06, r, c.base);
}

void drawCoinPile(Canvas& c) {
    double r = std::min(c.w, c.h) * 0.2;
    // The order is the stacking order: the bottom row with its middle coin last, then two above
    // it, then the top one. Each later coin overlaps those before it.
    double pos[][2] = {{0.3, 0.72}, {0.7, 0.72}, {0.5, 0.72}, {0.4, 0.52}, {0.6, 0.52}, {0.5, 0.34}};
    for (auto& p : pos) drawCoinAt(c, c.w * p[0], c.h * p[1], r, c.base);
    if (!c.e.label.empty()) c.text(c.e.label, c.w / 2, c.h * 0.88, c.h * 0.24, c.w * 0.9, kWhite);
}

// Takes the top left corner and a size instead of using the whole picture, so callers can place it
// in a rotated space.
void drawBallotAt(Canvas& c, double x, double y, double bw, double bh, const Rgb& col) {
    c.roundRect(x, y, bw, bh, bw * 0.08);
    c.set(col);
    cairo_fill_preserve(c.cr);
    c.set(parseHex("#34495e"));
    cairo_set_line_width(c.cr, std::max(1.0, bw * 0.05));
    cairo_stroke(c.cr);
    // Three rows at 30, 52 and 74 percent of the height, each a small box and a line. They collect
    // in one path and share the stroke after the loop.
    for (int i = 0; i < 3; ++i) {
        double ly = y + bh * (0.3 + 0.22 * i);
        cairo_rectangle(c.cr, x + bw * 0.15, ly - bh * 0.06, bw * 0.14, bh * 0.12);
        cairo_move_to(c.cr, x + bw * 0.38, ly);
        cairo_line_to(c.cr, x + bw * 0.85, ly);
    }
    cairo_set_line_width(c.cr, std::max(1.0, bw * 0.04));
    cairo_stroke(c.cr);
    // The tick.
    cairo_move_to(c.cr, x + bw * 0.12, y + bh * 0.3);
    cairo_line_to(c.cr, x + bw * 0.22, y + bh * 0.38);
    cairo_line_to(c.cr, x + bw * 0.36, y + bh * 0.18);
    c.set(parseHex("#c0392b"));
    cairo_set_line_width(c.cr, std::max(1.5, bw * 0.07));
    cairo_stroke(c.cr);
}

void drawBallot(Canvas& c) {
    cairo_save(c.cr);
    // Moving the origin to the centre before rotating makes the paper turn about its own middle.
    // The negative angle, about 7 degrees, tilts it anticlockwise.
    cairo_translate(c.cr, c.w / 2, c.h / 2);
    cairo_rotate(c.cr, -0.12);
    double bw = c.w * 0.7, bh = c.h * 0.8;
    drawBallotAt(c, -bw / 2, -bh / 2, bw, bh, c.base);
    cairo_restore(c.cr);
}

void drawBallotBox(Canvas& c) {
    double bw = c.w * 0.8, bh = c.h * 0.5, x = (c.w - bw) / 2, y = c.h * 0.42;
    cairo_save(c.cr);
    cairo_translate(c.cr, c.w / 2, y);
    cairo_rotate(c.cr, 0.08);
    // Drawn before the box. The paper reaches 14 percent of the height below the box's top edge,
    // and the box then covers that part, so it seems to be half inserted.
    drawBallotAt(c, -c.w * 0.22, -c.h * 0.36, c.w * 0.44, c.h * 0.5, kWhite);
    cairo_restore(c.cr);
    // Box and paper have fixed colours, so the entry's colour does not show in this style.
    c.glossy(x, y, bw, bh, 8, parseHex("#2e86c1"));
    c.set(parseHex("#1b2631"));
    cairo_rectangle(c.cr, c.w * 0.3, y + 4, c.w * 0.4, 5);
    cairo_fill(c.cr);
    if (!c.e.label.empty()) c.text(c.e.label, c.w / 2, y + bh * 0.6, bh * 0.5, bw * 0.9, kWhite);
}

// The base colour shows only as the rim, because a white face covers the inner 78 percent. Both
// hands start at the centre and share one stroke with rounded ends.
void drawClock(Canvas& c) {
    double r = std::min(c.w, c.h) / 2 - 2;
    double cx = c.w / 2, cy = c.h / 2;
    c.circle(cx, cy, r);
    c.set(c.base);
    cairo_fill(c.cr);
    c.circle(cx, cy, r * 0.78);
    c.set(kWhite);
    cairo_fill(c.cr);
    c.set(parseHex("#2c3e50"));
    cairo_set_line_width(c.cr, std::max(1.5, r * 0.12));
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(c.cr, cx, cy);
    cairo_line_to(c.cr, cx, cy - r * 0.55);
    cairo_move_to(c.cr, cx, cy);
    cairo_line_to(c.cr, cx + r * 0.4, cy + r * 0.1);
    cairo_stroke(c.cr);
}

void drawTrophy(Canvas& c) {
    double s = std::min(c.w, c.h);
    double ox = (c.w - s) / 2, oy = (c.h - s) / 2;
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    // The cup is described in a square of 100 x 100 units, centred in the picture and scaled to
    // its shorter side. Line widths are in these units too, so the handles must be stroked before
    // the restore.
    cairo_scale(cr, s / 100, s / 100);
    cairo_move_to(cr, 22, 10);
    cairo_line_to(cr, 78, 10);
    cairo_curve_to(cr, 78, 50, 62, 62, 50, 62);
    cairo_curve_to(cr, 38, 62, 22, 50, 22, 10);
    cairo_close_path(cr);
    cairo_rectangle(cr, 44, 60, 12, 18);
    cairo_rectangle(cr, 28, 78, 44, 12);
    c.vgradient(0, 100, lighter(c.base, 0.3), darker(c.base, 0.2));
    cairo_fill(cr);
    cairo_arc(cr, 22, 26, 12, kPi / 2, 3 * kPi / 2);
    // Keeps the left handle's end from being joined to the right handle's start by a line across
    // the cup. The right arc runs in the negative direction to mirror the left one.
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, 78, 26, 12, kPi / 2, -kPi / 2);
    c.set(c.base);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawBarsIcon(Canvas& c) {
    drawIcon(c);
    double s = std::min(c.w, c.h);
    double bw = s * 0.12;
    double heights[] = {0.25, 0.45, 0.35, 0.6};
    for (int i = 0; i < 4; ++i) {
        // At 100 x 100 the bars are 12 wide and start every 16 units from x 20, so the group ends
        // at 80. All stand on the same line at y 78, and the tallest reaches up to 18.
        double x = c.w / 2 - s * 0.3 + i * s * 0.16;
        double hh = s * heights[i];
        cairo_rectangle(c.cr, x, c.h / 2 + s * 0.28 - hh, bw, hh);
    }
    c.set(kWhite);
    cairo_fill(c.cr);
}

// The body starts 20 percent down and the lid is 25 percent high, so the lid hides the upper edge
// of the body. The lid also sticks out by 5 percent on each side, and the ribbon goes over both.
void drawGift(Canvas& c) {
    double s = std::min(c.w, c.h) * 0.8;
    double x = (c.w - s) / 2, y = (c.h - s) / 2 + s * 0.1;
    c.glossy(x, y + s * 0.2, s, s * 0.7, s * 0.06, c.base, 1.5);
    c.glossy(x - s * 0.05, y, s * 1.1, s * 0.25, s * 0.06, lighter(c.base, 0.15), 1.5);
    c.set(kGold);
    cairo_rectangle(c.cr, c.w / 2 - s * 0.08, y, s * 0.16, s * 0.9);
    cairo_fill(c.cr);
}

void drawChartBar(Canvas& c) {
    c.roundRect(4, 2, c.w - 8, c.h - 2, 12);
    c.vgradient(0, c.h, lighter(c.base, 0.3), darker(c.base, 0.25));
    cairo_fill_preserve(c.cr);
    c.set(darker(c.base, 0.5));
    cairo_set_line_width(c.cr, 2);
    cairo_stroke(c.cr);
    // A pale highlight over the left 35 percent of the inner width.
    c.roundRect(10, 6, (c.w - 20) * 0.35, c.h - 12, 6);
    c.set(withAlpha(kWhite, 0.25));
    cairo_fill(c.cr);
}

void drawArrow(Canvas& c, int direction) {  // 0 right, 1 up, 2 down
    cairo_save(c.cr);
    cairo_translate(c.cr, c.w / 2, c.h / 2);
    // The outline below always points right around the origin, and rotation gives the other
    // directions. The gradient turns with it, so the light side is on the left for up and on the
    // right for down.
    if (direction == 1) cairo_rotate(c.cr, -kPi / 2);
    if (direction == 2) cairo_rotate(c.cr, kPi / 2);
    double s = std::min(c.w, c.h) / 2 * 0.9;
    cairo_move_to(c.cr, -s * 0.7, -s * 0.35);
    cairo_line_to(c.cr, 0, -s * 0.35);
    cairo_line_to(c.cr, 0, -s * 0.9);
    cairo_line_to(c.cr, s * 0.9, 0);
    cairo_line_to(c.cr, 0, s * 0.9);
    cairo_line_to(c.cr, 0, s * 0.35);
    cairo_line_to(c.cr, -s * 0.7, s * 0.35);
    cairo_close_path(c.cr);
    c.vgradient(-s, s, lighter(c.base, 0.3), darker(c.base, 0.2));
    cairo_fill_preserve(c.cr);
    c.set(darker(c.base, 0.6));
    cairo_set_line_width(c.cr, std::max(1.0, s * 0.08));
    cairo_stroke(c.cr);
    cairo_restore(c.cr);
}

// Drawn two units in from each side to leave room for the gold rim. drawCountPlate uses the same
// picture.
void drawShield(Canvas& c) {
    cairo_t* cr = c.cr;
    double w = c.w - 4, h = c.h - 4;
    cairo_save(cr);
    cairo_translate(cr, 2, 2);
    cairo_move_to(cr, w * 0.1, 0);
    cairo_line_to(cr, w * 0.9, 0);
    cairo_line_to(cr, w, h * 0.12);
    cairo_line_to(cr, w, h * 0.62);
    cairo_line_to(cr, w / 2, h);
    cairo_line_to(cr, 0, h * 0.62);
    cairo_line_to(cr, 0, h * 0.12);
    cairo_close_path(cr);
    c.vgradient(0, h, lighter(c.base, 0.3), darker(c.base, 0.25));
    cairo_fill_preserve(cr);
    c.set(kGold);
    cairo_set_line_width(cr, std::max(1.5, w * 0.06));
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The pole has a fixed brown, and only the cloth takes the base colour. Its upper and lower edges
// are curves bent in different ways, which makes it look like it is waving.
void drawPennant(Canvas& c) {
    cairo_t* cr = c.cr;
    c.set(parseHex("#6e4b2a"));
    cairo_rectangle(cr, 2, 2, c.w * 0.04 + 2, c.h - 4);
    cairo_fill(cr);
    double x0 = c.w * 0.06 + 2;
    cairo_move_to(cr, x0, 4);
    cairo_curve_to(cr, c.w * 0.4, -4, c.w * 0.6, 20, c.w - 2, 8);
    cairo_line_to(cr, c.w - 2, c.h * 0.7);
    cairo_curve_to(cr, c.w * 0.6, c.h * 0.82, c.w * 0.4, c.h * 0.6, x0, c.h * 0.72);
    cairo_close_path(cr);
    c.vgradient(0, c.h, lighter(c.base, 0.15), darker(c.base, 0.15));
    cairo_fill_preserve(cr);
    c.set(withAlpha(darker(c.base, 0.5), 0.7));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawWreath(Canvas& c) {
    double cx = c.w / 2, cy = c.h * 0.55, r = std::min(c.w, c.h) * 0.4;
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 9; ++i) {
            // Starts near the bottom and climbs on both sides. The ninth leaf is 2.51 radians,
            // about 144 degrees, from the bottom, which leaves the wreath open at the top.
            double a = kPi / 2 + side * (0.35 + i * 0.27);
            double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            cairo_save(c.cr);
            cairo_translate(c.cr, x, y);
            cairo_rotate(c.cr, a + side * 0.6);
            cairo_scale(c.cr, r * 0.2, r * 0.08);
            c.circle(0, 0, 1);
            // Cairo stores path points already transformed, so the leaves keep their shape after
            // the restore. All 18 are then filled at once with a gradient in picture coordinates.
            cairo_restore(c.cr);
        }
    }
    c.vgradient(0, c.h, lighter(c.base, 0.35), darker(c.base, 0.2));
    cairo_fill(c.cr);
}

// Three peaks, the middle one highest, standing on a base slightly narrower than the outer tips.
void drawCrown(Canvas& c) {
    cairo_t* cr = c.cr;
    double w = c.w, h = c.h;
    cairo_move_to(cr, w * 0.05, h * 0.95);
    cairo_line_to(cr, w * 0.02, h * 0.2);
    cairo_line_to(cr, w * 0.3, h * 0.55);
    cairo_line_to(cr, w * 0.5, h * 0.05);
    cairo_line_to(cr, w * 0.7, h * 0.55);
    cairo_line_to(cr, w * 0.98, h * 0.2);
    cairo_line_to(cr, w * 0.95, h * 0.95);
    cairo_close_path(cr);
    c.vgradient(0, h, lighter(c.base, 0.35), darker(c.base, 0.25));
    cairo_fill_preserve(cr);
    c.set(darker(c.base, 0.5));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void drawCheck(Canvas& c) {
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(c.cr, c.w * 0.12, c.h * 0.55);
    cairo_line_to(c.cr, c.w * 0.4, c.h * 0.85);
    cairo_line_to(c.cr, c.w * 0.9, c.h * 0.15);
    c.set(darker(c.base, 0.4));
    // The same path is stroked twice, first wide and dark, then narrower in the base colour. That
    // leaves a dark edge of 4.5 percent of the height on each side.
    cairo_set_line_width(c.cr, c.h * 0.24);
    cairo_stroke_preserve(c.cr);
    c.set(c.base);
    cairo_set_line_width(c.cr, c.h * 0.15);
    cairo_stroke(c.cr);
}

void drawMask(Canvas& c) {
    // Luminance mask: white shows, black hides.
    c.set(kBlack);
    cairo_paint(c.cr);
    c.circle(c.w / 2, c.h / 2, std::min(c.w, c.h) / 2 - 3);
    c.set(kWhite);
    cairo_fill(c.cr);
}

// The five pieces of a card: two on top, one across the middle, two at the bottom.
std::vector<std::array<double, 4>> cardPieces(double w, double h) {
    // The order matters: drawPieceMask uncovers pieces from the front of this list. Row heights of
    // 35, 30 and 35 percent add up to the full height, so the pieces meet without gaps.
    return {{0, 0, w / 2, h * 0.35},
            {w / 2, 0, w / 2, h * 0.35},
            {0, h * 0.35, w, h * 0.3},
            {0, h * 0.65, w / 2, h * 0.35},
            {w / 2, h * 0.65, w / 2, h * 0.35}};
}

void drawPieceMask(Canvas& c) {
    // The number of pieces uncovered, held within the five that exist. 3 shows both upper pieces
    // and the middle one; a label that is not a number shows none.
    int shown = std::clamp(std::atoi(c.e.label.c_str()), 0, 5);
    c.set(kBlack);
    cairo_paint(c.cr);
    auto pieces = cardPieces(c.w, c.h);
    c.set(kWhite);
    for (int i = 0; i < shown; ++i)
        cairo_rectangle(c.cr, pieces[i][0], pieces[i][1], pieces[i][2], pieces[i][3]);
    cairo_fill(c.cr);
}

void drawPieceOutline(Canvas& c) {
    c.roundRect(3, 3, c.w - 6, c.h - 6, 16);
    c.set(withAlpha(kBlack, 0.25));
    cairo_fill(c.cr);
    double dash[] = {10, 6};
    cairo_set_dash(c.cr, dash, 2, 0);
    c.set(withAlpha(c.base, 0.8));
    cairo_set_line_width(c.cr, 3);
    // The pieces are computed for an area 12 units smaller each way and moved by 6, which leaves
    // an even margin for the dashed lines.
    for (auto& p : cardPieces(c.w - 12, c.h - 12)) cairo_rectangle(c.cr, p[0] + 6, p[1] + 6, p[2], p[3]);
    cairo_stroke(c.cr);
    cairo_set_dash(c.cr, nullptr, 0, 0);
}

// The label names the metal of the border, and the entry's colour fills the inside. At width 433
// the factor s is 1 and the border 14; a narrower face shrinks border, corners and stars alike.
void drawCardFace(Canvas& c) {
    Rgb metal = metalColour(c.e.label);
    double s = c.w / 433.0;  // both faces keep the big face's proportions
    double rim = 14 * s;
    c.roundRect(2, 2, c.w - 4, c.h - 4, 30 * s);
    c.vgradient(0, c.h, lighter(metal, 0.35), darker(metal, 0.3));
    cairo_fill(c.cr);
    c.roundRect(rim, rim, c.w - 2 * rim, c.h - 2 * rim, 22 * s);
    c.vgradient(0, c.h, lighter(c.base, 0.15), darker(c.base, 0.25));
    cairo_fill(c.cr);
    // Name band, art window and the lower text area.
    c.roundRect(rim * 2, rim * 2, c.w - 4 * rim, c.h * 0.17, 16 * s);
    c.set(withAlpha(darker(metal, 0.4), 0.75));
    cairo_fill(c.cr);
    c.circle(c.w / 2, c.h * 0.45, c.w * 0.3);
    c.radial(c.w / 2, c.h * 0.42, c.w * 0.3, withAlpha(kWhite, 0.45), withAlpha(metal, 0.25));
    cairo_fill(c.cr);
    // Starts at 72 percent of the height and ends one border width above 97 percent, which keeps
    // it inside the inner body.
    c.roundRect(rim * 2, c.h * 0.72, c.w - 4 * rim, c.h * 0.25 - rim, 16 * s);
    c.set(withAlpha(kBlack, 0.3));
    cairo_fill(c.cr);
    for (double x : {rim * 2.6, c.w - rim * 2.6}) {
        c.star(x, c.h * 0.45, 9 * s);
        c.set(metal);
        cairo_fill(c.cr);
    }
}

void drawCountPlate(Canvas& c) {
    // Identical to the shield style. A label is not drawn, so no number is part of the picture.
    drawShield(c);
}

void drawBadge(Canvas& c) {
    cairo_t* cr = c.cr;
    double w = c.w, h = c.h;
    // A rosette-cut certificate with a star emblem, coloured by the metal.
    c.roundRect(w * 0.1, h * 0.04, w * 0.8, h * 0.9, w * 0.12);
    c.vgradient(0, h, lighter(c.base, 0.4), darker(c.base, 0.3));
    cairo_fill_preserve(cr);
    c.set(darker(c.base, 0.55));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    c.roundRect(w * 0.17, h * 0.1, w * 0.66, h * 0.78, w * 0.08);
    c.set(withAlpha(kWhite, 0.2));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The emblem is a bright disc with a white star, both centred at 42 percent of the height, so
    // the star stays in the middle of the disc.
    c.circle(w / 2, h * 0.42, w * 0.22);
    c.radial(w / 2, h * 0.36, w * 0.25, lighter(c.base, 0.6), darker(c.base, 0.1));
    cairo_fill(cr);
    c.star(w / 2, h * 0.42, w * 0.16);
    c.set(kWhite);
    cairo_fill(cr);
}

void drawDigitSheetCell(Canvas& c, const std::string& textValue, double x, double y, double cw, double ch,
                        const Rgb& col) {
    c.text(textValue, x + cw / 2, y + ch / 2, ch * 0.8, cw * 0.95, col, true);
}

// One cell of a digit sheet in content units; writeFrameTable multiplies the position and size by
// the scale.
struct Frame {
    std::string name;
    int x, y, width, height;
};

// Digit sheets: "b s g" gives three metal rows of "<letter>1".."<letter>10"; "n" one white row "1".."10".
std::vector<Frame> digitFrames(const Entry& e) {
    // Both the drawing and the frame table take their cells from here, which keeps the two in
    // step.
    std::vector<Frame> frames;
    auto rows = splitWords(e.label);
    // Whole-number division: a width of 405 gives cells of 40 and leaves 5 units free at the
    // right. The label must name at least one row.
    int cw = e.width / 10, ch = e.height / int(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (int d = 1; d <= 10; ++d)
            frames.push_back(
                {(rows[r] == "n" ? "" : rows[r]) + std::to_string(d), (d - 1) * cw, int(r) * ch, cw, ch});
    return frames;
}

void drawDigitSheet(Canvas& c) {
    for (auto& f : digitFrames(c.e)) {
        // The row is read back from the name's first character. "b10" takes the bronze tone and
        // draws "10", while a row marked "n" has bare digits as names and comes out white.
        char letter = f.name[0];
        Rgb col = letter == 'b'   ? parseHex("#ffc58c")
                  : letter == 's' ? parseHex("#e3f0ff")
                  : letter == 'g' ? parseHex("#fee581")
                                  : kWhite;
        std::string digits = std::isdigit(uint8_t(letter)) ? f.name : f.name.substr(1);
        drawDigitSheetCell(c, digits, f.x, f.y, f.width, f.height, col);
    }
}

void drawFigure(Canvas& c) {
    // A simple standing character (or the named motif) read by silhouette.
    cairo_t* cr = c.cr;
    // The label picks the motif. "finger" is drawn on its own and returns early; the others share
    // a head and body and then get their own addition. Any other word counts as a guide, gets a
    // tie and is printed on the body.
    const std::string& what = c.e.label;
    double w = c.w, h = c.h;
    if (what == "finger") {
        c.roundRect(w * 0.35, h * 0.05, w * 0.3, h * 0.6, w * 0.15);
        c.roundRect(w * 0.15, h * 0.45, w * 0.7, h * 0.5, w * 0.2);
        c.set(parseHex("#f5cba7"));
        cairo_fill_preserve(cr);
        c.set(parseHex("#7e5109"));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        return;
    }
    Rgb body = c.base;
    c.circle(w / 2, h * 0.2, std::min(w, h) * 0.16);
    c.set(parseHex("#f5cba7"));
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.2, h * 0.95);
    cairo_curve_to(cr, w * 0.2, h * 0.45, w * 0.3, h * 0.38, w / 2, h * 0.38);
    cairo_curve_to(cr, w * 0.7, h * 0.38, w * 0.8, h * 0.45, w * 0.8, h * 0.95);
    cairo_close_path(cr);
    c.vgradient(h * 0.38, h, lighter(body, 0.2), darker(body, 0.3));
    cairo_fill(cr);
    if (what == "angel") {
        c.circle(w / 2, h * 0.05, w * 0.14);
        c.set(kGold);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    } else if (what == "demon") {
        // Runs for -1 and 1, so one set of offsets draws both horns as mirror images.
        for (int s = -1; s <= 1; s += 2) {
            cairo_move_to(cr, w / 2 + s * w * 0.08, h * 0.1);
            cairo_line_to(cr, w / 2 + s * w * 0.2, h * 0.0);
            cairo_line_to(cr, w / 2 + s * w * 0.14, h * 0.16);
            cairo_close_path(cr);
        }
        c.set(parseHex("#922b21"));
        cairo_fill(cr);
    } else if (what == "yogi") {
        c.circle(w / 2, h * 0.2, std::min(w, h) * 0.24);
        c.set(withAlpha(kGold, 0.6));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    } else {
        // Tutorial guides: a tie and a name plate.
        cairo_move_to(cr, w / 2, h * 0.4);
        cairo_line_to(cr, w * 0.54, h * 0.6);
        cairo_line_to(cr, w / 2, h * 0.66);
        cairo_line_to(cr, w * 0.46, h * 0.6);
        cairo_close_path(cr);
        c.set(parseHex("#c0392b"));
        cairo_fill(cr);
        c.text(what, w / 2, h * 0.85, h * 0.06, w * 0.7, kWhite);
    }
}

void drawFace(Canvas& c) {
    // Portraits: skin, hair and suit vary by the index so that the faces tell apart.
    auto words = splitWords(c.e.label);
    // The label has the form "female 3". Any other first word gives the male portrait, and a
    // missing index counts as 1.
    bool female = !words.empty() && words[0] == "female";
    int index = words.size() > 1 ? std::atoi(words[1].c_str()) : 1;
    static const char* skins[] = {"#f5cba7", "#e0ac69", "#c68642", "#8d5524", "#f1c27d", "#ffdbac"};
    static const char* hairs[] = {"#2c1b0e", "#5a3825", "#b55239", "#e6be8a",
                                  "#1c1c1c", "#8d8d8d", "#6f4e37"};
    static const char* suits[] = {"#2c3e50", "#1f618d", "#7b241c", "#1e8449",
                                  "#4a235a", "#5d6d7e", "#b9770e"};
    static const char* backs[] = {"#aed6f1", "#d5f5e3", "#fadbd8", "#fcf3cf", "#e8daef", "#d6dbdf"};
    // Different multipliers and list lengths make the four colours change at different rates.
    // Index 4 takes skin 4, hair 12 % 7 = 5, suit 20 % 7 = 6 and back 8 % 6 = 2. The index is
    // expected to be zero or more.
    Rgb skin = parseHex(skins[index % 6]), hair = parseHex(hairs[(index * 3) % 7]);
    Rgb suit = parseHex(suits[(index * 5) % 7]), back = parseHex(backs[(index * 2) % 6]);
    cairo_t* cr = c.cr;
    double w = c.w, h = c.h;
    c.roundRect(0, 0, w, h, w * 0.08);
    c.radial(w / 2, h * 0.35, w * 0.8, lighter(back, 0.3), back);
    cairo_fill(cr);
    if (female) {  // hair behind the head
        // Painted before shoulders and head, which then cover its middle. The length takes one of
        // three values by index: 45, 50 or 55 percent of the height.
        c.roundRect(w * 0.26, h * 0.18, w * 0.48, h * (0.45 + 0.05 * (index % 3)), w * 0.2);
        c.set(hair);
        cairo_fill(cr);
    }
    // Shoulders and suit.
    cairo_move_to(cr, w * 0.08, h);
    cairo_curve_to(cr, w * 0.1, h * 0.72, w * 0.3, h * 0.68, w / 2, h * 0.68);
    cairo_curve_to(cr, w * 0.7, h * 0.68, w * 0.9, h * 0.72, w * 0.92, h);
    cairo_close_path(cr);
    c.set(suit);
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.42, h * 0.68);
    cairo_line_to(cr, w / 2, h * 0.8);
    cairo_line_to(cr, w * 0.58, h * 0.68);
    cairo_close_path(cr);
    c.set(kWhite);
    cairo_fill(cr);
    if (!female) {
        cairo_move_to(cr, w / 2, h * 0.72);
        cairo_line_to(cr, w * 0.53, h * 0.9);
        cairo_line_to(cr, w / 2, h * 0.96);
        cairo_line_to(cr, w * 0.47, h * 0.9);
        cairo_close_path(cr);
        // Odd indexes get a red tie and even ones a blue tie.
        c.set(parseHex(index % 2 ? "#c0392b" : "#1f3a93"));
        cairo_fill(cr);
    }
    // Neck and head.
    cairo_rectangle(cr, w * 0.44, h * 0.55, w * 0.12, h * 0.15);
    // The neck is slightly darker than the face and drawn first, so the head overlaps its upper
    // end.
    c.set(darker(skin, 0.1));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, w / 2, h * 0.4);
    cairo_scale(cr, w * 0.17, h * 0.21);
    c.circle(0, 0, 1);
    // Undoes the scaling once the ellipse is in the path; the points stay where they were.
    cairo_restore(cr);
    c.set(skin);
    cairo_fill(cr);
    // Hair on top.
    cairo_save(cr);
    cairo_translate(cr, w / 2, h * 0.3);
    cairo_scale(cr, w * 0.18, h * 0.12);
    // With y growing downwards, the arc from pi to two pi is the upper half, so the hair sits as a
    // cap on the head.
    cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
    cairo_restore(cr);
    c.set(hair);
    cairo_fill(cr);
    // Eyes, brows and a politician's smile.
    c.set(parseHex("#2c3e50"));
    c.circle(w * 0.44, h * 0.4, w * 0.018);
    c.circle(w * 0.56, h * 0.4, w * 0.018);
    cairo_fill(cr);
    cairo_set_line_width(cr, w * 0.012);
    cairo_move_to(cr, w * 0.41, h * 0.36);
    // The outer end of each brow is fixed, and the inner end rises by up to 1 percent of the
    // height depending on the index, which varies the expression.
    cairo_line_to(cr, w * 0.47, h * (0.355 - 0.005 * (index % 3)));
    cairo_move_to(cr, w * 0.53, h * (0.355 - 0.005 * (index % 3)));
    cairo_line_to(cr, w * 0.59, h * 0.36);
    cairo_stroke(cr);
    // This part of the circle passes through its lowest point, so the line curves up at both ends.
    cairo_arc(cr, w / 2, h * 0.45, w * 0.06, 0.2 * kPi, 0.8 * kPi);
    c.set(parseHex("#922b21"));
    cairo_stroke(cr);
    if (!female && index % 4 == 0) {  // a moustache now and then
        c.roundRect(w * 0.44, h * 0.455, w * 0.12, h * 0.025, w * 0.01);
        c.set(hair);
        cairo_fill(cr);
    }
}

void drawFlag(Canvas& c) {
    // The entry's colour is the first band; the label holds the other two.
    auto cols = splitWords(c.e.label);
    // After this the list holds the first band and then the label's colours. Bands that are
    // missing become white, so three entries are always there to read.
    cols.insert(cols.begin(), c.e.color);
    while (cols.size() < 3) cols.push_back("#ffffff");
    Rgb a = parseHex(cols[0]), b = parseHex(cols[1]), d = parseHex(cols[2]);
    // The file name without its extension selects the pattern: "flags/US.png" gives "US".
    std::string code = fs::path(c.e.path).stem().string();
    cairo_t* cr = c.cr;
    double x = 4, w = c.w - 8, h = c.h * 0.66, y = (c.h - h) / 2;
    cairo_save(cr);
    c.roundRect(x, y, w, h, 6);
    // Everything up to the restore is cut to the rounded rectangle, so bands may run over its
    // edge.
    cairo_clip(cr);
    auto band = [&](double bx, double by, double bw, double bh, const Rgb& col) {
        cairo_rectangle(cr, bx, by, bw, bh);
        c.set(col);
        cairo_fill(cr);
    };
    // Painted from back to front: ground, diagonals, the wide cross in the second colour, then a
    // narrower one in the third that leaves the second visible as a border.
    if (code == "GB") {
        band(x, y, w, h, a);
        cairo_set_line_width(cr, h * 0.2);
        c.set(b);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h);
        cairo_move_to(cr, x + w, y);
        cairo_line_to(cr, x, y + h);
        cairo_stroke(cr);
        band(x + w * 0.4, y, w * 0.2, h, b);
        band(x, y + h * 0.35, w, h * 0.3, b);
        band(x + w * 0.44, y, w * 0.12, h, d);
        band(x, y + h * 0.41, w, h * 0.18, d);
    } else if (code == "US") {
        // Each turn draws two stripes of a thirteenth of the height. In the last turn the second
        // one starts exactly at the lower edge and is clipped away, so 13 remain.
        for (int i = 0; i < 7; ++i)
            band(x, y + i * h / 6.5, w, h / 13, a), band(x, y + (i + 0.5) * h / 6.5, w, h / 13, b);
        band(x, y, w * 0.42, h * 0.54, d);
        c.set(kWhite);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) c.star(x + w * (0.06 + 0.1 * k), y + h * (0.1 + 0.16 * r), h * 0.045);
        cairo_fill(cr);
    } else if (code == "FR" || code == "IT") {
        band(x, y, w / 3, h, a);
        band(x + w / 3, y, w / 3, h, b);
        // One unit wider than its third, so rounding leaves no gap at the right; the clip removes
        // the excess.
        band(x + 2 * w / 3, y, w / 3 + 1, h, d);
    } else if (code == "NM") {
        band(x, y, w, h, a);
        // The upright bar covers 28 to 42 percent of the width, so the cross stands left of the
        // centre.
        band(x + w * 0.28, y, w * 0.14, h, b);
        band(x, y + h * 0.43, w, h * 0.14, b);
    } else if (code == "ES") {
        band(x, y, w, h, a);
        // The middle band takes half the height, and the ground shows as a quarter above and
        // below.
        band(x, y + h / 4, w, h / 2, b);
    } else {
        band(x, y, w, h / 3, a);
        band(x, y + h / 3, w, h / 3, b);
        band(x, y + 2 * h / 3, w, h / 3 + 1, d);
        // These three codes get a star over the bands, white for SL and gold for the other two.
        if (code == "VS" || code == "SL" || code == "MV") {
            c.star(x + w / 2, y + h / 2, h * 0.2);
            c.set(code == "SL" ? kWhite : kGold);
            cairo_fill(cr);
        }
    }
    // Ends the clip before the border is stroked; otherwise the outer half of the line would be
    // cut off.
    cairo_restore(cr);
    c.roundRect(x, y, w, h, 6);
    c.set(withAlpha(kBlack, 0.35));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawScenery(Canvas& c, int kind) {  // 0 city, 1 hills (region), 2 land (country)
    cairo_t* cr = c.cr;
    double w = c.w, h = c.h;
    // Sky and sun have fixed colours in all three kinds; the base colour appears in the buildings,
    // the hills and the star on the dome.
    c.vgradient(0, h, parseHex("#85c1e9"), parseHex("#eaf2f8"));
    cairo_paint(cr);
    c.circle(w * 0.82, h * 0.25, h * 0.12);
    c.set(parseHex("#f9e79f"));
    cairo_fill(cr);
    if (kind == 0) {
        double x = 0;
        while (x < w) {
            // Each building uses two random numbers, width first, and the next starts where it
            // ends. The body is painted two units narrower, which leaves a gap, and the last one
            // may run over the right edge.
            double bw = c.rng.uniform(18, 42), bh = c.rng.uniform(h * 0.25, h * 0.75);
            c.vgradient(h - bh, h, lighter(c.base, 0.25), darker(c.base, 0.35));
            cairo_rectangle(cr, x, h - bh, bw - 2, bh);
            cairo_fill(cr);
            c.set(withAlpha(parseHex("#fcf3cf"), 0.8));
            for (double wy = h - bh + 6; wy < h - 6; wy += 10)
                for (double wx = x + 4; wx < x + bw - 8; wx += 8) cairo_rectangle(cr, wx, wy, 3, 4);
            cairo_fill(cr);
            x += bw;
        }
    } else {
        for (int layer = 0; layer < 3; ++layer) {
            // The ridges lie at 55, 70 and 85 percent of the height and are painted from far to
            // near, each darker than the one behind. The layer number also shifts and shortens the
            // wave, so they do not run parallel.
            double base = h * (0.55 + 0.15 * layer);
            cairo_move_to(cr, 0, h);
            for (double x = 0; x <= w; x += 8)
                cairo_line_to(
                    cr, x,
                    base - std::sin(x / w * kPi * (2 + layer) + layer) * h * 0.12 * (kind == 1 ? 1.3 : 0.6));
            cairo_line_to(cr, w, h);
            cairo_close_path(cr);
            c.set(darker(mix(c.base, parseHex("#27ae60"), 0.5), 0.15 * layer));
            cairo_fill(cr);
        }
        if (kind == 2) {  // a capitol dome
            double cx = w * 0.35, by = h * 0.62;
            cairo_rectangle(cr, cx - 40, by - 20, 80, 24);
            // Follows the rectangle in the same path, so hall and dome fill as one shape. The
            // dome's top is 44 units above by, and the star's centre at 52 with radius 8 puts it
            // right on top. These sizes are fixed and do not follow the picture's.
            cairo_arc(cr, cx, by - 20, 24, kPi, 2 * kPi);
            c.set(parseHex("#f4f6f6"));
            cairo_fill(cr);
            c.star(cx, by - 52, 8);
            c.set(c.base);
            cairo_fill(cr);
        }
    }
    c.roundRect(1, 1, w - 2, h - 2, 8);
    c.set(withAlpha(kBlack, 0.3));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawTile(Canvas& c, int variant) {  // 0 plain, 1 add, 2 empty
    double r = std::min(c.w, c.h) * 0.1;
    // The empty tile returns early with only a dashed outline and ignores the label. The add tile
    // shows a plus in place of the label.
    if (variant == 2) {
        c.roundRect(4, 4, c.w - 8, c.h - 8, r);
        c.set(withAlpha(c.base, 0.35));
        cairo_fill_preserve(c.cr);
        double dash[] = {8, 6};
        cairo_set_dash(c.cr, dash, 2, 0);
        c.set(withAlpha(kWhite, 0.6));
        cairo_set_line_width(c.cr, 3);
        cairo_stroke(c.cr);
        cairo_set_dash(c.cr, nullptr, 0, 0);
        return;
    }
    c.glossy(3, 3, c.w - 6, c.h - 6, r, c.base);
    c.roundRect(c.w * 0.1, c.h * 0.12, c.w * 0.8, c.h * 0.76, r * 0.6);
    c.set(withAlpha(kBlack, 0.18));
    cairo_fill(c.cr);
    if (variant == 1)
        c.text("+", c.w / 2, c.h / 2, std::min(c.w, c.h) * 0.5, c.w * 0.6, kWhite);
    else if (!c.e.label.empty())
        c.text(c.e.label, c.w / 2, c.h / 2, std::min(c.w, c.h) * 0.4, c.w * 0.7, kWhite);
}

void drawPack(Canvas& c, bool top) {
    double r = c.w * 0.06;
    if (top) {
        c.roundRect(c.w * 0.03, c.h * 0.1, c.w * 0.94, c.h * 0.9, r);
        c.vgradient(0, c.h, lighter(c.base, 0.4), c.base);
        cairo_fill(c.cr);
        // Teeth 16 units wide, each rising to the top edge at its middle. Their feet stand on the
        // upper edge of the body, and filling closes each triangle by itself.
        for (double x = c.w * 0.06; x < c.w * 0.94; x += 16) {
            cairo_move_to(c.cr, x, c.h * 0.1);
            cairo_line_to(c.cr, x + 8, 0);
            cairo_line_to(c.cr, x + 16, c.h * 0.1);
        }
        c.set(lighter(c.base, 0.4));
        cairo_fill(c.cr);
        return;
    }
    // Without top, the whole pack: a glossy body with a bright disc, a star on it and fixed
    // letters below.
    c.glossy(c.w * 0.03, c.h * 0.02, c.w * 0.94, c.h * 0.96, r, c.base);
    c.circle(c.w / 2, c.h * 0.5, c.w * 0.25);
    c.radial(c.w / 2, c.h * 0.45, c.w * 0.25, lighter(c.base, 0.6), darker(c.base, 0.1));
    cairo_fill(c.cr);
    c.star(c.w / 2, c.h * 0.5, c.w * 0.18);
    c.set(kWhite);
    cairo_fill(c.cr);
    c.text("PR", c.w / 2, c.h * 0.82, c.h * 0.09, c.w * 0.5, kWhite);
}

void drawCutline(Canvas& c) {
    double dash[] = {14, 8};
    cairo_set_dash(c.cr, dash, 2, 0);
    c.set(withAlpha(c.base, 0.95));
    // The line is a quarter of the height thick, with dashes of 14 and gaps of 8.
    cairo_set_line_width(c.cr, c.h * 0.25);
    cairo_move_to(c.cr, 4, c.h / 2);
    cairo_line_to(c.cr, c.w - 4, c.h / 2);
    cairo_stroke(c.cr);
    cairo_set_dash(c.cr, nullptr, 0, 0);
}

void drawPodium(Canvas& c) {
    cairo_save(c.cr);
    cairo_translate(c.cr, c.w / 2, c.h * 0.35);
    cairo_scale(c.cr, c.w * 0.48, c.h * 0.22);
    c.circle(0, 0, 1);
    // The ellipse is already in the path, so the gradient that follows is measured in picture
    // units and not in the scaled ones.
    cairo_restore(c.cr);
    c.vgradient(0, c.h * 0.6, lighter(c.base, 0.5), c.base);
    cairo_fill(c.cr);
    // Covers the lower half of the top ellipse, so its upper half shows as the platform. The dark
    // ellipse painted last rounds off the foot.
    cairo_rectangle(c.cr, c.w * 0.02, c.h * 0.35, c.w * 0.96, c.h * 0.45);
    c.vgradient(c.h * 0.35, c.h, c.base, darker(c.base, 0.45));
    cairo_fill(c.cr);
    cairo_save(c.cr);
    cairo_translate(c.cr, c.w / 2, c.h * 0.8);
    cairo_scale(c.cr, c.w * 0.48, c.h * 0.18);
    c.circle(0, 0, 1);
    cairo_restore(c.cr);
    c.set(darker(c.base, 0.45));
    cairo_fill(c.cr);
}

void drawLabel(Canvas& c) {
    // A gift tag for prizes: rounded body with a hole and a string.
    c.glossy(c.w * 0.05, c.h * 0.12, c.w * 0.9, c.h * 0.8, c.h * 0.12, c.base);
    // The hole is only a lighter circle, not a transparent one. The label's words are not drawn in
    // this style.
    c.circle(c.w * 0.15, c.h * 0.52, c.h * 0.06);
    c.set(lighter(c.base, 0.6));
    cairo_fill(c.cr);
    c.roundRect(c.w * 0.25, c.h * 0.22, c.w * 0.62, c.h * 0.6, c.h * 0.08);
    c.set(withAlpha(kWhite, 0.15));
    cairo_fill(c.cr);
}

void drawText(Canvas& c) {
    // Text alone on a transparent ground, starting at three quarters of the height and shrinking
    // if it is too wide.
    c.text(c.e.label, c.w / 2, c.h / 2, c.h * 0.75, c.w * 0.95, c.base);
}

void drawStamp(Canvas& c) {
    // Drawn with multiply blending: a white ground leaves what lies below unchanged.
    c.set(kWhite);
    cairo_paint(c.cr);
    cairo_save(c.cr);
    cairo_translate(c.cr, c.w / 2, c.h / 2);
    cairo_rotate(c.cr, -0.12);
    c.roundRect(-c.w * 0.44, -c.h * 0.34, c.w * 0.88, c.h * 0.68, 8);
    c.set(c.base);
    cairo_set_line_width(c.cr, 5);
    cairo_stroke(c.cr);
    // The origin already lies in the centre, so the text goes to 0, 0 and turns with the frame.
    // Without the outline the white ground and the base colour remain the only two colours.
    c.text(c.e.label, 0, 0, c.h * 0.34, c.w * 0.8, c.base, false);
    cairo_restore(c.cr);
}

void drawChair(Canvas& c) {
    c.roundRect(c.w * 0.15, 2, c.w * 0.7, c.h * 0.6, c.w * 0.15);
    // Back and seat overlap between 50 and 60 percent of the height. One fill for both gives a
    // single shape without a seam.
    c.roundRect(c.w * 0.05, c.h * 0.5, c.w * 0.9, c.h * 0.3, c.w * 0.1);
    c.vgradient(0, c.h, lighter(c.base, 0.25), darker(c.base, 0.2));
    cairo_fill(c.cr);
    c.set(darker(c.base, 0.5));
    cairo_rectangle(c.cr, c.w * 0.15, c.h * 0.8, c.w * 0.08, c.h * 0.18);
    cairo_rectangle(c.cr, c.w * 0.77, c.h * 0.8, c.w * 0.08, c.h * 0.18);
    cairo_fill(c.cr);
}

void drawCrowd(Canvas& c) {
    int n = std::clamp(std::atoi(c.e.label.c_str()), 1, 5);
    // Sizes 1 to 5 give 1, 3, 5, 7 or 9 people, so one always stands in the middle. Every second
    // one is set 8 percent lower, and all are filled together as a single silhouette.
    int people = n * 2 - 1;
    for (int i = 0; i < people; ++i) {
        double x = c.w * (i + 0.5) / people;
        double row = i % 2 ? 0.08 : 0;
        double s = c.h * 0.22;
        c.circle(x, c.h * (0.3 + row), s * 0.5);
        cairo_move_to(c.cr, x - s * 0.8, c.h);
        cairo_curve_to(c.cr, x - s * 0.8, c.h * (0.5 + row), x + s * 0.8, c.h * (0.5 + row), x + s * 0.8,
                       c.h);
        cairo_close_path(c.cr);
    }
    c.set(c.base);
    cairo_fill(c.cr);
}

void drawCloud(Canvas& c) {
    double w = c.w, h = c.h;
    c.roundRect(w * 0.06, h * 0.08, w * 0.9, h * 0.7, h * 0.3);
    // The tail is left open, so the stroke follows only its two outer sides, while the fill closes
    // it by itself.
    cairo_move_to(c.cr, w * 0.1, h * 0.6);
    cairo_line_to(c.cr, w * 0.02, h * 0.95);
    cairo_line_to(c.cr, w * 0.25, h * 0.75);
    c.set(c.base);
    cairo_fill_preserve(c.cr);
    c.set(parseHex("#aab7b8"));
    cairo_set_line_width(c.cr, 3);
    cairo_stroke(c.cr);
}

void drawGrid(Canvas& c) {
    // The lines are thin rectangles filled in one go, so the crossings are no stronger than the
    // rest despite the transparency.
    c.set(withAlpha(c.base, 0.08));
    for (double x = 0; x < c.w; x += 24) cairo_rectangle(c.cr, x, 0, 1, c.h);
    for (double y = 0; y < c.h; y += 24) cairo_rectangle(c.cr, 0, y, c.w, 1);
    cairo_fill(c.cr);
}

void drawLocked(Canvas& c) {
    c.roundRect(2, 2, c.w - 4, c.h - 4, 20);
    c.set(withAlpha(kBlack, 0.55));
    cairo_fill(c.cr);
    double s = c.h * 0.35, cx = c.w / 2, cy = c.h / 2 + s * 0.2;
    // The upper half circle forms the shackle. The white set for its stroke is still the source
    // when the body is filled.
    cairo_arc(c.cr, cx, cy - s * 0.4, s * 0.4, kPi, 2 * kPi);
    c.set(kWhite);
    cairo_set_line_width(c.cr, s * 0.15);
    cairo_stroke(c.cr);
    c.roundRect(cx - s * 0.6, cy - s * 0.4, s * 1.2, s * 0.9, s * 0.1);
    cairo_fill(c.cr);
}

void drawPhoto(Canvas& c) {
    // A plain rounded ground with the label on it, without a rim.
    c.roundRect(2, 2, c.w - 4, c.h - 4, 12);
    c.vgradient(0, c.h, lighter(c.base, 0.3), darker(c.base, 0.2));
    cairo_fill(c.cr);
    c.text(c.e.label, c.w / 2, c.h / 2, c.h * 0.4, c.w * 0.8, kWhite);
}

using StyleFn = std::function<void(Canvas&)>;

// Built on the first call. parseManifest makes that call when it checks a style, before any worker
// starts, and the workers then only read. A name that is not in this table is refused as a bad
// entry, so a new style must be added here.
const std::map<std::string, StyleFn>& styles() {
    static const std::map<std::string, StyleFn> table = {
        {"arrow", [](Canvas& c) { drawArrow(c, 0); }},
        {"arrow-up", [](Canvas& c) { drawArrow(c, 1); }},
        {"arrow-down", [](Canvas& c) { drawArrow(c, 2); }},
        {"badge", drawBadge},
        {"ballot", drawBallot},
        {"ballotbox", drawBallotBox},
        {"banner", drawBanner},
        {"bar", drawBar},
        {"barsicon", drawBarsIcon},
        {"bg", drawBg},
        {"button", drawButton},
        {"cardface", drawCardFace},
        {"cardicon", drawCardIcon},
        {"chair", drawChair},
        {"chartbar", drawChartBar},
        {"check", drawCheck},
        {"city", [](Canvas& c) { drawScenery(c, 0); }},
        {"hills", [](Canvas& c) { drawScenery(c, 1); }},
        {"land", [](Canvas& c) { drawScenery(c, 2); }},
        {"clock", drawClock},
        {"cloud", drawCloud},
        {"coin", drawCoin},
        {"coinpile", drawCoinPile},
        {"countplate", drawCountPlate},
        {"crowd", drawCrowd},
        {"crown", drawCrown},
        {"cutline", drawCutline},
        {"digitsheet", drawDigitSheet},
        {"disc", drawDisc},
        {"face", drawFace},
        {"figure", drawFigure},
        {"flag", drawFlag},
        {"frame", drawFrame},
        {"gift", drawGift},
        {"gloss", drawGloss},
        {"glow", drawGlow},
        {"grid", drawGrid},
        {"icon", drawIcon},
        {"label", drawLabel},
        {"locked", drawLocked},
        {"logo", drawLogo},
        {"logo-round", drawLogoRound},
        {"mask", drawMask},
        {"pack", [](Canvas& c) { drawPack(c, false); }},
        {"packtop", [](Canvas& c) { drawPack(c, true); }},
        {"panel", drawPanel},
        {"particles", drawParticles},
        {"pennant", drawPennant},
        {"photo", drawPhoto},
        {"piecemask", drawPieceMask},
        {"pieceoutline", drawPieceOutline},
        {"plate", drawPlate},
        {"block-tab-below", [](Canvas& c) { drawBlockWithTab(c, true); }},
        {"block-tab-above", [](Canvas& c) { drawBlockWithTab(c, false); }},
        {"podium", drawPodium},
        {"popup", [](Canvas& c) { drawPopup(c, false); }},
        {"popup-cut", [](Canvas& c) { drawPopup(c, true); }},
        {"rays", drawRays},
        {"ribbon", drawRibbon},
        {"ring", drawRing},
        {"roundbtn", drawRoundButton},
        {"shade", drawShade},
        {"shadow", drawShadow},
        {"shield", drawShield},
        {"stamp", drawStamp},
        {"tabpanel", [](Canvas& c) { drawTabs(c, true); }},
        {"tabs", [](Canvas& c) { drawTabs(c, false); }},
        {"text", drawText},
        {"tile", [](Canvas& c) { drawTile(c, 0); }},
        {"tile-add", [](Canvas& c) { drawTile(c, 1); }},
        {"tile-empty", [](Canvas& c) { drawTile(c, 2); }},
        {"trophy", drawTrophy},
        {"wreath", drawWreath},
    };
    return table;
}

// ---------------------------------------------------------------------------------------------

std::string doublePath(const std::string& path) {
    auto dot = path.rfind('.');
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

// A bad entry is reported and skipped, and reading goes on, so one run names all of them. The
// result is then false, and main draws nothing.
bool parseManifest(const std::string& file, std::vector<Entry>& out) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "cannot read " << file << "\n";
        return false;
    }
    std::string line;
    int n = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++n;
        // Counting the carriage return as blank lets empty lines of files with Windows line ends
        // be skipped too.
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream ls(line);
        Entry e;
        std::string size;
        // On a line that is too short the missing fields stay empty and fail the check below.
        ls >> e.path >> size >> e.style;
        e.line = n;
        if (std::sscanf(size.c_str(), "%dx%d", &e.width, &e.height) != 2 || e.width <= 0 || e.height <= 0 ||
            !styles().count(e.style) || e.path.find("..") != std::string::npos ||
            e.path.find('.') == std::string::npos) {
            std::cerr << file << ":" << n << ": bad entry: " << line << "\n";
            ok = false;
            continue;
        }
        std::string rest;
        std::getline(ls, rest);
        auto words = splitWords(rest);
        // Only the first word can set the colour. For a flag with three colours the other two stay
        // in the label, where drawFlag expects them. Without a leading # the default grey stays.
        if (!words.empty() && words[0][0] == '#') {
            e.color = words[0];
            words.erase(words.begin());
        }
        // Joins with single spaces, so wider gaps in the manifest do not reach the picture.
        for (size_t i = 0; i < words.size(); ++i) e.label += (i ? " " : "") + words[i];
        out.push_back(std::move(e));
    }
    return ok;
}

std::string jsonEscape(const std::string& s) {
    std::string o;
    for (char ch : s) {
        if (ch == '"' || ch == '\\') o += '\\';
        o += ch;
    }
    return o;
}

// Cells are given in the pixels of the sheet, but the sheet size stays in content units. At scale
// 2 a cell 40 wide is written as 80, while a sheet 400 wide still says 400, so a reader can work
// out the scale.
bool writeFrameTable(const Entry& e, const fs::path& file, int scale) {
    std::ofstream out(file);
    out << "{\"frames\":[";
    bool first = true;
    for (auto& f : digitFrames(e)) {
        out << (first ? "" : ",") << "\n  {\"name\":\"" << jsonEscape(f.name) << "\",\"x\":" << f.x * scale
            << ",\"y\":" << f.y * scale << ",\"width\":" << f.width * scale
            << ",\"height\":" << f.height * scale << "}";
        first = false;
    }
    out << "\n],\n\"sheetContentWidth\":" << e.width << ",\"sheetContentHeight\":" << e.height << "}\n";
    // Also false when the file could not be opened, as the writes then had no effect.
    return bool(out);
}

bool render(const Entry& e, const fs::path& outDir, PangoContext* pango) {
    for (int scale : {1, 2}) {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.width * scale, e.height * scale);
        cairo_t* cr = cairo_create(surface);
        // The double form is drawn again at twice the size instead of being enlarged, so its edges
        // and text have real detail.
        cairo_scale(cr, scale, scale);
        // A fresh canvas for each scale restarts the random numbers. The entry is held by
        // reference and must outlive the canvas.
        Canvas canvas{cr, pango, double(e.width), double(e.height), e, parseHex(e.color), Rng(e.path)};
        styles().at(e.style)(canvas);
        cairo_destroy(cr);
        std::string rel = scale == 1 ? e.path : doublePath(e.path);
        fs::path file = outDir / rel;
        // Does nothing when the folder is already there, so several workers may ask for the same
        // one.
        fs::create_directories(file.parent_path());
        cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
        // Released before the status is examined, so the early return below leaves nothing behind.
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::cerr << "cannot write " << file << ": " << cairo_status_to_string(status) << "\n";
            return false;
        }
        if (e.style == "digitsheet") {
            fs::path table = file;
            table.replace_extension(".json");
            if (!writeFrameTable(e, table, scale)) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " MANIFEST OUTDIR FONTS_CONF STAMP\n";
        // 2 stands for wrong arguments; 1 for a bad manifest or a failed picture.
        return 2;
    }
    // Must precede the first fontconfig use, so only the shipped fonts are seen.
    setenv("FONTCONFIG_FILE", argv[3], 1);
    std::vector<Entry> entries;
    if (!parseManifest(argv[1], entries)) return 1;
    fs::path outDir = argv[2];

    std::atomic<size_t> nextIndex{0};
    std::atomic<bool> failed{false};
    // hardware_concurrency may give 0 when the number is unknown, and at least one worker is
    // needed. The upper limit is 16.
    unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < workers; ++t) {
        pool.emplace_back([&] {
            // One font map per thread: Pango contexts are not shared across threads.
            PangoFontMap* fontMap = pango_cairo_font_map_new();
            PangoContext* pango = pango_font_map_create_context(fontMap);
            cairo_font_options_t* options = cairo_font_options_create();
            // Without hinting, glyph shapes and spacing scale evenly, so text in the double form
            // matches the normal one. Setting the options here also keeps system defaults out of
            // the result.
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            pango_cairo_context_set_font_options(pango, options);
            cairo_font_options_destroy(options);
            // The atomic counter hands each index to exactly one worker, and a worker stops once
            // it draws a number past the end. A failure is only noted, so the remaining pictures
            // are still drawn.
            for (size_t i; (i = nextIndex++) < entries.size();)
                if (!render(entries[i], outDir, pango)) failed = true;
            g_object_unref(pango);
            g_object_unref(fontMap);
        });
    }
    // The threads use the local variables of main by reference, so they must all end before it
    // returns; failed is also final only after this.
    for (auto& t : pool) t.join();
    if (failed) return 1;
    // Written only when every picture succeeded, so a failed run does not touch the stamp.
    std::ofstream(argv[4]) << entries.size() << " images\n";
    return 0;
}
