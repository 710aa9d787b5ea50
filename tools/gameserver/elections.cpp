// Elections: the cycle of each location (voting, finishing, the next election), candidacies
// with their four promises, votes, results and prizes, the promises owed, the place history,
// the game leader and the battle log.
#include <algorithm>
#include <cmath>
#include <map>

#include "gameserver/content.h"
#include "gameserver/world.h"
#include "platform/json_util.h"

namespace gameserver {

using platform::sql::Row;

namespace {

// Any other two-letter language gets a key of its own holding the English name, so "de" adds
// name_de. The length test keeps arbitrary client text out of the key.
Json nameFields(const Row& loc, const std::string& lang) {
    Json j{{"name_ru", str(loc, "name_ru")}, {"name_en", str(loc, "name_en")}};
    if (lang != "ru" && lang != "en" && lang.size() == 2) j["name_" + lang] = str(loc, "name_en");
    return j;
}

std::string cityName(const Row& loc, const std::string& lang) {
    return lang == "ru" ? str(loc, "name_ru") : str(loc, "name_en");
}

// Computes value / div * mul and rounds up once, at the end: 100, 3, 2 gives 66.67 and so 67,
// where rounding the division first would give 68.
int64_t ceilDiv(int64_t value, int64_t div, int64_t mul) {
    return static_cast<int64_t>(
        std::ceil(static_cast<double>(value) / static_cast<double>(div) * static_cast<double>(mul)));
}

bool oneOf(int64_t v, std::initializer_list<int64_t> allowed) {
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

}  // namespace

// Opens voting at a location and returns the new election's id, or 0 for an unknown location. The
// office's prices and prizes are copied into the row, and later steps read them from there, so a
// running election keeps the terms it began with. The current holder is copied too, because
// finishVoting overwrites the location's holder before it works out the prizes. The start may lie
// in the past when closeElection passes it on.
int64_t World::startElection(int64_t location, int64_t start) {
    auto loc = row("SELECT type, holder_id FROM locations WHERE id=?1", {location});
    if (!loc) return 0;
    int type = static_cast<int>(i64(*loc, "type"));
    auto o = content::office(type);
    db_->run(
        "INSERT INTO elections(location_id, type, state, voting_start, voting_end, finishing_end, "
        "vote_price, "
        "election_price, voting_bonus_money, bonus_exp, bonus_money, holder_before) VALUES(?1, ?2, 'voting', "
        "?3, "
        "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {location, int64_t(type), start, start + o.votingSeconds,
         start + o.votingSeconds + o.finishingSeconds, int64_t(o.votePrice), int64_t(o.electionPrice),
         int64_t(o.votingBonusMoney), int64_t(o.bonusExp), int64_t(o.bonusMoney), i64(*loc, "holder_id")});
    // Must be read before the inserts below, which would replace the last insert id.
    int64_t election = db_->lastInsertId();
    // A few of the world's politicians stand in every new election, so a newcomer has rivals.
    auto bots = db_->query("SELECT id FROM players WHERE is_bot=1 ORDER BY id");
    if (!bots.empty()) {
        int64_t n = randomRange(11, 3, 6);
        for (int64_t i = 0; i < n; ++i) {
            // The same bot can be drawn twice; INSERT OR IGNORE drops the repeat, so fewer than n
            // bots may end up standing.
            int64_t bot = i64(bots[random(12, bots.size())], "id");
            // A bot's coin or ballot promise covers five voters. Nothing is charged for it here
            // and no escrow is written, unlike for a player in participateInElection.
            int64_t card2 = random(13, 3) == 0 ? std::vector<int64_t>{10, 100, 300}[random(14, 3)] : 0;
            int64_t card3 = random(15, 3) == 0 ? std::vector<int64_t>{1, 10, 30}[random(16, 3)] : 0;
            db_->run(
                "INSERT OR IGNORE INTO candidates(election_id, user_id, votes, card1, card2, card2_number, "
                "card3, "
                "card3_number, joined_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                {election, bot, randomRange(17, 0, 40), int64_t(random(18, 2)), card2, card2 ? int64_t(5) : 0,
                 card3, card3 ? int64_t(5) : 0, start});
        }
    }
    recordPlaces(election);
    return election;
}

// Ties go to whoever joined first and then to the lower id, which makes the order total and each
// place unique. playCard and getElectionInfo repeat this ORDER BY in their own queries, so a
// change here has to be made there as well.
std::vector<int64_t> World::rankedCandidates(int64_t election) {
    std::vector<int64_t> ids;
    for (const auto& r :
         db_->query("SELECT user_id FROM candidates WHERE election_id=?1 ORDER BY votes DESC, "
                    "joined_at, user_id",
                    {election}))
        ids.push_back(i64(r, "user_id"));
    return ids;
}

