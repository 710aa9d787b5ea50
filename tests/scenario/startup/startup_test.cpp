// The launch as a player meets it: intro, first-run settings, the first scene, the no-network
// popup and its retry, sound flags, and the program's headless mode.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/modules/gui.h"
#include "game/main.h"
#include "game/sounds.h"
#include "game/topbar.h"
#include "platform/bitmap.h"
#include "platform/renderer.h"
#include "support/scenario.h"

// Checks the launch in two ways. Most tests build a Game in this process from GameOptions, move
// its clock to a chosen millisecond, and then read settings, the open scene, display objects and
// played sounds. The others start the built program as a child process and judge it by its exit
// status, the PNG shots it leaves and the requests a test server received. Options have to be
// filled in before the Game is built, because start-up already acts on them there, and the game's
// globals are read while that Game is alive.
extern char** environ;

namespace {

using game::SettingValue;
using scenario::Game;
using scenario::GameOptions;

// Runs the built program with the arguments; gives its exit status (-1 when it did not exit).
int runProgram(std::vector<std::string> args) {
    // The path is built in full because posix_spawn, unlike posix_spawnp, does not search PATH. It
    // also becomes the first argument, as programs expect.
    std::string exe = scenario::executableDir() + "/quorvane";
    args.insert(args.begin(), exe);
    // The pointers refer to the strings inside args, so args must not grow or change from here
    // until the child has been started. The closing null marks the end of the list for the child.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports failure through its return value, not through errno. The child gets this
    // process's environment through environ.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Waiting also reaps the child, so no zombie stays behind. A child ended by a signal has no
    // exit status of its own, hence the -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The colour of one screen pixel of a PNG as 0..255 red, green, blue.
std::array<int, 3> pixelAt(const std::string& png, int x, int y) {
    auto bmp = platform::Bitmap::loadPng(png);
    // An unreadable file or a point past the right or lower edge gives -1 in each channel, a value
    // no real pixel has. The caller must pass coordinates that are not negative.
    if (!bmp || x >= bmp->width || y >= bmp->height) return {-1, -1, -1};
    // Rows are stride bytes apart and a pixel takes 4 bytes, so the point (384, 60) lies at 60 *
    // stride + 1536. The bytes are then returned in reverse to give red first.
    const uint8_t* p = bmp->pixels.data() + y * bmp->stride + x * 4;  // B, G, R, A
    return {p[2], p[1], p[0]};
}

// Counts entries that begin with the prefix: rfind with position 0 can match only at the very
// start, so "music" counts any name starting that way but not one that merely contains it.
int countOf(const std::vector<std::string>& v, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

TEST(StartupFirstLaunch, WritesStartingSettingsAndOpensOnboarding) {
    Game g;
    // Right after the loading steps: defaults of an empty database, no first-run values yet.
    EXPECT_TRUE(g.setting("username").isText());
    EXPECT_EQ(g.setting("username").text(), "");
    EXPECT_EQ(g.setting("tutorial_step"), SettingValue(1));
    // Still before the first-run values are written: game_initialized reads 0 here and 1 at 6000
    // ms, which places the first-run step between the two checks.
    g.advanceTo(2490);
    EXPECT_EQ(g.setting("game_initialized"), SettingValue(0));
    EXPECT_EQ(g.sceneName(), "");

    g.advanceTo(6000);
    EXPECT_TRUE(g.setting("username").isText());
    EXPECT_EQ(g.setting("username").text(), "");
    for (auto [key, value] : std::vector<std::pair<const char*, int>>{{"tutorial_step", 1},
                                                                      {"face_index", 1},
                                                                      {"gender", 1},
                                                                      {"education", 1},
                                                                      {"country", 1},
                                                                      {"balance", 100},
                                                                      {"energy", 30},
                                                                      {"game_initialized", 1},
                                                                      {"max_reported", 1}})
        EXPECT_EQ(g.setting(key), SettingValue(value)) << key;
    EXPECT_EQ(g.sceneName(), "scenes.step1");
    // One request for the player's record at launch (the banner server has its own getUserInfo).
    auto records = g.server().requests("getUserInfo");
    // Filtering by path is what makes the count meaningful, since a plain count of getUserInfo
    // would mix in the banner server's requests.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& r) { return r.path == "/quorvane/gateway.php"; }),
              1);
}

// The two checks bracket the moment: nothing at 5000 ms, the scene and its header at 5040 ms. The
// gap leaves room for the change to land on the next frame.
TEST(StartupFirstLaunch, FirstSceneOpensAt5010ms) {
    Game g;
    g.advanceTo(5000);
    EXPECT_EQ(g.sceneName(), "");
    EXPECT_EQ(g.find("stepHeader"), nullptr);
    g.advanceTo(5040);
    EXPECT_EQ(g.sceneName(), "scenes.step1");
    EXPECT_NE(g.find("stepHeader"), nullptr);
}

TEST(StartupIntro, LogosFadeInSlideAndLeave) {
    GameOptions o;
    o.startServer = false;
    // With both flags set the launch leads to the menu instead of onboarding, so the intro is
    // followed by scenes.menu at the end of this test.
    o.settings = {{"game_initialized", 1}, {"game_started", 1}};
    Game g(o);
    auto& rt = g.runtime();
    const double w = rt.contentWidth(), h = rt.contentHeight();
    std::shared_ptr<platform::RectObject> backdrop;
    std::shared_ptr<platform::ImageObject> logo, logo2;
    // The intro objects are picked out of the stage by what they are: the backdrop is the
    // rectangle as wide as the content, the logos are images known by their path. Another
    // full-width rectangle on the stage would be mistaken for the backdrop.
    for (const auto& c : rt.stage()->children()) {
        if (auto r = std::dynamic_pointer_cast<platform::RectObject>(c); r && r->width() == w) backdrop = r;
        if (auto i = std::dynamic_pointer_cast<platform::ImageObject>(c)) {
            if (i->path == "images/brinmoore.png") logo = i;
            if (i->path == "images/quorvane-logo.png") logo2 = i;
        }
    }
    ASSERT_TRUE(backdrop && logo && logo2);
    EXPECT_EQ(backdrop->height(), h);
    EXPECT_EQ(backdrop->x, w / 2);
    EXPECT_EQ(backdrop->y, h / 2);
    // Fill channels run from 0 to 1, so they are scaled to 0..255 before comparing; a red of 28 is
    // stored as about 0.11. The tolerance absorbs floating-point rounding.
    EXPECT_NEAR(*backdrop->getProperty("fill.r") * 255, 28, 1e-6);
    EXPECT_NEAR(*backdrop->getProperty("fill.g") * 255, 19, 1e-6);
    EXPECT_NEAR(*backdrop->getProperty("fill.b") * 255, 48, 1e-6);
    EXPECT_EQ(logo->x, w / 2);
    EXPECT_EQ(logo->y, h / 2);
    // The second logo starts beyond the right edge and slides in. On content 768 wide it moves
    // from x 868 to 384 + 285 = 669.
    EXPECT_EQ(logo2->x, w + 100);
    EXPECT_EQ(logo2->y, h / 2);
    const std::vector<platform::ObjectPtr> intro = {backdrop, logo, logo2};
    for (const auto& obj : intro) EXPECT_EQ(obj->alpha, 0);

    g.advanceTo(1520);  // backdrop and second logo in after 1500 ms, the logo after 2000 ms
    EXPECT_EQ(backdrop->alpha, 1);
    EXPECT_EQ(logo2->alpha, 1);
    EXPECT_NEAR(logo2->x, w / 2 + 285, 1e-6);
    // The logo's fade takes 2000 ms, so at 1520 ms it stands at 1520 / 2000 = 0.76. The tolerance
    // of 0.02 equals 40 ms of that fade, enough for frame rounding.
    EXPECT_NEAR(logo->alpha, 0.76, 0.02);
    g.advanceTo(4010);
    EXPECT_EQ(logo->alpha, 1);
    g.advanceTo(4510);  // a linear 1000 ms fade from 4010 ms
    // All three leave together: 500 ms into the 1000 ms fade leaves half of the alpha.
    for (const auto& obj : intro) EXPECT_NEAR(obj->alpha, 0.5, 0.02);
    EXPECT_EQ(g.sceneName(), "");
    g.advanceTo(5100);
    // The shared pointers taken at the start keep the objects alive after they leave the stage,
    // which is why they can still be asked whether they were removed.
    EXPECT_TRUE(backdrop->isRemoved() && logo->isRemoved() && logo2->isRemoved());
    EXPECT_EQ(g.sceneName(), "scenes.menu");
}

TEST(StartupReturning, FirstSceneFollowsOnboardingState) {
    struct Case {
        int initialized, started;
        const char* scene;
        // True where the first run is expected to repeat and overwrite what was stored.
        bool initRuns;
    } cases[] = {
        {1, 1, "scenes.menu", false},
        {1, 0, "scenes.step1", false},
        {0, 1, "scenes.step1", true},  // a failed game_initialized repeats the first run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("game_initialized ") + std::to_string(c.initialized) + ", game_started " +
                     std::to_string(c.started));
        GameOptions o;
        o.settings = {{"username", "Alder"}, {"max_reported", 7}};
        // A zero in the table means the key is left out of the stored settings, not stored as 0.
        // The third case therefore starts with game_started but no game_initialized.
        if (c.initialized) o.settings.push_back({"game_initialized", c.initialized});
        if (c.started) o.settings.push_back({"game_started", c.started});
        Game g(o);
        g.advanceTo(6000);
        EXPECT_EQ(g.sceneName(), c.scene);
        // The name and max_reported are stored with values the first run would not write. If it
        // runs again, "Alder" becomes an empty name and 7 becomes 1; otherwise both survive.
        EXPECT_EQ(g.setting("username").text(), c.initRuns ? "" : "Alder");
        EXPECT_EQ(g.setting("max_reported"), SettingValue(c.initRuns ? 1 : 7));
    }
}

TEST(StartupOffline, PopupRetriesUntilTheNetworkIsBack) {
    // Both buttons must lead to the same retry, so the whole course is played once with each.
    for (const char* button : {"continueButton", "closeButton"}) {
        SCOPED_TRACE(button);
        GameOptions o;
        o.network = false;
        Game g(o);
        g.advanceTo(5400);  // the popup draws after its 300 ms blur
        EXPECT_EQ(g.sceneName(), "");
        // Kept so that the old popup can be watched until it is removed and later told apart from
        // its successor, whose button has the same name.
        auto first = g.find(button);
        ASSERT_NE(first, nullptr);
        g.advanceTo(6500);  // the popup has grown in

        // Still offline: about a second after the press has gone through, a new popup.
        ASSERT_TRUE(g.tap(button));
        double tapped = g.nowMs();
        ASSERT_TRUE(g.advanceUntil([&] { return first->isRemoved(); }, 3000));
        // The wait is measured from the tap, not from launch: closing the popup and the pause
        // before the retry add up to about 1300 ms, give or take 100.
        EXPECT_NEAR(g.nowMs() - tapped, 1300, 100);
        ASSERT_TRUE(g.advanceUntil([&] { return g.find(button) != nullptr; }, 400));  // after the blur
        auto second = g.find(button);
        EXPECT_NE(second, first);
        EXPECT_EQ(g.sceneName(), "");
        // Gives the second popup time to grow in before it is tapped, as was done for the first.
        g.advance(1500);

        // Back online: the same wait, then the first scene and no popup.
        g.setNetwork(true);
        ASSERT_TRUE(g.tap(button));
        tapped = g.nowMs();
        g.advance(900);
        // At 900 ms after the tap the retry must not have happened yet; this rules out a scene
        // that opens as soon as the network returns.
        EXPECT_EQ(g.sceneName(), "");
        ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.step1"; }, 1000));
        EXPECT_NEAR(g.nowMs() - tapped, 1300, 100);
        EXPECT_TRUE(second->isRemoved());
        EXPECT_EQ(g.find("continueButton"), nullptr);
    }
}

// A second press during the closing must not start a second retry or leave anything behind. The
// network is restored before the first tap, so a single retry is enough to reach the scene.
TEST(StartupOffline, RepeatedTapsOnOnePopupCloseItOnce) {
    GameOptions o;
    o.network = false;
    o.startServer = false;
    Game g(o);
    g.advanceTo(6500);
    ASSERT_NE(g.find("answerWindow"), nullptr);
    // The popup's parent is remembered because the popup itself will be gone; afterwards it must
    // have no children at all.
    auto layer = g.find("answerWindow")->parentPtr();
    g.setNetwork(true);
    ASSERT_TRUE(g.tap("continueButton"));
    g.advance(400);
    ASSERT_TRUE(g.tap("closeButton"));  // while the first press is closing the popup
    g.advance(3000);
    EXPECT_EQ(g.sceneName(), "scenes.step1");
    EXPECT_EQ(layer->numChildren(), 0u);
    EXPECT_EQ(g.find("continueButton"), nullptr);
}

TEST(StartupMetrics, DoubleImagesAbove960Pixels) {
    struct Case {
        int height;
        const char* suffix;
    } cases[] = {{960, ""}, {961, "@2x"}, {640, ""}, {2048, "@2x"}};
    // The limit is exclusive: 960 pixels still use the plain images and 961 is the first height to
    // take the suffix. 640 and 2048 check values well away from the edge.
    for (const auto& c : cases) {
        GameOptions o;
        o.pixelHeight = c.height;
        o.startServer = false;
        Game g(o);
        EXPECT_EQ(game::g().graphicsX2, c.suffix) << c.height;
    }
}

TEST(StartupSound, NosoundDecidesJingleAndMusic) {
    struct Case {
        int nosound;
        bool effects, music;
    } cases[] = {{0, true, true}, {1, false, false}, {2, true, false}};
    // The stored value has three states: 0 plays everything, 1 silences both, and 2 keeps effects
    // but drops music. For 0 the key is left unset, which also covers the default.
    for (const auto& c : cases) {
        SCOPED_TRACE("nosound " + std::to_string(c.nosound));
        GameOptions o;
        o.startServer = false;
        if (c.nosound) o.settings = {{"nosound", c.nosound}};
        Game g(o);
        auto* st = game::soundState();
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->sound, c.effects ? 1 : 0);
        EXPECT_EQ(st->music, c.music ? 1 : 0);
        EXPECT_EQ(countOf(st->played, "logo"), c.effects ? 1 : 0);
        g.advanceTo(5000);
        // Music has to wait for the intro: none is recorded at 5000 ms and one track by 5100 ms,
        // the span in which the first scene opens.
        EXPECT_EQ(countOf(st->played, "music"), 0);
        g.advanceTo(5100);
        EXPECT_EQ(countOf(st->played, "music"), c.music ? 1 : 0);
        auto* audio = game::gameAudio();
        // Without a usable audio device the list of played names still gets checked; only the
        // questions about audible channels are skipped.
        if (audio && audio->available()) {
            EXPECT_EQ(audio->isPlaying(game::kMusicChannel), c.music);
        }

        // Effects follow the same flag; an unknown name plays nothing and raises nothing.
        size_t before = st->played.size();
        // Three calls but two expected entries: the coins and the button sound are recorded, the
        // unknown name is not. With effects off none of them adds an entry.
        game::soundPlay("coins");
        game::soundButtons();
        game::soundPlay("no-such-effect");
        EXPECT_EQ(st->played.size() - before, c.effects ? 2u : 0u);
        if (audio && audio->available()) {
            // Effects are decoded on their first play: the coins are heard on a free channel.
            bool heard = false;
            // Channel numbers start at 1, so the last one equals channelCount and the loop
            // includes it. Starting at 4 keeps the music channel out, which would otherwise count
            // as the coins being heard.
            for (int ch = 4; ch <= audio->channelCount(); ++ch) heard = heard || audio->isPlaying(ch);
            EXPECT_EQ(heard, c.effects);
        }

        // Twice in a row: one track on channel 1, no second chain.
        game::soundMusic();
        game::soundMusic();
        // One track from the launch plus these two calls makes 3.
        EXPECT_EQ(countOf(st->played, "music"), c.music ? 3 : 0);
        g.advance(100);
        if (audio && audio->available()) {
            EXPECT_EQ(audio->isPlaying(game::kMusicChannel), c.music);
        }
        // Still 3 after 100 ms: a track cut off by its replacement must not count as finished, or
        // it would start another one.
        EXPECT_EQ(countOf(st->played, "music"), c.music ? 3 : 0);
    }
}

