/*
 * Puts a thin layer between the game and the platform: log lines, focus, touch movement, colours,
 * removal and sizes. The sections are largely independent; what they remember is kept per runtime,
 * namely the weakly held focus and a map from object to touch wrapper. A touch listener added
 * through guardedAddEventListener is removed through guardedRemoveEventListener, which finds the
 * wrapper in that map. Colours pass from prepareColor to toColor, and setColorFill uses both. Bad
 * arguments to focus, listeners and colours raise std::invalid_argument, while safeRemove reports
 * failure in its result.
 */
#include "game/modules/dorv.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/log.h"
#include "platform/object_map.h"
#include "platform/runtime.h"

namespace dorv {

using platform::ObjectPtr;

// ---- log line -------------------------------------------------------------------------------

std::string toText(const std::string& s) {
    return s;
}
std::string toText(std::string_view s) {
    return std::string(s);
}
std::string toText(const char* s) {
    return s ? std::string(s) : std::string("nil");
}
std::string toText(bool b) {
    return b ? "true" : "false";
}
std::string toText(std::nullptr_t) {
    return "nil";
}

std::string toText(double d) {
    // NaN and infinity are written by hand because the C library's text for them differs between
    // platforms. Other values go through "%.14g", which drops trailing zeros: 3.0 gives "3", and
    // 0.1 + 0.2 gives "0.3".
    if (std::isnan(d)) return std::signbit(d) ? "-nan" : "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", d);
    return buf;
}

std::string identityText(const void* p) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "table: %p", p);
    return buf;
}

std::string toText(const nlohmann::json& j) {
    if (j.is_null()) return "nil";
    if (j.is_string()) return j.get<std::string>();
    if (j.is_boolean()) return toText(j.get<bool>());
    if (j.is_number_integer()) return std::to_string(j.get<long long>());
    if (j.is_number_unsigned()) return std::to_string(j.get<unsigned long long>());
    if (j.is_number_float()) return toText(j.get<double>());
    return j.dump();
}

namespace {

bool plainPart(std::string_view part, bool allowDot) {
    if (part.empty()) return false;
    // The unsigned type matters: std::isalnum and std::isspace are undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (unsigned char c : part) {
        if (std::isalnum(c) || c == '_' || c == '-' || std::isspace(c)) continue;
        if (c == '.' && allowDot) continue;
        return false;
    }
    return true;
}

}  // namespace

// Splits at both kinds of slash and drops empty parts, so "/home/src/game/modules/blur.cpp" gives
// "/game/modules/blur.cpp". Fewer than three parts, or a part such as "C:" among the last three,
// leaves the path as it was.
std::string shortSourcePath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find_first_of("/\\", start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.size() < 3) return std::string(path);
    auto a = parts[parts.size() - 3], b = parts[parts.size() - 2], c = parts[parts.size() - 1];
    if (!plainPart(a, true) || !plainPart(b, false) || !plainPart(c, true)) return std::string(path);
    return "/" + std::string(a) + "/" + std::string(b) + "/" + std::string(c);
}

// Works in two passes: forward to the parameter list, then backward to the start of the name.
// "void ns::A::run(int) const" is first cut to "void ns::A::run", and the last colon then leaves
// "run".
std::string bareFunctionName(std::string_view sig) {
    // Compilers report "ret ns::Class::name(args) const [with ...]"; keep "name". The parameter
    // list is the first "(" outside template brackets that is not part of "operator()".
    size_t paren = std::string_view::npos;
    int depth = 0;
    for (size_t i = 0; i < sig.size(); ++i) {
        char ch = sig[i];
        if (ch == '<')
            ++depth;
        else if (ch == '>' && depth > 0)
            --depth;
        else if (ch == '(' && depth == 0) {
            // The "()" of "operator()" belongs to the name. Stepping over both characters lets the
            // next "(" be found as the parameter list.
            bool op = i >= 8 && sig.substr(i - 8, 8) == "operator" && sig.substr(i, 2) == "()";
            if (op) {
                ++i;
                continue;
            }
            paren = i;
            break;
        }
    }
    std::string_view head = sig.substr(0, paren);
    size_t cut = std::string_view::npos;
    depth = 0;
    // Read from the end, ">" opens a template list and "<" closes it, so spaces and colons inside
    // template arguments do not end the name. The i-- > 0 form visits index 0 without wrapping the
    // unsigned counter.
    for (size_t i = head.size(); i-- > 0;) {
        char ch = head[i];
        if (ch == '>')
            ++depth;
        else if (ch == '<' && depth > 0)
            --depth;
        else if (depth == 0 && (ch == ' ' || ch == ':')) {
            cut = i;
            break;
        }
    }
    // With no space or colon the whole head is the name. A signature such as "char *name(int)"
    // leaves "*name" here, hence the stripping that follows.
    std::string_view name = cut == std::string_view::npos ? head : head.substr(cut + 1);
    while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.remove_prefix(1);
    return std::string(name);
}