// Rewrites the stored place of each candidate from the current votes. It has to run after anything
// that changes votes or adds a candidate, since other methods read the place column without
// ranking again.
void World::recordPlaces(int64_t election) {
    auto ranked = rankedCandidates(election);
    for (size_t i = 0; i < ranked.size(); ++i) {
        int64_t place = static_cast<int64_t>(i) + 1;
        db_->run("UPDATE candidates SET place=?3 WHERE election_id=?1 AND user_id=?2",
                 {election, ranked[i], place});
        // Bots get a place but no history; getUserHistoryGraph serves the calling player's own
        // rows.
        if (scalar("SELECT is_bot FROM players WHERE id=?1", {ranked[i]})) continue;
        auto last = row(
            "SELECT place FROM place_history WHERE election_id=?1 AND user_id=?2 ORDER BY id DESC LIMIT 1",
            {election, ranked[i]});
        // A history row is added only when the place differs from the last one stored: places 2,
        // 2, 3 over three calls leave two rows.
        if (!last || i64(*last, "place") != place)
            db_->run("INSERT INTO place_history(election_id, user_id, at, place) VALUES(?1, ?2, ?3, ?4)",
                     {election, ranked[i], now_, place});
    }
}

// Ends the voting: ranks the candidates, hands over the office, writes a reward row for each human
// candidate and voter, and returns unused promises. The state test at the top makes a second call
// do nothing, so rewards and refunds are not issued twice. Rewards are only recorded here and are
// credited by markGotThePrize, while refunds reach the candidate's balance at once.
void World::finishVoting(int64_t election) {
    auto e = row("SELECT * FROM elections WHERE id=?1", {election});
    if (!e || str(*e, "state") != "voting") return;
    int64_t location = i64(*e, "location_id");
    auto ranked = rankedCandidates(election);
    int64_t winner = ranked.empty() ? 0 : ranked[0];
    int64_t holderBefore = i64(*e, "holder_before");
    db_->run("UPDATE elections SET state='finishing', winner_id=?2 WHERE id=?1", {election, winner});
    if (winner > 0) {
        int64_t times = scalar("SELECT times_in_a_row FROM locations WHERE id=?1", {location});
        // The comparison has to come before the update, which overwrites the holder. A returning
        // holder extends the run and a new one starts at 1. With no candidates, the location keeps
        // its holder and count.
        bool repeated = scalar("SELECT holder_id FROM locations WHERE id=?1", {location}) == winner;
        db_->run("UPDATE locations SET holder_id=?2, times_in_a_row=?3 WHERE id=?1",
                 {location, winner, repeated ? times + 1 : int64_t(1)});
        db_->run("UPDATE players SET wins=wins+1 WHERE id=?1", {winner});
    }
    // The experience prize grows with the winner's level: a city office gives 100, and under the
    // fallback formula a level 10 winner adds 150, so E is 250. The lower places share out the
    // same E.
    int64_t E = i64(*e, "bonus_exp") + (winner ? content::level(playerLevel(winner)).winExp : 0);
    int64_t M = i64(*e, "bonus_money");
    auto isBot = [&](int64_t p) { return scalar("SELECT is_bot FROM players WHERE id=?1", {p}) != 0; };
    for (size_t i = 0; i < ranked.size(); ++i) {
        int64_t p = ranked[i];
        int64_t place = static_cast<int64_t>(i) + 1;
        db_->run("UPDATE players SET elections=elections+1 WHERE id=?1", {p});
        if (isBot(p)) continue;
        // Turns the premium flag into a multiplier: 0 gives 1 and 1 gives 2.
        int64_t premium = scalar("SELECT is_premium FROM players WHERE id=?1", {p}) + 1;
        // These defaults stand for place 8 and below: no coins and 10 experience.
        int64_t money = 0, exp = 10;
        if (place == 1) {
            // Keeping the office pays half of winning it anew. With M = 100, a new premium winner
            // gets 200 coins and a returning one 100; places 2 to 7 get 34, or 67 with premium.
            bool repeated = holderBefore == p;
            money = repeated ? ceilDiv(M, 2, premium) : M * premium;
            exp = repeated ? ceilDiv(E, 2, premium) : E * premium;
        } else if (place <= 7) {
            money = ceilDiv(M, 3, premium);
            exp = ceilDiv(E, 3, premium);
        }
        db_->run(
            "INSERT INTO rewards(election_id, user_id, participation_type, place, prize_money, prize_exp, "
            "created_at) VALUES(?1, ?2, 'candidate', ?3, ?4, ?5, ?6)",
            {election, p, place, money, exp, now_});
    }
    // Voters: each candidate's promises go to his first voters, as many as he promised; the
    // voters of the winner also get the system's bonus.
    std::map<int64_t, int64_t> served;  // candidate -> voters served so far
    // Coins come first and ballots second. This is the total handed out from each candidate's
    // promises, which the refund loop subtracts from the escrow.
    std::map<int64_t, std::pair<int64_t, int64_t>> paid;
    std::map<int64_t, int64_t> badgesGiven;
    for (const auto& v :
         db_->query("SELECT voter_id, candidate_id FROM votes WHERE election_id=?1 ORDER BY at, voter_id",
                    {election})) {
        int64_t voter = i64(v, "voter_id"), cand = i64(v, "candidate_id");
        auto c = row("SELECT * FROM candidates WHERE election_id=?1 AND user_id=?2", {election, cand});
        if (!c) continue;
        // The index starts at 0 and follows voting order, so a promise for 2 persons covers k = 0
        // and 1. It advances before the bot check further down, which means a bot's vote uses up a
        // promised share like any other.
        int64_t k = served[cand]++;
        int64_t card2 = (i64(*c, "card2") > 0 && k < i64(*c, "card2_number")) ? i64(*c, "card2") : 0;
        int64_t card3 = (i64(*c, "card3") > 0 && k < i64(*c, "card3_number")) ? i64(*c, "card3") : 0;
        std::string card4;
        // One base card is promised per candidacy, and it goes to the first vote counted for that
        // candidate.
        if (!str(*c, "card4").empty() && badgesGiven[cand] < 1) {
            card4 = str(*c, "card4");
            badgesGiven[cand]++;
        }
        paid[cand].first += card2;
        paid[cand].second += card3;
        // A voter's reward carries the place of the candidate voted for, not one of the voter's
        // own.
        int64_t place = std::find(ranked.begin(), ranked.end(), cand) - ranked.begin() + 1;
        bool won = cand == winner;
        if (isBot(voter)) continue;
        // Voters of the winner get the system's coins and 10 experience, the others no coins and
        // 5. The promised coins and ballots are kept in card2 and card3, apart from the prize
        // columns, and are added to them on collection.
        db_->run(
            "INSERT INTO rewards(election_id, user_id, participation_type, place, prize_money, prize_exp, "
            "card1, "
            "card2, card3, card4, created_at) VALUES(?1, ?2, 'voter', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            {election, voter, place, won ? i64(*e, "voting_bonus_money") : int64_t(0),
             won ? int64_t(10) : int64_t(5), i64(*c, "card1") ? int64_t(1) : int64_t(0), card2, card3, card4,
             now_});
    }
    // What a candidate set aside for promises nobody claimed goes back to him.
    for (const auto& c : db_->query("SELECT * FROM candidates WHERE election_id=?1", {election})) {
        int64_t p = i64(c, "user_id");
        // With 500 coins set aside and 200 paid out, 300 return. The floor at 0 covers candidates
        // whose payouts exceed their escrow, so that nothing is taken from them.
        addCoins(p, std::max<int64_t>(0, i64(c, "escrow_money") - paid[p].first));
        addBallots(p, std::max<int64_t>(0, i64(c, "escrow_energy") - paid[p].second));
        // The base card left the candidate's stock on entry, so it is put back when no vote
        // claimed it.
        if (!str(c, "card4").empty() && badgesGiven[p] == 0) {
            if (auto b = platform::json::parse(str(c, "card4")))
                addBadge(p, static_cast<int>(platform::json::integer(*b, "type", 1)),
                         static_cast<int>(platform::json::integer(*b, "multer", 1)),
                         static_cast<int>(platform::json::integer(*b, "level", 1)), 1);
        }
    }
}

