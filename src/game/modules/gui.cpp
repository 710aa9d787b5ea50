/*
 * Supplies what the widgets share: the hooks through which they reach the server and ads, number
 * formatting, text splitting, the GPU test and the scene's overlay lookup. The hooks live in a
 * slot of the current run, and hooks() returns a reference into it, so a caller that asks at the
 * moment of use sees whatever was installed last. The text splitters both rest on firstRun, which
 * works by character, not by byte.
 */
#include "game/modules/gui.h"

#include <cmath>
#include <cstdio>

#include "game/modules/server_api.h"
#include "game/run_state.h"
#include "platform/runtime.h"
#include "platform/utf8.h"

namespace gui {

namespace {

Hooks defaultHooks() {
    Hooks h;
    h.getUserData = [](game::UserDataCallback cb) { game::getUserData(std::move(cb)); };
    h.sendServerRequest = [](const std::string& name, std::function<void(const game::Reply&)> cb) {
        game::sendServerRequest(name, std::move(cb));
    };
    h.refreshUserData = [] { game::refreshUserData(); };
    h.adsIsInited = [] { return false; };
    h.adsIsLoaded = [] { return false; };
    h.adsShow = [] {};
    h.adsLoad = [] {};
    return h;
}

bool isLetterOrDigit(char32_t cp) {
    return (cp >= '0' && cp <= '9') || platform::utf8::isLetter(cp);
}
bool isSpace(char32_t cp) {
    return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\v' || cp == '\f';
}

// The first run of characters passing `keep` in text[from..]; with `skipLeading` the run may
// start later, otherwise it starts at `from` or is empty.
std::string firstRun(const std::string& text, size_t from, bool (*keep)(char32_t), bool skipLeading) {
    std::string out;
    int phase = 0;  // 0 before the run, 1 inside, 2 after
    // The callback cannot end the walk, so phase 2 ignores whatever follows the run.
    platform::utf8::forEach(std::string_view(text).substr(from), [&](char32_t cp, std::string_view bytes) {
        if (phase == 2) return;
        if (keep(cp)) {
            out.append(bytes);
            phase = 1;
        } else if (phase == 1 || !skipLeading) {
            phase = 2;
        }
    });
    return out;
}

// The hooks belong to the run: each game installs its own.
struct HooksSlot {
    Hooks hooks = defaultHooks();
};

}  // namespace

Hooks& hooks() {
    return game::runSlot<HooksSlot>().hooks;
}

void resetHooks() {
    hooks() = defaultHooks();
}

std::string TextValue::numberText(double d) {
    // Whole numbers below 1e15 are exact in a double and print without exponent; NaN and infinity
    // fall through to the general format.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        // Negative zero prints as "-0".
        return std::string(buf) == "-0" ? "0" : buf;
    }
    char buf[40];
    // Fourteen digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    std::snprintf(buf, sizeof buf, "%.14g", d);
    return buf;
}

std::string firstWord(const std::string& text) {
    return firstRun(text, 0, isLetterOrDigit, true);
}

std::string secondLine(const std::string& text) {
    auto nl = text.find('\n');
    if (nl == std::string::npos) return "";
    // A line feed counts as space, so "a\nb\nc" gives "b\nc".
    return firstRun(
        text, nl + 1, [](char32_t cp) { return isLetterOrDigit(cp) || isSpace(cp); }, false);
}

bool isWeakGpu() {
    return platform::runtime().system.maxTextureSize <= 2048;
}

std::shared_ptr<ProgressView> pviewOf(const platform::SceneParams& params) {
    // An object of another type also gives null.
    return std::dynamic_pointer_cast<ProgressView>(params.object("pview"));
}

}  // namespace gui
