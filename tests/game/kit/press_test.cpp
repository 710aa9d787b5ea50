// The press component behind kit::onPress: every constructor gives a pressable that reacts the
// same way, the lock holds until "completed", a request control sends once until done().
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/gui/gui_env.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"

using guitest::GuiEnv;

namespace {

constexpr double kX = 200, kY = 300;

// An object centred on (kX, kY), about 100 units wide, made by one constructor.
using Maker = std::function<platform::ObjectPtr()>;

std::vector<std::pair<std::string, Maker>> makers() {
    auto image = [] { return game::imagePath("popups/close-btn"); };
    auto place = [](platform::ObjectPtr o) {
        o->x = kX;
        o->y = kY;
        return o;
    };
    return {
        {"platform rect", [=] { return place(platform::display::newRect(nullptr, 0, 0, 100, 100)); }},
        {"quillcog rect", [=] { return place(quillcog::newRect(nullptr, 0, 0, 100, 100)); }},
        {"platform rounded rect",
         [=] { return place(platform::display::newRoundedRect(nullptr, 0, 0, 100, 100, 10)); }},
        {"quillcog rounded rect",
         [=] { return place(quillcog::newRoundedRect(nullptr, 0, 0, 100, 100, 10)); }},
        {"platform circle", [=] { return place(platform::display::newCircle(nullptr, 0, 0, 50)); }},
        {"platform image rect",
         [=] { return place(platform::display::newImageRect(nullptr, image(), 100, 100)); }},
        {"quillcog image rect", [=] { return place(quillcog::newImageRect(nullptr, image(), 100, 100)); }},
        {"platform image", [=] { return place(platform::display::newImage(nullptr, image())); }},
        {"quillcog image", [=] { return place(quillcog::newImage(nullptr, image())); }},
        {"platform text",
         [=] {
             platform::display::TextOptions o;
             o.text = "Press me";
             o.fontSize = 40;
             return place(platform::display::newText(o));
         }},
        {"quillcog text",
         [=] {
             platform::display::TextOptions o;
             o.text = "Press me";
             o.fontSize = 40;
             return place(quillcog::newText(o));
         }},
        {"platform group",
         [=] {
             auto g = platform::display::newGroup();
             platform::display::newRect(g, 0, 0, 100, 100);
             return place(g);
         }},
        {"quillcog group",
         [=] {
             auto g = quillcog::newGroup();
             quillcog::newRect(g, 0, 0, 100, 100);
             return place(g);
         }},
    };
}

TEST(KitPress, EveryConstructorReactsTheSameAndTheLockHoldsUntilCompleted) {
    for (const auto& [what, make] : makers()) {
        SCOPED_TRACE(what);
        GuiEnv e;
        auto object = make();
        int actions = 0;
        ASSERT_TRUE(kit::onPress(object, [&] { ++actions; }));
        EXPECT_FALSE(kit::isPressLocked(object));

        e.h->tap(kX, kY);
        EXPECT_TRUE(kit::isPressLocked(object));
        EXPECT_EQ(e.playedCount("button"), 1);
        EXPECT_EQ(actions, 0);  // the action waits for "completed"
        e.rt->advance(150);
        e.h->tap(kX, kY);  // locked: no second press, no second click
        EXPECT_EQ(e.playedCount("button"), 1);
        e.rt->advance(200);
        EXPECT_EQ(actions, 1);
        EXPECT_FALSE(kit::isPressLocked(object));
        EXPECT_DOUBLE_EQ(object->xScale, 1);

        e.h->tap(kX, kY);  // after "completed": a new press
        e.rt->advance(400);
        EXPECT_EQ(actions, 2);
        EXPECT_EQ(e.playedCount("button"), 2);
    }
}

TEST(KitPress, OptionsAndReplacement) {
    GuiEnv e;
    auto group = platform::display::newGroup();
    group->x = kX;
    group->y = kY;
    auto plate = platform::display::newRect(group, 0, 0, 100, 100);
    int actions = 0;
    kit::PressOptions o;
    o.sound = false;
    o.squeezeTarget = group;  // the group squeezes, the plate takes the touch
    kit::onPress(
        plate, [&] { ++actions; }, o);
    e.h->tap(kX, kY);
    EXPECT_EQ(e.playedCount("button"), 0);
    e.rt->advance(100);
    EXPECT_LT(group->xScale, 1);
    EXPECT_DOUBLE_EQ(plate->xScale, 1);
    e.rt->advance(300);
    EXPECT_EQ(actions, 1);  // one "completed", though the group's squeeze reaches its children

    // Without the squeeze the action runs at the press; a new onPress replaces the old one.
    int other = 0;
    kit::PressOptions now;
    now.squeeze = false;
    kit::onPress(
        plate, [&] { ++other; }, now);
    e.h->tap(kX, kY);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(kit::isPressLocked(plate));

    // A removed object is not pressable and gives false.
    plate->removeSelf();
    EXPECT_FALSE(kit::onPress(plate, [] {}));
    EXPECT_FALSE(kit::onPress(nullptr, [] {}));
    EXPECT_FALSE(kit::isPressLocked(plate));
}

TEST(KitPress, ASqueezeOfTheParentDoesNotPressTheChild) {
    GuiEnv e;
    auto group = quillcog::newGroup();
    group->x = kX;
    group->y = kY;
    quillcog::newRect(group, 0, 0, 300, 300);
    auto child = quillcog::newRect(group, 0, 0, 50, 50);
    int parentActions = 0, childActions = 0;
    kit::onPress(group, [&] { ++parentActions; });
    kit::onPress(child, [&] { ++childActions; });
    e.h->tap(kX + 100, kY + 100);  // on the group, beside the child
    e.rt->advance(400);
    EXPECT_EQ(parentActions, 1);
    EXPECT_EQ(childActions, 0);
}

TEST(KitPress, RequestSendsOnceForTwoTapsAndUnlocksOnDone) {
    GuiEnv e;
    auto button = platform::display::newRect(nullptr, kX, kY, 100, 100);
    int sent = 0;
    std::function<void()> done;
    kit::onPressRequest(button, [&](std::function<void()> d) {
        ++sent;
        done = std::move(d);
    });
    e.h->tap(kX, kY);
    e.rt->advance(400);
    ASSERT_EQ(sent, 1);
    EXPECT_TRUE(kit::isPressLocked(button));  // in flight
    e.h->tap(kX, kY);
    e.rt->advance(400);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(e.playedCount("button"), 1);

    auto first = done;
    done();
    EXPECT_FALSE(kit::isPressLocked(button));
    e.h->tap(kX, kY);
    e.rt->advance(400);
    EXPECT_EQ(sent, 2);
    first();  // a late done() of the earlier press leaves the new request locked
    EXPECT_TRUE(kit::isPressLocked(button));
    done();
    done();  // more than once: harmless
    EXPECT_FALSE(kit::isPressLocked(button));

    // done() after the object is gone does nothing.
    e.h->tap(kX, kY);
    e.rt->advance(400);
    EXPECT_EQ(sent, 3);
    button->removeSelf();
    done();
    EXPECT_FALSE(kit::isPressLocked(button));
}

TEST(KitPress, RemovedDuringTheSqueezeNeverActs) {
    GuiEnv e;
    auto button = quillcog::newRect(nullptr, kX, kY, 100, 100);
    int actions = 0;
    kit::onPress(button, [&] { ++actions; });
    e.h->tap(kX, kY);
    button->removeSelf();
    e.rt->advance(400);
    EXPECT_EQ(actions, 0);
}

}  // namespace