// Moves a finished election to closed and opens the next one at the same location. The new start
// is the old finishing_end rather than the current time, so a late call does not shift the
// location's schedule. Elections in any other state are left alone.
void World::closeElection(int64_t election) {
    auto e = row("SELECT location_id, finishing_end, state FROM elections WHERE id=?1", {election});
    if (!e || str(*e, "state") != "finishing") return;
    db_->run("UPDATE elections SET state='closed' WHERE id=?1", {election});
    startElection(i64(*e, "location_id"), i64(*e, "finishing_end"));
}

namespace {

// The candidacy's own fields are present in every entry; name, level, party and the rest are added
// only when the player row exists. Without a matching party the color is an empty string.
Json candidateJson(World& w, const Row& c) {
    int64_t id = i64(c, "user_id");
    auto p = w.row(
        "SELECT name, country, level, party, gender, face_index, is_img_uploaded FROM players WHERE id=?1",
        {id});
    Json j{{"candidate_id", id},
           {"votes", i64(c, "votes")},
           {"card1", i64(c, "card1")},
           {"card2", i64(c, "card2")},
           {"card2_number", i64(c, "card2_number")},
           {"card3", i64(c, "card3")},
           {"card3_number", i64(c, "card3_number")},
           {"card4", str(c, "card4")},
           {"place", i64(c, "place")}};
    if (p) {
        j["name"] = str(*p, "name");
        j["country"] = str(*p, "country");
        j["level"] = i64(*p, "level");
        j["party_id"] = i64(*p, "party");
        j["gender"] = i64(*p, "gender");
        j["face_index"] = i64(*p, "face_index");
        j["is_img_uploaded"] = i64(*p, "is_img_uploaded");
        auto party = w.row("SELECT color FROM parties WHERE id=?1", {i64(*p, "party")});
        j["color"] = party ? str(*party, "color") : "";
    }
    return j;
}

}  // namespace

