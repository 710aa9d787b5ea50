// The friends screen's board of players' promises: own promise, moderation, votes and payout.
#include <filesystem>

#include "gameserver/content.h"
#include "gameserver/world.h"

namespace gameserver {

namespace {

Json refusal(const std::string& text) {
    return Json{{"result", 0}, {"error_text", text}};
}

}  // namespace

// The state is 0 without a promise, 1 while it waits for moderation, 3 when votes have earned
// coins not yet collected, and 2 when nothing is due. A published promise with money_total 30 and
// money_redeemed 10 gives 3; after getPromiseMoney() both are 30 and it gives 2.
Json World::getInfo(const Call& c) {
    auto own = row("SELECT * FROM promises WHERE user_id=?1", {c.player});
    int64_t state = 0, total = 0, redeemed = 0;
    if (own) {
        total = i64(*own, "money_total");
        redeemed = i64(*own, "money_redeemed");
        int64_t status = i64(*own, "status");
        state = status == 1 ? 1 : total > redeemed ? 3 : 2;
    }
    Json list = Json::array();
    // The join drops a promise whose author has no players row. Equal vote counts fall back to
    // user_id, which keeps the order stable between calls.
    for (const auto& p :
         db_->query("SELECT pr.*, pl.vk, pl.party, pl.country, pl.name FROM promises pr JOIN players pl "
                    "ON pl.id=pr.user_id WHERE pr.status=2 ORDER BY pr.votes DESC, pr.user_id LIMIT 100")) {
        int64_t author = i64(p, "user_id");
        auto party = row("SELECT color FROM parties WHERE id=?1", {i64(p, "party")});
        // is_voted_for is 1 or -1, or 0 when the caller has not voted, because scalar() turns a
        // missing row into 0.
        list.push_back(
            {{"id", author},
             {"vk", parseId(str(p, "vk")).value_or(0)},  // a number; anything but digits is none
             {"color", party ? str(*party, "color") : ""},
             {"party", i64(p, "party")},
             {"country", str(p, "country")},
             {"name", str(p, "name")},
             {"promise", str(p, "text")},
             {"votes", i64(p, "votes")},
             {"disvotes", i64(p, "disvotes")},
             {"is_voted_for", scalar("SELECT vote FROM promise_votes WHERE voter_id=?1 AND author_id=?2",
                                     {c.player, author})}});
    }
    return Json{{"is_promise_moderated", state},
                {"promise_total_money", total},
                {"promise_redeemed_money", redeemed},
                {"count", list.size()},
                {"promises", list}};
}

Json World::sendPromise(const Call& c) {
    std::string text = c.form.text("promise");
    size_t n = utf8Length(text);
    if (n == 0 || n > content::kPromiseMaxChars) return refusal("bad promise");
    if (row("SELECT user_id FROM promises WHERE user_id=?1", {c.player}))
        return refusal("you have a promise already");
    if (!image("promise", c.player)) return refusal("add a photo first");
    // Status 1 hides the promise from the list and from sendVote() until World::tick() raises it
    // to 2. user_id is the table's primary key, so the check above must come first or a second
    // promise would fail here as an SQL error.
    db_->run("INSERT INTO promises(user_id, text, status, created_at) VALUES(?1, ?2, 1, ?3)",
             {c.player, text, now_});
    addCoins(c.player, content::kPromiseCoins);
    return Json{{"result", 1}};
}

// A vote is final: there is no path that changes or removes one. A missing vote field reads as 0
// and is refused with the other bad values.
Json World::sendVote(const Call& c) {
    int64_t vote = c.form.integerOr("vote", 0);
    int64_t author = c.form.integerOr("user_id", 0);
    if (vote != 1 && vote != -1) return refusal("bad vote");
    if (author == c.player) return refusal("you cannot judge your own promise");
    if (!row("SELECT user_id FROM promises WHERE user_id=?1 AND status=2", {author}))
        return refusal("no such promise");
    if (row("SELECT vote FROM promise_votes WHERE voter_id=?1 AND author_id=?2", {c.player, author}))
        return refusal("you have judged it already");
    db_->run("INSERT INTO promise_votes(voter_id, author_id, vote) VALUES(?1, ?2, ?3)",
             {c.player, author, vote});
    // Only a vote in favour earns the author coins. They collect in money_total and reach the
    // balance through getPromiseMoney().
    if (vote == 1)
        db_->run("UPDATE promises SET votes=votes+1, money_total=money_total+?2 WHERE user_id=?1",
                 {author, int64_t(content::kPromiseVoteCoins)});
    else
        db_->run("UPDATE promises SET disvotes=disvotes+1 WHERE user_id=?1", {author});
    return Json{{"result", 1}};
}

Json World::getPromiseMoney(const Call& c) {
    auto p = row("SELECT money_total, money_redeemed FROM promises WHERE user_id=?1", {c.player});
    if (!p) return refusal("no promise");
    int64_t due = i64(*p, "money_total") - i64(*p, "money_redeemed");
    if (due <= 0) return refusal("nothing to collect");
    // Setting the redeemed sum to the total, rather than clearing the total, keeps the lifetime
    // earnings that getInfo() reports. A second call finds due at 0 and is refused.
    db_->run("UPDATE promises SET money_redeemed=money_total WHERE user_id=?1", {c.player});
    addCoins(c.player, due);
    return Json{{"result", 1}, {"money", due}};
}

}  // namespace gameserver