// The coins and ballots windows are made at start-up, closed; their large artwork is decoded
// only for the frame that first shows it, and then it is there.
TEST(StartupWindows, ClosedWindowsShowTheirArtworkWhenFirstOpened) {
    GameOptions o;
    o.startServer = false;
    o.settings = {{"game_initialized", 1}, {"game_started", 1}};
    Game g(o);
    for (const auto& shop : {game::g().MoneyShop, game::g().VotesShop}) {
        ASSERT_TRUE(shop);
        auto frame = shop->window()->frame();
        EXPECT_FALSE(frame->isVisible);
        // The artwork has to stay the frame's first child, as this test finds it by position and
        // not by name.
        auto art = std::dynamic_pointer_cast<platform::ImageObject>(frame->children().front());
        ASSERT_TRUE(art);
        EXPECT_EQ(art->path, "images/mvshop/store-popup@2x.png");
        // The image reports itself loaded and knows its size while the window is still closed, so
        // layout can rely on the size before the picture is first shown.
        EXPECT_TRUE(art->loaded);
        EXPECT_EQ(art->width(), 770);
        EXPECT_EQ(art->height(), 1071);
    }

    // Opened and flown in, the window shows its artwork: a patch near its lower left corner,
    // where nothing else of the window lies, has the colours of the picture (2:1 downscaled).
    auto window = game::g().MoneyShop->window();
    window->open(false);
    g.advance(1000);
    auto* renderer = g.runtime().renderer();
    ASSERT_NE(renderer, nullptr);
    // Draws a frame now, so that the buffer read below shows the window after its flight and not
    // an earlier state.
    renderer->render();
    const platform::Bitmap& screen = renderer->frame();
    auto picture = platform::Bitmap::loadPng(
        g.runtime().pathFor("images/mvshop/store-popup@2x.png", platform::BaseDir::Resource));
    ASSERT_TRUE(picture);
    // Reads one byte of a pixel. The loops below pass 0 to 2, which compares the colour bytes and
    // leaves alpha out.
    auto channel = [](const platform::Bitmap& b, int x, int y, int c) {
        return static_cast<int>(b.pixels[static_cast<size_t>(y) * b.stride + x * 4 + c]);
    };
    // The frame's centre on the screen (content units are pixels at 768 x 1024).
    const int cx = static_cast<int>(window->x), cy = static_cast<int>(window->y + window->frame()->y);
    double worst = 0;
    for (int ly = 420; ly < 440; ly += 3)
        for (int lx = -340; lx < -300; lx += 3) {
            int sx = cx + lx, sy = cy + ly;
            // Turns an offset from the frame's centre into a pixel of the picture, which is twice
            // as large and has its centre at (770, 1071). For lx -340 and ly 420 this gives (90,
            // 1911).
            int px = 2 * lx + 770, py = 2 * ly + 1071;
            for (int c = 0; c < 3; ++c) {
                // Halving the size makes one screen pixel cover a 2 x 2 block of the picture, so
                // the expected colour is the mean of the four. For the point above these are
                // columns 90 and 91 in rows 1911 and 1912.
                double want = (channel(*picture, px, py, c) + channel(*picture, px + 1, py, c) +
                               channel(*picture, px, py + 1, c) + channel(*picture, px + 1, py + 1, c)) /
                              4.0;
                worst = std::max(worst, std::abs(channel(screen, sx, sy, c) - want));
            }
        }
    // Judged by the largest single difference, not the average, so one wrong spot in the patch is
    // enough to fail. Up to 8 of 255 levels is allowed for differences in filtering.
    EXPECT_LT(worst, 8) << "the window's artwork is not what the screen shows";
}