// Answers two kinds of request, told apart by the first character of election_id. A JSON array
// gives a list of short location summaries, and a single id gives the full state of one election
// with its holder and candidates. Unknown ids are skipped in the list but are an error in the
// single form.
Json World::getElectionInfo(const Call& c) {
    std::string raw = c.form.text("election_id");
    std::string lang = c.form.text("lang", "en");
    if (!raw.empty() && raw[0] == '[') {
        Json list = Json::array();
        auto ids = platform::json::parse(raw);
        if (!ids || !ids->is_array()) return list;
        for (const auto& idv : *ids) {
            // Caps the reply at 100 entries. Skipped ids don't count towards the cap, because it
            // looks at the list already built.
            if (list.size() >= 100) break;
            int64_t id = platform::json::integer(idv, 0);
            auto e = row("SELECT * FROM elections WHERE id=?1", {id});
            if (!e) continue;
            auto loc = row("SELECT * FROM locations WHERE id=?1", {i64(*e, "location_id")});
            if (!loc) continue;
            Json j = nameFields(*loc, lang);
            j["id"] = i64(*loc, "id");
            j["election_id"] = id;
            j["election_type"] = i64(*e, "type");
            j["icon"] = str(*loc, "icon");
            j["country_icon"] = str(*loc, "country_icon");
            j["city"] = cityName(*loc, lang);
            list.push_back(j);
        }
        return list;
    }
    auto id = parseId(raw);
    // The id is dereferenced only after the test, so unreadable text ends in the same error as an
    // unknown id.
    auto e = id ? row("SELECT * FROM elections WHERE id=?1", {*id}) : std::nullopt;
    if (!e) return Json{{"error", "no such election"}};
    auto loc = row("SELECT * FROM locations WHERE id=?1", {i64(*e, "location_id")});
    if (!loc) return Json{{"error", "no such location"}};
    Json j = nameFields(*loc, lang);
    j["id"] = i64(*loc, "id");
    j["election_id"] = *id;
    j["selected_candidate"] =
        scalar("SELECT candidate_id FROM votes WHERE election_id=?1 AND voter_id=?2", {*id, c.player});
    bool voting = str(*e, "state") == "voting";
    // Both times are sent as seconds remaining, not as timestamps. Once voting has ended the first
    // is 0, and the second is held at 0 when its moment has passed.
    j["voting_end_time"] = voting ? i64(*e, "voting_end") - now_ : 0;
    j["finishing_end_time"] = std::max<int64_t>(0, i64(*e, "finishing_end") - now_);
    j["election_type"] = i64(*e, "type");
    j["vote_price"] = i64(*e, "vote_price");
    j["election_price"] = i64(*e, "election_price");
    j["voting_bonus_of_the_system_money"] = i64(*e, "voting_bonus_money");
    j["election_bonus_of_the_system_exp"] = i64(*e, "bonus_exp");
    j["election_bonus_of_the_system_money"] = i64(*e, "bonus_money");
    j["city"] = cityName(*loc, lang);
    j["icon"] = str(*loc, "icon");
    j["country_icon"] = str(*loc, "country_icon");
    int64_t holder = i64(*loc, "holder_id");
    j["mayor_id"] = holder;
    j["last_mayor_times_in_a_row"] = i64(*loc, "times_in_a_row");
    // A holder of 0 means that the office is vacant; the fields below then fall back to empty
    // text, zeros, and 1 for gender and face.
    auto h = holder ? row("SELECT * FROM players WHERE id=?1", {holder}) : std::nullopt;
    j["mayor_name"] = h ? str(*h, "name") : "";
    j["age"] = h ? i64(*h, "age") : 0;
    j["level"] = h ? i64(*h, "level") : 0;
    j["country"] = h ? str(*h, "country") : "";
    j["gender"] = h ? i64(*h, "gender") : 1;
    j["face_index"] = h ? i64(*h, "face_index") : 1;
    j["is_img_uploaded"] = h ? i64(*h, "is_img_uploaded") : 0;
    int64_t party = h ? i64(*h, "party") : 0;
    j["party_id"] = party;
    auto pr = row("SELECT color FROM parties WHERE id=?1", {party});
    j["color"] = pr ? str(*pr, "color") : "";
    Json data = Json::object();
    int64_t n = 0, sum = 0;
    for (const auto& cand :
         db_->query("SELECT * FROM candidates WHERE election_id=?1 ORDER BY votes DESC, joined_at, "
                    "user_id",
                    {*id})) {
        // Entries are keyed "1", "2" and so on in ranking order, counted afresh here instead of
        // being taken from the stored place.
        data[std::to_string(++n)] = candidateJson(*this, cand);
        sum += i64(cand, "votes");
    }
    j["candidates"] = {{"cnt", n}, {"sum", sum}, {"data", data}};
    return j;
}

