// Player records: the record the client takes in, onboarding answers, other players' briefs,
// the player's elections and locations, and the friends-screen tasks.
#include <algorithm>
#include <cctype>

#include "gameserver/content.h"
#include "gameserver/world.h"
#include "platform/json_util.h"

namespace gameserver {

using platform::sql::Value;

namespace {

// Reads and changes the players table and answers with what the client needs from it. Handlers
// that change the record itself write first and then return userData, so the reply shows the
// stored state, including any field that was turned down. Coins, ballots and exp are granted
// through addCoins, addBallots and addExp, which the other game code shares. One-time rewards are
// guarded by a stored mark: start_prize, is_received_friend_bonus or a row in steps.
const char* const kViews[] = {"outer_politics", "economics",     "ecology",  "religion",
                              "liberty",        "globalisation", "character"};

Json refusal(const std::string& text) {
    return Json{{"result", 0}, {"error_text", text}};
}

}  // namespace

// Coins are kept in the balance column and ballots in energy, and the client's record uses those
// column names too.
int64_t World::coins(int64_t p) {
    return scalar("SELECT balance FROM players WHERE id=?1", {p});
}
int64_t World::ballots(int64_t p) {
    return scalar("SELECT energy FROM players WHERE id=?1", {p});
}
int World::playerLevel(int64_t p) {
    return static_cast<int>(scalar("SELECT level FROM players WHERE id=?1", {p}));
}

// The balance stops at 0: taking 150 from 100 leaves 0 and reports nothing. Code that charges a
// price must therefore check coins first.
void World::addCoins(int64_t p, int64_t amount) {
    db_->run("UPDATE players SET balance=MAX(0, balance+?2) WHERE id=?1", {p, amount});
}

void World::addBallots(int64_t p, int64_t amount) {
    db_->run("UPDATE players SET energy=MAX(0, energy+?2) WHERE id=?1", {p, amount});
}

// Exp only grows here, as amounts of 0 or less are ignored. The level is worked out from the new
// total and saved in the same update, so the two columns stay in step.
void World::addExp(int64_t p, int64_t amount) {
    if (amount <= 0) return;
    int64_t exp = scalar("SELECT exp FROM players WHERE id=?1", {p}) + amount;
    db_->run("UPDATE players SET exp=?2, level=?3 WHERE id=?1", {p, exp, int64_t(content::levelForExp(exp))});
}

std::vector<int64_t> World::runningElections(int64_t p) {
    std::vector<int64_t> ids;
    for (const auto& r :
         db_->query("SELECT c.election_id FROM candidates c JOIN elections e ON e.id=c.election_id "
                    "WHERE c.user_id=?1 AND e.state='voting' ORDER BY c.election_id",
                    {p}))
        ids.push_back(i64(r, "election_id"));
    return ids;
}

// Builds the complete record of one player. It is not a pure read: it also saves the party rating,
// so that the next record can show the change.
Json World::userData(int64_t id, bool forceIdUpdate) {
    auto r = row("SELECT * FROM players WHERE id=?1", {id});
    if (!r) return Json{{"error", "unknown player"}};
    const auto& p = *r;
    Json u;
    u["id"] = id;
    if (forceIdUpdate) u["force_id_update"] = 1;
    for (const char* k : {"age",
                          "location",
                          "party",
                          "level",
                          "exp",
                          "balance",
                          "energy",
                          "wins",
                          "elections",
                          "is_premium",
                          "gender",
                          "face_index",
                          "is_img_uploaded",
                          "party_status",
                          "is_wall_posted",
                          "is_joined_group",
                          "is_received_friend_bonus",
                          "education",
                          "hobby",
                          "work"})
        u[k] = i64(p, k);
    for (const char* k : kViews) u[k] = i64(p, k);
    u["name"] = str(p, "name");
    u["country"] = str(p, "country");
    // A count from an earlier day is shown as 0 but not changed in the table; activateVideo does
    // that reset when the next video is claimed.
    u["video_shown"] = i64(p, "video_day") == now_ / 86400 ? i64(p, "video_shown") : 0;
    u["bonus_bulletin_next"] = std::max<int64_t>(0, i64(p, "bulletin_due") - now_);
    int64_t last = i64(p, "bonus_last");
    int64_t row = i64(p, "bonus_row");
    if (last != 0 && now_ > last + 2 * 86400) row = 0;  // a missed day starts the row again
    // After a full seven days the row shows as 0, because activateBonus will start again at day 1.
    if (row >= 7) row = 0;
    u["bonus_row"] = row;
    // Seconds left until the next claim, 0 when it is open or when nothing was ever claimed.
    u["bonus_next"] = last == 0 ? 0 : std::max<int64_t>(0, last + 86400 - now_);

    Json ends = Json::array();
    Json active = Json::array();
    for (const auto& e :
         db_->query("SELECT e.id, e.location_id, e.voting_end FROM candidates c JOIN elections e "
                    "ON e.id=c.election_id WHERE c.user_id=?1 AND e.state='voting' ORDER BY e.id",
                    {id})) {
        // The time is sent as seconds left, not as a moment on the world's clock.
        ends.push_back({{"time", i64(e, "voting_end") - now_}, {"location", i64(e, "location_id")}});
        active.push_back(i64(e, "id"));
    }
    u["election_ends"] = ends;
    // Sent as a string holding JSON text, such as [3,7], while election_ends beside it is a real
    // array.
    u["active_elections"] = active.dump();

    int64_t party = i64(p, "party");
    int64_t rating = 0;
    if (party > 0) {
        // Equal exp is settled by the lower id, so no two members share a place: with three
        // members ahead the rating is 4.
        rating = 1 + scalar("SELECT COUNT(*) FROM players WHERE party=?1 AND (exp>?2 OR (exp=?2 AND id<?3))",
                            {party, i64(p, "exp"), id});
    }
    int64_t lastRating = i64(p, "party_rating_last");
    u["party_rating"] = rating;
    // Positive when the player has climbed: from place 5 to place 3 gives 2. A last rating of 0
    // means there was none to compare with, so the change is 0.
    u["party_rating_delta"] = lastRating == 0 ? 0 : lastRating - rating;
    // Saving it here means each record shows the change since the record before, and a second
    // request straight after shows 0.
    if (rating != lastRating) db_->run("UPDATE players SET party_rating_last=?2 WHERE id=?1", {id, rating});
    int64_t status = i64(p, "party_status");
    u["can_create_party"] =
        (i64(p, "level") >= content::kCreatePartyLevel && (status == 0 || status == 2)) ? 1 : 0;
    u["party_info"] = partySummary(party);
    // Sent with every record, asked for with `show_rewards` or not, so that each reply is a
    // complete record.
    Json rewards = Json::object();
    // The keys are the election types as strings, 2 to 4, each with its count of uncollected
    // rewards, 0 included.
    for (int t = 2; t <= 4; ++t) {
        rewards[std::to_string(t)] = scalar(
            "SELECT COUNT(*) FROM rewards r JOIN elections e ON e.id=r.election_id WHERE r.user_id=?1 "
            "AND r.collected=0 AND e.type=?2",
            {id, int64_t(t)});
    }
    u["user_rewards"] = rewards;
    return u;
}

Json World::getUserInfo(const Call& c) {
    return userData(c.player, c.forceIdUpdate);
}

// Fields are judged one by one: a bad value does not refuse the request or stop the others from
// being saved. Data that cannot be parsed changes nothing, and the present record is returned.
Json World::setUserInfo(const Call& c) {
    auto data = platform::json::parse(c.form.text("data"));
    if (!data) return userData(c.player);
    // The client sends a list of one-key objects; a plain object is taken as well.
    Json fields = Json::object();
    // The list is merged into one object, so when a key comes twice the later value wins.
    if (data->is_array()) {
        for (const auto& item : *data)
            if (item.is_object())
                for (auto it = item.begin(); it != item.end(); ++it) fields[it.key()] = it.value();
    } else if (data->is_object()) {
        fields = *data;
    }
    auto num = [&](const char* k, long long lo, long long hi) -> std::optional<int64_t> {
        if (!fields.contains(k)) return std::nullopt;
        // The fallback lies just below the range, so a value that is not a number fails the next
        // test: for 1 to 5 it becomes 0 and is dropped.
        long long v = platform::json::integer(fields[k], lo - 1);
        if (v < lo || v > hi) return std::nullopt;
        return v;
    };
    for (const char* k : kViews) {
        if (!fields.contains(k)) continue;
        auto v = num(k, 1, 5);
        // A view that was sent but is out of range is saved as 3, so 9 becomes 3. The fields
        // further down keep their old value instead.
        db_->run(std::string("UPDATE players SET ") + k + "=?2 WHERE id=?1", {c.player, v ? *v : int64_t(3)});
    }
    // The keys double as column names in the update below, so each must match a column of players.
    const std::pair<const char*, std::pair<int, int>> ranges[] = {
        {"gender", {1, 2}}, {"hobby", {1, 9}},     {"work", {1, 11}},   {"face_index", {1, 30}},
        {"age", {7, 99}},   {"education", {1, 3}}, {"location", {1, 2}}};
    for (const auto& [k, range] : ranges)
        if (auto v = num(k, range.first, range.second))
            db_->run(std::string("UPDATE players SET ") + k + "=?2 WHERE id=?1", {c.player, *v});
    if (fields.contains("name")) {
        std::string name = platform::json::text(fields["name"]);
        // The limit is in characters, not bytes. A longer name is ignored and the old one stays.
        if (utf8Length(name) <= 40) db_->run("UPDATE players SET name=?2 WHERE id=?1", {c.player, name});
    }
    if (fields.contains("country")) {
        std::string country = platform::json::text(fields["country"]);
        // Takes one to eight letters. The check uses unsigned char because isalpha is undefined
        // for negative values, which bytes above 127 can be as plain char.
        bool ok =
            !country.empty() && country.size() <= 8 &&
            std::all_of(country.begin(), country.end(), [](unsigned char ch) { return std::isalpha(ch); });
        if (ok) db_->run("UPDATE players SET country=?2 WHERE id=?1", {c.player, country});
    }
    // start_prize starts the grant only while it is 0 and is written before the prize is given, so
    // sending the choice again gives nothing more.
    if (auto prize = num("selected_prize", 1, 3);
        prize && scalar("SELECT start_prize FROM players WHERE id=?1", {c.player}) == 0) {
        db_->run("UPDATE players SET start_prize=?2 WHERE id=?1", {c.player, *prize});
        // What the three prize tiles of onboarding show.
        if (*prize == 1) addCoins(c.player, 100);
        if (*prize == 2) addBadge(c.player, 4, 1, 11, 1);
        if (*prize == 3) addBallots(c.player, 50);
    }
    // The server places the player in the party nearest to his views.
    if (scalar("SELECT party FROM players WHERE id=?1", {c.player}) == 0)
        joinParty(c.player, bestPartyFor(c.player));
    // Read last, so the record includes the prize and the party just given.
    return userData(c.player);
}

Json World::incUserInfo(const Call& c) {
    // Only spending is taken from the client: non-positive changes of coins and ballots that the
    // player can cover. Anything else would let a client credit itself.
    auto data = platform::json::parse(c.form.text("data"));
    if (data && data->is_object()) {
        for (const char* k : {"balance", "energy"}) {
            if (!data->contains(k)) continue;
            // The fallback of 1 is a positive change, so a value that is not a number fails the
            // test below and is ignored.
            long long d = platform::json::integer((*data)[k], 1);
            if (d < -kMaxNumber) throw BadField(std::string("data.") + k);
            int64_t have = std::string(k) == "balance" ? coins(c.player) : ballots(c.player);
            // With 10 coins, -10 is taken and leaves 0, while -11 and +5 are ignored. No error is
            // sent; the client sees from the returned record that nothing changed.
            if (d <= 0 && have + d >= 0)
                db_->run(std::string("UPDATE players SET ") + k + "=" + k + "+?2 WHERE id=?1",
                         {c.player, int64_t(d)});
        }
    }
    return userData(c.player);
}

Json World::playerBrief(int64_t id) {
    auto r = row(
        "SELECT id, name, wins, gender, face_index, is_img_uploaded, level, country, party, exp FROM players "
        "WHERE id=?1",
        {id});
    // An unknown player gives an empty object, so callers that add their own keys to the brief
    // still work.
    if (!r) return Json::object();
    return rowJson(*r);
}

Json World::getPlayerInfo(const Call& c) {
    auto id = c.form.integer("user_id");
    // A missing or unknown id is an error here, while the two methods below fall back to the
    // caller's own id.
    if (!id || !playerExists(*id)) return Json{{"error", "unknown player"}};
    return playerBrief(*id);
}

Json World::getPlayerElections(const Call& c) {
    int64_t id = c.form.integerOr("user_id", 0);
    if (id <= 0 || !playerExists(id)) id = c.player;
    Json list = Json::array();
    for (const auto& r :
         db_->query("SELECT c.election_id, c.is_needer FROM candidates c JOIN elections e ON "
                    "e.id=c.election_id WHERE c.user_id=?1 AND e.state='voting' ORDER BY e.id",
                    {id}))
        list.push_back(rowJson(r));
    return list;
}

Json World::getPlayerLocations(const Call& c) {
    int64_t id = c.form.integerOr("user_id", 0);
    if (id <= 0 || !playerExists(id)) id = c.player;
    // One row per location, the most pressing activity first: prize, running, voted, holder.
    struct Entry {
        int64_t location, type, election;
        int rank;
    };
    std::vector<Entry> entries;
    // Keeps one entry for each location and replaces it only for a strictly lower rank. The
    // queries below run from rank 0 to rank 3, so the first entry stays, and within one rank that
    // is the election with the lowest id.
    auto put = [&](int64_t loc, int64_t type, int64_t election, int rank) {
        for (auto& e : entries)
            if (e.location == loc) {
                if (rank < e.rank) e = {loc, type, election, rank};
                return;
            }
        entries.push_back({loc, type, election, rank});
    };
    // The type sent to the client is not the rank: a prize is type 3 with rank 0, running is type
    // 2 with rank 1, a vote is type 1 with rank 2 and holding is type 4 with rank 3.
    for (const auto& r :
         db_->query("SELECT e.location_id, e.id FROM rewards r JOIN elections e ON e.id=r.election_id "
                    "WHERE r.user_id=?1 AND r.collected=0 ORDER BY e.id",
                    {id}))
        put(i64(r, "location_id"), 3, i64(r, "id"), 0);
    for (const auto& r :
         db_->query("SELECT e.location_id, e.id FROM candidates c JOIN elections e ON e.id=c.election_id "
                    "WHERE c.user_id=?1 AND e.state='voting' ORDER BY e.id",
                    {id}))
        put(i64(r, "location_id"), 2, i64(r, "id"), 1);
    for (const auto& r :
         db_->query("SELECT e.location_id, e.id FROM votes v JOIN elections e ON e.id=v.election_id "
                    "WHERE v.voter_id=?1 AND e.state='voting' ORDER BY e.id",
                    {id}))
        put(i64(r, "location_id"), 1, i64(r, "id"), 2);
    // A holder need not have an election running, so the location's newest one is given.
    for (const auto& r :
         db_->query("SELECT l.id, (SELECT MAX(id) FROM elections WHERE location_id=l.id) AS e FROM "
                    "locations l WHERE l.holder_id=?1 ORDER BY l.id",
                    {id}))
        put(i64(r, "id"), 4, i64(r, "e"), 3);
    Json list = Json::array();
    for (const auto& e : entries) {
        auto loc = row("SELECT country_icon FROM locations WHERE id=?1", {e.location});
        list.push_back({{"location_id", e.location},
                        {"type", e.type},
                        {"election_id", e.election},
                        {"country", loc ? str(*loc, "country_icon") : ""}});
    }
    return list;
}

Json World::setUserPhoto(const Call& c) {
    // Only the address is kept; the server fetches nothing from outside.
    std::string url = c.form.text("url");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The size is counted in bytes.
    bool ok = url.size() <= 500 && (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0);
    if (!ok) return refusal("bad url");
    db_->run("UPDATE players SET photo_url=?2 WHERE id=?1", {c.player, url});
    return Json{{"result", 1}};
}

// Maps the request name to a bonus method, which makes its own checks; the two video names differ
// only in the prize.
Json World::sendRequest(const Call& c) {
    std::string name = c.form.text("requestName");
    if (name == "activateBulletinBonus") return activateBulletinBonus(c.player);
    if (name == "activateBonus") return activateBonus(c.player);
    if (name == "activateVideoCoins") return activateVideo(c.player, true);
    if (name == "activateVideoVotes") return activateVideo(c.player, false);
    return refusal("unknown request");
}

Json World::setCustomFriendField(const Call& c) {
    std::string type = c.form.text("type");
    if (type == "tell") {
        db_->run("UPDATE players SET is_wall_posted=1 WHERE id=?1", {c.player});
        return Json{{"result", 1}};
    }
    if (type == "join") {
        db_->run("UPDATE players SET is_joined_group=1 WHERE id=?1", {c.player});
        return Json{{"result", 1}};
    }
    // The bonus needs both flags set by the branches above and is paid once. The received flag is
    // written before the coins are added.
    if (type == "bonus") {
        auto p =
            row("SELECT is_wall_posted, is_joined_group, is_received_friend_bonus FROM players WHERE id=?1",
                {c.player});
        if (!p || i64(*p, "is_wall_posted") != 1 || i64(*p, "is_joined_group") != 1)
            return refusal("tasks not done");
        if (i64(*p, "is_received_friend_bonus") != 0) return refusal("bonus already received");
        db_->run("UPDATE players SET is_received_friend_bonus=1 WHERE id=?1", {c.player});
        addCoins(c.player, content::kFriendBonusCoins);
        return Json{{"result", 1}};
    }
    return refusal("unknown type");
}

namespace {
// What the tutorial's reward labels show for a passed step, granted once.
struct StepReward {
    int step;
    const char* kind;
    int amount;
};
// The kinds must be spelled as submitStep compares them, since an unknown kind would grant
// nothing. Steps not listed here are recorded without a reward.
constexpr StepReward kStepRewards[] = {{5, "coins", 20}, {8, "votes", 5}, {12, "xp", 5}, {23, "votes", 10}};
}  // namespace

Json World::submitStep(const Call& c) {
    auto step = c.form.integer("step_number");
    if (!step || *step < 1 || *step > 100) return refusal("bad step");
    // This has to be read before the insert below, or the step would count as already passed and
    // its reward would never be given.
    bool first = scalar("SELECT COUNT(*) FROM steps WHERE user_id=?1 AND step=?2", {c.player, *step}) == 0;
    for (const auto& r : kStepRewards) {
        if (!first || r.step != *step) continue;
        if (std::string(r.kind) == "coins") addCoins(c.player, r.amount);
        if (std::string(r.kind) == "votes") addBallots(c.player, r.amount);
        if (std::string(r.kind) == "xp") addExp(c.player, r.amount);
    }
    // Repeated steps are inserted too; only the reward depends on the first time.
    db_->run("INSERT INTO steps(user_id, step, at) VALUES(?1, ?2, ?3)", {c.player, *step, now_});
    // Sending an earlier step again does not move the player back: step 5 after step 12 leaves 12.
    db_->run("UPDATE players SET tutorial_step=MAX(tutorial_step, ?2) WHERE id=?1", {c.player, *step});
    return Json{{"result", 1}};
}

}  // namespace gameserver