// The second value in the event says whether the track ran to its end. Counts are compared with
// the one taken beforehand, so the test does not depend on what the launch has played.
TEST(StartupSound, OnlyACompletedTrackChains) {
    GameOptions o;
    o.startServer = false;
    Game g(o);
    auto* st = game::soundState();
    int before = countOf(st->played, "music");
    game::changeTrack({game::kMusicChannel, false});
    EXPECT_EQ(countOf(st->played, "music"), before);
    game::changeTrack({game::kMusicChannel, true});
    EXPECT_EQ(countOf(st->played, "music"), before + 1);
    // Turning music off during a run must break the chain too, even when the track did complete.
    st->music = 0;
    game::changeTrack({game::kMusicChannel, true});
    EXPECT_EQ(countOf(st->played, "music"), before + 1);
}

TEST(StartupTutorial, StoredStepOutsideTheTableBecomesOne) {
    struct Case {
        std::optional<int> stored;
        int after;
    } cases[] = {{-1, 1}, {std::nullopt, 1}, {0, 1}, {24, 1}, {99, 1}, {1, 1}, {12, 12}, {23, 23}};
    // The accepted steps are 1 to 23. Both edges are covered: 0 and 24 fall back to 1, while 1 and
    // 23 are kept. The empty case stores no step at all.
    for (const auto& c : cases) {
        GameOptions o;
        o.startServer = false;
        o.settings = {{"game_initialized", 1}, {"game_started", 1}};
        if (c.stored) o.settings.push_back({"tutorial_step", *c.stored});
        Game g(o);
        EXPECT_EQ(g.setting("tutorial_step"), SettingValue(c.after)) << (c.stored ? *c.stored : 0);
    }
}