// Builds one entry for each location of the requested type, city by default, and leaves out
// locations that have had no election yet.
Json World::getElectionRooms(const Call& c) {
    int64_t type = c.form.integerOr("type", 4);
    std::string lang = c.form.text("lang", "en");
    Json rooms = Json::array();
    for (const auto& loc : db_->query("SELECT * FROM locations WHERE type=?1 ORDER BY id", {type})) {
        int64_t locId = i64(loc, "id");
        // The highest id is the location's latest election, whatever its state, so a room stays
        // listed while its election is finishing.
        auto e = row("SELECT * FROM elections WHERE location_id=?1 ORDER BY id DESC LIMIT 1", {locId});
        if (!e) continue;
        int64_t eid = i64(*e, "id");
        int64_t holder = i64(loc, "holder_id");
        auto h = holder ? row("SELECT name, gender, face_index, is_img_uploaded FROM players WHERE id=?1",
                              {holder})
                        : std::nullopt;
        // The holder's run and the candidate and voter counts go out as strings, the other figures
        // as numbers. The wins and the uncollected prize flag look at all elections of the
        // location, while the voted and elected flags concern the latest one.
        rooms.push_back(
            {{"election_id", eid},
             {"city", cityName(loc, lang)},
             {"icon", str(loc, "icon")},
             {"country_icon", str(loc, "country_icon")},
             {"user_wins",
              scalar(
                  "SELECT COUNT(*) FROM elections WHERE location_id=?1 AND winner_id=?2 AND state!='voting'",
                  {locId, c.player})},
             {"mayor_id", holder},
             {"mayor_name", h ? str(*h, "name") : ""},
             {"gender", h ? i64(*h, "gender") : 1},
             {"face_index", h ? i64(*h, "face_index") : 1},
             {"is_img_uploaded", h ? i64(*h, "is_img_uploaded") : 0},
             {"last_mayor_times_in_a_row", std::to_string(i64(loc, "times_in_a_row"))},
             {"current_candidates",
              std::to_string(scalar("SELECT COUNT(*) FROM candidates WHERE election_id=?1", {eid}))},
             {"current_voters",
              std::to_string(scalar("SELECT COUNT(*) FROM votes WHERE election_id=?1", {eid}))},
             {"is_voting_active", str(*e, "state") == "voting" ? 1 : 0},
             {"is_user_voted",
              scalar("SELECT COUNT(*) FROM votes WHERE election_id=?1 AND voter_id=?2", {eid, c.player})},
             {"is_user_elected",
              scalar("SELECT COUNT(*) FROM candidates WHERE election_id=?1 AND user_id=?2", {eid, c.player})},
             {"user_prize_not_taken", scalar("SELECT COUNT(*) FROM rewards r JOIN elections e ON "
                                             "e.id=r.election_id WHERE e.location_id=?1 AND "
                                             "r.user_id=?2 AND r.collected=0",
                                             {locId, c.player}) > 0
                                          ? 1
                                          : 0}});
    }
    return Json{{"cnt", rooms.size()}, {"elections", rooms}};
}

// Looks just for an election that is still open for voting, whereas getElectionRooms also reports
// one that is finishing.
Json World::getActualElection(const Call& c) {
    auto loc = c.form.integer("location_id");
    if (!loc || !row("SELECT id FROM locations WHERE id=?1", {*loc}))
        return Json{{"error", "no such location"}};
    return Json{
        {"election_id",
         scalar("SELECT id FROM elections WHERE location_id=?1 AND state='voting' ORDER BY id DESC LIMIT 1",
                {*loc})}};
}

// A promise may cover as many persons as the candidate can pay for (the client offers counts
// from his budget, up to all of it); the cap only keeps value x persons far from overflow.
constexpr int64_t kMaxPromisedPersons = 1000000;

