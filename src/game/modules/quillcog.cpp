/*
 * Wraps the platform's display constructors and keeps two side tables, press flags and text
 * shadows, in slots of the runtime that owns each object. Non-text constructors pass their result
 * through unlocked(), which writes the flag that isUnlocked() later reads. An object without a
 * runtime has no table, so reads find nothing and writes are dropped. The JSON printer is
 * separate: it walks a value recursively and hands each line to dorv.
 */
#include "game/modules/quillcog.h"

#include <cstdio>
#include <stdexcept>

#include "game/modules/dorv.h"
#include "platform/object_map.h"
#include "platform/runtime.h"

namespace quillcog {

using platform::DisplayObject;
using platform::GroupPtr;

// ---- press flag -----------------------------------------------------------------------------

namespace {
// The flags of a runtime's objects, kept with the runtime.
struct LockFlags {
    platform::ObjectMap<bool> isLocked;
};

// Gives null when the object has no runtime, so callers have to test the pointer before using the
// map.
platform::ObjectMap<bool>* lockFlags(const DisplayObject& object) {
    platform::Runtime* rt = object.runtime();
    return rt ? &rt->slots.get<LockFlags>().isLocked : nullptr;
}

// Keeps the concrete pointer type, so each constructor can return its result directly; a null from
// the platform is handed on as null.
template <class T>
std::shared_ptr<T> unlocked(std::shared_ptr<T> obj) {
    if (obj) setLocked(*obj, false);
    return obj;
}
}  // namespace

std::optional<bool> lockFlag(const DisplayObject& object) {
    auto* flags = lockFlags(object);
    const bool* flag = flags ? flags->find(object) : nullptr;
    if (!flag) return std::nullopt;
    return *flag;
}

// Comparing the optional with false is deliberate: an empty optional is not equal to false, so an
// object without a flag counts as not unlocked. Testing `!lockFlag(object)` would instead ask
// whether the flag is missing.
bool isUnlocked(const DisplayObject& object) {
    return lockFlag(object) == false;
}

void setLocked(DisplayObject& object, bool locked) {
    if (auto* flags = lockFlags(object)) (*flags)[object] = locked;
}

// ---- constructors ---------------------------------------------------------------------------

std::shared_ptr<platform::TextObject> newText(const platform::display::TextOptions& options) {
    // Not passed through unlocked(), so a new text has no flag and isUnlocked() is false for it
    // until setLocked is called.
    return platform::display::newText(options);
}

std::shared_ptr<platform::RectObject> newRect(const GroupPtr& parent, double x, double y, double w,
                                              double h) {
    return unlocked(platform::display::newRect(parent, x, y, w, h));
}

std::shared_ptr<platform::RectObject> newRoundedRect(const GroupPtr& parent, double x, double y, double w,
                                                     double h, double radius) {
    return unlocked(platform::display::newRoundedRect(parent, x, y, w, h, radius));
}

std::shared_ptr<platform::ImageObject> newImage(const GroupPtr& parent, const std::string& path,
                                                platform::BaseDir base) {
    return unlocked(platform::display::newImage(parent, path, base));
}

std::shared_ptr<platform::ImageObject> newImageRect(const GroupPtr& parent, const std::string& path,
                                                    double width, double height, platform::BaseDir base) {
    return unlocked(platform::display::newImageRect(parent, path, width, height, base));
}

std::shared_ptr<platform::ImageObject> newImageFromSheet(const GroupPtr& parent,
                                                         const platform::SheetPtr& sheet, size_t frame,
                                                         std::optional<double> width,
                                                         std::optional<double> height) {
    return unlocked(platform::display::newImageFromSheet(parent, sheet, frame, width, height));
}

GroupPtr newGroup(const GroupPtr& parent) {
    return unlocked(platform::display::newGroup(parent));
}

// ---- object operations ----------------------------------------------------------------------

namespace {

// Gives -1 for a character that is not a hex digit, which setHexColor turns into its exception.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The shadow addShadow made for each text, kept with the text's runtime (per run).
struct Shadows {
    // Weak, so this map does not keep a shadow alive after its group has let it go.
    platform::ObjectMap<std::weak_ptr<platform::TextObject>> byText;
};
platform::ObjectMap<std::weak_ptr<platform::TextObject>>* shadowsOf(const DisplayObject& text) {
    platform::Runtime* rt = text.runtime();
    return rt ? &rt->slots.get<Shadows>().byText : nullptr;
}

}  // namespace

void setHexColor(DisplayObject& object, const std::string& hex) {
    std::string digits;
    for (char c : hex)
        if (c != '#') digits += c;
    // This check comes before the loop, which reads digits[0] to digits[5] without testing the
    // length.
    if (digits.size() < 6) throw std::invalid_argument("Invalid hex color: '" + hex + "'");
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        int hi = hexValue(digits[2 * i]), lo = hexValue(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("Invalid hex color: '" + hex + "'");
        // "#ff8000" gives 255 / 255 = 1, 128 / 255 = 0.502 and 0. The fill is set only after all
        // three pairs have parsed, so a bad string leaves the old colour in place.
        rgb[i] = (hi * 16 + lo) / 255.0;
    }
    object.setFillColor(rgb[0], rgb[1], rgb[2]);
}

void setScale(DisplayObject& object, double factor) {
    // Sets both axes outright rather than multiplying, so repeated calls do not add up and an
    // uneven scale is lost.
    object.xScale = factor;
    object.yScale = factor;
}

std::shared_ptr<platform::TextObject> addShadow(const std::shared_ptr<platform::TextObject>& text, double dx,
                                                double dy, const std::string& font, double red, double green,
                                                double blue, double alpha) {
    if (!text) return nullptr;
    auto group = text->parentPtr();
    if (!group) return nullptr;
    platform::display::TextOptions o;
    o.parent = group;
    // Text, position, size and anchor are read once, here; nothing in this function ties the
    // shadow to later changes of the text, so callers that change it can reach the copy through
    // shadowOf().
    o.text = text->text();
    o.x = text->x + dx;
    o.y = text->y + dy;
    o.font = font;
    o.fontSize = text->fontSize();
    auto shadow = platform::display::newText(o);
    shadow->anchorX = text->anchorX;
    shadow->anchorY = text->anchorY;
    shadow->setFillColor(red / 255.0, green / 255.0, blue / 255.0, alpha);
    // The shadow was created after the text in the same group and would cover it without this.
    text->toFront();
    // A second call for the same text replaces the remembered shadow; the earlier one stays in the
    // group but shadowOf() no longer gives it.
    if (auto* shadows = shadowsOf(*text)) (*shadows)[*text] = shadow;
    return shadow;
}

std::shared_ptr<platform::TextObject> shadowOf(const platform::TextObject& text) {
    auto* shadows = shadowsOf(text);
    const auto* shadow = shadows ? shadows->find(text) : nullptr;
    // lock() gives null once the shadow has been destroyed, the same result as for a text that had
    // none.
    return shadow ? shadow->lock() : nullptr;
}

// ---- JSON helpers ---------------------------------------------------------------------------

nlohmann::json deepcopy(const nlohmann::json& value) {
    return value;
}

namespace {

std::string identity(const nlohmann::json& j) {
    return dorv::identityText(&j);
}

// Prints one level and calls itself for nested containers. `where` is passed down unchanged, so
// lines at each depth carry the same source position.
void printEntries(const nlohmann::json& table, int depth, const std::source_location& where) {
    // The clamp matters because a negative depth cast to size_t would ask for an enormous string.
    std::string tabs(static_cast<size_t>(std::max(depth, 0)), '\t');
    auto entry = [&](const std::string& key, const nlohmann::json& value) {
        bool nested = value.is_object() || value.is_array();
        dorv::printAt(where, tabs + "[" + key + "] = " + (nested ? identity(value) : dorv::toText(value)));
        if (nested) {
            dorv::printAt(where, tabs + "{");
            printEntries(value, depth + 1, where);
            dorv::printAt(where, tabs + "}");
        }
    };
    if (table.is_object()) {
        for (auto it = table.begin(); it != table.end(); ++it) entry(it.key(), it.value());
    } else {
        // Index 0 is printed as key 1, so a two-element array shows [1] and [2].
        for (size_t i = 0; i < table.size(); ++i) entry(std::to_string(i + 1), table[i]);
    }
}

}  // namespace

// The default for `where` is evaluated at the call, so the log names the caller's position and not
// this one.
void printTable(const nlohmann::json& table, const std::optional<std::string>& title, int depth,
                std::source_location where) {
    // Returns before the title is written, so a scalar or null leaves no stray heading in the log.
    if (!table.is_object() && !table.is_array()) return;
    if (title) dorv::printAt(where, *title);
    printEntries(table, depth, where);
}

}  // namespace quillcog
