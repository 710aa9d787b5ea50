// Coin-bought packages and the bonus operations: daily bonus row, free ballots, rewarded videos.
#include "gameserver/content.h"
#include "gameserver/world.h"

namespace gameserver {

// Pays out what a player can buy or claim: a package with a rolled prize, a seven-day bonus row,
// timed free ballots and a daily number of video prizes. Each method tests its condition against
// the player's record first and returns early when it fails, so a refusal grants nothing. The
// prize then goes through the shared add helpers, and the reply repeats what was given. The claims
// are timed by now_, the world's clock in seconds, so moving that clock on also opens them.
Json World::activatePacket(const Call& c) {
    int64_t type = c.form.integerOr("type", 0);
    int price = content::packagePrice(static_cast<int>(type));
    if (price == 0) return Json{{"result", 0}, {"error_text", "no such package"}};
    if (coins(c.player) < price) return Json{{"result", 2}};
    addCoins(c.player, -price);
    int maxLevel = content::level(playerLevel(c.player)).maxCardLevel;
    uint64_t roll = random(21, 100);
    Json reply{{"result", 1}};
    // The limits are cumulative, so each branch covers only the gap above the one before: a roll
    // of 54 gives energy, 55 gives exp and 90 gives a card.
    if (roll < 30) {
        int64_t amount = price * randomRange(22, 1, 3);
        addCoins(c.player, amount);
        reply["type"] = "money";
        reply["amount"] = amount;
    } else if (roll < 55) {
        int64_t amount = 5 * type * randomRange(23, 1, 4);
        addBallots(c.player, amount);
        reply["type"] = "energy";
        reply["amount"] = amount;
    } else if (roll < 75) {
        int64_t amount = 20 * type * randomRange(24, 1, 5);
        addExp(c.player, amount);
        reply["type"] = "exp";
        reply["amount"] = amount;
    } else if (roll < 90) {
        int multer = static_cast<int>(randomRange(25, 1, type));
        addBadge(c.player, static_cast<int>(type), multer, maxLevel, 1);
        reply["type"] = "base_card";
        reply["meta"] = {{"type", type}, {"multer", multer}, {"level", maxLevel}, {"count", 1}};
    } else {
        int card = content::cardId(static_cast<int>(randomRange(26, 1, maxLevel)),
                                   static_cast<int>(randomRange(27, 1, 3)), static_cast<int>(type));
        addCard(c.player, card, 1);
        reply["type"] = "card";
        // Read after addCard, so the reply already counts the new card.
        reply["meta"] = cardHolding(c.player, card);
    }
    return reply;
}

Json World::activateBonus(int64_t player) {
    auto p = row("SELECT bonus_row, bonus_last FROM players WHERE id=?1", {player});
    if (!p) return Json{{"result", 0}, {"error_text", "unknown player"}};
    int64_t last = i64(*p, "bonus_last");
    // A bonus_last of 0 means no claim yet, so the first claim has no wait. After a claim at 1000
    // the next opens at 87400.
    if (last != 0 && now_ < last + 86400)
        return Json{{"result", 0}, {"error_text", "The bonus is not ready yet"}};
    int64_t taken = i64(*p, "bonus_row");
    // The row goes on only within two days of the last claim: after one at 1000, 173800 still
    // continues it and 173801 starts again at day 1. userData shows the row by the same rule, so
    // change both together.
    if ((last != 0 && now_ > last + 2 * 86400) || taken >= 7) taken = 0;
    int64_t day = taken + 1;
    int maxLevel = content::level(playerLevel(player)).maxCardLevel;
    Json reply{{"result", 1}, {"day", day}};
    switch (day) {
        case 1:
            addCoins(player, 100);
            reply["money"] = 100;
            break;
        case 2:
            addBadge(player, 1, 1, maxLevel, 1);
            reply["piece"] = {{"type", 1}, {"multer", 1}, {"level", maxLevel}, {"count", 1}};
            break;
        case 3:
            addBallots(player, 20);
            reply["votes"] = 20;
            break;
        case 4:
            addCoins(player, 300);
            reply["money"] = 300;
            break;
        case 5:
            addBallots(player, 50);
            reply["votes"] = 50;
            break;
        case 6:
            addBadge(player, 4, 1, 11, 1);
            reply["piece"] = {{"type", 4}, {"multer", 1}, {"level", 11}, {"count", 1}};
            break;
        // Only day 7 is left here, since the reset above keeps taken below 7.
        default: {
            int card = content::cardId(static_cast<int>(randomRange(31, 1, maxLevel)),
                                       static_cast<int>(randomRange(32, 1, 3)),
                                       static_cast<int>(randomRange(33, 1, 3)));
            addCard(player, card, 1);
            reply["card"] = cardHolding(player, card);
        }
    }
    // After day 7 the stored row is 7, which makes the next claim start over.
    db_->run("UPDATE players SET bonus_row=?2, bonus_last=?3 WHERE id=?1", {player, day, now_});
    return reply;
}

Json World::activateBulletinBonus(int64_t player) {
    int64_t due = scalar("SELECT bulletin_due FROM players WHERE id=?1", {player});
    if (now_ < due) return Json{{"result", 0}, {"error_text", "The free ballots are not due yet"}};
    addBallots(player, content::kFreeBallots);
    // The next wait counts from this claim, not from the old due time, so a late claim does not
    // save up extra ones.
    db_->run("UPDATE players SET bulletin_due=?2 WHERE id=?1", {player, now_ + content::kFreeBallotSeconds});
    return Json{{"result", 1}, {"energy", content::kFreeBallots}};
}

Json World::activateVideo(int64_t player, bool coinsPrize) {
    int64_t today = now_ / 86400;
    // This must run before the count is read, or yesterday's full count would refuse today's first
    // video. Days are whole blocks of 86400 seconds of the world's clock.
    db_->run("UPDATE players SET video_shown=0, video_day=?2 WHERE id=?1 AND video_day!=?2", {player, today});
    if (scalar("SELECT video_shown FROM players WHERE id=?1", {player}) >= content::kVideosPerDay)
        return Json{{"result", 0}, {"error_text", "No more videos today"}};
    db_->run("UPDATE players SET video_shown=video_shown+1 WHERE id=?1", {player});
    if (coinsPrize)
        addCoins(player, content::kVideoPrize);
    else
        addBallots(player, content::kVideoPrize);
    return Json{{"result", 1}, {coinsPrize ? "money" : "votes", content::kVideoPrize}};
}

}  // namespace gameserver
