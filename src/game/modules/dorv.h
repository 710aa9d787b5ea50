// The first foundation layer over the platform: the decorated log line, touch-focus tracking,
// touch listeners that carry movement deltas, colour values, safe removal and small numeric
// helpers. The game calls these instead of the platform's plain operations. State that the
// layer keeps (the last focused object) lives per runtime and ends with it.
//
// Sections: log line - focus - touch listeners - colours - removal and numbers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/display.h"
#include "platform/runtime.h"

namespace dorv {

namespace detail {
// One T per runtime for the layers' own state, kept in the runtime's slots and destroyed with it.
template <class T>
T& perRuntime(platform::Runtime& rt) {
    return rt.slots.get<T>();
}
}  // namespace detail

// ---- log line -------------------------------------------------------------------------------

// A value as the log line writes it: numbers with up to 14 significant digits, booleans as
// "true"/"false", null JSON as "nil", JSON as its compact text.
std::string toText(const std::string& s);
std::string toText(std::string_view s);
std::string toText(const char* s);
std::string toText(bool b);
std::string toText(double d);
std::string toText(std::nullptr_t);
std::string toText(const nlohmann::json& j);
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) std::string toText(T v) {
    return std::to_string(v);
}
template <class T>
requires(std::is_floating_point_v<T> && !std::is_same_v<T, double>) std::string toText(T v) {
    return toText(static_cast<double>(v));
}
template <class T>
std::string toText(const std::optional<T>& v) {
    return v ? toText(*v) : std::string("nil");
}
// Objects show as their identity ("table: 0x..."), nothing as "nil".
std::string identityText(const void* p);
template <class T>
std::string toText(const std::shared_ptr<T>& p) {
    return p ? identityText(p.get()) : std::string("nil");
}

// "/a/b/c.cpp" from the last three parts of a path when they are plain names (letters, digits,
// "_", "-", ".", white space; no "." in the middle one); otherwise the path unchanged.
std::string shortSourcePath(std::string_view path);
// The bare name of a function from a compiler-reported signature ("" when none).
std::string bareFunctionName(std::string_view signature);
// The whole line: "<ms>@..<where> [<line>] (<function>): \t<message>".
std::string formatLogLine(double ms, std::string_view file, unsigned line, std::string_view function,
                          const std::string& message);
// Writes one decorated line for the given call site (milliseconds from the current runtime).
void printAt(const std::source_location& where, const std::string& message);

// The game's print: decoratedPrint("a", 1, x) writes one decorated line naming the caller.
template <class... Ts>
struct decoratedPrint {
    decoratedPrint(const Ts&... values, std::source_location where = std::source_location::current()) {
        std::string message;
        bool first = true;
        ((message += (first ? "" : "  ") + toText(values), first = false), ...);
        printAt(where, message);
    }
};
template <class... Ts>
decoratedPrint(const Ts&...) -> decoratedPrint<Ts...>;

// ---- focus ----------------------------------------------------------------------------------

// Records every later focus change of the runtime's stage in `_focus` (start-up, step 2).
void installFocusTracking(platform::Runtime& rt);
// Records the object (null releases) and hands the focus change to the platform; touchId is
// passed on only when given. Every focus change of the game goes through here.
void trackedSetFocus(const platform::ObjectPtr& object, std::optional<int> touchId = std::nullopt);
// Like trackedSetFocus; a removed object raises "Can not to set focus to non display object!".
void setFocus(const platform::ObjectPtr& object, std::optional<int> touchId = std::nullopt);
// The object that last took the focus, or null once released (or removed).
platform::ObjectPtr getFocus();

// ---- touch listeners ------------------------------------------------------------------------

// Registers a listener. For Touch the listener is wrapped so that the event carries xDelta,
// yDelta (since the previous event) and, on Began/Moved, xMotion, yMotion (since the touch
// began); the wrapper's id is kept on the object (one function touch listener per object).
// A null object raises "Wrong arguments for adding Event Listener!"; an empty listener
// registers nothing and gives 0.
platform::ListenerId guardedAddEventListener(const platform::ObjectPtr& object, platform::EventKind kind,
                                             platform::Listener listener);
// Removes a listener. For Touch the object's stored wrapper goes, whatever id is given.
// A null object or a zero id raises "Wrong arguments for removing Event Listener!".
bool guardedRemoveEventListener(const platform::ObjectPtr& object, platform::EventKind kind,
                                platform::ListenerId id);
inline platform::ListenerId addTouchListener(const platform::ObjectPtr& object, platform::Listener listener) {
    return guardedAddEventListener(object, platform::EventKind::Touch, std::move(listener));
}
// The id of the object's wrapped touch listener, 0 when it has none.
platform::ListenerId touchListenerId(const platform::DisplayObject& object);

// ---- colours --------------------------------------------------------------------------------

// A colour value: numbers (0..1, or 0..255 when any exceeds 1), one text of hex digit pairs
// ("#" ignored), or a JSON value holding either (a list of numbers, or a list holding one text).
// One to four components: grey; grey, alpha; red, green, blue; red, green, blue, alpha.
class ColorValue {
  public:
    ColorValue(std::vector<double> numbers) : v_(std::move(numbers)) {}
    ColorValue(std::initializer_list<double> numbers) : v_(std::vector<double>(numbers)) {}
    ColorValue(std::string hex) : v_(std::move(hex)) {}
    ColorValue(const char* hex) : v_(std::string(hex ? hex : "")) {}
    ColorValue(nlohmann::json j) : v_(std::move(j)) {}
    const auto& value() const { return v_; }

  private:
    std::variant<std::vector<double>, std::string, nlohmann::json> v_;
};

// The normalised components, each 0..1. A component that is not a number raises
// "Invalid color value type: '<kind>'" (kind "string", "boolean", "table", "nil").
std::vector<double> prepareColor(const ColorValue& color);
// Normalised components as a colour (grey/alpha expanded); no components raises the colour error.
platform::Color toColor(const std::vector<double>& components);
// Colours the object, or every direct child of a group that has a fill (nested groups and
// lines are skipped, there is no descent).
void setColorFill(const platform::ObjectPtr& object, const ColorValue& color);

// ---- removal and numbers --------------------------------------------------------------------

struct RemoveResult {
    bool removed = false;
    std::string error;  // why nothing was removed
    explicit operator bool() const { return removed; }
};
// Removes an object with its children; null or an already removed object is harmless.
RemoveResult safeRemove(const platform::ObjectPtr& object);

// The platform's rounding to a whole number: halves go up (2.5 -> 3, -2.5 -> -2).
double roundWhole(double value);
// Rounds to `digits` decimal digits (none or 0: a whole number); no value gives nothing.
std::optional<double> roundDigits(std::optional<double> value, std::optional<int> digits = std::nullopt);

enum class FitMode { Fill, Contain };
struct FitSizeOptions {
    platform::ObjectPtr object;
    double targetWidth = 0;
    double targetHeight = 0;
    FitMode mode = FitMode::Contain;
};
// Scales the object's width and height (not its scale) into the target box; gives the object,
// or null when there is no object or both targets are 0.
platform::ObjectPtr fitSize(const FitSizeOptions& options);

}  // namespace dorv
