// Pango through a private fontconfig configuration holding only the bundled fonts. Layouts are
// made with hinting off and unrounded glyph positions, so a text measures the same at every scale
// and the drawing matches the measurement.
#include "platform/text_layout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "platform/log.h"
#include "platform/text_raster.h"

namespace platform {

namespace {

// The three values together select one font: both bold faces share family and weight, and only the
// stretch tells them apart.
struct Face {
    const char* family;
    PangoWeight weight;
    PangoStretch stretch;
};

// The bundled faces: files and what Pango calls them.
constexpr const char* kFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                      "DejaVuSansCondensed-Bold.ttf"};
const Face kRegular{"DejaVu Sans", PANGO_WEIGHT_NORMAL, PANGO_STRETCH_NORMAL};
const Face kBold{"DejaVu Sans", PANGO_WEIGHT_BOLD, PANGO_STRETCH_NORMAL};
const Face kCondensedBold{"DejaVu Sans", PANGO_WEIGHT_BOLD, PANGO_STRETCH_SEMI_CONDENSED};

// Names the game asks for, and the bundled faces under their own names.
const Face& faceFor(std::string_view name) {
    // Matching is exact and case-sensitive. The result is a reference to one of the three
    // constants above, which resolvedFontName() relies on when it compares addresses.
    if (name == "CoreMellowCpBold" || name == "DejaVu Sans Bold" || name == "DejaVuSans-Bold") return kBold;
    if (name == "PTSansBold" || name == "DejaVu Sans Condensed Bold" || name == "DejaVuSansCondensed-Bold")
        return kCondensedBold;
    return kRegular;
}

// Filled once by initFonts() and shared by everything below. There are two contexts because
// showText() adapts drawContext to its cairo target, transformation included, while measureContext
// must stay unscaled so that measurements do not depend on earlier drawing.
struct FontState {
    bool ready = false;
    FcConfig* config = nullptr;
    PangoFontMap* fontMap = nullptr;
    PangoContext* measureContext = nullptr;
    PangoContext* drawContext = nullptr;
    cairo_font_options_t* options = nullptr;
};

FontState& state() {
    static FontState s;
    return s;
}

bool hasFace(FcConfig* cfg, const char* family, int weight, int width) {
    FcPattern* pat = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, FC_WEIGHT, FcTypeInteger,
                                    weight, FC_WIDTH, FcTypeInteger, width, nullptr);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, nullptr);
    FcFontSet* set = FcFontList(cfg, pat, os);
    bool found = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return found;
}

// The configuration starts empty, so it holds only what fonts.conf brings in or the loop below
// adds. Parse and add failures are logged, not returned, so a face can still be absent from the
// result.
FcConfig* buildConfig(const std::string& assetsDir) {
    namespace fs = std::filesystem;
    FcConfig* cfg = FcConfigCreate();
    std::string conf = assetsDir + "/fonts/fonts.conf";
    std::error_code ec;
    if (!assetsDir.empty() && fs::exists(conf, ec)) {
        if (!FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue))
            logLine("fonts: cannot parse " + conf);
    }
    // Whatever the configuration file says, the three bundled faces must be there; add the
    // files directly when they are not (no fonts.conf, or one that lost a face).
    bool complete = hasFace(cfg, "DejaVu Sans", FC_WEIGHT_REGULAR, FC_WIDTH_NORMAL) &&
                    hasFace(cfg, "DejaVu Sans", FC_WEIGHT_BOLD, FC_WIDTH_NORMAL) &&
                    hasFace(cfg, "DejaVu Sans", FC_WEIGHT_BOLD, FC_WIDTH_SEMICONDENSED);
    if (!complete) {
        for (const char* file : kFontFiles) {
            std::string local = assetsDir + "/fonts/" + file;
            std::string system = std::string("/usr/share/fonts/truetype/dejavu/") + file;
            // The copy in the assets folder wins; the system's DejaVu folder is used only for a
            // file the assets lack.
            const std::string& path = fs::exists(local, ec) ? local : system;
            if (!FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path.c_str())))
                logLine(std::string("fonts: cannot add ") + path);
        }
    }
    FcConfigBuildFonts(cfg);
    return cfg;
}

