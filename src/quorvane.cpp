// The game program. `quorvane` plays in a window on real time; `quorvane --headless` runs the
// same game on virtual time for automation: a scripted sequence of input, network switches and
// screenshots, then exit status 0.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/app.h"
#include "game/main.h"
#include "game/run_state.h"
#include "platform/audio.h"
#include "platform/headless.h"
#include "platform/http.h"
#include "platform/native/native.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "platform/services/services.h"
#include "platform/window.h"

namespace {

// The command line's settings. An empty string means the option was not given, and main then
// leaves the matching default alone.
struct Options {
    bool headless = false;
    std::string dataDir, server, platformName, language, country;
    int width = 768, height = 1024;
    double runForMs = -1;  // < 0: no limit (window) / 10 s (headless)
    double shotsEveryMs = 0;
    std::string shotsDir, script;
    bool networkOff = false;
};

const char* kUsage =
    "usage: quorvane [--headless] [--data-dir DIR] [--server URL] [--platform NAME] [--language NAME]\n"
    "                [--country CODE] [--pixels WxH] [--run-for MS] [--shots-every MS --shots-dir DIR]\n"
    "                [--script FILE] [--network on|off]\n";

// The whole text has to be a number of zero or more, so "12ms", "-1" and "" are refused. The
// output is written even on failure, which is why parse() passes a scratch variable and copies it
// only on success.
bool parseNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && out >= 0;
}

bool parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") {
            o.headless = true;
            continue;
        }
        // Every option but --headless takes the next argument as its value, whatever that looks
        // like: in "--script --headless" the second word is the file name.
        if (i + 1 >= argc) {
            error = "missing value for " + a;
            return false;
        }
        std::string v = argv[++i];
        double n = 0;
        // A known name with a bad value fails its own test and falls through to the last branch,
        // so it gets the same error as an unknown name. The --pixels branch has an empty body
        // because sscanf has already stored both numbers.
        if (a == "--data-dir")
            o.dataDir = v;
        else if (a == "--server")
            o.server = v;
        else if (a == "--platform")
            o.platformName = v;
        else if (a == "--language")
            o.language = v;
        else if (a == "--country")
            o.country = v;
        else if (a == "--shots-dir")
            o.shotsDir = v;
        else if (a == "--script")
            o.script = v;
        else if (a == "--network" && (v == "on" || v == "off"))
            o.networkOff = v == "off";
        else if (a == "--run-for" && parseNumber(v, n))
            o.runForMs = n;
        else if (a == "--shots-every" && parseNumber(v, n) && n > 0)
            o.shotsEveryMs = n;
        else if (a == "--pixels" && std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) == 2 &&
                 o.width > 0 && o.height > 0) {
        } else {
            error = "bad option " + a + " " + v;
            return false;
        }
    }
    return true;
}

// One atomic action of the script at its time.
struct Action {
    // Which fields count depends on the kind: Touch uses phase, x and y; Key uses text and phase;
    // Text and Shot use text; Network uses on. One script line may give several actions.
    double timeMs = 0;
    enum Kind { Touch, Key, Text, Network, Shot } kind = Touch;
    platform::Phase phase = platform::Phase::None;  // touch phase, key phase
    double x = 0, y = 0;
    std::string text;  // key name, typed text, shot name
    bool on = true;
};

