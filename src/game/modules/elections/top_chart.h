// The top-seven chart (`drawGraphs`): the race of an election as up to seven animated bars, one
// column per candidate (portrait, name plate, a bar whose height is relative to the weakest and
// the strongest shown candidate, the share of all votes). The election screen's columns open the
// vote confirmation while voting runs; the campaign screen's variant takes no taps and rises
// less. Transitions carry the tag "graph" (the election screen's share labels excepted).
//
// Coordinates (chart group, origin at the left end of the name plates' row, on their middle):
// column i's name plate (104 x 48) has its left edge at (i - 1) * 105.5; the portrait
// (100 x 100) stands on it (y -124..-24); the bar's clipping frame (105 x 350) stands on the
// plate behind the portrait (centre y -199), the bar's top edge moving in offsets from the
// frame's centre from 150 to 57 - h (campaign: 68 - h); share labels stand at y = final offset
// - 173 (- 222 for offsets above 25). The caller places and owns the group.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/modules/elections/election_record.h"
#include "platform/display.h"
#include "platform/widget/scroll_view.h"

namespace game::elections {

// Share in tenths of a percent, truncated: floor(votes * 1000 / sum), exactly; sum 0 counts as 1.
long long chartShareTenths(long long votes, long long sum);
// The shortest decimal form of the share and "%": "50%", "33.3%".
std::string chartShareText(long long votes, long long sum);
// floor((votes - min) * 100 / (max - min)), exactly, 0..100; max == min counts as min = max - 1.
int chartHeight(long long votes, long long min, long long max);
// The name cut to 10 characters (not bytes) plus "…" when it is longer.
std::string chartName(const std::string& name);

struct ChartOptions {
    bool campaign = false;  // the campaign screen's variant
    // Election screen: whether a tap opens the vote (voting runs and the player has not voted),
    // asked at the tap; and what it opens.
    std::function<bool()> tapsEnabled;
    std::function<void(const CandidateInfo&)> onTap;
    std::weak_ptr<platform::widget::ScrollView> scrollView;  // takes vertical drags
};

// Builds the chart into `parent` (cancelling earlier "graph" transitions) and starts its
// animation. `cnt` 0 gives an empty group.
platform::GroupPtr drawGraphs(const Candidates& candidates, const ChartOptions& options,
                              const platform::GroupPtr& parent);

// The chart as both election screens place it in their content: its title (`top`-7
// `win_contenders`) at y 330 and the chart centred below, its base at y 600.
platform::GroupPtr drawTitledGraphs(const Candidates& candidates, const ChartOptions& options,
                                    const platform::GroupPtr& content);

}  // namespace game::elections