TEST(StartupLists, DropDownsAndViewLabelsFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* firstJob;
        const char* lastHobby;
        const char* label11;
    } cases[] = {
        {"en", "IT SPECIALIST", "HUNTING AND FISHING", "Ardent pacifist"},
        {"ru", "IT - СПЕЦИАЛИСТ", "ОХОТА И РЫБАЛКА", "Ярый пацифист"},
        {"uk", "IT - СПЕЦИАЛИСТ", "ОХОТА И РЫБАЛКА", "Ярый пацифист"},
        {"de", "IT SPECIALIST", "HUNTING AND FISHING", "Überzeugter Pazifist"},
    };
    // The lists and the labels fall back separately: German takes the English lists but has its
    // own labels, and Ukrainian shows the Russian words in both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        GameOptions o;
        o.startServer = false;
        o.language = c.language;
        Game g(o);
        const auto& d = game::mainGlobals().dropDowns;
        // These stop the test on a wrong size, because front() and back() below are undefined on
        // an empty list.
        ASSERT_EQ(d.work.size(), 11u);
        ASSERT_EQ(d.hobby.size(), 9u);
        EXPECT_EQ(d.work.front(), c.firstJob);
        EXPECT_EQ(d.hobby.back(), c.lastHobby);
        EXPECT_EQ(game::valueLabel(1, 1), c.label11);
    }
    GameOptions o;
    o.startServer = false;
    Game g(o);
    EXPECT_EQ(game::valueLabel(2, 5), "Ardent capitalist");
    // The trailing space is part of the stored text, here and in the label for axis 7, so trimming
    // the labels would fail the test.
    EXPECT_EQ(game::valueLabel(2, 3), "Neutral ");
    EXPECT_EQ(game::valueLabel(7, 1), "Hot-tempered ");  // axis 7 has its own words and no poles
    EXPECT_EQ(game::mainGlobals().settingVariables.size(), 7u);
}

