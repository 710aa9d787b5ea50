// Word-by-word text layout: one text object per word in a group, wrapping at a width, "#N#" line
// breaks, whole-word placeholders drawn in a second colour, drop shadows and per-line
// alignment. Words stand one space of their font plus `wordspacing` apart. Every call makes new objects
// (word, shadow, underline) owned by the group; callers that lay out again remove the group's children first.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace quillcog {

// Colours of words are JSON: "RRGGBB" (a "#" is dropped), ["RRGGBB", alpha] (alpha goes to the
// word's own alpha), [r, g, b] in 0-255, or [r, g, b, a] with a fill alpha 0-1; anything else
// leaves the colour alone. Shadows: "RRGGBB" (no "#"), ["RRGGBB", alpha] or [r, g, b(, a)];
// the first word drawn writes the resolved [r, g, b(, a)] back into `shadow`.
struct TextBreakerOptions {
    std::optional<double> size;       // the display list's default when absent
    std::optional<std::string> font;  // likewise
    nlohmann::json color;
    nlohmann::json replacecolor;   // null: replaced words keep `color`
    nlohmann::json shadow;         // null: no shadows
    nlohmann::json replaceshadow;  // [r, g, b, a] for replaced words; null: they take `shadow`
    double shadowShiftX = 0;
    double shadowShiftY = 1;
    double width = 0;
    double wordspacing = 0;
    double lineheight = 0;
    std::string align;  // "left", "center"; anything else aligns right
};

// Placeholder word -> its value (a text or a number, drawn as its decimal text).
using Replacements = std::map<std::string, nlohmann::json>;

struct Word {
    std::shared_ptr<platform::TextObject> text;
    std::shared_ptr<platform::TextObject> shadow;  // null when no shadow was drawn
    std::shared_ptr<platform::PathObject> underline;
    bool replaced = false;
};

// Lays the text out into the group; gives the words in reading order (breaks have no entry).
std::vector<Word> textBreaker(const std::string& text, const platform::GroupPtr& group,
                              TextBreakerOptions& options, const Replacements* replacements = nullptr);
std::vector<Word> textBreaker(double number, const platform::GroupPtr& group, TextBreakerOptions& options,
                              const Replacements* replacements = nullptr);

// Lays the text out as textBreaker does, shrinking the size, the word spacing and the line
// height together (to no less than `minScale` of them) until the block is at most `maxHeight`
// tall and no word is wider than `width`; texts that fit are laid out unchanged.
std::vector<Word> textBreakerFit(const std::string& text, const platform::GroupPtr& group,
                                 TextBreakerOptions& options, double maxHeight,
                                 const Replacements* replacements = nullptr, double minScale = 0.5);

// Scales a single-line text, and the shadow addShadow gave it, down about their anchors so that
// the text is at most maxWidth wide (never up); gives the scale.
double shrinkToWidth(const std::shared_ptr<platform::TextObject>& text, double maxWidth);

// The maximal runs of characters not in `separators` (default: the white-space characters).
std::vector<std::string> splitText(const std::string& text, const std::string& separators = " \t\n\v\f\r");

}  // namespace quillcog
