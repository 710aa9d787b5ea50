// The second foundation layer: display constructors that give objects the press flag
// `isLocked` (false; kept per object by the object's runtime) and the extra operations the game uses on them
// (setHexColor, setScale, addShadow), plus the JSON helpers deepcopy and printTable.
// Texts carry no press flag. A text's shadow is an ordinary platform text that shadowOf() finds
// through a per-run map kept with the text's runtime; the map holds the shadow weakly, so it
// lives as long as its group keeps it.
//
// Sections: press flag - constructors - object operations - JSON helpers.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <source_location>
#include <string>

#include "platform/display.h"

namespace quillcog {

// ---- press flag -----------------------------------------------------------------------------

// The press protocol starts a press only when the flag is exactly false (a text has no flag).
bool isUnlocked(const platform::DisplayObject& object);
// The flag as stored: nothing when the object has none.
std::optional<bool> lockFlag(const platform::DisplayObject& object);
void setLocked(platform::DisplayObject& object, bool locked);

// ---- constructors ---------------------------------------------------------------------------
// Same arguments as the platform's, which they call first. All but newText set isLocked false.

std::shared_ptr<platform::TextObject> newText(const platform::display::TextOptions& options);
std::shared_ptr<platform::RectObject> newRect(const platform::GroupPtr& parent, double x, double y, double w,
                                              double h);
std::shared_ptr<platform::RectObject> newRoundedRect(const platform::GroupPtr& parent, double x, double y,
                                                     double w, double h, double radius);
std::shared_ptr<platform::ImageObject> newImage(const platform::GroupPtr& parent, const std::string& path,
                                                platform::BaseDir base = platform::BaseDir::Resource);
std::shared_ptr<platform::ImageObject> newImageRect(const platform::GroupPtr& parent, const std::string& path,
                                                    double width, double height,
                                                    platform::BaseDir base = platform::BaseDir::Resource);
std::shared_ptr<platform::ImageObject> newImageFromSheet(const platform::GroupPtr& parent,
                                                         const platform::SheetPtr& sheet, size_t frame,
                                                         std::optional<double> width = {},
                                                         std::optional<double> height = {});
// An empty group on top of `parent` (on top of the stage when there is none).
platform::GroupPtr newGroup(const platform::GroupPtr& parent = nullptr);

// ---- object operations ----------------------------------------------------------------------

// Fill from six hex digits (red, green, blue; "#" dropped, digits past the sixth ignored); the
// object's alpha is kept. Fewer than six hex digits raise "Invalid hex color: '<text>'".
void setHexColor(platform::DisplayObject& object, const std::string& hex);
void setScale(platform::DisplayObject& object, double factor);
// A plain single-line copy of the text in the same group at +(dx, dy), with `font`, the text's
// size and anchor, filled red/255, green/255, blue/255 and alpha (0..1), beneath the text (the
// text becomes the group's top child). Gives the shadow, or null when the text is in no group.
std::shared_ptr<platform::TextObject> addShadow(const std::shared_ptr<platform::TextObject>& text, double dx,
                                                double dy, const std::string& font, double red, double green,
                                                double blue, double alpha);
// The shadow addShadow made for this text, or null.
std::shared_ptr<platform::TextObject> shadowOf(const platform::TextObject& text);

// ---- JSON helpers ---------------------------------------------------------------------------

// A separate copy: shared parts of the source become separate copies (JSON has value semantics).
nlohmann::json deepcopy(const nlohmann::json& value);
// Writes a nested object or array to the log, one decorated line per entry: `depth` tabs,
// "[key] = value"; nested containers show as "table: <address>" and follow between "{" and "}"
// lines one tab deeper. Arrays use keys from 1. A value that is not a container prints nothing.
void printTable(const nlohmann::json& table, const std::optional<std::string>& title = std::nullopt,
                int depth = 1, std::source_location where = std::source_location::current());

}  // namespace quillcog