TEST(StartupTimers, KillTimersCancelsTheScreensTimers) {
    GameOptions o;
    o.startServer = false;
    Game g(o);
    int fired = 0;
    auto& timers = game::g().timers;
    // After 60 ms just the 50 ms timer has fired, giving 1. The 100 ms timer is then cancelled
    // before it is due, so the count must still be 1 after another 500 ms.
    timers.push_back(g.runtime().timers.performWithDelay(
        100, [&] { ++fired; }, 0));
    timers.push_back(g.runtime().timers.performWithDelay(50, [&] { ++fired; }));
    g.advance(60);
    EXPECT_EQ(fired, 1);
    game::g().killTimers();
    EXPECT_TRUE(game::g().timers.empty());
    g.advance(500);
    EXPECT_EQ(fired, 1);

    auto obj = platform::display::newGroup(nullptr);
    game::g().timerObjects.push_back(obj);
    // Has to take the objects off the display as well as empty the list; the local pointer lets
    // the test see the removal.
    game::g().killMainTimerObjects();
    EXPECT_TRUE(obj->isRemoved());
    EXPECT_TRUE(game::g().timerObjects.empty());
}

TEST(StartupTimers, TheBarOfARunEndsWithIt) {
    GameOptions o;
    o.startServer = false;
    o.settings = {{"game_initialized", 1}, {"game_started", 1}};
    {
        // The inner block ends the first run before the second one begins, so the check that
        // follows sees the state between two runs.
        Game first(o);
        first.advanceTo(5100);
        ASSERT_EQ(first.sceneName(), "scenes.menu");
        ASSERT_TRUE(game::topBar().goldBarText);
        ASSERT_TRUE(game::topBar().timerBarRefrest);
    }
    // The bar's globals went with their run: no later run can see them.
    EXPECT_FALSE(game::hasRun());
    Game second(o);
    second.advanceTo(5100);
    EXPECT_EQ(second.sceneName(), "scenes.menu");
    // The timer must be active in the second run's own runtime; a handle left over from the first
    // run would not be.
    EXPECT_TRUE(second.runtime().timers.isActive(game::topBar().timerBarRefrest));
}

