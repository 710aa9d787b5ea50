/*
 * Keeps the game world in a SQLite database and moves it along a clock that changes only when told
 * to. advance() adds to now_, tick() then plays the election steps and moderation that fell due,
 * and persist() stores the clock and the random counter in the meta table, from which the
 * constructor takes them up again. Temporary triggers raise partiesVersion_ on writes that touch
 * party data, so that results derived from it can be recognised as stale. identify() turns the ids
 * of a request into a player row and falls back to createPlayer() when the action may create one.
 */
#include "gameserver/world.h"

#include <sqlite3.h>

#include <filesystem>

#include "gameserver/content.h"

namespace gameserver {

using platform::sql::Row;
using platform::sql::Value;

// An alternative that is none of these three, such as SQL NULL, becomes JSON null.
Json toJson(const Value& v) {
    if (std::holds_alternative<int64_t>(v)) return std::get<int64_t>(v);
    if (std::holds_alternative<double>(v)) return std::get<double>(v);
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return nullptr;
}

Json rowJson(const Row& r) {
    Json j = Json::object();
    for (const auto& [k, v] : r) j[k] = toJson(v);
    return j;
}

int64_t i64(const Row& r, const std::string& col) {
    return platform::sql::asInt(platform::sql::col(r, col));
}
std::string str(const Row& r, const std::string& col) {
    return platform::sql::asText(platform::sql::col(r, col));
}

std::string wireJson(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Counts code points by skipping continuation bytes, those of the form 10xxxxxx. The bytes D0 B4
// D0 B0 are two Cyrillic letters and give 2. The text is not validated.
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

World::World(const std::string& dbPath, const std::string& filesDir, uint64_t seed, int64_t startTime)
    : filesDir_(filesDir), seed_(seed), now_(startTime) {
    db_ = platform::sql::Database::open(dbPath);
    db_->exec("PRAGMA journal_mode=WAL");
    // With a write-ahead log, NORMAL leaves the disk sync to checkpoints instead of doing one at
    // each commit. A power cut may lose the latest commits but does not corrupt the file.
    db_->exec("PRAGMA synchronous=NORMAL");
    // Rows refer to each other by plain ids without enforcement, and 0 serves as "none" in columns
    // such as party or holder_id, which enforced foreign keys would reject.
    db_->exec("PRAGMA foreign_keys=OFF");
    std::filesystem::create_directories(filesDir_);
    // The tables must exist before the triggers that name them are made and before meta is read
    // below.
    createSchema();
    watchPartyChanges();
    // A reopened database keeps its own clock when it is ahead of the given start.
    if (auto r = row("SELECT value FROM meta WHERE key='now'")) now_ = std::max(now_, i64(*r, "value"));
    // Continuing the counter makes a reopened world draw on from where it stopped instead of
    // repeating its first random numbers.
    if (auto r = row("SELECT value FROM meta WHERE key='counter'"))
        counter_ = static_cast<uint64_t>(i64(*r, "value"));
}

World::~World() = default;

// Runs on every open. IF NOT EXISTS leaves a table that is already there untouched, so a column
// added here does not appear in an existing database by itself.
void World::createSchema() {
    // The composite primary keys carry game rules: one vote for each voter in an election, one
    // judgement for each voter and author, one row for each player and card. The upsert in
    // rememberAuthNumber() needs the key of auth_numbers as its conflict target.
    db_->exec(R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER);
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  vk TEXT DEFAULT '0', gc TEXT DEFAULT '0', gp TEXT DEFAULT '0', fb TEXT DEFAULT '0',
  username TEXT DEFAULT '', name TEXT DEFAULT '', age INTEGER DEFAULT 0, location INTEGER DEFAULT 0,
  gender INTEGER DEFAULT 1, face_index INTEGER DEFAULT 1, education INTEGER DEFAULT 1,
  hobby INTEGER DEFAULT 0, work INTEGER DEFAULT 0, country TEXT DEFAULT 'RU',
  outer_politics INTEGER DEFAULT 3, economics INTEGER DEFAULT 3, ecology INTEGER DEFAULT 3,
  religion INTEGER DEFAULT 3, liberty INTEGER DEFAULT 3, globalisation INTEGER DEFAULT 3,
  character INTEGER DEFAULT 3,
  party INTEGER DEFAULT 0, level INTEGER DEFAULT 1, exp INTEGER DEFAULT 0,
  balance INTEGER DEFAULT 0, energy INTEGER DEFAULT 0,
  video_shown INTEGER DEFAULT 0, video_day INTEGER DEFAULT 0,
  bulletin_due INTEGER DEFAULT 0, bonus_row INTEGER DEFAULT 0, bonus_last INTEGER DEFAULT 0,
  wins INTEGER DEFAULT 0, elections INTEGER DEFAULT 0, is_premium INTEGER DEFAULT 0,
  is_img_uploaded INTEGER DEFAULT 0, photo_url TEXT DEFAULT '', party_status INTEGER DEFAULT 0,
  is_wall_posted INTEGER DEFAULT 0, is_joined_group INTEGER DEFAULT 0,
  is_received_friend_bonus INTEGER DEFAULT 0, start_prize INTEGER DEFAULT 0,
  tutorial_step INTEGER DEFAULT 0, party_rating_last INTEGER DEFAULT 0,
  is_bot INTEGER DEFAULT 0, created_at INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS parties (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name_ru TEXT, name_en TEXT, slogan_ru TEXT DEFAULT '', slogan_en TEXT DEFAULT '',
  new_slogan TEXT DEFAULT '', new_slogan_status INTEGER DEFAULT 0, new_slogan_at INTEGER DEFAULT 0,
  color TEXT, leader_id INTEGER DEFAULT 0, secretary1_id INTEGER DEFAULT 0, secretary2_id INTEGER DEFAULT 0,
  leader_protege_id INTEGER DEFAULT 0, secretary1_protege_id INTEGER DEFAULT 0, secretary2_protege_id INTEGER DEFAULT 0,
  leader_protege_election INTEGER DEFAULT 0, secretary1_protege_election INTEGER DEFAULT 0,
  secretary2_protege_election INTEGER DEFAULT 0, is_moderated INTEGER DEFAULT 1,
  outer_politics INTEGER DEFAULT 3, economics INTEGER DEFAULT 3, ecology INTEGER DEFAULT 3,
  religion INTEGER DEFAULT 3, liberty INTEGER DEFAULT 3, globalisation INTEGER DEFAULT 3,
  character INTEGER DEFAULT 3, created_at INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS locations (
  id INTEGER PRIMARY KEY, type INTEGER, parent_id INTEGER DEFAULT 0, name_ru TEXT, name_en TEXT,
  icon TEXT, country_icon TEXT, holder_id INTEGER DEFAULT 0, times_in_a_row INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS elections (
  id INTEGER PRIMARY KEY AUTOINCREMENT, location_id INTEGER, type INTEGER, state TEXT,
  voting_start INTEGER, voting_end INTEGER, finishing_end INTEGER, vote_price INTEGER,
  election_price INTEGER, voting_bonus_money INTEGER, bonus_exp INTEGER, bonus_money INTEGER,
  holder_before INTEGER DEFAULT 0, winner_id INTEGER DEFAULT 0);
CREATE INDEX IF NOT EXISTS elections_location ON elections(location_id, id);
CREATE TABLE IF NOT EXISTS candidates (
  election_id INTEGER, user_id INTEGER, votes INTEGER DEFAULT 0,
  card1 INTEGER DEFAULT 0, card2 INTEGER DEFAULT 0, card2_number INTEGER DEFAULT 0,
  card3 INTEGER DEFAULT 0, card3_number INTEGER DEFAULT 0, card4 TEXT DEFAULT '',
  escrow_money INTEGER DEFAULT 0, escrow_energy INTEGER DEFAULT 0, joined_at INTEGER,
  is_needer INTEGER DEFAULT 0, place INTEGER DEFAULT 0, PRIMARY KEY (election_id, user_id));
CREATE TABLE IF NOT EXISTS votes (
  election_id INTEGER, voter_id INTEGER, candidate_id INTEGER, at INTEGER,
  PRIMARY KEY (election_id, voter_id));
CREATE TABLE IF NOT EXISTS place_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT, election_id INTEGER, user_id INTEGER, at INTEGER, place INTEGER);
CREATE TABLE IF NOT EXISTS feed (
  id INTEGER PRIMARY KEY AUTOINCREMENT, election_id INTEGER, caster_id INTEGER, target_id INTEGER,
  card_id INTEGER, votes_value INTEGER, anyone_affected INTEGER, caster_affected INTEGER, at INTEGER);
CREATE TABLE IF NOT EXISTS rewards (
  id INTEGER PRIMARY KEY AUTOINCREMENT, election_id INTEGER, user_id INTEGER, participation_type TEXT,
  place INTEGER, prize_money INTEGER, prize_exp INTEGER, prize_energy INTEGER DEFAULT 0,
  card1 INTEGER DEFAULT 0, card2 INTEGER DEFAULT 0, card3 INTEGER DEFAULT 0, card4 TEXT DEFAULT '',
  badge_redeemed INTEGER DEFAULT 0, collected INTEGER DEFAULT 0, created_at INTEGER);
CREATE TABLE IF NOT EXISTS backvoters (
  candidate_id INTEGER, backvoter_id INTEGER, election_id INTEGER, created_at INTEGER,
  PRIMARY KEY (candidate_id, backvoter_id));
CREATE TABLE IF NOT EXISTS cards (
  user_id INTEGER, card_id INTEGER, count INTEGER DEFAULT 0, pieces INTEGER DEFAULT 0,
  PRIMARY KEY (user_id, card_id));
CREATE TABLE IF NOT EXISTS badges (
  user_id INTEGER, type INTEGER, multer INTEGER, level INTEGER, count INTEGER DEFAULT 0,
  PRIMARY KEY (user_id, type, multer, level));
CREATE TABLE IF NOT EXISTS promises (
  user_id INTEGER PRIMARY KEY, text TEXT, status INTEGER, created_at INTEGER,
  votes INTEGER DEFAULT 0, disvotes INTEGER DEFAULT 0, money_total INTEGER DEFAULT 0,
  money_redeemed INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS promise_votes (
  voter_id INTEGER, author_id INTEGER, vote INTEGER, PRIMARY KEY (voter_id, author_id));
CREATE TABLE IF NOT EXISTS steps (user_id INTEGER, step INTEGER, at INTEGER);
CREATE TABLE IF NOT EXISTS ads (
  id INTEGER PRIMARY KEY, android INTEGER, ios INTEGER, android_image_ru TEXT, android_image_en TEXT,
  ios_image_ru TEXT, ios_image_en TEXT, android_link TEXT, ios_link TEXT, ios_link_wide TEXT,
  old_app_id INTEGER);
CREATE TABLE IF NOT EXISTS offers (
  row INTEGER PRIMARY KEY, app_id INTEGER, title TEXT, text TEXT, bonus INTEGER, image TEXT,
  android_link TEXT, ios_link TEXT);
CREATE TABLE IF NOT EXISTS banner_installs (
  adv_id TEXT, app INTEGER, bonus_given INTEGER DEFAULT 0, PRIMARY KEY (adv_id, app));
CREATE INDEX IF NOT EXISTS players_party ON players(party);
CREATE TABLE IF NOT EXISTS auth_numbers (
  user_id INTEGER, number TEXT, at INTEGER, PRIMARY KEY (user_id, number)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS auth_numbers_at ON auth_numbers(at);
CREATE TABLE IF NOT EXISTS banner_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT, action TEXT, adv_id TEXT, app TEXT, to_app TEXT, path TEXT, at INTEGER);
)SQL");
}

namespace {

// Called from the triggers below. The user data is the address of partiesVersion_, and the null
// result is discarded by the trigger's SELECT.
void bumpVersion(sqlite3_context* ctx, int, sqlite3_value**) {
    ++*static_cast<uint64_t*>(sqlite3_user_data(ctx));
    sqlite3_result_null(ctx);
}

}  // namespace

// Counting in triggers catches a write wherever its SQL stands, so code that changes a party need
// not remember to report it. Only writes made through this connection are seen.
void World::watchPartyChanges() {
    // SQLite keeps the address of partiesVersion_, so this object must stay in place for as long
    // as the connection can run a trigger.
    sqlite3_create_function(db_->handle(), "parties_changed", 0, SQLITE_UTF8, &partiesVersion_, bumpVersion,
                            nullptr, nullptr);
    // Temporary triggers: they live with this connection and are not written to the file.
    const char* const watched[] = {
        "INSERT ON main.parties",
        "DELETE ON main.parties",
        "UPDATE ON main.parties",
        "INSERT ON main.players",
        "DELETE ON main.players",
        "UPDATE OF party, level, is_img_uploaded, face_index, gender ON main.players",
        "INSERT ON main.locations",
        "DELETE ON main.locations",
        "UPDATE OF holder_id ON main.locations"};
    int n = 0;
    // SQLite triggers fire once per row, so an update of ten parties raises the version by ten;
    // only the fact that it changed carries meaning. For players just the listed columns count,
    // which keeps frequent writes to balance or energy from raising it.
    for (const char* w : watched)
        db_->exec("CREATE TEMP TRIGGER IF NOT EXISTS parties_watch" + std::to_string(++n) + " AFTER " + w +
                  " BEGIN SELECT parties_changed(); END");
}

// For use after a rollback, which restores the rows but not the members of this object. Raising
// the version again outdates anything derived from the undone rows, and the two sentinels make
// persist() write both meta rows anew.
void World::invalidateCaches() {
    ++partiesVersion_;
    persistedNow_ = -1;
    persistedCounter_ = UINT64_MAX;
}

// Returns true when this player has not used the number within the window, and false for a repeat.
bool World::rememberAuthNumber(int64_t player, const std::string& number) {
    // A signature is taken for the server's date and the days either side: three days at most.
    constexpr int64_t kWindow = 3 * 86400 + 1;
    // The purge runs at most once per hour of world time and only keeps the table small. Rows that
    // have expired since the last purge are handled by the upsert below.
    if (now_ - authPurgedAt_ >= 3600) {
        db_->run("DELETE FROM auth_numbers WHERE at<?1", {now_ - kWindow});
        authPurgedAt_ = now_;
    }
    // An unknown number is inserted and an expired one gets a new time; both change one row. For a
    // number still inside the window the WHERE blocks the update, no row changes and the result is
    // false. Doing it in one statement avoids a separate lookup.
    return db_->run(
               "INSERT INTO auth_numbers(user_id, number, at) VALUES(?1, ?2, ?3) ON CONFLICT(user_id, "
               "number) "
               "DO UPDATE SET at=?3 WHERE at<?4",
               {player, number, now_, now_ - kWindow}) > 0;
}

std::optional<Row> World::row(const std::string& sql, const std::vector<Value>& p) {
    return db_->queryOne(sql, p);
}

// Meant for queries that select a single column. No row gives 0, so callers cannot tell a missing
// row from a stored zero.
int64_t World::scalar(const std::string& sql, const std::vector<Value>& p) {
    auto r = db_->queryOne(sql, p);
    if (!r || r->empty()) return 0;
    return platform::sql::asInt(r->begin()->second);
}

// Gives a value from 0 to n-1. All streams share one counter, so an added or removed draw anywhere
// changes every later result for the same seed. A call with n 0 does not use up a number.
uint64_t World::random(uint64_t stream, uint64_t n) {
    if (n == 0) return 0;
    // splitmix64 over (seed, stream, counter): reproducible across runs and platforms.
    uint64_t z = seed_ * 0x9E3779B97F4A7C15ULL ^ (stream + 0x632BE59BD9B4E019ULL) * 0xBF58476D1CE4E5B9ULL ^
                 (++counter_) * 0x94D049BB133111EBULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z % n;
}

// Both ends are included: lo 5 and hi 8 ask random() for 0 to 3 and give 5 to 8. An empty or
// single-value range returns lo without a draw, so the counter stays put.
int64_t World::randomRange(uint64_t stream, int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int64_t>(random(stream, static_cast<uint64_t>(hi - lo + 1)));
}

// Zero or a negative value leaves the clock alone but still runs what is due. tick() starts with
// now_ at the end of the jump, not at the moment of each step. If it throws, persist() is skipped
// and meta keeps the earlier clock.
void World::advance(int64_t seconds) {
    if (seconds > 0) now_ += seconds;
    tick();
    persist();
}

// Writes only the values that changed since the last call, so a call with nothing new costs no
// database write.
void World::persist() {
    if (persistedNow_ != now_)
        db_->run("INSERT INTO meta(key, value) VALUES('now', ?1) ON CONFLICT(key) DO UPDATE SET value=?1",
                 {now_});
    if (persistedCounter_ != counter_)
        db_->run("INSERT INTO meta(key, value) VALUES('counter', ?1) ON CONFLICT(key) DO UPDATE SET value=?1",
                 {static_cast<int64_t>(counter_)});
    // Set after both writes, so that a write that throws is tried again next time.
    persistedNow_ = now_;
    persistedCounter_ = counter_;
}

// MIN over no rows still yields a row, holding NULL. That case becomes INT64_MAX, which lies
// beyond any clock value and ends the loop in tick().
int64_t World::nextDueTime() {
    auto r =
        row("SELECT MIN(t) AS t FROM (SELECT MIN(voting_end) AS t FROM elections WHERE state='voting' "
            "UNION ALL SELECT MIN(finishing_end) FROM elections WHERE state='finishing')");
    if (!r || platform::sql::isNull(platform::sql::col(*r, "t"))) return INT64_MAX;
    return i64(*r, "t");
}

void World::tick() {
    // Transitions run in time order, so a long jump of the clock replays whole election cycles.
    for (int guard = 0; guard < 100000; ++guard) {
        // Read afresh on each pass, since the step just played can change what is due next.
        int64_t due = nextDueTime();
        // A step due exactly at now_ is still played.
        if (due > now_) break;
        // Each step has a transaction of its own: a failure undoes that step alone, and the ones
        // before it stay committed.
        db_->exec("BEGIN");
        try {
            // due is the minimum of the stored times, so an exact comparison finds the row. When
            // several elections share the moment, ends of voting go first, then closings, each by
            // id, which keeps replays in the same order.
            auto v = row(
                "SELECT id FROM elections WHERE state='voting' AND voting_end=?1 ORDER BY id LIMIT 1", {due});
            if (v) {
                finishVoting(i64(*v, "id"));
            } else if (auto f = row("SELECT id FROM elections WHERE state='finishing' AND finishing_end=?1 "
                                    "ORDER BY id LIMIT 1",
                                    {due})) {
                closeElection(i64(*f, "id"));
            }
            db_->exec("COMMIT");
        } catch (...) {
            db_->exec("ROLLBACK");
            // The step may already have raised the version or stored the clock, which the rollback
            // took back in the database only.
            invalidateCaches();
            throw;
        }
    }
    // Moderation: slogans and promises are accepted an hour after they were sent.
    int64_t cutoff = now_ - content::kModerationSeconds;
    // With the hour's delay and now_ at 10000 the cutoff is 6400: a slogan sent at 6400 is
    // accepted, one sent at 6401 waits.
    for (const auto& p :
         db_->query("SELECT id, new_slogan FROM parties WHERE new_slogan_status=2 AND new_slogan_at<=?1",
                    {cutoff})) {
        // The one text sent fills both languages. Status 1 takes the row out of the query above,
        // so it is not applied again.
        db_->run("UPDATE parties SET slogan_ru=?2, slogan_en=?2, new_slogan_status=1 WHERE id=?1",
                 {i64(p, "id"), str(p, "new_slogan")});
    }
    // From status 2 on, getInfo() lists the promise and sendVote() accepts votes on it.
    db_->run("UPDATE promises SET status=2 WHERE status=1 AND created_at<=?1", {cutoff});
    db_->run("UPDATE parties SET is_moderated=1 WHERE is_moderated=0 AND created_at<=?1", {cutoff});
    // Must follow the update above, so that members of a party accepted in this tick move from
    // status 1 to 3 at once.
    db_->run(
        "UPDATE players SET party_status=3 WHERE party_status=1 AND party IN "
        "(SELECT id FROM parties WHERE is_moderated=1)");
}

// Also true for bots, which identify() treats as unknown.
bool World::playerExists(int64_t id) {
    return row("SELECT id FROM players WHERE id=?1", {id}).has_value();
}

namespace {

// "0" is the default of the id columns and means no account is linked, just like an empty value.
bool linked(const std::string& v) {
    return !v.empty() && v != "0";
}

}  // namespace

// Returns the player's id, or nothing with the reason in why. The id can differ from the one sent,
// when an account is restored or created, so callers must go on with the result.
std::optional<int64_t> World::identify(const Suffix& s, bool mayCreate, bool& created, bool& restored,
                                       std::string& why) {
    created = restored = false;
    auto id = parseId(s.id);
    if (!id) {
        why = "bad id";
        return std::nullopt;
    }
    // The column names joined into the SQL below come from this fixed list; the values are bound
    // as parameters. Its order also decides which account is restored when the ids point to
    // different ones: vk is tried first, fb last.
    const std::pair<const char*, const std::string*> ids[] = {
        {"vk", &s.vk}, {"gc", &s.gc}, {"gp", &s.gp}, {"fb", &s.fb}};
    std::optional<Row> p;
    if (*id != 0) {
        p = row("SELECT vk, gc, gp, fb, is_bot FROM players WHERE id=?1", {*id});
        if (p && i64(*p, "is_bot")) p.reset();
        // An id this world does not know: a client of a server that started afresh. Only the
        // actions that may create a player take it in; the others are refused as before.
        if (!p && !mayCreate) {
            why = "unknown player";
            return std::nullopt;
        }
    }
    if (!p) {
        // A device that lost its id (or whose id is unknown here) may get its account back
        // through a linked id, unless it has said it does not want that.
        if (!s.norestore) {
            for (const auto& [col, val] : ids) {
                if (!linked(*val)) continue;
                auto r = row(std::string("SELECT id FROM players WHERE is_bot=0 AND ") + col +
                                 "=?1 ORDER BY id LIMIT 1",
                             {*val});
                if (r) {
                    restored = true;
                    return i64(*r, "id");
                }
            }
        }
        // Only a request with id 0 gets here without the right to create, as an unknown id was
        // refused above. It has had its chance to be restored through a linked id.
        if (!mayCreate) {
            why = "unknown player";
            return std::nullopt;
        }
        created = true;
        return createPlayer(s);
    }
    // The record's linked ids bind it: one of them must come with the request, and none may
    // differ. A record without any takes the ids the client links.
    bool holdsAny = false, matched = false;
    // A stored id missing from the request is tolerated if another one matches. With vk 5 and gp 9
    // stored, a request with vk 5 alone passes, vk 5 with gp 7 is a mismatch, and one with only an
    // fb id fails the check after the loop.
    for (const auto& [col, val] : ids) {
        std::string stored = str(*p, col);
        if (!linked(stored)) continue;
        holdsAny = true;
        if (linked(*val) && stored != *val) {
            why = std::string("linked id mismatch: ") + col;
            return std::nullopt;
        }
        if (stored == *val) matched = true;
    }
    if (holdsAny && !matched) {
        why = "the request carries none of the player's linked ids";
        return std::nullopt;
    }
    // Fills only columns that are still unlinked and never replaces a stored id. It runs after the
    // checks, so a refused request has changed nothing in the record.
    for (const auto& [col, val] : ids) {
        if (!linked(str(*p, col)) && linked(*val))
            db_->run(std::string("UPDATE players SET ") + col + "=?2 WHERE id=?1", {*id, *val});
    }
    // An empty name keeps the stored one, and the comparison avoids a write when nothing changed.
    if (!s.username.empty())
        db_->run("UPDATE players SET username=?2 WHERE id=?1 AND username!=?2", {*id, s.username});
    return *id;
}

int64_t World::createPlayer(const Suffix& s) {
    auto val = [](const std::string& v) { return linked(v) ? v : std::string("0"); };
    // Unlinked ids are stored as "0" whether they came empty or not. The username is also the
    // first display name, and the first free ballots fall due kFreeBallotSeconds from now.
    db_->run(
        "INSERT INTO players(vk, gc, gp, fb, username, name, balance, energy, bulletin_due, created_at, "
        "level, exp) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8, ?9, 1, 0)",
        {val(s.vk), val(s.gc), val(s.gp), val(s.fb), s.username, int64_t(content::kStartCoins),
         int64_t(content::kStartBallots), now_ + content::kFreeBallotSeconds, now_});
    // Read before anything else is inserted: SQLite keeps only the latest row id, and the calls
    // below may add rows of their own.
    int64_t id = db_->lastInsertId();
    // Every new politician starts with a few level-1 cards.
    addCard(id, content::cardId(1, 1, 1), 2);
    addCard(id, content::cardId(1, 2, 1), 1);
    addCard(id, content::cardId(1, 3, 1), 1);
    joinParty(id, bestPartyFor(id));
    return id;
}

}  // namespace gameserver
