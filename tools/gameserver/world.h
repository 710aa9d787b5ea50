// The game state of the local server and its rules: one SQLite database (players, parties,
// locations, elections, cards, rewards, promises board, banners), a movable clock, and one
// method per gateway action. Not thread-safe: the Server serialises every call.
//
// Sections: lifecycle and clock; players; parties; elections; cards and rewards; packages and
// bonuses; promises board; banners; static files and images; seed.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gameserver/protocol.h"
#include "platform/sqlite.h"

namespace gameserver {

using Json = nlohmann::json;

// What an action handler is given: the decoded body and the player the request authenticated as
// (0 for the few requests that need none).
struct Call {
    const Form& form;
    int64_t player = 0;
    bool createdPlayer = false;
    bool forceIdUpdate = false;
};

class World {
  public:
    World(const std::string& dbPath, const std::string& filesDir, uint64_t seed, int64_t startTime);
    ~World();

    // --- lifecycle and clock ---
    int64_t now() const { return now_; }
    // Moves the clock forward and runs every election transition and moderation that fell due.
    void advance(int64_t seconds);
    // Runs what is due at the current time (idempotent).
    void tick();
    // Stores the clock and the random stream position, so a restart continues them.
    void persist();
    platform::sql::Database& db() { return *db_; }
    // Forgets what is computed from the database (after a rollback, or a change made behind
    // the world's back).
    void invalidateCaches();
    const std::string& filesDir() const { return filesDir_; }
    uint64_t seed() const { return seed_; }

    // --- identity ---
    // Finds the player a suffix names; creates one for id 0 when allowed. nullopt = refused,
    // with the reason in `why`. A player whose record holds linked ids is bound to them: a
    // request must carry at least one of them and none that differs. When creation is allowed,
    // an id this world does not know (a server started afresh) gets the account of its linked
    // ids back or a new one: `restored` / `created` tell the client to store the id it is given.
    std::optional<int64_t> identify(const Suffix& s, bool mayCreate, bool& created, bool& restored,
                                    std::string& why);
    int64_t createPlayer(const Suffix& s);
    bool playerExists(int64_t id);
    // Notes the auth_number of a player's request; false when he sent it already inside the
    // window in which its signature is valid (a replay).
    bool rememberAuthNumber(int64_t player, const std::string& number);

    // --- players ---
    Json userData(int64_t player, bool forceIdUpdate = false);
    Json getUserInfo(const Call& c);
    Json setUserInfo(const Call& c);
    Json incUserInfo(const Call& c);
    Json getPlayerInfo(const Call& c);
    Json getPlayerElections(const Call& c);
    Json getPlayerLocations(const Call& c);
    Json setUserPhoto(const Call& c);
    Json sendRequest(const Call& c);
    Json setCustomFriendField(const Call& c);
    Json submitStep(const Call& c);
    Json playerBrief(int64_t id);
    void addExp(int64_t player, int64_t amount);
    void addCoins(int64_t player, int64_t amount);
    void addBallots(int64_t player, int64_t amount);
    int64_t coins(int64_t player);
    int64_t ballots(int64_t player);
    int playerLevel(int64_t player);

    // --- parties ---
    Json setPartySlogan(const Call& c);
    Json setProtege(const Call& c);
    Json requestSupport(const Call& c);
    Json changeParty(const Call& c);
    Json createParty(const Call& c);
    Json getPartyMembers(const Call& c);
    Json getPartyWinners(const Call& c);
    Json getPartyWinnersInfo(const Call& c);
    Json getPartyNeeders(const Call& c);
    Json partyInfo(int64_t party);     // the static party record
    Json partiesList();                // the static parties list
    Json partySummary(int64_t party);  // `party_info` of a player record
    int partyRole(int64_t party, int64_t player);
    void joinParty(int64_t player, int64_t party);
    int64_t bestPartyFor(int64_t player);