PangoContext* newContext(PangoFontMap* fm, const cairo_font_options_t* options) {
    PangoContext* ctx = pango_font_map_create_context(fm);
    pango_cairo_context_set_font_options(ctx, options);
    // Rounding would snap glyph positions to whole units, and the error would add up along a line
    // and differ from one scale to another.
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

void ensureFonts() {
    // Applies when nothing has called initFonts() yet. The build-time assets path then stays in
    // force, since a later initFonts() with another folder returns at once.
    if (!state().ready) initFonts(QUORVANE_ASSETS_DIR);
}

// The one place where a TextSpec becomes a layout. Measuring and drawing both go through it, so a
// change to font, wrapping or alignment made here reaches both and keeps them in step. The caller
// owns the result and must unref it.
PangoLayout* makeLayout(PangoContext* ctx, const textraster::TextSpec& req) {
    PangoLayout* layout = pango_layout_new(ctx);
    const Face& face = faceFor(req.font);
    PangoFontDescription* desc = pango_font_description_new();
    // The static variant keeps the pointer instead of copying the name, which works because the
    // family names are string literals.
    pango_font_description_set_family_static(desc, face.family);
    pango_font_description_set_weight(desc, face.weight);
    pango_font_description_set_stretch(desc, face.stretch);
    // Sizes below 1 are raised to 1, then converted to Pango units, 1024 to one content unit: 20
    // becomes 20480. An absolute size is not scaled by the font map's resolution.
    pango_font_description_set_absolute_size(desc, std::max(1.0, req.fontSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // Without a wrap width the layout has no width limit and align is ignored. A width of 100 is
    // set as 102400, and WORD_CHAR breaks inside a word only when the word does not fit on a line
    // by itself.
    if (req.wrapWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(std::lround(req.wrapWidth * PANGO_SCALE)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, req.align == 1   ? PANGO_ALIGN_CENTER
                                           : req.align == 2 ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_LEFT);
    }
    pango_layout_set_text(layout, req.text.data(), static_cast<int>(req.text.size()));
    return layout;
}

// Pango's ink and logical rectangles of a text as it is measured (either may be null).
void extents(const textraster::TextSpec& req, PangoRectangle* ink, PangoRectangle* logical) {
    ensureFonts();
    PangoLayout* layout = makeLayout(state().measureContext, req);
    pango_layout_get_extents(layout, ink, logical);
    g_object_unref(layout);
}

}  // namespace

void initFonts(const std::string& assetsDir) {
    FontState& s = state();
    if (s.ready) return;
    s.config = buildConfig(assetsDir);
    // Pango's fontconfig font map reads the current configuration; making ours current keeps
    // every system font out of reach, so output is identical on every machine.
    FcConfigSetCurrent(s.config);
    // The FreeType font map is requested explicitly because the default one may belong to another
    // backend that does not read fontconfig. The default is the fallback when cairo was built
    // without FreeType support.
    s.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!s.fontMap) s.fontMap = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(s.fontMap), 72.0);
    s.options = cairo_font_options_create();
    cairo_font_options_set_antialias(s.options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(s.options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(s.options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(s.options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    s.measureContext = newContext(s.fontMap, s.options);
    s.drawContext = newContext(s.fontMap, s.options);
    s.ready = true;
}

TextMetrics measureText(const std::string& text, const std::string& font, double fontSize, double wrapWidth,
                        int align) {
    PangoRectangle logical;
    extents({text, font, fontSize, wrapWidth, align}, nullptr, &logical);
    TextMetrics m;
    // A wrapped text occupies its wrap width (alignment happens inside it).
    m.width = wrapWidth > 0 ? wrapWidth : static_cast<double>(logical.width) / PANGO_SCALE;
    m.height = static_cast<double>(logical.height) / PANGO_SCALE;
    return m;
}

TextInk measureInk(const std::string& text, const std::string& font, double fontSize, double wrapWidth,
                   int align) {
    PangoRectangle ink;
    extents({text, font, fontSize, wrapWidth, align}, &ink, nullptr);
    const double u = PANGO_SCALE;
    return {ink.x / u, ink.y / u, ink.width / u, ink.height / u};
}

namespace textraster {

std::string resolvedFontName(const std::string& font) {
    const Face& f = faceFor(font);
    if (&f == &kBold) return "DejaVu Sans Bold";
    if (&f == &kCondensedBold) return "DejaVu Sans Condensed Bold";
    return "DejaVu Sans";
}

void showText(cairo_t* cr, const TextSpec& req) {
    ensureFonts();
    PangoContext* ctx = state().drawContext;
    // Takes over cr's current transformation and target settings, so it must come after the
    // caller's translate and scale and before the layout is made.
    pango_cairo_update_context(cr, ctx);
    pango_cairo_context_set_font_options(ctx, state().options);
    PangoLayout* layout = makeLayout(ctx, req);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

Raster rasterize(const TextSpec& req, double scale) {
    ensureFonts();
    PangoLayout* layout = makeLayout(state().measureContext, req);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    g_object_unref(layout);
    auto lo = [](int a, int b) { return std::min(a, b); };
    // The box covers both rectangles: ink can reach outside the logical one where a glyph
    // overhangs, and the logical one includes space without ink.
    double x0 = lo(ink.x, logical.x), y0 = lo(ink.y, logical.y);
    double x1 = std::max(ink.x + ink.width, logical.x + logical.width);
    double y1 = std::max(ink.y + ink.height, logical.y + logical.height);
    // Rounding outwards plus one extra pixel leaves room for antialiased edges. At scale 2 a box
    // from 0 to 51200 Pango units (50 content units) spans pixels 0 to 100, so px0 is -1, px1 is
    // 101, the surface is 102 wide and originX is 1.
    int px0 = static_cast<int>(std::floor(x0 / PANGO_SCALE * scale)) - 1;
    int py0 = static_cast<int>(std::floor(y0 / PANGO_SCALE * scale)) - 1;
    int px1 = static_cast<int>(std::ceil(x1 / PANGO_SCALE * scale)) + 1;
    int py1 = static_cast<int>(std::ceil(y1 / PANGO_SCALE * scale)) + 1;
    Raster r;
    r.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, px1 - px0), std::max(1, py1 - py0));
    r.originX = -px0;
    r.originY = -py0;
    cairo_t* cr = cairo_create(r.surface);
    // The translation comes before the scale because the origin is in device pixels; after the
    // scale it would be multiplied too.
    cairo_translate(cr, r.originX, r.originY);
    cairo_scale(cr, scale, scale);
    // A8 stores alpha only, so an opaque source leaves plain coverage, and colour is up to whoever
    // uses the mask.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    showText(cr, req);
    cairo_destroy(cr);
    cairo_surface_flush(r.surface);
    return r;
}

}  // namespace textraster

}  // namespace platform