TEST(StartupProgram, HeadlessRunWritesScreenshots) {
    scenario::TempDir dir("quorvane-program");
    gameserver::Options so;
    so.dbPath = dir.file("server.db");
    so.seedPlayers = 8;  // on the system clock, as the program is
    gameserver::Server server(so);
    server.start();

    ASSERT_TRUE(std::filesystem::exists(scenario::executableDir() + "/quorvane"));
    std::string shots = dir.file("shots");
    // The run lasts as long as the last shot needs: seven shots are due, named by their time from
    // 1000.png to 7000.png, so the one due at the very end must be written too.
    ASSERT_EQ(runProgram({"--headless", "--run-for", "7000", "--shots-every", "1000", "--shots-dir", shots,
                          "--data-dir", dir.file("data"), "--server", server.baseUrl()}),
              0);
    for (int ms = 1000; ms <= 7000; ms += 1000)
        EXPECT_TRUE(std::filesystem::exists(shots + "/" + std::to_string(ms) + ".png")) << ms;
    // The program signed in as a player: the record request was answered, not refused.
    auto records = server.requests("getUserInfo");
    auto gateway = std::find_if(records.begin(), records.end(),
                                [](const auto& r) { return r.path == "/quorvane/gateway.php"; });
    // Stops here if no such request came, as the iterator is read in the next check.
    ASSERT_NE(gateway, records.end());
    EXPECT_EQ(gateway->status, 200);
}

}  // namespace

