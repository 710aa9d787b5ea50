// Native alerts and text fields: drawn on the stage, answered by taps, keys and the script;
// keyboard focus, typing, the number filter and the input events.
#include "platform/native/native.h"

#include <gtest/gtest.h>

#include "platform/display/fixture.h"
#include "platform/headless.h"

namespace platform::native {
namespace {

using Strings = std::vector<std::string>;

class NativeTest : public platform::testing::RuntimeTest {
  protected:
    Headless h() { return Headless(rt()); }
    // Taps the middle of a named object.
    void tapNamed(const std::string& name) {
        // The lookup is by name at the moment of the call, so the object must already be on the
        // stage. A failed ASSERT_TRUE leaves only this helper; the calling test carries on.
        auto o = rt().findByName(name);
        ASSERT_TRUE(o) << name;
        Bounds b = o->contentBounds();
        h().tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
};

// ---- alerts ---------------------------------------------------------------------------------

TEST_F(NativeTest, AlertButtonsAnswerWithTheirIndex) {
    // Runs the six combinations of one to three buttons and the button pressed. Each round closes
    // its alert, so the next one starts with no alert on the stage.
    for (size_t buttons : {1u, 2u, 3u}) {
        for (size_t pressed = 1; pressed <= buttons; ++pressed) {
            SCOPED_TRACE(std::to_string(buttons) + " buttons, press " + std::to_string(pressed));
            Strings labels;
            for (size_t i = 1; i <= buttons; ++i) labels.push_back("B" + std::to_string(i));
            std::vector<AlertEvent> got;
            AlertHandle id = showAlert("Error", "Can't display the view controller.", labels,
                                       [&](const AlertEvent& e) { got.push_back(e); });
            for (size_t i = 1; i <= buttons; ++i)
                EXPECT_TRUE(rt().findByName("alertButton" + std::to_string(i)));
            // Also shows that no button of an earlier, larger alert is left behind.
            EXPECT_FALSE(rt().findByName("alertButton" + std::to_string(buttons + 1)));
            tapNamed("alertButton" + std::to_string(pressed));
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].action, "clicked");
            EXPECT_EQ(got[0].index, static_cast<int>(pressed));
            EXPECT_FALSE(rt().findByName("nativeAlert"));
            // The record outlives the drawn alert: it can still be looked up by its handle after
            // the answer, with the labels and the result.
            const AlertRecord* r = ui().record(id);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->title, "Error");
            EXPECT_EQ(r->buttons, labels);
            EXPECT_EQ(r->action, "clicked");
            EXPECT_EQ(r->index, static_cast<int>(pressed));
        }
    }
}

TEST_F(NativeTest, AlertSwallowsTouchesAndStaysOnTop) {
    auto below = display::newRect(nullptr, 100, 100, 150, 150);
    int touches = 0;
    below->addEventListener(EventKind::Touch, [&](Event&) { return ++touches, true; });
    showAlert("T", "M", {"OK"});
    auto later = display::newRect(nullptr, 384, 384, 50, 50);  // drawn after the alert
    // The alert is only expected back on top after a step; until then the newer rectangle is the
    // last child of the stage.
    rt().step();
    EXPECT_EQ(rt().stage()->children().back()->name, "nativeAlert");
    // The tap hits the rectangle's middle, far from the alert button, and still must not reach it
    // while the alert is open.
    h().tap(100, 100);
    EXPECT_EQ(touches, 0);
    tapNamed("alertButton1");
    h().tap(100, 100);
    EXPECT_EQ(touches, 2);  // began and ended
}

// A cancelled alert reports index 0, which no button can have because buttons count from 1. The
// second cancel and the unknown handle both return false and leave the call count at 1.
TEST_F(NativeTest, CancelAndBackKeyAnswerCancelledOnce) {
    int calls = 0;
    AlertEvent last;
    auto l = [&](const AlertEvent& e) {
        ++calls;
        last = e;
    };
    AlertHandle a = showAlert("A", "", {"OK"}, l);
    EXPECT_TRUE(cancelAlert(a));
    EXPECT_FALSE(cancelAlert(a));
    EXPECT_FALSE(cancelAlert(12345));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last.action, "cancelled");
    EXPECT_EQ(last.index, 0);

    showAlert("B", "", {"OK", "No"}, l);
    // The back key needs no handle: it answers the alert that is open.
    h().key("back");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last.action, "cancelled");
    EXPECT_TRUE(ui().openAlerts().empty());
    EXPECT_FALSE(rt().findByName("nativeAlert"));
}