// Checks everything first and charges last, so a rejected request costs nothing. After the checks
// the coins, ballots and base card are taken, the candidacy is stored with its escrow, and the
// places are recomputed. The codes are 1 for too few coins, 2 for too few ballots, 3 for level
// limits, 4 for already running, 5 for voting over and 6 for a bad promise.
Json World::participateInElection(const Call& c) {
    int64_t election = c.form.integerOr("election_id", 0);
    auto e = row("SELECT * FROM elections WHERE id=?1", {election});
    if (!e || str(*e, "state") != "voting") return Json{{"error", 5}, {"error_text", "voting is over"}};
    if (row("SELECT user_id FROM candidates WHERE election_id=?1 AND user_id=?2", {election, c.player}))
        return Json{{"error", 4}, {"error_text", "you already run"}};
    auto lvl = content::level(playerLevel(c.player));
    int64_t type = i64(*e, "type");
    // Smaller type numbers are higher offices: with a minimum of 3, regions and cities are open
    // and the country is not. The game leader's election, type 1, is exempt from this test.
    if (type != 1 && type < lvl.minElectionType) return Json{{"error", 3}, {"error_text", "level too low"}};
    if (static_cast<int>(runningElections(c.player).size()) >= lvl.maxElections)
        return Json{{"error", 3}, {"error_text", "too many elections"}};
    auto params = platform::json::parse(c.form.text("params"));
    // The four entries are told apart by position alone: a vote in return, coins, ballots and a
    // base card. An inactive one still has to be there to keep the others in place.
    if (!params || !params->is_array() || params->size() != 4)
        return Json{{"error", 6}, {"error_text", "bad promises"}};
    auto active = [&](int i) { return platform::json::integer((*params)[i], "is_active", 0) == 1; };
    int64_t card1 = active(0) ? 1 : 0;
    int64_t card2 = 0, card2n = 0, card3 = 0, card3n = 0;
    std::string card4;
    if (active(1)) {
        card2 = platform::json::integer((*params)[1], "prize_money_val", 0);
        card2n = platform::json::integer((*params)[1], "prize_money_amount", 0);
        // The value must be one of the listed amounts, so the largest coin promise is 1000 *
        // 1000000, well inside 64 bits.
        if (!oneOf(card2, {10, 100, 300, 500, 1000}) || card2n < 1 || card2n > kMaxPromisedPersons)
            return Json{{"error", 6}, {"error_text", "bad coin promise"}};
    }
    if (active(2)) {
        card3 = platform::json::integer((*params)[2], "prize_bul_val", 0);
        card3n = platform::json::integer((*params)[2], "prize_bul_amount", 0);
        if (!oneOf(card3, {1, 10, 30, 50, 100}) || card3n < 1 || card3n > kMaxPromisedPersons)
            return Json{{"error", 6}, {"error_text", "bad ballot promise"}};
    }
    int64_t bType = 0, bMulter = 0, bLevel = 0;
    if (active(3)) {
        bType = platform::json::integer((*params)[3], "type", 0);
        bMulter = platform::json::integer((*params)[3], "multer", 0);
        bLevel = platform::json::integer((*params)[3], "level", 0);
        // The base card must be in stock under exactly this kind, which also makes sure that the
        // decrement below hits an existing row.
        if (scalar("SELECT count FROM badges WHERE user_id=?1 AND type=?2 AND multer=?3 AND level=?4",
                   {c.player, bType, bMulter, bLevel}) < 1)
            return Json{{"error", 6}, {"error_text", "you have no such base card"}};
        // finishVoting copies this text into a voter's reward, and badgeOffer and markGotThePrize
        // parse it again, so the key names have to match in all of them.
        card4 = Json{{"type", bType}, {"multer", bMulter}, {"level", bLevel}, {"count", 1}}.dump();
    }
    // Votes already owed count against the level's limit: with 8 allowed and 8 owed, another vote
    // promise is refused, though the player may still run without one.
    if (card1 &&
        lvl.maxPromises - scalar("SELECT COUNT(*) FROM backvoters WHERE candidate_id=?1", {c.player}) <= 0)
        return Json{{"error", 6}, {"error_text", "no promises left"}};
    int64_t money = card2 * card2n;
    // Promising 10 ballots to 3 persons at an entry price of 20 costs 50. Only the 30 promised
    // ballots are stored as escrow, so the entry price does not come back in the refund.
    int64_t energy = i64(*e, "election_price") + card3 * card3n;
    if (coins(c.player) < money) return Json{{"error", 1}};
    if (ballots(c.player) < energy) return Json{{"error", 2}};
    addCoins(c.player, -money);
    addBallots(c.player, -energy);
    // The base card is held by the candidacy from now on; finishVoting passes it to a voter or
    // gives it back.
    if (!card4.empty())
        db_->run("UPDATE badges SET count=count-1 WHERE user_id=?1 AND type=?2 AND multer=?3 AND level=?4",
                 {c.player, bType, bMulter, bLevel});
    db_->run(
        "INSERT INTO candidates(election_id, user_id, card1, card2, card2_number, card3, card3_number, "
        "card4, "
        "escrow_money, escrow_energy, joined_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {election, c.player, card1, card2, card2n, card3, card3n, card4, money, card3 * card3n, now_});
    recordPlaces(election);
    return Json{{"result", 1}, {"election_id", election}};
}

// Casts the caller's one vote in an election. The refusals, including a repeated vote and a vote
// for oneself, come before the price is charged. Afterwards the vote is stored, the candidate's
// total raised, 2 experience added, mutual debts updated and the places recomputed.
Json World::setUserVoted(const Call& c) {
    int64_t election = c.form.integerOr("election_id", 0);
    int64_t candidate = c.form.integerOr("candidate_id", 0);
    auto e = row("SELECT * FROM elections WHERE id=?1", {election});
    if (!e || str(*e, "state") != "voting") return Json{{"error", 5}, {"error_text", "voting is over"}};
    auto cand =
        row("SELECT card1 FROM candidates WHERE election_id=?1 AND user_id=?2", {election, candidate});
    if (!cand) return Json{{"error", 6}, {"error_text", "no such candidate"}};
    if (candidate == c.player) return Json{{"error", 4}, {"error_text", "you cannot vote for yourself"}};
    if (row("SELECT voter_id FROM votes WHERE election_id=?1 AND voter_id=?2", {election, c.player}))
        return Json{{"error", 3}, {"error_text", "you have voted already"}};
    int64_t price = i64(*e, "vote_price");
    if (ballots(c.player) < price) return Json{{"error", 2}};
    addBallots(c.player, -price);
    // The time stored here sets the order in which finishVoting serves the candidate's promises,
    // so earlier voters are the ones who receive them.
    db_->run("INSERT INTO votes(election_id, voter_id, candidate_id, at) VALUES(?1, ?2, ?3, ?4)",
             {election, c.player, candidate, now_});
    // The total is kept apart from the vote rows because cards change it too; counting the rows
    // would not give the same figure.
    db_->run("UPDATE candidates SET votes=votes+1 WHERE election_id=?1 AND user_id=?2",
             {election, candidate});
    addExp(c.player, 2);
    // A mutual-vote promise: the candidate now owes this voter a vote; a vote owed the other way
    // is settled by this one.
    if (i64(*cand, "card1"))
        db_->run(
            "INSERT OR IGNORE INTO backvoters(candidate_id, backvoter_id, election_id, created_at) "
            "VALUES(?1, ?2, ?3, ?4)",
            {candidate, c.player, election, now_});
    // The roles are swapped here: the caller is the one who owed the vote. The election is not
    // part of the condition, so voting for that person in any election clears the debt.
    db_->run("DELETE FROM backvoters WHERE candidate_id=?1 AND backvoter_id=?2", {c.player, candidate});
    recordPlaces(election);
    return Json{{"result", 1}, {"selected_candidate", candidate}};
}

// Shows the oldest uncollected reward at a location without changing it. A player with several
// sees the next one after markGotThePrize has marked this one.
Json World::getUserRewardsInLocation(const Call& c) {
    auto loc = c.form.integer("location_id");
    if (!loc) return Json{{"error", "bad location"}};
    auto r =
        row("SELECT r.* FROM rewards r JOIN elections e ON e.id=r.election_id WHERE e.location_id=?1 AND "
            "r.user_id=?2 AND r.collected=0 ORDER BY r.id LIMIT 1",
            {*loc, c.player});
    if (!r) return Json{{"no_rewards", 1}};
    int64_t election = i64(*r, "election_id");
    int64_t winner = scalar("SELECT winner_id FROM elections WHERE id=?1", {election});
    // Stays an empty object when the winner has no player row, as with a winner of 0 in an
    // election without candidates.
    Json w = Json::object();
    if (auto p =
            row("SELECT name, country, gender, face_index, level, is_img_uploaded FROM players WHERE id=?1",
                {winner})) {
        w = rowJson(*p);
        w["user_id"] = winner;
    }
    Json player{{"no_data", 0},
                {"place", i64(*r, "place")},
                {"prize_money", i64(*r, "prize_money")},
                {"prize_exp", i64(*r, "prize_exp")},
                {"card1", i64(*r, "card1")},
                {"card2", i64(*r, "card2")},
                {"card3", i64(*r, "card3")},
                {"card4", str(*r, "card4")}};
    return Json{{"election_id", election},
                {"participation_type", str(*r, "participation_type")},
                {"winner", w},
                {"player", player}};
}

// Pays out one reward and returns "1", or "0" when there is none left to collect. A player can
// hold both a voter and a candidate reward in the same election, so the type picks between them;
// any text other than "voter" counts as candidate.
std::string World::markGotThePrize(const Call& c) {
    int64_t election = c.form.integerOr("election_id", 0);
    std::string type = c.form.text("participation_type") == "voter" ? "voter" : "candidate";
    auto r = row(
        "SELECT * FROM rewards WHERE election_id=?1 AND user_id=?2 AND participation_type=?3 AND collected=0 "
        "ORDER BY id LIMIT 1",
        {election, c.player, type});
    if (!r) return "0";
    // Marking the row comes before the credits, and the query above asks for uncollected rows, so
    // a repeated call finds nothing to pay.
    db_->run("UPDATE rewards SET collected=1 WHERE id=?1", {i64(*r, "id")});
    // The system's prize and the candidate's promise are credited together: 10 coins of bonus and
    // a promised 100 add 110.
    addCoins(c.player, i64(*r, "prize_money") + i64(*r, "card2"));
    addBallots(c.player, i64(*r, "prize_energy") + i64(*r, "card3"));
    addExp(c.player, i64(*r, "prize_exp"));
    // A base card that was not exchanged through chooseBadgeReward goes into the player's stock as
    // it is. Setting badge_redeemed to 2 then closes the exchange, so the reward yields either the
    // base card or a chosen card, not both.
    if (!str(*r, "card4").empty() && i64(*r, "badge_redeemed") == 0) {
        if (auto b = platform::json::parse(str(*r, "card4")))
            addBadge(c.player, static_cast<int>(platform::json::integer(*b, "type", 1)),
                     static_cast<int>(platform::json::integer(*b, "multer", 1)),
                     static_cast<int>(platform::json::integer(*b, "level", 1)), 1);
        db_->run("UPDATE rewards SET badge_redeemed=2 WHERE id=?1", {i64(*r, "id")});
    }
    return "1";
}

// Lists the players to whom the caller owes a vote, oldest debt first, together with the elections
// they are running in now, where the debt can be settled. Debts to players without a row are left
// out here but still counted by getBackvotersAmount.
Json World::getBackvoters(const Call& c) {
    Json list = Json::array();
    for (const auto& b :
         db_->query("SELECT backvoter_id FROM backvoters WHERE candidate_id=?1 ORDER BY created_at, "
                    "backvoter_id",
                    {c.player})) {
        int64_t id = i64(b, "backvoter_id");
        auto p = row("SELECT name, wins, gender, face_index, is_img_uploaded, party FROM players WHERE id=?1",
                     {id});
        if (!p) continue;
        Json j{{"backvoter_id", id},
               {"name", str(*p, "name")},
               {"wins", i64(*p, "wins")},
               {"gender", i64(*p, "gender")},
               {"face_index", i64(*p, "face_index")},
               {"is_img_uploaded", i64(*p, "is_img_uploaded")}};
        Json party = partySummary(i64(*p, "party"));
        party["id"] = i64(*p, "party");
        j["party_info"] = party;
        Json active = Json::array();
        for (int64_t e : runningElections(id)) active.push_back(e);
        // Sent as JSON text inside a string, not as a nested array; affected_cards in
        // getUserHistoryGraph has the same form.
        j["active_elections"] = active.dump();
        list.push_back(j);
    }
    return list;
}

Json World::getBackvotersAmount(const Call& c) {
    return Json{{"amount", scalar("SELECT COUNT(*) FROM backvoters WHERE candidate_id=?1", {c.player})}};
}

// Returns the caller's places over time in one election, and only if the caller stood in it.
// recordPlaces stores changes alone, so each point holds until the next one.
Json World::getUserHistoryGraph(const Call& c) {
    int64_t election = c.form.integerOr("election_id", 0);
    auto e = row("SELECT voting_start, voting_end FROM elections WHERE id=?1", {election});
    if (!e) return Json{{"error", "no such election"}};
    if (!row("SELECT user_id FROM candidates WHERE election_id=?1 AND user_id=?2", {election, c.player}))
        return Json{{"no_data", 1}};
    Json graph = Json::object();
    int64_t n = 0;
    for (const auto& h :
         db_->query("SELECT at, place FROM place_history WHERE election_id=?1 AND user_id=?2 ORDER BY id",
                    {election, c.player}))
        graph[std::to_string(++n)] = {{"date", i64(h, "at")}, {"place", i64(h, "place")}};
    Json affected = Json::array();
    // Collects the cards played by others that hit the caller or everyone; the caller's own cards
    // are left out.
    for (const auto& f :
         db_->query("SELECT id FROM feed WHERE election_id=?1 AND (target_id=?2 OR anyone_affected=1) "
                    "AND caster_id!=?2 ORDER BY id",
                    {election, c.player}))
        affected.push_back(i64(f, "id"));
    return Json{{"no_data", n == 0 ? 1 : 0},
                {"cnt", n},
                {"voting_start_time", i64(*e, "voting_start")},
                {"voting_end_time", i64(*e, "voting_end")},
                {"graph", graph},
                {"affected_cards", affected.dump()}};
}

// Reads the first location of type 1 and its latest election. If there has been no election the id
// is 0, and an empty leader's post is described with the same kind of defaults as in
// getElectionInfo.
Json World::getGameLeader(const Call& c) {
    auto loc = row("SELECT id, holder_id FROM locations WHERE type=1 ORDER BY id LIMIT 1");
    if (!loc) return Json{{"error", "no leader"}};
    int64_t holder = i64(*loc, "holder_id");
    auto e = row("SELECT id, state FROM elections WHERE location_id=?1 ORDER BY id DESC LIMIT 1",
                 {i64(*loc, "id")});
    int64_t eid = e ? i64(*e, "id") : 0;
    Json j{{"last_mayor", holder},
           {"election_id", eid},
           {"is_voting_active", e && str(*e, "state") == "voting" ? 1 : 0},
           {"is_user_elected",
            scalar("SELECT COUNT(*) FROM candidates WHERE election_id=?1 AND user_id=?2", {eid, c.player})}};
    auto h = holder ? row("SELECT name, gender, face_index, level, is_img_uploaded FROM players WHERE id=?1",
                          {holder})
                    : std::nullopt;
    j["name"] = h ? str(*h, "name") : "";
    j["gender"] = h ? i64(*h, "gender") : 1;
    j["face_index"] = h ? i64(*h, "face_index") : 1;
    j["level"] = h ? i64(*h, "level") : 1;
    j["is_img_uploaded"] = h ? i64(*h, "is_img_uploaded") : 0;
    return j;
}

// An unknown election gives a null value, while a known one without any cards played gives an
// empty array, so the caller can tell them apart. The newest 50 entries are returned, latest
// first. The left join keeps entries whose caster has no player row.
Json World::feed(int64_t election) {
    if (!row("SELECT id FROM elections WHERE id=?1", {election})) return Json();
    Json list = Json::array();
    for (const auto& f :
         db_->query("SELECT f.*, p.name, p.gender, p.face_index, p.is_img_uploaded FROM feed f LEFT JOIN "
                    "players p ON p.id=f.caster_id WHERE f.election_id=?1 ORDER BY f.id DESC LIMIT 50",
                    {election}))
        list.push_back({{"id", i64(f, "id")},
                        {"player_id", i64(f, "caster_id")},
                        {"name", str(f, "name")},
                        {"is_img_uploaded", i64(f, "is_img_uploaded")},
                        {"gender", i64(f, "gender")},
                        {"face_index", i64(f, "face_index")},
                        {"card_id", i64(f, "card_id")},
                        {"votes_value", i64(f, "votes_value")},
                        {"anyone_affected", i64(f, "anyone_affected")},
                        {"caster_affected", i64(f, "caster_affected")}});
    return list;
}

}  // namespace gameserver
