/*
 * Lays a text out inside a group as one text object per word, so single words can be recoloured,
 * shadowed, underlined or swapped. The text is cut at spaces, a pen position places the pieces
 * from left to right and wraps at the given width, and finished lines are then shifted for
 * alignment. The fitting variant runs that layout repeatedly with changed size and spacing until
 * the result fits the box. The options object is shared state: the layout writes the resolved
 * shadow back into it, and the fitting loop changes its size fields and sets them again before
 * returning.
 */
#include "game/modules/text_breaker.h"

#include <cmath>
#include <stdexcept>

#include "game/modules/dorv.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "platform/text_layout.h"

namespace quillcog {

using nlohmann::json;

namespace {

// "RRGGBB" (digits past the sixth ignored) -> [r, g, b] in 0-255.
std::optional<json> hexTriple(const std::string& s) {
    if (s.size() < 6) return std::nullopt;
    auto c = kit::parseColor(s.substr(0, 6));
    if (!c) return std::nullopt;
    // Scaling a 0-1 channel by 255 can land just below a whole number, so it is rounded;
    // truncating could lose one step.
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    return json::array({byte(c->r), byte(c->g), byte(c->b)});
}

// Checks positions from up to but not including to, and stops at the array's end, so a
// three-element array passes a check of 0 to 4. Callers test the size themselves.
bool allNumbers(const json& j, size_t from, size_t to) {
    for (size_t i = from; i < to && i < j.size(); ++i)
        if (!j[i].is_number()) return false;
    return true;
}

// Takes a hex string, [hex, alpha], [r, g, b] or [r, g, b, a] with channels in 0-255. A value in
// another form leaves the word's colour as it was, and an unreadable hex string is swallowed so
// that bad colour data does not stop the layout.
void applyColor(platform::TextObject& word, const json& c) {
    if (c.is_string()) {
        try {
            setHexColor(word, c.get<std::string>());
        } catch (const std::invalid_argument&) {
        }
        return;
    }
    if (!c.is_array()) return;
    if (c.size() == 2 && c[0].is_string() && c[1].is_number()) {
        try {
            setHexColor(word, c[0].get<std::string>());
        } catch (const std::invalid_argument&) {
        }
        // Here the alpha goes to the whole object, while the four-number form below passes it as
        // part of the fill colour.
        word.alpha = c[1].get<double>();
    } else if (c.size() == 3 && allNumbers(c, 0, 3)) {
        word.setFillColor(c[0].get<double>() / 255, c[1].get<double>() / 255, c[2].get<double>() / 255);
    } else if (c.size() == 4 && allNumbers(c, 0, 4)) {
        word.setFillColor(c[0].get<double>() / 255, c[1].get<double>() / 255, c[2].get<double>() / 255,
                          c[3].get<double>());
    }
}

// The table form of a shadow: [r, g, b] or [r, g, b, a]; null when the form is not one we know.
json resolveShadow(const json& s) {
    if (s.is_string()) {
        const auto& t = s.get_ref<const std::string&>();
        if (t.size() == 6) {
            if (auto rgb = hexTriple(t)) return *rgb;
        }
        return nullptr;
    }
    if (!s.is_array()) return nullptr;
    if (s.size() == 2 && s[0].is_string() && s[1].is_number()) {
        auto rgb = hexTriple(s[0].get<std::string>());
        if (!rgb) return nullptr;
        rgb->push_back(s[1]);
        return *rgb;
    }
    if (s.size() >= 3 && allNumbers(s, 0, 4)) return s;
    return nullptr;
}

void drawShadow(const std::shared_ptr<platform::TextObject>& word, Word& out, const json& shadow,
                const TextBreakerOptions& o, const std::string& font) {
    // Only the table form is drawn; a shadow still in another form leaves out.shadow null. A
    // missing fourth number means full opacity.
    if (!shadow.is_array() || shadow.size() < 3 || !allNumbers(shadow, 0, 4)) return;
    double alpha = shadow.size() >= 4 ? shadow[3].get<double>() : 1.0;
    out.shadow = addShadow(word, o.shadowShiftX, o.shadowShiftY, font, shadow[0].get<double>(),
                           shadow[1].get<double>(), shadow[2].get<double>(), alpha);
}

}  // namespace

// Each character of separators splits on its own, and runs of them yield no empty pieces: "  a  b
// " with a space gives "a" and "b". Empty text gives an empty list.
std::vector<std::string> splitText(const std::string& text, const std::string& separators) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = text.find_first_not_of(separators, i);
        if (start == std::string::npos) break;
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        i = end;
    }
    return out;
}