std::string formatLogLine(double ms, std::string_view file, unsigned line, std::string_view function,
                          const std::string& message) {
    std::string out = toText(ms);
    out += "@..";
    out += shortSourcePath(file);
    out += " [" + std::to_string(line) + "]";
    if (!function.empty()) out += " (" + std::string(function) + ")";
    out += ": \t";
    out += message;
    return out;
}

void printAt(const std::source_location& where, const std::string& message) {
    // Logging also works while no runtime exists; the time is then 0.
    double ms = platform::Runtime::hasCurrent() ? platform::runtime().clock.nowMs() : 0.0;
    platform::logLine(
        formatLogLine(ms, where.file_name(), where.line(), bareFunctionName(where.function_name()), message));
}

// ---- focus ----------------------------------------------------------------------------------

namespace {
struct FocusState {
    // Weak, so remembering the focus does not keep a discarded object alive.
    platform::WeakObject focus;
};
}  // namespace

void installFocusTracking(platform::Runtime& rt) {
    // Every focus change of the stage is recorded, also those the scrolling widgets make.
    platform::Runtime* r = &rt;
    // The observer is stored in the runtime whose pointer it captures. Assigning it replaces an
    // observer that was set before.
    rt.input.focusObserver = [r](const ObjectPtr& obj, int) {
        detail::perRuntime<FocusState>(*r).focus = obj;
    };
}

void trackedSetFocus(const ObjectPtr& object, std::optional<int> touchId) {
    auto& rt = platform::runtime();
    if (!rt.input.focusObserver) installFocusTracking(rt);
    // Recorded before the platform is told, so getFocus already gives the new object to code that
    // runs during the change. A null object clears the record.
    detail::perRuntime<FocusState>(rt).focus = object;
    rt.input.setFocus(object, touchId.value_or(0));
}

void setFocus(const ObjectPtr& object, std::optional<int> touchId) {
    // C++ types rule out numbers and tables; what remains is an object that has left the tree.
    if (object && object->isRemoved())
        throw std::invalid_argument("Can not to set focus to non display object!");
    trackedSetFocus(object, touchId);
}

ObjectPtr getFocus() {
    auto& rt = platform::runtime();
    // Tracking starts here if nothing started it earlier, so later changes made directly on the
    // platform are recorded as well.
    if (!rt.input.focusObserver) installFocusTracking(rt);
    auto obj = detail::perRuntime<FocusState>(rt).focus.lock();
    // An object can outlive its removal while others still hold it, so a live pointer alone does
    // not prove that it can have the focus.
    if (obj && obj->isRemoved()) return nullptr;
    return obj;
}

// ---- touch listeners ------------------------------------------------------------------------

namespace {
// The wrapped touch listener of each object, kept with the object's runtime.
struct TouchListeners {
    platform::ObjectMap<platform::ListenerId> ids;
};

platform::ObjectMap<platform::ListenerId>* touchListeners(const platform::DisplayObject& object) {
    platform::Runtime* rt = object.runtime();
    // An object without a runtime has no map; the callers test for null.
    return rt ? &rt->slots.get<TouchListeners>().ids : nullptr;
}
}  // namespace

platform::ListenerId touchListenerId(const platform::DisplayObject& object) {
    auto* ids = touchListeners(object);
    const platform::ListenerId* id = ids ? ids->find(object) : nullptr;
    return id ? *id : platform::ListenerId{};
}

