/*
 * Checks the stack of back-key handlers kept for each runtime. A key going down walks the stack
 * from the newest handler to the oldest and stops at the first that returns true. While the stack
 * holds a handler, a listener on the runtime reports keys as handled, so listeners added later do
 * not see them; once it is empty, keys pass through again. The handler functions take no runtime
 * and work on the current one, so makeCurrent has to come first. Queued keys are delivered by the
 * next step.
 */
#include "game/modules/back_handlers.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace {

using dorv::BackEvent;

// Runs without rendering or config, on android, where the plain back key counts. The layer's
// functions find this runtime through makeCurrent in the constructor.
class BackKey : public testing::Test {
  protected:
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        o.system.platformName = "android";
        return o;
    }
    BackKey() : rt(options()) { rt.makeCurrent(); }
    // Sees every key event that reaches runtime listeners added after the layer's own.
    void observe() {
        // Call this after the first handler is added, since the order of listeners decides who
        // sees a key first. The probe returns false so that it never marks a key as handled
        // itself.
        rt.input.addRuntimeListener(platform::EventKind::Key, [this](platform::Event& e) {
            if (e.phase == platform::Phase::Down) ++keysSeenByPlatform;
            return false;
        });
    }
    // Queues the key going down and up, then delivers both in one step. Handlers and the probe
    // should count this as a single press.
    void press(const std::string& key = "back", bool command = false) {
        rt.input.queueKey(key, platform::Phase::Down, command);
        rt.input.queueKey(key, platform::Phase::Up, command);
        rt.step();
    }
    platform::Runtime rt;
    int keysSeenByPlatform = 0;
};

TEST_F(BackKey, WindowOverScreenOnePressEach) {
    std::vector<std::string> calls;
    // The comma expression records the call and then yields true, which stops the walk.
    auto screen = dorv::makeBackHandler([&](BackEvent&) { return calls.push_back("screen"), true; });
    // Declared before it is assigned because the lambda captures it by reference in order to
    // remove itself. It has its value by the time a key arrives.
    dorv::BackFunctionPtr window;
    window = dorv::makeBackHandler([&](BackEvent&) {
        calls.push_back("window");
        dorv::removeBackHandler(window);  // a window takes its handler off when it starts closing
        return true;
    });
    dorv::addBackHandler(screen);
    dorv::addBackHandler(window);
    press();
    EXPECT_EQ(calls, (std::vector<std::string>{"window"}));
    press();
    EXPECT_EQ(calls, (std::vector<std::string>{"window", "screen"}));
    dorv::removeBackHandler(screen);
}

TEST_F(BackKey, AHandlerThatDoesNotStopLetsTheOlderOneRun) {
    std::vector<std::string> calls;
    auto older =
        dorv::makeBackHandler([&](BackEvent& e) { return calls.push_back("older:" + e.name), true; });
    auto newer =
        dorv::makeBackHandler([&](BackEvent& e) { return calls.push_back("newer:" + e.name), false; });
    auto oldest = dorv::makeBackHandler([&](BackEvent&) { return calls.push_back("oldest"), true; });
    // Pushed from oldest to newest, which differs from the order of creation above. The newer
    // handler returns false, the older returns true, and the oldest must not run.
    dorv::addBackHandler(oldest);
    dorv::addBackHandler(older);
    dorv::addBackHandler(newer);
    press();
    EXPECT_EQ(calls, (std::vector<std::string>{"newer:back", "older:back"}));
}

TEST_F(BackKey, AHandlerRemovingItselfMidWalkHandsOnToTheNextOlder) {
    std::vector<std::string> calls;
    auto older = dorv::makeBackHandler([&](BackEvent&) { return calls.push_back("older"), true; });
    dorv::BackFunctionPtr leaving;
    leaving = dorv::makeBackHandler([&](BackEvent&) {
        calls.push_back("leaving");
        // Takes the running handler off the stack in the middle of the walk. Returning false
        // afterwards must still lead to the older handler, neither skipped nor run twice.
        dorv::removeBackHandler(leaving);
        return false;
    });
    dorv::addBackHandler(older);
    dorv::addBackHandler(leaving);
    press();
    EXPECT_EQ(calls, (std::vector<std::string>{"leaving", "older"}));
    EXPECT_EQ(dorv::backHandlerCount(), 1u);
}

TEST_F(BackKey, StackAndListenerLifetime) {
    auto fn = dorv::makeBackHandler([](BackEvent&) { return true; });
    EXPECT_FALSE(dorv::backKeyIntercepted());
    dorv::addBackHandler(fn);
    // The same handler may be pushed twice and then takes two places. Each removal below takes off
    // one, and keys stay intercepted until the second is gone.
    dorv::addBackHandler(fn);
    observe();
    press();
    EXPECT_EQ(keysSeenByPlatform, 0);
    EXPECT_EQ(dorv::backHandlerCount(), 2u);
    EXPECT_TRUE(dorv::backKeyIntercepted());
    // A handler with an identical body is still a different handler: removal goes by identity, so
    // the count stays at 2.
    dorv::removeBackHandler(dorv::makeBackHandler([](BackEvent&) { return true; }));  // never pushed
    EXPECT_EQ(dorv::backHandlerCount(), 2u);
    dorv::removeBackHandler(fn);
    EXPECT_TRUE(dorv::backKeyIntercepted());
    dorv::removeBackHandler(fn);
    EXPECT_EQ(dorv::backHandlerCount(), 0u);
    EXPECT_FALSE(dorv::backKeyIntercepted());
    dorv::removeBackHandler(fn);  // harmless on an empty stack
    // With the stack empty the key reaches the platform.
    press();
    // The earlier press was hidden from the probe, so this single count comes from the press made
    // after the stack emptied.
    EXPECT_EQ(keysSeenByPlatform, 1);
}

