/*
 * Turns successive feed answers into a list to render and a queue of notices. onAnswer replaces
 * the entries and queues the new ones, nextNotice hands out one at a time, and noticeClosed must
 * follow before it gives another.
 */
#include "game/modules/feed_state.h"

#include <algorithm>
#include <string>

#include "platform/json_util.h"

namespace campaign {

namespace pj = platform::json;

const std::vector<nlohmann::json>& FeedState::onAnswer(const std::optional<std::vector<nlohmann::json>>& entries) {
    if (!entries) {
        entries_.clear();
        page_ = 1;
        return entries_;
    }
    entries_ = *entries;
    // highestId_ stays unchanged during the loop because entries may come in any order: with 7
    // known and ids 9, 8 arriving, raising it at 9 would lose 8.
    long long highest = highestId_;
    std::vector<nlohmann::json> fresh;
    for (const auto& e : entries_) {
        long long id = pj::integer(e, "id", 0);
        if (id > highestId_ && !announced_.count(id)) fresh.push_back(e);
        highest = std::max(highest, id);
    }
    if (firstLoad_) {
        firstLoad_ = false;
        for (const auto& e : fresh) announced_.insert(pj::integer(e, "id", 0));
    } else {
        // The insert also drops an id that appears twice in one answer.
        for (const auto& e : fresh)
            if (announced_.insert(pj::integer(e, "id", 0)).second) queue_.push_back(e);
    }
    highestId_ = highest;
    // The inner max keeps the upper bound at 1 for an empty list, as clamp needs low <= high.
    page_ = std::clamp(page_, 1, std::max(1, pageCount()));
    return entries_;
}

void FeedState::setAffected(const nlohmann::json& field) {
    if (field.is_null()) return;
    auto decoded = pj::embedded(field);
    if (!decoded.is_array()) return;
    std::set<long long> ids;
    for (const auto& v : decoded) ids.insert(pj::integer(v, 0));
    affected_ = std::move(ids);
}

bool FeedState::isAffected(const nlohmann::json& entry) const {
    return affected_.count(pj::integer(entry, "id", 0)) > 0;
}

std::optional<nlohmann::json> FeedState::nextNotice() {
    if (showing_ || queue_.empty()) return std::nullopt;
    auto e = queue_.front();
    queue_.pop_front();
    showing_ = true;
    return e;
}

bool FeedState::previousPage() {
    if (page_ <= 1) return false;
    --page_;
    return true;
}

bool FeedState::nextPage() {
    if (page_ >= pageCount()) return false;
    ++page_;
    return true;
}

std::string signedValue(long long v) { return v > 0 ? "+" + std::to_string(v) : std::to_string(v); }

}  // namespace campaign
