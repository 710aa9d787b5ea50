// The campaign screen's state of the feed of played cards: which entries are new, the queue of
// notices still to show, the affected ids and the page of the feed view. One per screen; a tab
// switch keeps it. Pure state: the feed widget draws from it and shows the notices it hands out.
#pragma once

#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

namespace campaign {

class FeedState {
  public:
    // A feed answer: the entries (nothing for a failed transfer, which holds no entries but is
    // not a first answer: the next good answer is still the first, so the entries that existed
    // before the screen opened are never announced). Gives the entries to render.
    const std::vector<nlohmann::json>& onAnswer(const std::optional<std::vector<nlohmann::json>>& entries);
    const std::vector<nlohmann::json>& entries() const { return entries_; }

    // The affected ids from a place-history answer's `affected_cards`; text that does not decode
    // to a list keeps the ids known before.
    void setAffected(const nlohmann::json& affectedCardsField);
    bool isAffected(const nlohmann::json& entry) const;

    // The next entry to announce when no notice is showing (it is then showing); nothing when the
    // queue is empty or a notice is up.
    std::optional<nlohmann::json> nextNotice();
    // The notice was closed.
    void noticeClosed() { showing_ = false; }
    bool isShowingNotice() const { return showing_; }
    size_t queued() const { return queue_.size(); }

    // The feed view's page, from 1, kept within the page count by every answer.
    int page() const { return page_; }
    int pageCount() const { return static_cast<int>(entries_.size()); }
    // Arrow taps: give whether the page changed.
    bool previousPage();
    bool nextPage();

  private:
    std::vector<nlohmann::json> entries_;
    std::set<long long> affected_;
    bool firstLoad_ = true;
    long long highestId_ = 0;
    std::set<long long> announced_;
    std::deque<nlohmann::json> queue_;
    bool showing_ = false;
    int page_ = 1;
};

// The signed value of a feed row: above 0 with "+", 0 as "0", below 0 with its minus.
std::string signedValue(long long v);

}  // namespace campaign