std::vector<Word> textBreaker(double number, const platform::GroupPtr& group, TextBreakerOptions& options,
                              const Replacements* replacements) {
    return textBreaker(dorv::toText(number), group, options, replacements);
}

// Returns the words in reading order, or nothing for a null group. New objects are added to what
// the group already holds.
std::vector<Word> textBreaker(const std::string& text, const platform::GroupPtr& group, TextBreakerOptions& o,
                              const Replacements* replacements) {
    std::vector<Word> words;
    if (!group) return words;
    platform::display::TextOptions defaults;
    const std::string font = o.font.value_or(defaults.font);
    const double size = o.size.value_or(defaults.fontSize);

    // Splitting at spaces drops them; the pen puts one back between words, since a word's
    // measured width holds only its own glyphs' advances.
    const double gap = platform::measureText(" ", font, size, 0, 0).width + o.wordspacing;
    double x = 0, y = 0;
    bool shadowResolved = false;
    for (const auto& piece : splitText(text, " ")) {
        // The piece "#N#" is a forced line break. It is tested before the replacements, so it
        // cannot be used as a replacement key, and it needs spaces around it to be seen.
        if (piece == "#N#") {
            x = 0;
            y += o.lineheight;
            continue;
        }
        std::string content = piece;
        bool replaced = false;
        if (replacements) {
            // The key must equal the whole piece, punctuation included. The replacement is not
            // split again, so one containing spaces stays a single word object and wraps as a
            // unit.
            auto it = replacements->find(piece);
            if (it != replacements->end()) {
                content = dorv::toText(it->second);
                replaced = true;
            }
        }

        platform::display::TextOptions to;
        to.parent = group;
        to.text = content;
        to.font = font;
        to.fontSize = size;
        auto word = quillcog::newText(to);
        applyColor(*word, o.color);
        word->anchorX = 0;
        word->anchorY = 0;
        // Applied over the normal colour, which therefore remains when the replacement colour
        // cannot be read.
        if (replaced && !o.replacecolor.is_null()) applyColor(*word, o.replacecolor);

        double w = word->width(), h = word->height();
        // With width 100 and gap 5, words of 40, 50 and 20 go to x 0, x 45 (ending at 95), and
        // then, as 100 + 20 is too wide, to x 0 of the next line. A word wider than the width also
        // moves down, even from x 0.
        if (x + w > o.width) {
            x = 0;
            y += o.lineheight;
        }
        word->x = x;
        word->y = y;
        x += w + gap;

        Word out{word, nullptr, nullptr, replaced};
        if (!o.shadow.is_null()) {
            if (!shadowResolved) {
                // Later words and later calls with the same options use the table form.
                json resolved = resolveShadow(o.shadow);
                if (!resolved.is_null()) o.shadow = resolved;
                shadowResolved = true;
            }
            const json& s = replaced && !o.replaceshadow.is_null() ? o.replaceshadow : o.shadow;
            drawShadow(word, out, s, o, font);
        }

        // The underline is created with alpha 0, so it stays invisible until its alpha is raised.
        auto line =
            platform::display::newLine(group, word->x, word->y + h - 5, word->x + w - 7, word->y + h - 5);
        line->strokeWidth = 1;
        line->setStrokeColor(57 / 255.0, 148 / 255.0, 218 / 255.0);
        line->alpha = 0;
        out.underline = line;
        words.push_back(std::move(out));
    }

    // Words are already placed from the left edge, so "left" needs no second pass. "center" shifts
    // by half the free space, and other values shift by all of it.
    if (o.align == "left") return words;
    size_t i = 0;
    while (i < words.size()) {
        size_t j = i;
        double measured = 0;
        // Exact comparison works because words of one line got their y from the same unchanged pen
        // value.
        while (j < words.size() && words[j].text->y == words[i].text->y) {
            // Adds the space's own width between words and wordspacing once per word, the last
            // included. Widths 30 and 20, space 5 and wordspacing 2 give 32 + 27 = 59; in a width
            // of 100 that leaves 41, so centring shifts by 20.5.
            measured += words[j].text->width() + (j > i ? gap - o.wordspacing : 0) + o.wordspacing;
            ++j;
        }
        double free = o.width - measured;
        double shift = o.align == "center" ? free / 2 : free;
        for (size_t k = i; k < j; ++k) {
            words[k].text->x += shift;
            if (words[k].shadow) words[k].shadow->x += shift;
        }
        i = j;
    }
    return words;
}