// Stores its own address and the event's name, so the test can tell that the call landed on the
// pushed object and not on a copy.
struct Window : dorv::BackReceiver {
    bool back(BackEvent& e) override {
        self = this;
        name = e.name;
        return true;
    }
    const Window* self = nullptr;
    std::string name;
};

TEST_F(BackKey, ObjectHandlerIsCalledOnItself) {
    auto w = std::make_shared<Window>();
    dorv::addBackHandler(dorv::BackReceiverPtr(w));
    press();
    EXPECT_EQ(w->self, w.get());
    EXPECT_EQ(w->name, "back");
    // The pointer is built anew from the same object, and that is enough to find the entry.
    dorv::removeBackHandler(dorv::BackReceiverPtr(w));
    EXPECT_EQ(dorv::backHandlerCount(), 0u);
}

TEST_F(BackKey, WhichKeysCountOnWhichPlatform) {
    struct Case {
        const char* platform;
        const char* key;
        bool command;
        // Plain back counts on android and winphone, whatever the case of the platform name. On
        // ios and linux deleteBack counts instead, and on linux the table shows that it needs the
        // command key held.
        bool handled;
    } cases[] = {
        {"android", "back", false, true},        {"Android", "back", false, true},
        {"winphone", "back", false, true},       {"ios", "back", false, false},
        {"linux", "back", false, false},         {"linux", "deleteBack", true, true},
        {"ios", "deleteBack", true, true},       {"linux", "deleteBack", false, false},
        {"android", "deleteBack", false, false}, {"android", "volumeUp", false, false},
    };
    int calls = 0;
    auto fn = dorv::makeBackHandler([&](BackEvent&) { return ++calls, true; });
    dorv::addBackHandler(fn);
    observe();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.key);
        // The platform changes while the handler stays in place, so the layer has to read the name
        // when the key arrives and not when the handler was added.
        rt.system.platformName = c.platform;
        calls = 0;
        press(c.key, c.command);
        EXPECT_EQ(calls, c.handled ? 1 : 0);
        EXPECT_EQ(keysSeenByPlatform, 0) << "every key is reported handled while the stack is not empty";
    }
}

TEST_F(BackKey, OnlyTheKeyGoingDownWalks) {
    int calls = 0;
    // Returns false so that nothing stops early. A full press still gives one call, because the
    // key going up starts no walk.
    auto fn = dorv::makeBackHandler([&](BackEvent&) { return ++calls, false; });
    dorv::addBackHandler(fn);
    rt.input.queueKey("back", platform::Phase::Up);
    rt.step();
    EXPECT_EQ(calls, 0);
    press();
    EXPECT_EQ(calls, 1);
}

TEST_F(BackKey, MisuseRaisesAndLeavesTheStack) {
    // Runs the call and returns the text of the invalid_argument it throws, or an empty string if
    // it throws nothing. Other exceptions escape and fail the test.
    auto message = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    };
    const std::string add = "Function or table with function expected for adding key back event handler!";
    const std::string remove = "Function or table expected for removing key back event handler!";
    EXPECT_EQ(message([] { dorv::addBackHandler(dorv::BackFunctionPtr{}); }), add);
    EXPECT_EQ(message([] { dorv::addBackHandler(dorv::BackReceiverPtr{}); }), add);
    // A handler made around no function is refused with the same text as a null pointer.
    EXPECT_EQ(message([] { dorv::addBackHandler(dorv::makeBackHandler(nullptr)); }), add);
    EXPECT_EQ(message([] { dorv::removeBackHandler(dorv::BackFunctionPtr{}); }), remove);
    EXPECT_EQ(dorv::backHandlerCount(), 0u);
    // The refused additions must not leave the key listener behind either.
    EXPECT_FALSE(dorv::backKeyIntercepted());
}

TEST(BackKeyRuntimes, EachRuntimeHasItsOwnStack) {
    platform::RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    platform::Runtime a(o), b(o);
    a.makeCurrent();
    // Goes onto the stack of runtime a, which is current at this point. Switching to b shows an
    // empty stack, and switching back finds the handler still there.
    dorv::addBackHandler(dorv::makeBackHandler([](BackEvent&) { return true; }));
    b.makeCurrent();
    EXPECT_EQ(dorv::backHandlerCount(), 0u);
    a.makeCurrent();
    EXPECT_EQ(dorv::backHandlerCount(), 1u);
}

}  // namespace