platform::ListenerId guardedAddEventListener(const ObjectPtr& object, platform::EventKind kind,
                                             platform::Listener listener) {
    if (!object) throw std::invalid_argument("Wrong arguments for adding Event Listener!");
    // An empty function would throw when the event comes; registering nothing is the sound reading.
    if (!listener) return 0;
    // Other kinds are registered unwrapped, and the id returned is the platform's own.
    if (kind != platform::EventKind::Touch) return object->addEventListener(kind, std::move(listener));

    struct Last {
        double x = 0, y = 0;
    };
    // Shared, since the platform may copy the listener when it dispatches.
    auto wrapper = [lastPoint = std::make_shared<Last>(),
                    fn = std::move(listener)](platform::Event& e) -> bool {
        // Deltas count from the previous event and motion from the start of the touch. Began at x
        // 10, Moved to 15, then to 18 gives xDelta 0, 5, 3 and, with xStart 10, xMotion 0, 5, 8.
        // Each branch stores the point for the next event.
        Last& last = *lastPoint;
        const auto phase = e.phase;
        if (phase == platform::Phase::Began) {
            e.xDelta = 0;
            e.yDelta = 0;
            e.xMotion = 0;
            e.yMotion = 0;
            last = {e.x, e.y};
        } else if (phase == platform::Phase::Moved) {
            e.xDelta = e.x - last.x;
            e.yDelta = e.y - last.y;
            e.xMotion = e.x - e.xStart;
            e.yMotion = e.y - e.yStart;
            last = {e.x, e.y};
        } else if (phase == platform::Phase::Ended || phase == platform::Phase::Cancelled) {
            e.xDelta = e.x - last.x;
            e.yDelta = e.y - last.y;
            // The same event may have passed another wrapper on its way down.
            e.xMotion.reset();
            e.yMotion.reset();
            last = {e.x, e.y};
        }
        return fn(e);
    };
    auto id = object->addEventListener(platform::EventKind::Touch, std::move(wrapper));
    // guardedRemoveEventListener looks the wrapper up here, so this entry must be written for
    // every touch wrapper that is to be removable.
    if (auto* ids = touchListeners(*object)) (*ids)[*object] = id;
    return id;
}

// For Touch the id only has to be non-zero; the stored one is used. The entry is erased along with
// the listener, so a repeated call finds nothing and gives false.
bool guardedRemoveEventListener(const ObjectPtr& object, platform::EventKind kind, platform::ListenerId id) {
    if (!object || id == 0) throw std::invalid_argument("Wrong arguments for removing Event Listener!");
    if (kind != platform::EventKind::Touch) return object->removeEventListener(kind, id);
    auto stored = touchListenerId(*object);
    if (stored == 0) return false;
    if (auto* ids = touchListeners(*object)) ids->erase(*object);
    return object->removeEventListener(platform::EventKind::Touch, stored);
}

// ---- colours --------------------------------------------------------------------------------

namespace {

// Marked noreturn because callers, such as the empty case in toColor, rely on control not coming
// back.
[[noreturn]] void colorError(const std::string& kind) {
    throw std::invalid_argument("Invalid color value type: '" + kind + "'");
}

std::string kindOf(const nlohmann::json& j) {
    if (j.is_null()) return "nil";
    if (j.is_string()) return "string";
    if (j.is_boolean()) return "boolean";
    if (j.is_number()) return "number";
    return "table";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads two digits per component and stops after four components: "#ff8000" gives 1, 128/255 and
// 0. An odd last digit is read alone, so "f" gives 15/255.
std::vector<double> fromHex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != '#') digits += c;
    std::vector<double> out;
    for (size_t i = 0; i < digits.size() && out.size() < 4; i += 2) {
        int value = 0;
        for (size_t k = i; k < std::min(i + 2, digits.size()); ++k) {
            int d = hexDigit(digits[k]);
            if (d < 0) colorError("nil");  // not a number once read
            value = value * 16 + d;
        }
        out.push_back(value / 255.0);
    }
    if (out.empty()) colorError("nil");
    return out;
}

// One component above 1 puts the whole list on the 0..255 scale, alpha included: {255, 255, 255,
// 1} ends with an alpha of 1/255. {1, 0, 0} stays as it is, since 1 does not exceed 1.
std::vector<double> fromNumbers(std::vector<double> v) {
    if (v.empty()) colorError("nil");
    bool scaled = false;
    for (double c : v)
        if (c > 1) scaled = true;
    if (scaled)
        for (double& c : v) c /= 255.0;
    return v;
}

}  // namespace

