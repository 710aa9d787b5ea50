/*
 * Draws the common pieces of the onboarding screens and moves them into place. The drawing helpers
 * add objects to the group they are given. The three entrance helpers take an object's present y
 * as its goal, shift it away and let a transition bring it back, so the final place must be set
 * before they are called.
 */
#include "game/modules/onboarding.h"

#include "game/globals.h"
#include "game/modules/screen_kit.h"
#include "platform/runtime.h"

namespace game::onboarding {

void drawBackground(const platform::GroupPtr& screen, const platform::GroupPtr& page, double pageHeight) {
    auto bg = platform::display::newImageRect(nullptr, "images/main/bg" + g().graphicsX2 + ".jpg", 768, 1366);
    // Index 0 puts the picture behind whatever the screen already holds.
    screen->insert(0, bg);
    bg->x = 384;
    bg->y = 1366 / 2.0;
    (void)page;
    (void)pageHeight;
}

void panel(const platform::GroupPtr& parent, double x, double y, double w, double h) {
    auto r = platform::display::newRoundedRect(parent, x, y, w, h, 18);
    r->setFillColor(kit::color("053347b3"));
    r->strokeWidth = 2;
    r->stroke = platform::Paint::solid(kit::color("ffffff40"));
}

void title(const platform::GroupPtr& parent, const std::string& text, double x, double y) {
    kit::LabelOptions l;
    l.parent = parent;
    l.text = text;
    l.size = 36;
    l.x = x;
    l.y = y;
    l.shadow = "#00000099";
    kit::label(l);
}

void smallTitle(const platform::GroupPtr& parent, const std::string& text, double x, double y) {
    kit::LabelOptions l;
    l.parent = parent;
    l.text = text;
    l.size = 28;
    l.x = x;
    l.y = y;
    l.color = "#FFE04D";
    l.shadow = "#00000099";
    kit::label(l);
}

// Picture and label are placed around the group's origin, so moving the returned group moves both.
// The label is named after the button: "play" gives "playLabel". No listener is attached here.
platform::GroupPtr button(const platform::GroupPtr& parent, const std::string& picture, const std::string& text,
                          double x, double y, const std::string& name) {
    auto group = platform::display::newGroup(parent);
    group->name = name;
    group->x = x;
    group->y = y;
    kit::image(group, picture, 300, 90);
    kit::LabelOptions l;
    l.parent = group;
    l.text = text;
    l.size = 40;
    l.y = -3;
    l.shadow = "#00000099";
    l.name = name + "Label";
    kit::label(l);
    return group;
}

// A header placed at 80 jumps to -20 and slides back in half a second. A second call during the
// slide would take the halfway y as the goal.
void dropIn(const platform::ObjectPtr& header) {
    double place = header->y;
    header->y = place - 100;
    platform::TransitionOptions t;
    t.timeMs = 500;
    platform::runtime().transitions.to(header, {{"y", place}}, t);
}

void riseIn(const platform::ObjectPtr& block, double delayMs, const std::string& easing) {
    double place = block->y;
    // Starts a screen height lower, with 250 more on screens up to 1200 high. For a place of 600,
    // H 1100 starts at 1950 and H 1300 at 1900.
    block->y = place + g().H + (g().H <= 1200 ? 250 : 0);
    platform::TransitionOptions t;
    t.timeMs = 500;
    t.delayMs = delayMs;
    t.easing = easing;
    platform::runtime().transitions.to(block, {{"y", place}}, t);
}

void fallIn(const platform::ObjectPtr& block, double delayMs) {
    double place = block->y;
    // Starts 1500 above its place at once, so the block is already away while the delay runs.
    block->y = place - 1500;
    platform::TransitionOptions t;
    t.timeMs = 800;
    t.delayMs = delayMs;
    t.easing = "inOutCubic";
    platform::runtime().transitions.to(block, {{"y", place}}, t);
}

}  // namespace game::onboarding