// Reads the script; a line it cannot read is reported and skipped.
std::vector<Action> readScript(const std::string& path) {
    std::vector<Action> out;
    std::ifstream in(path);
    if (!in) {
        std::cerr << "quorvane: cannot read script " << path << "\n";
        return out;
    }
    const double frame = platform::Clock::kFrameMs;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        double t = 0;
        std::string verb;
        if (!(ls >> t >> verb) || verb.empty() || verb[0] == '#') {
            if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \t\r") != std::string::npos)
                std::cerr << "quorvane: script line " << lineNo << " skipped\n";
            continue;
        }
        Action a;
        a.timeMs = t;
        if (verb == "tap") {
            // Each verb checks its arguments before its first push_back, so a refused line leaves
            // no half gesture behind.
            if (!(ls >> a.x >> a.y)) goto bad;
            a.phase = platform::Phase::Began;
            out.push_back(a);
            a.phase = platform::Phase::Ended;
            // The release comes one frame after the press, so the two fall on separate frames.
            a.timeMs = t + frame;
            out.push_back(a);
        } else if (verb == "drag") {
            double x1, y1, x2, y2, d;
            // A drag longer than ten minutes is a typo; it would ask for billions of moves.
            if (!(ls >> x1 >> y1 >> x2 >> y2 >> d) || !(d <= 600000)) goto bad;
            // One move per frame, and at least one even for a zero duration. The small subtraction
            // absorbs rounding: a duration of three frames that divides to 3.0000000001 gives 3
            // moves, not 4.
            int moves = std::max(1, static_cast<int>(std::ceil(d / frame - 1e-9)));
            a.phase = platform::Phase::Began;
            a.x = x1, a.y = y1;
            out.push_back(a);
            for (int i = 1; i <= moves; ++i) {
                // The fraction runs from 1/moves to exactly 1, so the last move lands on the end
                // point. With 4 moves from x 0 to 100 they are at 25, 50, 75 and 100.
                double f = static_cast<double>(i) / moves;
                a.phase = platform::Phase::Moved;
                a.timeMs = t + i * frame;
                a.x = x1 + (x2 - x1) * f;
                a.y = y1 + (y2 - y1) * f;
                out.push_back(a);
            }
            a.phase = platform::Phase::Ended;
            // The release follows the last move by one frame, at the end point still held in the
            // action.
            a.timeMs = t + (moves + 1) * frame;
            out.push_back(a);
        } else if (verb == "key") {
            a.kind = Action::Key;
            if (!(ls >> a.text)) goto bad;
            a.phase = platform::Phase::Down;
            out.push_back(a);
            a.phase = platform::Phase::Up;
            a.timeMs = t + frame;
            out.push_back(a);
        } else if (verb == "text") {
            a.kind = Action::Text;
            // Takes the rest of the line after the leading blanks, so typed text may contain
            // spaces.
            std::getline(ls >> std::ws, a.text);
            out.push_back(a);
        } else if (verb == "network") {
            std::string v;
            a.kind = Action::Network;
            if (!(ls >> v) || (v != "on" && v != "off")) goto bad;
            a.on = v == "on";
            out.push_back(a);
        } else if (verb == "shot") {
            a.kind = Action::Shot;
            if (!(ls >> a.text)) goto bad;
            out.push_back(a);
        } else {
            goto bad;
        }
        continue;
    bad:
        std::cerr << "quorvane: script line " << lineNo << " not understood: " << line << "\n";
    }
    // The player walks the list once from front to back, so it must be in time order although
    // script lines may come in any order and gestures may overlap. A stable sort keeps actions of
    // equal time in the order written.
    std::stable_sort(out.begin(), out.end(),
                     [](const Action& a, const Action& b) { return a.timeMs < b.timeMs; });
    return out;
}

// Plays the script and the periodic screenshots; runs once per frame, in window and headless.
class Player {
  public:
    // The options are held by reference and must outlive the player. The first periodic shot is
    // due after one full period, not at time zero.
    Player(platform::Runtime& rt, platform::Http& http, const Options& o, std::vector<Action> actions)
        : rt_(rt), http_(http), o_(o), actions_(std::move(actions)), nextShotMs_(o.shotsEveryMs) {}

    void tick() {
        // The tiny margin lets an action run on its intended frame when summed frame times fall a
        // hair short of it.
        double now = rt_.clock.nowMs() + 1e-6;
        while (next_ < actions_.size() && actions_[next_].timeMs <= now) run(actions_[next_++]);
        // One shot for every period that ended; a frame longer than the period skips the
        // periods it spans rather than catching up on each.
        if (o_.shotsEveryMs > 0 && nextShotMs_ <= now) {
            shot(std::to_string(static_cast<long long>(std::llround(nextShotMs_))));
            // With a period of 100 and a frame at 350, the shot due at 100 is taken and named
            // "100", and the next is set to (3 + 1) * 100 = 400.
            nextShotMs_ = (std::floor(now / o_.shotsEveryMs) + 1) * o_.shotsEveryMs;
        }
    }
    int shots() const { return shots_; }