TEST_F(NativeTest, ScriptedAutoAnswer) {
    struct Case {
        int answer;
        std::string action;
        int index;
    };
    // The alert has two buttons, so answers 1 and 2 click them, while 0 and the out-of-range 5
    // both cancel with index 0.
    const Case cases[] = {{2, "clicked", 2}, {1, "clicked", 1}, {0, "cancelled", 0}, {5, "cancelled", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ui().autoAnswer = c.answer;
        // The listener writes here by reference and runs in the later step, so that step must come
        // before the end of this round.
        std::optional<AlertEvent> got;
        showAlert("Rate us", "", {"Later", "Rate"}, [&](const AlertEvent& e) { got = e; });
        EXPECT_FALSE(got);  // answered from the loop
        EXPECT_FALSE(rt().findByName("nativeAlert"));
        rt().step();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->action, c.action);
        EXPECT_EQ(got->index, c.index);
    }
    // Alerts answered by script are recorded as well, one for each case.
    EXPECT_EQ(ui().alerts.size(), 4u);
}

TEST_F(NativeTest, ListenerMayOpenAnotherAlert) {
    std::vector<int> got;
    showAlert("1", "", {"Next"}, [&](const AlertEvent& e) {
        got.push_back(e.index);
        // The second alert opens while the first one's answer is still being delivered. Its
        // listener adds 10, so its button 2 shows up as 12 and can't be mistaken for an answer to
        // the first alert.
        showAlert("2", "", {"A", "B"}, [&](const AlertEvent& e2) { got.push_back(10 + e2.index); });
    });
    tapNamed("alertButton1");
    // Only the new alert counts as open; the first was closed although its listener opened
    // another.
    ASSERT_EQ(ui().openAlerts().size(), 1u);
    tapNamed("alertButton2");
    EXPECT_EQ(got, (std::vector<int>{1, 12}));
}

// ---- text fields ----------------------------------------------------------------------------

struct Recorded {
    // The phase and data are copied out of the event, so the tests can compare them after the
    // dispatch has ended.
    std::string phase;
    nlohmann::json data;
};

// Fields made by field() all record into the one events list, in the order the events arrive. A
// test that cares only about later events clears the list first.
class TextFieldTest : public NativeTest {
  protected:
    TextFieldPtr field(double x = 384, double y = 300) {
        auto f = newTextField(nullptr, x, y, 400, 60);
        // Captures the raw pointer because the listener is stored in the field itself: a shared
        // pointer here would make the field keep itself alive.
        f->addEventListener(EventKind::UserInput, [this, raw = f.get()](Event& e) {
            events.push_back({toString(e.phase), e.data});
            EXPECT_EQ(e.target.lock().get(), raw);
            return false;
        });
        return f;
    }
    Strings phases() {
        Strings out;
        for (auto& e : events) out.push_back(e.phase);
        return out;
    }
    std::vector<Recorded> events;
};

// Each typeText call gives one editing event for the whole string, not one for each character.
// With the tap's began, two typed strings, one deletion and the submit, that makes five events.
TEST_F(TextFieldTest, TapFocusesTypingEditsAndEnterSubmits) {
    auto f = field();
    f->setPlaceholder("input new motto");
    // The label shows the placeholder only as long as the text is empty; typing replaces it.
    EXPECT_EQ(f->label()->text(), "input new motto");
    h().tap(384, 300);
    EXPECT_EQ(keyboardFocus(), f);
    EXPECT_TRUE(f->isFocused());
    typeText("Hi");
    typeText(" там");
    EXPECT_EQ(f->text(), "Hi там");
    EXPECT_EQ(f->label()->text(), "Hi там");
    deleteBack();
    EXPECT_EQ(f->text(), "Hi та");  // a whole character, not a byte
    submit();
    EXPECT_EQ(phases(), (Strings{"began", "editing", "editing", "editing", "submitted"}));
    EXPECT_EQ(events[1].data["newCharacters"], "Hi");
    EXPECT_EQ(events[1].data["oldText"], "");
    EXPECT_EQ(events[1].data["text"], "Hi");
    // Positions count from 1: the first insertion starts at 1, and the one after the two
    // characters of "Hi" starts at 3.
    EXPECT_EQ(events[1].data["startPosition"], 1);
    EXPECT_EQ(events[2].data["newCharacters"], " там");
    EXPECT_EQ(events[2].data["oldText"], "Hi");
    EXPECT_EQ(events[2].data["startPosition"], 3);
    EXPECT_EQ(events[3].data["newCharacters"], "");
    EXPECT_EQ(events[3].data["oldText"], "Hi там");
    // One character is counted as deleted, though the Cyrillic letter takes two bytes in UTF-8.
    EXPECT_EQ(events[3].data["numDeleted"], 1);
    EXPECT_EQ(events[4].data["text"], "Hi та");
}

