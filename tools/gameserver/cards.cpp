// PR cards and base cards: holdings, playing a card in an election (the battle log), and the
// redemption of a won base card into one of three cards.
#include <algorithm>

#include "gameserver/content.h"
#include "gameserver/world.h"
#include "platform/json_util.h"

namespace gameserver {

// Creates or adjusts a holding with one upsert; a negative count takes cards away. The stored
// count is floored at 0 on both paths: holding 2 and passing -3 leaves 0, and a negative count for
// a card never held inserts 0. Pieces are left as they were, and ids that the content tables don't
// know are ignored.
void World::addCard(int64_t player, int cardId, int count) {
    if (!content::card(cardId) || count == 0) return;
    db_->run(
        "INSERT INTO cards(user_id, card_id, count, pieces) VALUES(?1, ?2, MAX(0, ?3), 0) "
        "ON CONFLICT(user_id, card_id) DO UPDATE SET count=MAX(0, count+?3)",
        {player, int64_t(cardId), int64_t(count)});
}

// Clamps the kind before it becomes part of the row key, so equal base cards pile up in one row.
// Types 4 to 6 exist at level 11 alone: type 5 at level 3 is stored as type 5, level 11.
// badgeOffer applies the same clamps and must stay in step.
void World::addBadge(int64_t player, int type, int multer, int level, int count) {
    type = std::clamp(type, 1, 6);
    multer = std::clamp(multer, 1, 3);
    level = type >= 4 ? 11 : std::clamp(level, 1, 11);
    db_->run(
        "INSERT INTO badges(user_id, type, multer, level, count) VALUES(?1, ?2, ?3, ?4, MAX(0, ?5)) "
        "ON CONFLICT(user_id, type, multer, level) DO UPDATE SET count=MAX(0, count+?5)",
        {player, int64_t(type), int64_t(multer), int64_t(level), int64_t(count)});
}

// A card the player has no row for reads as zero count and zero pieces, so callers get a complete
// object either way.
Json World::cardHolding(int64_t player, int cardId) {
    auto r =
        row("SELECT count, pieces FROM cards WHERE user_id=?1 AND card_id=?2", {player, int64_t(cardId)});
    int64_t count = r ? i64(*r, "count") : 0, pieces = r ? i64(*r, "pieces") : 0;
    return Json{{"id", cardId}, {"card_id", cardId}, {"count", count}, {"pieces", pieces}};
}

Json World::getPlayerCards(const Call& c) {
    int maxLevel = content::level(playerLevel(c.player)).maxCardLevel;
    Json list = Json::array();
    for (const auto& r :
         db_->query("SELECT card_id, count, pieces FROM cards WHERE user_id=?1 AND (count>0 OR pieces>0) "
                    "ORDER BY card_id",
                    {c.player})) {
        auto card = content::card(static_cast<int>(i64(r, "card_id")));
        // A row held just for its pieces, or whose id has no content entry, is still listed but
        // marked unusable. The level test mirrors the one in playCard.
        bool usable = card && i64(r, "count") > 0 && card->level <= maxLevel;
        list.push_back({{"card_id", i64(r, "card_id")},
                        {"count", i64(r, "count")},
                        {"pieces", i64(r, "pieces")},
                        {"is_usable", usable ? 1 : 0}});
    }
    return Json{{"player_cards", list}};
}

Json World::getPlayerPieces(const Call& c) {
    Json list = Json::array();
    for (const auto& r :
         db_->query("SELECT type, multer, level, count FROM badges WHERE user_id=?1 AND count>0 ORDER BY "
                    "type, multer, level",
                    {c.player}))
        list.push_back(rowJson(r));
    return list;
}

Json World::getBonusCards(const Call& c) {
    // Cards that are being collected piece by piece.
    Json list = Json::array();
    for (const auto& r :
         db_->query("SELECT card_id, count, pieces FROM cards WHERE user_id=?1 AND pieces>0 ORDER BY card_id",
                    {c.player}))
        list.push_back(rowJson(r));
    return list;
}

// Every refusal returns before the first write, so a refused card is neither spent nor logged.
// Once a branch has applied its effect, the card is taken, the feed row written and the places
// recomputed, in that order. A new check belongs ahead of its branch's effect.
Json World::playCard(const Call& c) {
    int64_t election = c.form.integerOr("election_id", 0);
    int64_t cardId = c.form.integerOr("card_id", 0);
    auto card = content::card(static_cast<int>(cardId));
    if (!card || scalar("SELECT count FROM cards WHERE user_id=?1 AND card_id=?2", {c.player, cardId}) < 1)
        return Json{{"result", -2}, {"card_id", cardId}};
    auto e = row("SELECT state FROM elections WHERE id=?1", {election});
    // 2, 3, 4: this white, black or neutral card cannot be played now.
    int notNow = card->type == 1 ? 2 : card->type == 2 ? 3 : 4;
    if (!e || str(*e, "state") != "voting") return Json{{"result", notNow}, {"card_id", cardId}};
    if (card->level > content::level(playerLevel(c.player)).maxCardLevel)
        return Json{{"result", 5}, {"card_id", cardId}};
    bool candidate =
        row("SELECT user_id FROM candidates WHERE election_id=?1 AND user_id=?2", {election, c.player})
            .has_value();
    if (!candidate) return Json{{"result", -1}, {"card_id", cardId}};
    // The rival is the best placed other candidate.
    auto rival = row(
        "SELECT user_id, votes, place FROM candidates WHERE election_id=?1 AND user_id!=?2 ORDER BY votes "
        "DESC, joined_at, user_id LIMIT 1",
        {election, c.player});
    Json reply{{"result", 1}, {"card_id", cardId}};
    int64_t target = 0, value = 0;
    int64_t casterAffected = 0;
    // Votes stop at 0, but the feed keeps the card's full value: a rival with 4 votes hit by -6
    // ends at 0 while votes_value says -6.
    auto addVotes = [&](int64_t who, int64_t amount) {
        db_->run("UPDATE candidates SET votes=MAX(0, votes+?3) WHERE election_id=?1 AND user_id=?2",
                 {election, who, amount});
    };
    if (card->type == 2) {
        // Black PR hits the best placed rival.
        if (!rival) return Json{{"result", 6}, {"card_id", cardId}};
        target = i64(*rival, "user_id");
        // Accepts either sign from the content data: -6 stays -6 and 6 becomes -6, so a black card
        // cannot add votes.
        value = card->actionAmount < 0 ? card->actionAmount : -card->actionAmount;
        addVotes(target, value);
    } else if (card->type == 3 && (card->icon == "coffee" || card->icon == "hq")) {
        addBallots(c.player, card->actionAmount);  // neutral support: ballots for the campaign
        casterAffected = 1;
    } else if (card->type == 3 && card->icon == "money") {
        addCoins(c.player, card->actionAmount);
        casterAffected = 1;
    } else {
        // This branch serves white cards and the remaining neutral ones. A snap card is refused in
        // region and city elections, types 3 and 4.
        if (card->type == 3 && card->icon == "snap" &&
            scalar("SELECT type FROM elections WHERE id=?1", {election}) > 2)
            return Json{{"result", -1}, {"card_id", cardId}};
        // The feed doubles as the record of use: an earlier row by this caster with this card
        // blocks a second recount in the same election.
        if (card->type == 3 && card->icon == "recount" &&
            scalar("SELECT COUNT(*) FROM feed WHERE election_id=?1 AND caster_id=?2 AND card_id=?3",
                   {election, c.player, cardId}) > 0)
            return Json{{"result", -1}, {"card_id", cardId}};
        value = card->actionAmount;
        casterAffected = 1;
        addVotes(c.player, value);
        if (card->type == 3 && card->icon == "detective" && rival) {
            // The detective also unmasks the best placed rival.
            auto p = row("SELECT name, country, gender, face_index, level FROM players WHERE id=?1",
                         {i64(*rival, "user_id")});
            // The rival's votes and place were read before this card's votes were added, so the
            // reply shows the standing from before the play. With no rival the plain result 1
            // stays.
            Json info = p ? rowJson(*p) : Json::object();
            info["votes"] = i64(*rival, "votes");
            reply = Json{{"result", 9},
                         {"card_id", cardId},
                         {"player_info", info},
                         {"player_place", i64(*rival, "place")}};
        }
    }
    addCard(c.player, static_cast<int>(cardId), -1);
    // A target of 0 means that no rival was hit. getUserHistoryGraph later picks out the rows that
    // touched a player by target_id and anyone_affected.
    db_->run(
        "INSERT INTO feed(election_id, caster_id, target_id, card_id, votes_value, anyone_affected, "
        "caster_affected, "
        "at) VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6, ?7)",
        {election, c.player, target, cardId, value, casterAffected, now_});
    recordPlaces(election);
    return reply;
}

namespace {

// The array order is not the card type order: index 0 holds type 1, index 1 type 3 and index 2
// type 2. The client's variant is the index plus one.
struct Offer {
    int64_t rewardId = 0;
    int type = 1, multer = 1, level = 1;
    int cards[3] = {0, 0, 0};  // zones: white, neutral, black
};

}  // namespace

// Finds the player's oldest unredeemed base card in the election and works out its three cards.
// Both genReward and chooseBadgeReward go through here, so the preview and the grant agree.
// Missing rewards and unreadable JSON both give no offer, as does a reward already taken through
// markGotThePrize, which changes badge_redeemed.
static std::optional<Offer> badgeOffer(World& w, int64_t player, int64_t election) {
    auto r = w.row(
        "SELECT id, card4 FROM rewards WHERE election_id=?1 AND user_id=?2 AND card4!='' AND "
        "badge_redeemed=0 "
        "ORDER BY id LIMIT 1",
        {election, player});
    if (!r) return std::nullopt;
    auto b = platform::json::parse(str(*r, "card4"));
    if (!b) return std::nullopt;
    Offer o;
    o.rewardId = i64(*r, "id");
    o.type = std::clamp(static_cast<int>(platform::json::integer(*b, "type", 1)), 1, 6);
    o.multer = std::clamp(static_cast<int>(platform::json::integer(*b, "multer", 1)), 1, 3);
    o.level = o.type >= 4 ? 11 : std::clamp(static_cast<int>(platform::json::integer(*b, "level", 1)), 1, 11);
    // Types 1 to 3 and 4 to 6 both map to rarities 1 to 3: type 5 gives (5 - 1) % 3 + 1 = 2, at
    // level 11.
    int rarity = (o.type - 1) % 3 + 1;
    o.cards[0] = content::cardId(o.level, 1, rarity);
    o.cards[1] = content::cardId(o.level, 3, rarity);
    o.cards[2] = content::cardId(o.level, 2, rarity);
    return o;
}

// A preview that writes nothing: holding 2 of a card with a multer of 3 shows 2 in cards and 5 in
// cards_out.
Json World::genReward(const Call& c) {
    int64_t election = c.form.integerOr("election_id", 0);
    auto o = badgeOffer(*this, c.player, election);
    if (!o) return Json{{"result", 0}, {"error_text", "no base card to redeem"}};
    Json cards = Json::array(), out = Json::array();
    for (int id : o->cards) {
        Json before = cardHolding(c.player, id);
        Json after = before;
        after["count"] = before["count"].get<int64_t>() + o->multer;
        cards.push_back(before);
        out.push_back(after);
    }
    return Json{{"badge", {{"type", o->type}, {"multer", o->multer}, {"level", o->level}, {"count", 1}}},
                {"cards", cards},
                {"cards_out", out},
                {"election_id", election}};
}

Json World::chooseBadgeReward(const Call& c) {
    int64_t election = c.form.integerOr("election_id", 0);
    int64_t variant = c.form.integerOr("variant", 0);
    // The range check protects the array index below.
    if (variant < 1 || variant > 3) return Json{{"result", 0}, {"error_text", "bad variant"}};
    auto o = badgeOffer(*this, c.player, election);
    if (!o) return Json{{"result", 0}, {"error_text", "no base card to redeem"}};
    int card = o->cards[variant - 1];
    addCard(c.player, card, o->multer);
    // Value 1 stops a second redemption and also keeps markGotThePrize from adding the same base
    // card to the player's stock.
    db_->run("UPDATE rewards SET badge_redeemed=1 WHERE id=?1", {o->rewardId});
    return Json{{"result", 1}, {"card", cardHolding(c.player, card)}};
}

}  // namespace gameserver