  private:
    void run(const Action& a) {
        switch (a.kind) {
            case Action::Touch:
                rt_.input.queueTouch(1, a.phase, a.x, a.y, rt_.clock.nowMsInt());
                break;
            case Action::Key:
                rt_.input.queueKey(a.text, a.phase);
                break;
            // Typed text goes to the focused text field, as the window's keyboard does.
            case Action::Text:
                platform::native::typeText(a.text);
                break;
            case Action::Network:
                http_.setConnected(a.on);
                break;
            case Action::Shot:
                shot(a.text);
                break;
        }
    }
    void shot(const std::string& name) {
        auto* r = rt_.renderer();
        if (!r) return;
        std::string dir = o_.shotsDir.empty() ? "." : o_.shotsDir;
        std::filesystem::create_directories(dir);
        // Draws first so that the picture shows the state at this moment, including what has
        // changed since the last frame was drawn.
        rt_.draw();
        if (r->savePng((std::filesystem::path(dir) / (name + ".png")).string()))
            ++shots_;
        else
            std::cerr << "quorvane: cannot write screenshot " << name << "\n";
    }
    platform::Runtime& rt_;
    platform::Http& http_;
    const Options& o_;
    std::vector<Action> actions_;
    size_t next_ = 0;
    double nextShotMs_;
    int shots_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    game::installApp();
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        std::cerr << "quorvane: " << error << "\n" << kUsage;
        return 2;
    }
    // A headless run makes no noise; an explicit driver choice is kept.
    if (o.headless) setenv("SDL_AUDIODRIVER", "dummy", 0);

    platform::RuntimeOptions ro;
    ro.virtualTime = o.headless;
    if (!o.platformName.empty()) ro.system.platformName = o.platformName;
    if (!o.language.empty()) ro.system.uiLanguage = o.language;
    if (!o.country.empty()) ro.system.country = o.country;
    ro.system.pixelWidth = o.width;
    ro.system.pixelHeight = o.height;
    ro.folders = platform::Folders::make(o.dataDir);
    ro.config = platform::Config::load();
    ro.loadConfig = false;
    // The server is written over the loaded configuration before the runtime is built from these
    // options, so the command line wins over the file.
    if (!o.server.empty()) ro.config.set("server.base_url", o.server);

    // The run owns the runtime and everything the game keeps; it goes after the clients below
    // are no longer polled (stopGame) and before they are destroyed.
    platform::Http http;
    // Set before the game starts, so that a run with --network off is offline from its first
    // request.
    http.setConnected(!o.networkOff);
    platform::Audio audio;
    game::RunState run(std::make_unique<platform::Runtime>(ro));
    run.makeCurrent();
    platform::Runtime& rt = *run.runtime();
    http.setClock(&rt.clock);
    Player player(rt, http, o, o.script.empty() ? std::vector<Action>{} : readScript(o.script));
    game::startGame(rt, {&http, &audio});
    // The callback refers to the player on this stack frame, so nothing may poll the runtime after
    // main returns.
    rt.addPoller([&player] { player.tick(); });

    int status = 0;
    if (o.headless) {
        platform::Headless driver(rt, &http);
        driver.runUntil(o.runForMs >= 0 ? o.runForMs : 10000);
        // Plays what has come due by the final time but was not reached by a poll. Actions already
        // played are not repeated, as the player's position has moved past them.
        player.tick();
    } else {
        platform::Window window(rt, "Quorvane", o.width, o.height);
        if (!window.ok()) {
            std::cerr << "quorvane: cannot open the window\n";
            // The failure still goes through stopGame below, so the game is shut down the same way
            // as after a normal run.
            status = 1;
        } else {
            // A player at the desktop wants links to open in the browser.
            platform::services(rt).links.launch = true;
            // In the window the limit is a timer that asks for a quit; without one the loop runs
            // until something else does.
            if (o.runForMs >= 0) rt.timers.performWithDelay(o.runForMs, [&rt] { rt.requestQuit(); });
            window.run();
        }
    }
    game::stopGame();
    if (player.shots() > 0)
        std::cout << "screenshots: "
                  << std::filesystem::absolute(o.shotsDir.empty() ? "." : o.shotsDir).string() << "\n";
    return status;
}