namespace {

// Whether glyphs of one line reach into the glyphs of the next (a descender into a capital):
// the bundled fonts run taller than the line heights the texts were set with.
bool linesCollide(const std::vector<Word>& words) {
    struct Ink {
        double x0, x1, top, bottom, line;
    };
    std::vector<Ink> inks;
    for (const auto& w : words) {
        const auto& t = *w.text;
        const platform::TextInk ink = platform::measureInk(t.text(), t.font(), t.fontSize(), 0, 0);
        // Words without visible glyphs cannot touch anything.
        if (ink.width <= 0) continue;
        inks.push_back({t.x + ink.x, t.x + ink.x + ink.width, t.y + ink.y, t.y + ink.y + ink.height, t.y});
    }
    for (const auto& a : inks)
        for (const auto& b : inks)
            if (b.line > a.line && a.x1 > b.x0 && b.x1 > a.x0 && a.bottom > b.top) return true;
    return false;
}

}  // namespace

// Clears the group before each attempt, so it must hold nothing but this text. When nothing fits
// down to minScale, the last and smallest layout tried is kept and returned.
std::vector<Word> textBreakerFit(const std::string& text, const platform::GroupPtr& group,
                                 TextBreakerOptions& o, double maxHeight, const Replacements* replacements,
                                 double minScale) {
    if (!group) return {};
    const double size = o.size.value_or(platform::display::TextOptions{}.fontSize);
    const double spacing = o.wordspacing, lineheight = o.lineheight;
    constexpr double kStep = 0.95, kMostLeading = 1.3;
    std::vector<Word> words;
    double scale = 1, leading = 1;
    for (;;) {
        while (group->numChildren()) group->child(group->numChildren() - 1)->removeSelf();
        o.size = size * scale;
        o.wordspacing = spacing * scale;
        o.lineheight = lineheight * scale * leading;
        words = textBreaker(text, group, o, replacements);
        bool fits = true;
        double top = 0, bottom = 0;
        for (size_t k = 0; k < words.size(); ++k) {
            const auto& t = *words[k].text;
            fits = fits && t.width() <= o.width;
            top = k ? std::min(top, t.y) : t.y;
            bottom = k ? std::max(bottom, t.y + t.height()) : t.y + t.height();
        }
        // The first line starts at 0: a word wider than the width moves one line down.
        fits = fits && (words.empty() || words.front().text->y == 0) && bottom - top <= maxHeight;
        // Leading is checked before it is raised, so it can pass the limit once: five steps give
        // about 1.28, a sixth about 1.34. It is kept when the letters shrink later.
        if (fits && leading < kMostLeading && linesCollide(words)) {
            leading *= 1.05;  // more room between the lines first, then smaller letters
            continue;
        }
        // The next scale is tested before it is used, so the text never goes below minScale by
        // shrinking: with 0.9 the tries are 1, 0.95 and 0.9025, and 0.857 is refused.
        if (fits || scale * kStep < minScale) break;
        scale *= kStep;
    }
    o.size = size;
    o.wordspacing = spacing;
    o.lineheight = lineheight;
    return words;
}

// Returns the factor applied, or 1 with the text untouched when it is null, already fits or
// maxWidth is not positive. A width of 200 with a maximum of 150 gives 0.75.
double shrinkToWidth(const std::shared_ptr<platform::TextObject>& text, double maxWidth) {
    if (!text || maxWidth <= 0 || text->width() <= maxWidth) return 1;
    const double scale = maxWidth / text->width();
    text->xScale = text->yScale = scale;
    // The shadow is a separate object and needs the same scale to keep matching its text.
    if (auto s = shadowOf(*text)) s->xScale = s->yScale = scale;
    return scale;
}

}  // namespace quillcog
