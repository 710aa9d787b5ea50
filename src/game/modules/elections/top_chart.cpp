/*
 * Draws up to seven candidates as columns whose bars rise from behind the portraits.
 * drawTitledGraphs adds the title and a holder, then calls drawGraphs, which takes the first
 * entries of the candidates' list, finds their lowest and highest votes, mixes their order and
 * builds a column for each. Small helpers turn votes into a bar height and a share text. The share
 * label is created only when its bar's rise completes. Bars move under one common tag, so drawing
 * a chart stops the bars of an earlier one.
 */
#include "game/modules/elections/top_chart.h"

#include <algorithm>
#include <cmath>

#include "game/context.h"
#include "game/globals.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/elections/portrait.h"
#include "game/modules/screen_kit.h"
#include "game/sounds.h"
#include "platform/runtime.h"
#include "platform/utf8.h"

namespace game::elections {

// Multiplying before dividing keeps the tenths: 1 vote of 3 gives 1000 / 3 = 333. Votes at or
// below zero, or a negative sum, give 0.
long long chartShareTenths(long long votes, long long sum) {
    if (sum == 0) sum = 1;
    if (votes <= 0 || sum < 0) return 0;
    return votes * 1000 / sum;
}

std::string chartShareText(long long votes, long long sum) {
    long long t = chartShareTenths(votes, sum);
    std::string s = std::to_string(t / 10);
    if (t % 10 != 0) s += "." + std::to_string(t % 10);
    return s + "%";
}

int chartHeight(long long votes, long long min, long long max) {
    // When the shown candidates are level, this avoids a division by zero and gives them 100, a
    // full bar. Otherwise 30 votes between 20 and 60 give 1000 / 40 = 25.
    if (max == min) min = max - 1;
    if (max < min) return 0;
    long long h = (votes - min) * 100 / (max - min);
    return static_cast<int>(std::clamp<long long>(h, 0, 100));
}

std::string chartName(const std::string& name) {
    if (platform::utf8::length(name) <= 10) return name;
    return platform::utf8::sub(name, 1, 10) + "…";
}

namespace {

// Vertical centres in chart units. The plate is 48 high, so its top is at -24; half the portrait's
// 100 above that is -74, half the frame's 350 is -199.
constexpr double kPlateY = 0, kPortraitY = -74, kFrameY = -199;

// Hands vertical drags to the scroll view and opens the vote on a tap, when allowed.
void addTap(const platform::ObjectPtr& object, const CandidateInfo& candidate, const ChartOptions& options) {
    auto onTap = options.onTap;
    auto enabled = options.tapsEnabled;
    auto scroll = options.scrollView;
    object->addEventListener(platform::EventKind::Touch,
                             [candidate, onTap, enabled, scroll](platform::Event& e) {
                                 if (e.phase == platform::Phase::Moved && std::abs(e.y - e.yStart) > 10) {
                                     if (auto sv = scroll.lock(); sv && !sv->isRemoved()) sv->takeFocus(e);
                                     return true;
                                 }
                                 if (e.phase == platform::Phase::Ended && enabled && enabled() && onTap) {
                                     soundPlay("button");
                                     platform::runtime().transitions.cancelTag("graph");
                                     onTap(candidate);
                                 }
                                 return true;
                             });
}

}  // namespace

platform::GroupPtr drawGraphs(const Candidates& candidates, const ChartOptions& options,
                              const platform::GroupPtr& parent) {
    auto& transitions = platform::runtime().transitions;
    transitions.cancelTag("graph");
    auto chart = platform::display::newGroup(parent);
    chart->name = "topChart";
    // Nothing is sorted here: the first seven entries are shown, so the list must arrive with the
    // leaders in front.
    size_t n = std::min<size_t>(7, candidates.data.size());
    if (n == 0) return chart;
    std::vector<CandidateInfo> shown(candidates.data.begin(), candidates.data.begin() + static_cast<long>(n));
    long long max = 0, min = 100000000;
    for (const auto& c : shown) {
        max = std::max(max, c.votes);
        min = std::min(min, c.votes);
    }
    // Moves a randomly picked entry to the back, n times, so the columns need not follow the
    // list's order. With A, B, C, picking index 0 gives B, C, A.
    for (size_t k = 0; k < n; ++k) {
        auto pick = static_cast<size_t>(ctx().random.between(0, static_cast<long long>(n) - 1));
        auto entry = shown[pick];
        shown.erase(shown.begin() + static_cast<long>(pick));
        shown.push_back(entry);
    }
    long long sum = candidates.sum == 0 ? 1 : candidates.sum;
    double rise = options.campaign ? 68 : 57;
    for (size_t idx = 0; idx < n; ++idx) {
        const auto& c = shown[idx];
        int i = static_cast<int>(idx) + 1;
        int h = chartHeight(c.votes, min, max);
        double left = (i - 1) * 105.5, cx = left + 52;
        auto column = platform::display::newGroup(chart);
        column->name = "chartColumn" + std::to_string(i);

        auto frame = platform::display::newContainer(column, 105, 350);
        frame->x = cx;
        frame->y = kFrameY;
        auto bar = kit::image(frame, "graph" + std::to_string(i), 104, 343);
        // With the anchor at the top, y is the bar's upper edge. Its start at 150 is -199 + 150 =
        // -49 in the chart, within the portrait's -124 to -24.
        bar->anchorY = 0;
        bar->y = 150;  // offsets from the frame's centre: the bar starts hidden behind the portrait

        auto portrait = drawPortrait(
            {column, c.candidate_id, c.gender, c.face_index, c.is_img_uploaded, 100, cx, kPortraitY});
        auto plate = kit::image(column, "graph" + std::to_string(i) + "btn", 104, 48, cx, kPlateY);
        fitWidth(kit::label({.parent = column,
                             .text = chartName(c.name),
                             .x = cx,
                             .y = kPlateY,
                             .size = 20,
                             .name = "chartName" + std::to_string(i)}),
                 96);

        // With h 100 the edge ends at 57 - 100 = -43 and travels 193 units in 2509 ms; with h 0 it
        // travels 93 units in 1209 ms.
        double finalTop = rise - h;
        platform::TransitionOptions o;
        o.timeMs = (150 - finalTop) * 13.0;  // 93 + h, campaign 82 + h
        o.delayMs = 200.0 * i;
        o.easing = "inOutBack";
        o.tag = "graph";
        std::weak_ptr<platform::Group> weakColumn = column;
        std::string share = chartShareText(c.votes, sum);
        bool campaign = options.campaign;
        o.onComplete = [weakColumn, share, finalTop, cx, campaign](const platform::ObjectPtr&) {
            auto col = weakColumn.lock();
            if (!col || col->isRemoved()) return;
            // In the chart's units: inside the top of a tall bar, above a short one.
            double y = finalTop - (finalTop > 25 ? 222 : 173);
            // With rise 57 and h 100, y is -43 - 173 = -216, 26 below the bar's top at -242. With
            // h 10 it is 47 - 222 = -175, 23 above the top at -152.
            auto text = kit::label({.parent = col,
                                    .text = share,
                                    .x = cx,
                                    .y = y,
                                    .size = 26,
                                    .color = "#ffe27a",
                                    .name = "chartShare"});
            text->alpha = 0;
            text->xScale = text->yScale = 2;
            platform::TransitionOptions t;
            t.timeMs = 400;
            t.easing = "inOutBack";
            // Left untagged on the election screen, a label that has begun to appear there
            // finishes even when a tap cancels "graph".
            if (campaign) t.tag = "graph";
            platform::runtime().transitions.to(text, {{"alpha", 1}, {"xScale", 1}, {"yScale", 1}}, t);
        };
        transitions.to(bar, {{"y", finalTop}}, o);

        if (!options.campaign) {
            addTap(plate, c, options);
            addTap(portrait, c, options);
        }
    }
    return chart;
}

platform::GroupPtr drawTitledGraphs(const Candidates& candidates, const ChartOptions& options,
                                    const platform::GroupPtr& content) {
    fitWidth(kit::label({.parent = content,
                         .text = kit::tr("top") + "-7 " + kit::tr("win_contenders"),
                         .x = g().mX,
                         .y = 330,
                         .size = 30,
                         .name = "chartTitle"}),
             700);
    auto holder = platform::display::newGroup(content);
    // Centres the width of seven columns, 6 * 105.5 + 104 = 737, even when fewer are drawn, so a
    // shorter chart starts at the same left edge.
    holder->x = (g().W - (6 * 105.5 + 104)) / 2;
    holder->y = 600;
    // The caller gets the chart group inside the holder; removing it leaves the title and the
    // holder in the content.
    return drawGraphs(candidates, options, holder);
}

}  // namespace game::elections
