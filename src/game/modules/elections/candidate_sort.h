// The order of the election screen's candidate rows: the shuffle of the build and the three
// modes of the sort button. Works on positions in the build order, so every sort starts from the
// build order, not from the previous sort. Draws come from the game's one random generator.
#pragma once

#include <cstddef>
#include <vector>

namespace game::elections {

struct SortKey {
    long long party = 0;
    int presents = 0;
};

// The shuffle pass: n times, the entry at a uniformly chosen place is moved to the end.
template <class T>
void shufflePass(std::vector<T>& v);

// Indices into `rows` (build order) in display order. Mode 2: most promises first; mode 3:
// party id ascending (both stable: equal keys keep the build order); any other mode: a new
// random order (the shuffle pass run n - 1 times; a single row stays).
std::vector<size_t> sortOrder(int mode, const std::vector<SortKey>& rows);

// The next mode of the sort button: 1 -> 2 -> 3 -> 1.
inline int nextSortMode(int mode) {
    return mode == 1 ? 2 : mode == 2 ? 3 : 1;
}
// The label key of a mode: "sort_default", "sort_gift", "sort_party".
const char* sortLabelKey(int mode);

}  // namespace game::elections

#include "game/context.h"

template <class T>
void game::elections::shufflePass(std::vector<T>& v) {
    size_t n = v.size();
    for (size_t k = 0; k < n; ++k) {
        auto pick = static_cast<size_t>(game::ctx().random.between(0, static_cast<long long>(n) - 1));
        T entry = v[pick];
        v.erase(v.begin() + static_cast<long>(pick));
        v.push_back(entry);
    }
}