std::vector<double> prepareColor(const ColorValue& color) {
    const auto& v = color.value();
    if (auto* numbers = std::get_if<std::vector<double>>(&v)) return fromNumbers(*numbers);
    if (auto* hex = std::get_if<std::string>(&v)) return fromHex(*hex);
    const auto& j = std::get<nlohmann::json>(v);
    if (j.is_string()) return fromHex(j.get<std::string>());
    if (j.is_number()) return fromNumbers({j.get<double>()});
    if (!j.is_array()) colorError(kindOf(j));
    // Only a list of exactly one text is read as hex. In a longer list a text raises the error
    // with kind "string".
    if (j.size() == 1 && j[0].is_string()) return fromHex(j[0].get<std::string>());
    std::vector<double> numbers;
    for (const auto& c : j) {
        if (!c.is_number()) colorError(kindOf(c));
        numbers.push_back(c.get<double>());
    }
    return fromNumbers(std::move(numbers));
}

// Two components {0.5, 0.2} give grey 0.5 with alpha 0.2. Components after the fourth are ignored.
platform::Color toColor(const std::vector<double>& c) {
    switch (c.size()) {
        case 0:
            colorError("nil");
        case 1:
            return {c[0], c[0], c[0], 1};
        case 2:
            return {c[0], c[0], c[0], c[1]};
        case 3:
            return {c[0], c[1], c[2], 1};
        default:
            return {c[0], c[1], c[2], c[3]};
    }
}

namespace {
bool hasFill(const platform::DisplayObject& o) {
    return !o.isGroup() && o.kind() != platform::DisplayObject::Kind::Line;
}
}  // namespace

void setColorFill(const ObjectPtr& object, const ColorValue& color) {
    if (!object) return;
    // The colour is worked out before anything is painted, so a bad value throws with the object
    // and its children untouched. For a null object it is not checked at all.
    auto c = toColor(prepareColor(color));
    if (!object->isGroup()) {
        object->setFillColor(c);
        return;
    }
    auto group = std::static_pointer_cast<platform::Group>(object);
    for (const auto& child : group->children())
        if (child && hasFill(*child)) child->setFillColor(c);
}

// ---- removal and numbers --------------------------------------------------------------------

RemoveResult safeRemove(const ObjectPtr& object) {
    if (!object) return {false, "nothing to remove"};
    // Exceptions become a result, so a loop over several objects, like the one in blurProxy,
    // carries on after one fails.
    try {
        if (object->removeSelf()) return {true, {}};
        return {false, "already removed"};
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, "unknown error"};
    }
}

double roundWhole(double value) {
    // std::round would not do here: it sends halves away from zero, so -2.5 would become -3.
    return std::floor(value + 0.5);
}

std::optional<double> roundDigits(std::optional<double> value, std::optional<int> digits) {
    if (!value) return std::nullopt;
    if (!digits || *digits == 0) return roundWhole(*value);
    // 3.14159 with 2 digits becomes 314.159, then 314, then 3.14. Negative digits round to tens or
    // hundreds: 1234 with -2 gives 1200.
    double scale = std::pow(10.0, *digits);
    return roundWhole(*value * scale) / scale;
}

ObjectPtr fitSize(const FitSizeOptions& o) {
    if (!o.object || (o.targetWidth == 0 && o.targetHeight == 0)) return nullptr;
    double w = o.object->width(), h = o.object->height();
    // A side of size 0 gets factor 0, which avoids dividing by zero.
    double fw = w != 0 ? o.targetWidth / w : 0;
    double fh = h != 0 ? o.targetHeight / h : 0;
    // One factor serves both sides, which keeps the proportions; a target of 0 leaves the choice
    // to the other side. For 200 x 100 in a 100 x 100 box the factors are 0.5 and 1: Contain gives
    // 100 x 50, Fill gives 200 x 100.
    double f;
    if (o.targetHeight == 0)
        f = fw;
    else if (o.targetWidth == 0)
        f = fh;
    else
        f = o.mode == FitMode::Fill ? std::max(fw, fh) : std::min(fw, fh);
    o.object->setWidth(w * f);
    o.object->setHeight(h * f);
    return o.object;
}

}  // namespace dorv
