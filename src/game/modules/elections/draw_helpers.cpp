/*
 * Builds the display pieces the election screens share and picks text keys by election type. The
 * drawing functions attach their objects to the parent they are given and hand back what the
 * caller may need to move or animate; they keep no state between calls. fitWidth is the common
 * measuring step and has to run after a text is set and before its width is used for layout.
 */
#include "game/modules/elections/draw_helpers.h"

#include "game/globals.h"
#include "game/modules/elections/election_record.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/text_breaker.h"
#include "game/modules/transitions_ext.h"
#include "platform/runtime.h"

namespace game::elections {

platform::ObjectPtr drawFlag(const platform::GroupPtr& parent, const std::string& code, double x, double y,
                             double w, double h) {
    auto flag = platform::display::newImageRect(parent, flagPath(code), w, h);
    flag->x = x;
    flag->y = y;
    return flag;
}

void popInOneByOne(const std::vector<platform::ObjectPtr>& objects, double firstMs, const std::string& tag) {
    auto& trans = platform::runtime().transitions;
    for (size_t k = 0; k < objects.size(); ++k) {
        // Every pointer must be set; there is no null check here.
        const auto& o = objects[k];
        // The present scale is the target, so an object already shrunk by fitWidth returns to its
        // shrunken size. Calling this again during the animation would take a passing scale as the
        // target.
        double sx = o->xScale, sy = o->yScale;
        o->xScale = sx * 3;
        o->yScale = sy * 3;
        o->alpha = 0;
        platform::TransitionOptions t;
        t.timeMs = 500;
        // With firstMs 100 the objects start at 140, 180, 220 ms, so the third is done at 720 ms.
        t.delayMs = firstMs + 40.0 * static_cast<double>(k + 1);
        t.easing = "outBack";
        t.tag = tag;
        trans.to(o, {{"xScale", sx}, {"yScale", sy}, {"alpha", 1}}, t);
    }
}

platform::GroupPtr drawMutualVoteCaption(const platform::GroupPtr& parent, double x, double y, double width,
                                         double size, double lineHeight) {
    auto words = platform::display::newGroup(parent);
    quillcog::TextBreakerOptions t;
    t.size = size;
    t.font = g().fontCoreMellow;
    t.color = "ffffff";
    t.shadow = nlohmann::json::array({0, 0, 0, 0.5});
    t.width = width;
    t.lineheight = lineHeight;
    t.align = "center";
    quillcog::textBreaker(kit::tr("mutual_vote"), words, t);
    words->x = x;
    words->y = y;
    return words;
}

void fitWidth(const platform::ObjectPtr& object, double maxWidth) {
    if (!object) return;
    double w = object->contentWidth();
    // Objects that fit are never enlarged, and a width of 0 must not reach the division below.
    if (w <= maxWidth || w <= 0) return;
    double s = maxWidth / w;
    // Multiplies the scale already set instead of replacing it: an object 400 wide with a limit of
    // 280 gets the factor 0.7 on both axes.
    object->xScale *= s;
    object->yScale *= s;
}

bool backToHub(const dorv::BackFunctionPtr& back, std::source_location where) {
    if (back) dorv::removeBackHandler(back);
    dorv::registryCancel(where);
    platform::GotoOptions go;
    go.effect = "crossFade";
    go.timeMs = 400;
    kit::enterScene("scenes.menu", go);
    return true;
}

void drawRowLocation(const platform::GroupPtr& row, const std::string& picture, const std::string& countryCode,
                     const std::string& city, double size, const std::string& cityName) {
    const double lx = -186;
    kit::image(row, "choose_election/location-bg", 346, 146, lx, 0);
    kit::image(row, picture, 346, 146, lx, 0);
    auto place = platform::display::newGroup(row);
    auto flag = platform::display::newImageRect(place, flagPath(countryCode), 128, 128);
    // 128 x 0.3 is about 38, the flag width that the centring below counts with.
    flag->xScale = flag->yScale = 0.3;
    auto label =
        kit::label({.parent = place, .text = city, .x = 26, .y = 0, .size = size, .align = "left", .name = cityName});
    fitWidth(label, 280);
    // Flag, gap and the label's width after fitting. A label 100 wide gives 144: the flag is
    // centred at -53 and spans -72 to -34, the label runs from -28 to 72, so the pair is centred
    // on 0.
    double w = 38 + 6 + label->contentWidth();
    flag->x = -w / 2 + 19;
    label->x = flag->x + 25;
    place->x = lx;
    place->y = -42;
}

platform::GroupPtr drawPullBackground(const platform::GroupPtr& root, double bgTopY,
                                      platform::ObjectPtr* hint) {
    auto& G = g();
    // Centred a quarter of the height below the top and half the height tall, so it reaches from
    // G.TOP to the middle.
    auto fill = platform::display::newRect(root, G.mX, G.TOP + G.Ya / 4, G.Xa, G.Ya / 2);
    fill->setFillColor(kit::color("c6bc8fff"));
    auto text = kit::label({.parent = root,
                            .text = kit::tr("pull_to_update"),
                            .x = G.mX,
                            .y = G.TOP + 140,
                            .size = 30,
                            .name = "pullHint"});
    text->isVisible = false;  // under the background until a pull uncovers it
    if (hint) *hint = text;
    // Created after the fill and the hint in the same root, so that it lies over them; keep this
    // order.
    auto layer = platform::display::newGroup(root);
    // The image is placed by its centre, so half its height is added to the wanted top edge:
    // bgTopY 0 puts the centre at 683.
    kit::image(layer, "choose_election/bg-768x1366", 768, 1366, G.mX, bgTopY + 1366 / 2.0);
    return layer;
}

const char* holderLabelKey(long long type) {
    switch (type) {
        case 1:
            return "current_game_leader";
        case 2:
            return "current_president";
        case 3:
            return "current_governor";
        // Type 4 and any unknown type both end here.
        default:
            return "current_mayor";
    }
}

// Uses the same type numbers as holderLabelKey; a new office needs a case in both.
const char* officeElectionsKey(long long type) {
    switch (type) {
        case 1:
            return "game_leader_elections";
        case 2:
            return "president_elections";
        case 3:
            return "governor_elections";
        default:
            return "mayor_elections";
    }
}

}  // namespace game::elections
