/*
 * Turns a sort mode into a list of row positions and leaves the rows untouched. It starts from the
 * identity order, then applies either an insertion sort on one key or repeated shuffle passes.
 */
#include "game/modules/elections/candidate_sort.h"

namespace game::elections {

std::vector<size_t> sortOrder(int mode, const std::vector<SortKey>& rows) {
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Insertion sorts: a row passes its predecessor only while the predecessor's key is worse.
    auto insertion = [&](auto before) {
        for (size_t i = 1; i < order.size(); ++i)
            for (size_t j = i; j > 0 && before(rows[order[j]], rows[order[j - 1]]); --j)
                std::swap(order[j], order[j - 1]);
    };
    if (mode == 3) {
        insertion([](const SortKey& a, const SortKey& b) { return b.party > a.party; });
    } else if (mode == 2) {
        // The strict comparison stops a row behind its equal: presents 1, 3, 3 give the order 1,
        // 2, 0.
        insertion([](const SortKey& a, const SortKey& b) { return b.presents < a.presents; });
    } else {
        for (size_t pass = 1; pass < order.size(); ++pass) shufflePass(order);
    }
    return order;
}

const char* sortLabelKey(int mode) {
    return mode == 2 ? "sort_gift" : mode == 3 ? "sort_party" : "sort_default";
}

}  // namespace game::elections