namespace {

TEST(StartupProgram, ScriptDrivesNetworkTapsAndShots) {
    scenario::TempDir dir("quorvane-program");
    gameserver::Options so;
    so.dbPath = dir.file("server.db");
    so.seedPlayers = 8;
    gameserver::Server server(so);
    server.start();
    std::string script = dir.file("script.txt");
    {
        std::ofstream out(script);
        // Each line holds a time in milliseconds, a command and its arguments. The network returns
        // at 6500 ms, before the tap at 7000 ms, and the scene follows about 1300 ms after a tap,
        // so it is open well before the shot at 9000 ms. The comment line, the huge drag duration
        // and the nonsense line must not stop the program or change its exit status.
        out << "# offline until 6.5 s, then retry on the popup's continue button\n"
               "6400 shot offline\n"
               "6500 network on\n"
               "7000 tap 384 639\n"
               "9000 shot online\n"
               "9100 key back\n"
               "9200 drag 100 500 600 500 300\n"
               "9250 drag 100 500 600 500 1e15\n"
               "9300 text hello\n"
               "nonsense line\n";
    }
    std::string shots = dir.file("shots");
    ASSERT_EQ(
        runProgram({"--headless", "--network", "off", "--run-for", "9600", "--script", script, "--shots-dir",
                    shots, "--data-dir", dir.file("data"), "--server", server.baseUrl()}),
        0);
    ASSERT_TRUE(std::filesystem::exists(shots + "/offline.png"));
    ASSERT_TRUE(std::filesystem::exists(shots + "/online.png"));
    // Offline the record request never left the program.
    for (const auto& r : server.requests("getUserInfo")) EXPECT_NE(r.path, "/quorvane/gateway.php");
    // Online the first scene shows its top bar where the popup's veil was.
    auto offline = pixelAt(shots + "/offline.png", 384, 60), online = pixelAt(shots + "/online.png", 384, 60);
    // Compares the sum of the three channels at one point: under 60 means an average below 20 per
    // channel, close to black, while the top bar must be brighter than that.
    EXPECT_LT(offline[0] + offline[1] + offline[2], 60);
    EXPECT_GT(online[0] + online[1] + online[2], 60);

    // A size that is not a number has to be refused with a failing exit status instead of being
    // replaced by a default.
    EXPECT_NE(runProgram({"--headless", "--pixels", "big"}), 0);
}

}  // namespace