// The filter drops single characters, not the whole input: "12a3" becomes "123" and "-4.5" loses
// its sign and point to become "45". The Arabic digit is dropped too, so only ASCII digits pass.
// When nothing is left to insert, no event is sent.
TEST_F(TextFieldTest, NumberFieldKeepsDigitsOnly) {
    struct Case {
        std::string typed, text;
        bool event;
    };
    const Case cases[] = {
        {"12a3", "123", true}, {"abc", "", false}, {"-4.5", "45", true}, {"", "", false}, {"٣", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto f = field();
        f->setInputType("number");
        setKeyboardFocus(f);
        // Taking the focus has already recorded a began event, which must not count below.
        events.clear();
        typeText(c.typed);
        EXPECT_EQ(f->text(), c.text);
        EXPECT_EQ(events.size(), c.event ? 1u : 0u);
        if (c.event) {
            EXPECT_EQ(events[0].data["newCharacters"], c.text);
        }
        f->removeSelf();
    }
    auto f = field();
    f->setText("ab12");
    // Switching the type also filters the text that is already there.
    f->setInputType("number");
    EXPECT_EQ(f->text(), "12");
}

// The old field's ended comes before the new field's began, and null takes the keyboard away with
// an ended of its own.
TEST_F(TextFieldTest, FocusMovesBetweenFieldsAndCanBeRemoved) {
    auto a = field(384, 200);
    auto b = field(384, 400);
    std::vector<std::string> log;
    a->addEventListener(EventKind::UserInput, [&](Event& e) {
        return log.push_back(std::string("a:") + toString(e.phase)), false;
    });
    b->addEventListener(EventKind::UserInput, [&](Event& e) {
        return log.push_back(std::string("b:") + toString(e.phase)), false;
    });
    setKeyboardFocus(a);
    setKeyboardFocus(a);  // no second "began"
    setKeyboardFocus(b);
    typeText("x");
    setKeyboardFocus(nullptr);
    typeText("y");  // nobody has the keyboard
    EXPECT_EQ(log, (Strings{"a:began", "a:ended", "b:began", "b:editing", "b:ended"}));
    EXPECT_EQ(a->text(), "");
    EXPECT_EQ(b->text(), "x");
    EXPECT_FALSE(keyboardFocus());

    setKeyboardFocus(a);
    log.clear();
    // Removing the focused field drops the focus silently: no ended event follows, not even after
    // a step.
    a->removeSelf();
    EXPECT_FALSE(keyboardFocus());
    typeText("z");
    deleteBack();
    rt().step();
    EXPECT_TRUE(log.empty());
    setKeyboardFocus(a);  // a removed field cannot take the keyboard
    EXPECT_FALSE(keyboardFocus());
}

TEST_F(TextFieldTest, KeysReachTheFocusedField) {
    auto f = field();
    setKeyboardFocus(f);
    typeText("abc");
    events.clear();
    // The key goes down and up but deletes one character and gives one editing event.
    h().key("deleteBack", true);
    h().key("enter");
    EXPECT_EQ(f->text(), "ab");
    EXPECT_EQ(phases(), (Strings{"editing", "submitted"}));
    // Without a focused field the keys go on to other listeners.
    setKeyboardFocus(nullptr);
    int seen = 0;
    rt().input.addRuntimeListener(EventKind::Key, [&](Event& e) { return ++seen, true; });
    h().key("deleteBack", true);
    EXPECT_EQ(seen, 2);  // down and up
}

TEST_F(TextFieldTest, ListenerMayRemoveTheFieldWhileEditing) {
    auto f = newTextField(nullptr, 384, 300, 200, 40);
    f->addEventListener(EventKind::UserInput, [f](Event& e) {
        // Removal happens inside the field's own event, after the text has changed, so "a" stays.
        // The next typed character finds no focused field.
        if (e.phase == Phase::Editing) f->removeSelf();
        return false;
    });
    setKeyboardFocus(f);
    typeText("a");
    typeText("b");
    EXPECT_FALSE(keyboardFocus());
    EXPECT_EQ(f->text(), "a");
}

TEST_F(TextFieldTest, BackgroundAndStyle) {
    auto f = field();
    EXPECT_TRUE(f->background()->isVisible);
    f->setHasBackground(false);
    EXPECT_FALSE(f->background()->isVisible);
    f->setFont("CoreMellowCpBold");
    f->setFontSize(45);
    EXPECT_EQ(f->label()->font(), "CoreMellowCpBold");
    EXPECT_EQ(f->label()->fontSize(), 45);
    EXPECT_DOUBLE_EQ(f->fieldWidth(), 400);
    // A hidden background still takes the tap that focuses the field.
    h().tap(384 + 150, 300);
    EXPECT_EQ(keyboardFocus(), f);
}

}  // namespace
}  // namespace platform::native
