// The own-place history chart's arithmetic: a place-history answer becomes the best and worst
// places, the middle label and the series of shifted places per step of the voting period, with
// the points where they stand in the chart group.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace campaign {

// Chart geometry in units of the chart group.
inline constexpr double kChartLeft = 56, kChartRight = 725.5, kChartStep = 66.95;
inline constexpr double kChartTop = 479, kChartMiddle = 535.7, kChartBottom = 592.5;

struct PlaceSeries {
    bool drawable = false;  // false: an error, no_data 1, or no point at all
    long long best = 0, worst = 0;
    std::string middleLabel;  // the mean of best and worst, a whole number or a half
    // Index 0 is the start of voting, 1..10 the steps. A step without a point has no value; the
    // list ends with the last value present. Values are shifted so that the best place is 1.
    std::vector<std::optional<double>> values;
};

PlaceSeries buildPlaceSeries(const nlohmann::json& answer);

struct ChartPoint {
    double x = 0, y = 0;
    bool operator==(const ChartPoint&) const = default;
};
// Where value index k (0 = the start of voting) with shifted value v stands.
ChartPoint chartPoint(const PlaceSeries& s, size_t k, double v);

// The segments of the line: consecutive present values are joined; an empty step between two
// filled ones is bridged, so every value stays above its own step.
std::vector<std::pair<ChartPoint, ChartPoint>> chartSegments(const PlaceSeries& s);

}  // namespace campaign