namespace {

// A period shorter than a frame gives one shot a frame, never a burst of the periods it spans.
TEST(StartupProgram, AtMostOneShotPerPeriodWhateverTheFrameLength) {
    scenario::TempDir dir("quorvane-program");
    struct Case {
        const char* runFor;
        const char* every;
        size_t shots;
    };
    // A frame lasts about 16.7 ms, so 200 ms holds 12 frames and gives 12 shots although 200
    // periods pass. With 50 ms the period is longer than a frame and sets the count: 1000 / 50 =
    // 20.
    const Case cases[] = {{"1", "1", 1}, {"200", "1", 12}, {"1000", "50", 20}};
    for (const auto& c : cases) {
        // Every case gets its own directory, such as shots-200-1, because the files in it are
        // counted and leftovers from another case would add to the number.
        std::string shots = dir.file(std::string("shots-") + c.runFor + "-" + c.every);
        ASSERT_EQ(runProgram({"--headless", "--network", "off", "--run-for", c.runFor, "--shots-every",
                              c.every, "--shots-dir", shots, "--data-dir", dir.file("data")}),
                  0);
        size_t n =
            std::distance(std::filesystem::directory_iterator(shots), std::filesystem::directory_iterator());
        EXPECT_EQ(n, c.shots) << c.runFor << " / " << c.every;
    }
}

}  // namespace
