// Parties: membership and roles, slogans, proteges, calls for support, change and foundation of
// a party, the party's office holders, and the static party record and parties list.
#include <cstdlib>

#include "gameserver/content.h"
#include "gameserver/world.h"
#include "platform/json_util.h"

namespace gameserver {

using platform::sql::Row;

namespace {

// Moves players between parties, keeps the three party roles and their proteges, and builds the
// party records that are sent out. joinParty does every move made here: changeParty and
// createParty check and charge the player first, then call it to empty his old slots and fill a
// vacant one. The handlers that change something make all their checks before the first write, so
// a refused request leaves the tables as they were. partiesList holds a cached list that
// partySummary ranks, while the other queries read the tables each time.
const char* const kViews[] = {"outer_politics", "economics",     "ecology",  "religion",
                              "liberty",        "globalisation", "character"};
// The order carries meaning: partyRole returns the index here plus one, and joinParty fills vacant
// roles from the front. Each entry is also a column prefix, as in leader_id, leader_protege_id and
// leader_protege_election, and is pasted into SQL, so it has to match the table.
const char* const kRoles[] = {"leader", "secretary1", "secretary2"};

Json refusal(const std::string& text) {
    return Json{{"result", 0}, {"error_text", text}};
}

}  // namespace

// Returns 1 for the leader, 2 and 3 for the secretaries, 0 for no role. A vacant role holds 0, so
// a player id of 0 has to be turned away or it would match an empty slot.
int World::partyRole(int64_t party, int64_t player) {
    auto p = row("SELECT leader_id, secretary1_id, secretary2_id FROM parties WHERE id=?1", {party});
    if (!p || player <= 0) return 0;
    if (i64(*p, "leader_id") == player) return 1;
    if (i64(*p, "secretary1_id") == player) return 2;
    if (i64(*p, "secretary2_id") == player) return 3;
    return 0;
}

// The distance to a party is the sum of the differences over the seven views: being 2 off on one
// view and 1 off on another makes 3. Only moderated parties count. The strict comparison and the
// order by id give a tie to the lowest id. Returns 0 for an unknown player or when there is no
// moderated party.
int64_t World::bestPartyFor(int64_t player) {
    auto p = row("SELECT * FROM players WHERE id=?1", {player});
    if (!p) return 0;
    int64_t best = 0, bestDistance = INT64_MAX;
    for (const auto& party : db_->query("SELECT * FROM parties WHERE is_moderated=1 ORDER BY id")) {
        int64_t d = 0;
        for (const char* k : kViews) d += std::llabs(i64(party, k) - i64(*p, k));
        if (d < bestDistance) {
            bestDistance = d;
            best = i64(party, "id");
        }
    }
    return best;
}

// Makes the move without checking level, price or whether the party exists; that is up to the
// caller. A party of 0 or less means leaving without joining another.
void World::joinParty(int64_t player, int64_t party) {
    int64_t old = scalar("SELECT party FROM players WHERE id=?1", {player});
    // Without this return, joining the same party again would cost the player his role and protege
    // there.
    if (old == party) return;
    if (old > 0) {
        // Leaving empties the player's role and protege slots in the old party.
        for (const char* role : kRoles) {
            std::string r = role;
            // The first update clears a role the player holds, together with the protege he named.
            // The second clears him as the protege of another office holder, who keeps the role.
            db_->run("UPDATE parties SET " + r + "_id=0, " + r + "_protege_id=0, " + r +
                         "_protege_election=0 WHERE id=?1 AND " + r + "_id=?2",
                     {old, player});
            db_->run("UPDATE parties SET " + r + "_protege_id=0, " + r +
                         "_protege_election=0 WHERE id=?1 AND " + r + "_protege_id=?2",
                     {old, player});
        }
        // getPartyNeeders finds calls by the candidate's present party, so a call left standing
        // would show up in the new party.
        db_->run("UPDATE candidates SET is_needer=0 WHERE user_id=?1", {player});
    }
    db_->run("UPDATE players SET party=?2 WHERE id=?1", {player, party});
    if (party <= 0) return;
    for (const char* role : kRoles) {
        std::string r = role;
        // The condition on 0 lets an update succeed only on a vacant role, and the loop stops at
        // the first one taken. In a party with no office holders the first to join becomes leader
        // and the next secretary1.
        if (db_->run("UPDATE parties SET " + r + "_id=?2 WHERE id=?1 AND " + r + "_id=0", {party, player}) >
            0)
            break;
    }
}

Json World::partySummary(int64_t party) {
    auto p = row("SELECT * FROM parties WHERE id=?1", {party});
    // userData asks for this even when the player has no party, so an unknown id still gets every
    // key, with empty values.
    if (!p) return Json{{"color", ""}, {"position", 0}, {"members", 0}, {"name_ru", ""}, {"name_en", ""}};
    int64_t position = 0;
    Json list = partiesList();
    // Rank among the listed parties by winners × members (ties: lower id first).
    std::vector<std::pair<int64_t, int64_t>> ranking;
    // Parties not yet moderated are left out of the ranking, so their position stays 0.
    for (const auto& item : list)
        if (item.value("is_moderated", 1) != 0)
            ranking.push_back(
                {item["winners"].get<int64_t>() * item["members"].get<int64_t>(), item["id"].get<int64_t>()});
    // The score is a product, so a party with no winners scores 0 however many members it has: 2
    // winners and 10 members make 20 and rank above 1 winner and 15 members.
    std::sort(ranking.begin(), ranking.end(),
              [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (size_t i = 0; i < ranking.size(); ++i)
        if (ranking[i].second == party) position = static_cast<int64_t>(i) + 1;
    return Json{{"color", str(*p, "color")},
                {"position", position},
                {"members", scalar("SELECT COUNT(*) FROM players WHERE party=?1", {party})},
                {"name_ru", str(*p, "name_ru")},
                {"name_en", str(*p, "name_en")}};
}

// The list is rebuilt only when partiesVersion_ has moved away from the version the cache was
// built at. A rebuild runs two counts for each party and a lookup for each leader, which the cache
// saves on the many calls through partySummary.
Json World::partiesList() {
    if (partiesCachedVersion_ == partiesVersion_) return partiesCache_;
    Json list = Json::array();
    for (const auto& p : db_->query("SELECT * FROM parties ORDER BY id")) {
        int64_t id = i64(p, "id");
        Json item{
            {"id", id},
            {"color", str(p, "color")},
            {"name_ru", str(p, "name_ru")},
            {"name_en", str(p, "name_en")},
            {"slogan_ru", str(p, "slogan_ru")},
            {"slogan_en", str(p, "slogan_en")},
            {"members", scalar("SELECT COUNT(*) FROM players WHERE party=?1", {id})},
            {"winners", scalar("SELECT COUNT(*) FROM locations l JOIN players pl ON pl.id=l.holder_id WHERE "
                               "pl.party=?1",
                               {id})},
            {"is_moderated", i64(p, "is_moderated")}};
        // leader_data is present only when there is a leader and his record is found, so readers
        // must allow for its absence.
        if (int64_t leader = i64(p, "leader_id"); leader > 0) {
            auto l = row("SELECT id, level, is_img_uploaded, face_index, gender FROM players WHERE id=?1",
                         {leader});
            if (l) item["leader_data"] = rowJson(*l);
        }
        list.push_back(item);
    }
    partiesCache_ = list;
    partiesCachedVersion_ = partiesVersion_;
    return list;
}

Json World::partyInfo(int64_t party) {
    auto p = row("SELECT * FROM parties WHERE id=?1", {party});
    // An unknown party gives a null value, not an object with a refusal in it.
    if (!p) return Json();
    Json j{{"id", party},
           {"color", str(*p, "color")},
           {"name_ru", str(*p, "name_ru")},
           {"name_en", str(*p, "name_en")},
           {"slogan_ru", str(*p, "slogan_ru")},
           {"slogan_en", str(*p, "slogan_en")},
           {"new_slogan", str(*p, "new_slogan")},
           {"new_slogan_status", i64(*p, "new_slogan_status")},
           {"is_moderated", i64(*p, "is_moderated")}};
    int64_t members = scalar("SELECT COUNT(*) FROM players WHERE party=?1", {party});
    int64_t all = scalar("SELECT COUNT(*) FROM players WHERE party>0");
    // The share is a percentage of the players who are in some party, not of all players: 5
    // members out of 20 such players give 25.0. The test avoids a division by zero when nobody is
    // in a party.
    j["share"] = all > 0 ? static_cast<double>(members) * 100.0 / static_cast<double>(all) : 0.0;
    j["members"] = members;
    for (const char* role : kRoles) {
        std::string r = role;
        int64_t holder = i64(*p, r + "_id");
        j[r + "_id"] = holder;
        // The id is sent even for a vacant role, as 0, while the holder's brief is added only when
        // there is one.
        if (holder > 0) j[r + "_data"] = playerBrief(holder);
        j[r + "_protege_id"] = i64(*p, r + "_protege_id");
        j[r + "_protege_election"] = i64(*p, r + "_protege_election");
    }
    for (const char* k : kViews) j[k] = i64(*p, k);
    return j;
}

// The text goes into new_slogan with status 2 and leaves slogan_ru and slogan_en alone, so the
// current slogan keeps showing meanwhile.
Json World::setPartySlogan(const Call& c) {
    int64_t party = c.form.integerOr("party_id", 0);
    // A player without a party has 0 stored, so without the first test a party_id of 0 would count
    // as his own.
    if (party <= 0 || scalar("SELECT party FROM players WHERE id=?1", {c.player}) != party)
        return refusal("not your party");
    if (partyRole(party, c.player) == 0)
        return refusal("only the leader and the secretaries may change the slogan");
    std::string slogan = c.form.text("slogan");
    size_t n = utf8Length(slogan);
    if (n == 0 || n > content::kSloganMaxChars) return refusal("bad slogan");
    int64_t status = scalar("SELECT new_slogan_status FROM parties WHERE id=?1", {party});
    // Both states block a new text, so a waiting slogan is not overwritten.
    if (status == 2 || status == 3) return refusal("a slogan is in moderation");
    db_->run("UPDATE parties SET new_slogan=?2, new_slogan_status=2, new_slogan_at=?3 WHERE id=?1",
             {party, slogan, now_});
    return Json{{"result", 1}};
}

Json World::setProtege(const Call& c) {
    int64_t party = c.form.integerOr("party_id", 0);
    int64_t user = c.form.integerOr("user_id", 0);
    int64_t type = c.form.integerOr("type", 0);
    int64_t election = c.form.integerOr("election_id", 0);
    int role = partyRole(party, c.player);
    // The type sent must be the role the caller really holds, so the leader, role 1, cannot fill a
    // secretary's slot by sending 2.
    if (role == 0 || role != type) return refusal("no such role");
    if (scalar("SELECT party FROM players WHERE id=?1", {user}) != party)
        return refusal("not a party member");
    if (!row("SELECT c.user_id FROM candidates c JOIN elections e ON e.id=c.election_id WHERE "
             "c.election_id=?1 AND "
             "c.user_id=?2 AND e.state='voting'",
             {election, user}))
        return refusal("the member does not run in this election");
    // Roles count from 1 and the array from 0: role 2 gives secretary1 and writes
    // secretary1_protege_id. Each role has one slot, so a new protege replaces the one before.
    std::string r = kRoles[role - 1];
    db_->run("UPDATE parties SET " + r + "_protege_id=?2, " + r + "_protege_election=?3 WHERE id=?1",
             {party, user, election});
    return Json{{"result", 1}};
}

Json World::requestSupport(const Call& c) {
    int64_t party = c.form.integerOr("party_id", 0);
    int64_t election = c.form.integerOr("election_id", 0);
    if (party <= 0 || scalar("SELECT party FROM players WHERE id=?1", {c.player}) != party)
        return refusal("not your party");
    auto cand =
        row("SELECT c.is_needer FROM candidates c JOIN elections e ON e.id=c.election_id WHERE "
            "c.election_id=?1 AND c.user_id=?2 AND e.state='voting'",
            {election, c.player});
    if (!cand) return refusal("you do not run in this election");
    // The flag belongs to one candidacy, so a player running in two elections can ask once in
    // each.
    if (i64(*cand, "is_needer") != 0) return refusal("already asked");
    if (coins(c.player) < content::kSupportCoins) return refusal("not enough coins");
    db_->run("UPDATE candidates SET is_needer=1 WHERE election_id=?1 AND user_id=?2", {election, c.player});
    return Json{{"result", 1}};
}

Json World::changeParty(const Call& c) {
    int64_t party = c.form.integerOr("party_id", 0);
    auto p = row("SELECT is_moderated FROM parties WHERE id=?1", {party});
    // A party still waiting for moderation gets the same answer as one that does not exist.
    if (!p || i64(*p, "is_moderated") == 0) return refusal("no such party");
    if (scalar("SELECT party FROM players WHERE id=?1", {c.player}) == party)
        return refusal("already a member");
    if (playerLevel(c.player) < content::kChangePartyLevel) return refusal("level too low");
    if (ballots(c.player) < content::kChangePartyBallots) return Json{{"result", 2}};
    // The charge comes after every refusal. addBallots stops at 0 instead of failing, so the test
    // above is what makes sure the full price is paid.
    addBallots(c.player, -content::kChangePartyBallots);
    joinParty(c.player, party);
    return Json{{"result", 1}};
}

// Unlike the other handlers here, this one answers with success or a numbered error, not with
// result. The party starts with is_moderated 0, so changeParty and bestPartyFor pass it over until
// that changes.
Json World::createParty(const Call& c) {
    auto params = platform::json::parse(c.form.text("params"));
    if (!params || !params->is_object()) return Json{{"error", 3}, {"error_text", "bad params"}};
    std::string name = platform::json::text(platform::json::field(*params, "name"));
    size_t n = utf8Length(name);
    if (n == 0 || n > 35) return Json{{"error", 3}, {"error_text", "bad name"}};
    // Status 1 is set at the end of this method, so a second founding is refused for as long as it
    // stays.
    if (scalar("SELECT party_status FROM players WHERE id=?1", {c.player}) == 1)
        return Json{{"error", 4}, {"error_text", "a party of yours is in moderation"}};
    if (playerLevel(c.player) < content::kCreatePartyLevel)
        return Json{{"error", 5}, {"error_text", "level too low"}};
    if (ballots(c.player) < content::kCreatePartyBallots) return Json{{"error", 2}};
    addBallots(c.player, -content::kCreatePartyBallots);
    uint64_t colour = random(7, 0xFFFFFF);
    // Six hex digits and the closing zero need 7 bytes. Small values are padded, so 255 becomes
    // 0000ff.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06llx", static_cast<unsigned long long>(colour));
    db_->run(
        "INSERT INTO parties(name_ru, name_en, color, is_moderated, created_at) VALUES(?1, ?1, ?2, 0, ?3)",
        {name, std::string(hex), now_});
    // Read straight after the insert, before another insert can change it.
    int64_t party = db_->lastInsertId();
    for (const char* k : kViews) {
        long long v = platform::json::integer(platform::json::field(*params, k), 3);
        // A view that is missing or not a number has already become 3, and one outside 1 to 5
        // becomes 3 here, the middle value.
        if (v < 1 || v > 5) v = 3;
        db_->run(std::string("UPDATE parties SET ") + k + "=?2 WHERE id=?1", {party, int64_t(v)});
    }
    // The founder leaves his old party here, giving up any role in it, and takes the first vacant
    // role in the new one.
    joinParty(c.player, party);
    adoptFounderLogo(c.player, party);
    db_->run("UPDATE players SET party_status=1 WHERE id=?1", {c.player});
    return Json{{"success", 1}, {"party_id", party}};
}

Json World::getPartyMembers(const Call& c) {
    Json list = Json::array();
    for (const auto& r : db_->query("SELECT id FROM players WHERE party=?1 ORDER BY exp DESC, id",
                                    {c.form.integerOr("party_id", 0)}))
        list.push_back(playerBrief(i64(r, "id")));
    return list;
}

Json World::getPartyWinners(const Call& c) {
    Json list = Json::array();
    // The location's id is renamed so that the plain id is the player's. A player who holds two
    // locations is listed twice, once for each.
    for (const auto& r :
         db_->query("SELECT l.id AS location_id, l.type, pl.id FROM locations l JOIN players pl ON "
                    "pl.id=l.holder_id WHERE pl.party=?1 ORDER BY l.id",
                    {c.form.integerOr("party_id", 0)})) {
        Json w = playerBrief(i64(r, "id"));
        w["location_id"] = i64(r, "location_id");
        w["election_type"] = i64(r, "type");
        list.push_back(w);
    }
    return list;
}

Json World::getPartyWinnersInfo(const Call& c) {
    int64_t party = c.form.integerOr("party_id", 0);
    Json out{{"president", Json::array()}, {"mayor", Json::array()}, {"governor", Json::array()}};
    for (const auto& r :
         db_->query("SELECT l.id AS location_id, l.type, pl.id FROM locations l JOIN players pl ON "
                    "pl.id=l.holder_id WHERE pl.party=?1 AND l.type>=2 ORDER BY l.id",
                    {party})) {
        int64_t id = i64(r, "id");
        Json w = playerBrief(id);
        w["location_id"] = i64(r, "location_id");
        // Members with equal exp share a place: 50, 50 and 40 give 1, 1 and 3. The party_rating in
        // userData differs, as it breaks ties by id.
        w["party_rating"] = 1 + scalar("SELECT COUNT(*) FROM players WHERE party=?1 AND exp>?2",
                                       {party, w.value("exp", int64_t(0))});
        int64_t type = i64(r, "type");
        // The query lets through only types from 2 up, so mayor takes everything above 3.
        out[type == 2 ? "president" : type == 3 ? "governor" : "mayor"].push_back(w);
    }
    return out;
}

Json World::getPartyNeeders(const Call& c) {
    Json list = Json::array();
    // Calls stay flagged after a vote ends, so the state test is what drops them from the list.
    // The earliest candidates come first.
    for (const auto& r :
         db_->query("SELECT c.user_id, c.election_id FROM candidates c JOIN elections e ON "
                    "e.id=c.election_id JOIN players p ON p.id=c.user_id WHERE c.is_needer=1 AND "
                    "e.state='voting' AND p.party=?1 ORDER BY c.joined_at, c.user_id",
                    {c.form.integerOr("party_id", 0)})) {
        Json n = playerBrief(i64(r, "user_id"));
        n["election_id"] = i64(r, "election_id");
        list.push_back(n);
    }
    return list;
}

}  // namespace gameserver
