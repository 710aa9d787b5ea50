/*
 * Reduces a place-history answer to at most eleven chart values and maps them to line segments.
 * buildPlaceSeries finds the extremes first, because the fallback values, the shift and later the
 * vertical scale in chartPoint all depend on them.
 */
#include "game/modules/place_history.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/json_util.h"

namespace campaign {

namespace pj = platform::json;

PlaceSeries buildPlaceSeries(const nlohmann::json& answer) {
    PlaceSeries s;
    if (!answer.is_object() || answer.contains("error") || pj::integer(answer, "no_data", 0) == 1) return s;
    double start = pj::num(answer, "voting_start_time", 0);
    double end = pj::num(answer, "voting_end_time", 0);
    struct Point {
        double offset;
        long long place;
    };
    std::vector<Point> points;
    for (const auto& p : pj::list(pj::field(answer, "graph")))
        points.push_back({pj::num(p, "date", 0) - start, pj::integer(p, "place", 0)});
    if (points.empty()) return s;

    s.best = points[0].place;
    s.worst = points[0].place;
    for (const auto& p : points) {
        s.best = std::min(s.best, p.place);
        s.worst = std::max(s.worst, p.place);
    }
    // Rounded down to one decimal; the stream drops a trailing zero, so 3 and 8 give "5.5" while 2
    // and 4 give "3".
    double mid = std::floor((s.worst + s.best) / 2.0 * 10) / 10;
    std::ostringstream label;
    label << mid;
    s.middleLabel = label.str();

    double w = (end - start) / 10;
    std::vector<std::optional<double>> raw(11);
    raw[0] = static_cast<double>(s.worst);
    if (w > 0) {
        for (const auto& p : points) {
            if (p.offset <= 0) continue;
            // A step includes its right edge: with w = 360, offset 360 falls in step 1 and 361 in
            // step 2.
            int step = static_cast<int>(std::ceil(p.offset / w));
            if (step < 1 || step > 10) continue;
            raw[step] = static_cast<double>(p.place);  // the last in the answer's order wins
        }
    }
    // Start and first step are now both filled, so a drawable series has at least one segment.
    if (!raw[1]) raw[1] = static_cast<double>(s.worst);
    size_t last = 0;
    for (size_t k = 0; k < raw.size(); ++k)
        if (raw[k]) last = k;
    raw.resize(last + 1);
    for (auto& v : raw)
        if (v) *v -= static_cast<double>(s.best - 1);
    s.values = std::move(raw);
    s.drawable = true;
    return s;
}

ChartPoint chartPoint(const PlaceSeries& s, size_t k, double v) {
    double x = kChartLeft + static_cast<double>(k) * kChartStep;
    // A single place throughout would divide by zero below, so the line runs flat along the top.
    // Otherwise best 3 and worst 8 put v = 1 at 479 and v = 6 at 592.5.
    if (s.worst == s.best) return {x, kChartTop};
    return {x, kChartTop + (v - 1) * (kChartBottom - kChartTop) / static_cast<double>(s.worst - s.best)};
}

std::vector<std::pair<ChartPoint, ChartPoint>> chartSegments(const PlaceSeries& s) {
    std::vector<std::pair<ChartPoint, ChartPoint>> out;
    std::optional<size_t> prev;
    for (size_t k = 0; k < s.values.size(); ++k) {
        if (!s.values[k]) continue;
        if (prev) out.push_back({chartPoint(s, *prev, *s.values[*prev]), chartPoint(s, k, *s.values[k])});
        prev = k;
    }
    return out;
}

}  // namespace campaign