    // --- elections ---
    Json getElectionRooms(const Call& c);
    Json getElectionInfo(const Call& c);
    Json getActualElection(const Call& c);
    Json participateInElection(const Call& c);
    Json setUserVoted(const Call& c);
    Json getUserRewardsInLocation(const Call& c);
    std::string markGotThePrize(const Call& c);
    Json getBackvoters(const Call& c);
    Json getBackvotersAmount(const Call& c);
    Json getUserHistoryGraph(const Call& c);
    Json getGameLeader(const Call& c);
    Json feed(int64_t election);  // the static battle log
    int64_t startElection(int64_t location, int64_t startTime);
    void finishVoting(int64_t election);
    void closeElection(int64_t election);
    std::vector<int64_t> rankedCandidates(int64_t election);
    void recordPlaces(int64_t election);
    std::vector<int64_t> runningElections(int64_t player);

    // --- cards and rewards ---
    Json getPlayerCards(const Call& c);
    Json getPlayerPieces(const Call& c);
    Json getBonusCards(const Call& c);
    Json playCard(const Call& c);
    Json genReward(const Call& c);
    Json chooseBadgeReward(const Call& c);
    void addCard(int64_t player, int cardId, int count);
    void addBadge(int64_t player, int type, int multer, int level, int count);
    Json cardHolding(int64_t player, int cardId);

    // --- packages and bonuses ---
    Json activatePacket(const Call& c);
    Json activateBonus(int64_t player);
    Json activateBulletinBonus(int64_t player);
    Json activateVideo(int64_t player, bool coins);

    // --- promises board ---
    Json getInfo(const Call& c);
    Json sendPromise(const Call& c);
    Json sendVote(const Call& c);
    Json getPromiseMoney(const Call& c);

    // --- banners and offer wall ---
    std::string bannerAction(const Form& form);
    std::optional<std::string> adImage(const std::string& file);     // PNG bytes
    std::optional<std::string> offerImage(const std::string& file);  // PNG bytes
    void markAppInstalled(const std::string& advId, int64_t app);

    // --- static files and images ---
    // Stores an uploaded image for the player; kind "avatar", "party" (kept under the player's id
    // until a party of his takes it, and the party's logo when he leads one) or "promise".
    // Returns an error text, or "" when stored.
    std::string storeImage(int64_t player, const std::string& kind, const std::string& bytes);
    std::optional<std::string> image(const std::string& kind, int64_t id);
    // The logo the founder uploaded becomes his new party's logo.
    void adoptFounderLogo(int64_t player, int64_t party);
    static std::string imageFileName(const std::string& kind, int64_t id);
    // An avatar or promise photo as stored: a file read that needs neither the database nor the
    // world's lock (pictures are replaced by a rename, never rewritten in place).
    static std::optional<std::string> storedPicture(const std::string& filesDir, const std::string& kind,
                                                    int64_t id);

    // --- seed ---
    void seedWorld(int players);

    // Deterministic random numbers: a stream per purpose, reproducible from the seed.
    uint64_t random(uint64_t stream, uint64_t n);
    int64_t randomRange(uint64_t stream, int64_t lo, int64_t hi);  // inclusive

    // Row helpers.
    std::optional<platform::sql::Row> row(const std::string& sql,
                                          const std::vector<platform::sql::Value>& p = {});
    int64_t scalar(const std::string& sql, const std::vector<platform::sql::Value>& p = {});

  private:
    void createSchema();
    int64_t nextDueTime();

    void watchPartyChanges();

    std::unique_ptr<platform::sql::Database> db_;
    std::string filesDir_;
    uint64_t seed_;
    int64_t now_;
    uint64_t counter_ = 0;
    int64_t persistedNow_ = -1;
    uint64_t persistedCounter_ = UINT64_MAX;
    int64_t authPurgedAt_ = 0;
    // The parties list is computed again only after a change to what it shows (triggers on the
    // tables bump the version).
    uint64_t partiesVersion_ = 1;
    uint64_t partiesCachedVersion_ = 0;
    Json partiesCache_;
};

// Serialises a reply; a text that is not valid UTF-8 is written with U+FFFD, never a failure.
std::string wireJson(const Json& j);

// Reads a row value as JSON number or text as it is stored.
Json toJson(const platform::sql::Value& v);
Json rowJson(const platform::sql::Row& r);
int64_t i64(const platform::sql::Row& r, const std::string& col);
std::string str(const platform::sql::Row& r, const std::string& col);
// Number of UTF-8 code points.
size_t utf8Length(const std::string& s);

}  // namespace gameserver
