/*
 * Serves the game's HTTP paths on top of one World. The listener hands each request to dispatch,
 * which tries the routes in order, lets the matching handler answer and then writes the exchange
 * to a bounded log. Game actions and uploads go through the same stages: clock brought up to date,
 * signature checked, player identified, then the work itself inside one database transaction. The
 * world, its clock and the planned refusals are guarded by mu_, the log by logMu_, and a separate
 * thread moves the write-ahead log into the database file.
 */
#include "gameserver/server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

#include "gameserver/world.h"
#include "platform/config.h"

namespace gameserver {

namespace {

// Limits the logged body, the logged reply and, added up, the logged fields of a request;
// kFieldCut limits a single name or value.
constexpr size_t kLogCut = 64 * 1024;
constexpr size_t kFieldCut = 16 * 1024;

// Ties an action to one of the two scripts. A known action sent to the other one is answered like
// an unknown one, with 404.
enum class Endpoint { Gateway, Card };

// One row of the action table: what gateway() must check before it may call run, and the function
// that yields the reply text.
struct Action {
    Endpoint endpoint;
    int prefixWidth;                  // 0: not signed
    std::vector<std::string> hashed;  // fields after gc, gp, vk
    // Passed on to identify(); without it an unknown player is not created for the action.
    bool mayCreate;
    std::function<std::string(World&, const Call&)> run;
};

// Wraps a World method that returns JSON into a function that returns the reply text. The method
// pointer is captured by value because the wrapper lives on in the table after this call has
// ended.
template <typename F>
std::function<std::string(World&, const Call&)> json(F f) {
    return [f](World& w, const Call& c) { return wireJson((w.*f)(c)); };
}

// A request the identity or replay checks turn away, inside the request's transaction.
struct Refused {
    // Thrown rather than returned, since transaction() commits whatever returns normally and rolls
    // back only on an exception. The status serves both as the HTTP status and as the error code
    // in the reply.
    int status;
    std::string text;
};

// Built on the first call and not changed afterwards, so looking an action up needs no lock.
const std::map<std::string, Action>& actions() {
    static const std::map<std::string, Action> table = [] {
        std::map<std::string, Action> t;
        // The two helpers differ in the endpoint they set, and only this one can let an action
        // create players. The width selects the signing prefix, and the listed fields are hashed
        // in the order given.
        auto g = [&](const char* name, int width, std::vector<std::string> hashed, auto fn,
                     bool create = false) {
            t[name] = Action{Endpoint::Gateway, width, std::move(hashed), create, json(fn)};
        };
        auto card = [&](const char* name, int width, std::vector<std::string> hashed, auto fn) {
            t[name] = Action{Endpoint::Card, width, std::move(hashed), false, json(fn)};
        };
        g("getUserInfo", 1, {}, &World::getUserInfo, true);
        g("setUserInfo", 1, {}, &World::setUserInfo, true);
        g("incUserInfo", 1, {}, &World::incUserInfo);
        g("setPartySlogan", 1, {"party_id"}, &World::setPartySlogan);
        g("setProtege", 1, {"party_id"}, &World::setProtege);
        g("requestSupport", 1, {"party_id"}, &World::requestSupport);
        g("changeParty", 1, {"party_id"}, &World::changeParty);
        g("activatePacket", 3, {"type"}, &World::activatePacket);
        g("sendRequest", 1, {"requestName"}, &World::sendRequest);
        g("playCard", 1, {"election_id", "card_id"}, &World::playCard);
        card("genReward", 2, {"election_id"}, &World::genReward);
        card("submitStep", 2, {"step_number"}, &World::submitStep);
        // Signed over the prefix of four characters, then gc, gp and vk, then election_id and
        // variant. Swapping the two names here would make the client's hashes fail.
        card("chooseBadgeReward", 4, {"election_id", "variant"}, &World::chooseBadgeReward);
        g("getPartyMembers", 0, {}, &World::getPartyMembers);
        g("getPartyWinners", 0, {}, &World::getPartyWinners);
        g("getPartyWinnersInfo", 0, {}, &World::getPartyWinnersInfo);
        g("getPartyNeeders", 0, {}, &World::getPartyNeeders);
        g("getPlayerElections", 0, {}, &World::getPlayerElections);
        g("getPlayerLocations", 0, {}, &World::getPlayerLocations);
        g("getPlayerInfo", 0, {}, &World::getPlayerInfo);
        g("getPlayerCards", 0, {}, &World::getPlayerCards);
        g("getPlayerPieces", 0, {}, &World::getPlayerPieces);
        g("getBonusCards", 0, {}, &World::getBonusCards);
        g("getGameLeader", 0, {}, &World::getGameLeader);
        g("setCustomFriendField", 0, {}, &World::setCustomFriendField);
        g("createParty", 0, {}, &World::createParty);
        g("getElectionRooms", 0, {}, &World::getElectionRooms);
        g("getElectionInfo", 0, {}, &World::getElectionInfo);
        g("getActualElection", 0, {}, &World::getActualElection);
        g("getUserHistoryGraph", 0, {}, &World::getUserHistoryGraph);
        g("participateInElection", 0, {}, &World::participateInElection);
        g("getUserRewardsInLocation", 0, {}, &World::getUserRewardsInLocation);
        g("getBackvoters", 0, {}, &World::getBackvoters);
        g("getBackvotersAmount", 0, {}, &World::getBackvotersAmount);
        g("setUserVoted", 0, {}, &World::setUserVoted);
        g("setUserPhoto", 0, {}, &World::setUserPhoto);
        g("getInfo", 0, {}, &World::getInfo);
        g("sendPromise", 0, {}, &World::sendPromise);
        g("sendVote", 0, {}, &World::sendVote);
        g("getPromiseMoney", 0, {}, &World::getPromiseMoney);
        // Entered by hand because its reply is sent exactly as the method returns it, without
        // passing through wireJson.
        t["markGotThePrize"] = Action{
            Endpoint::Gateway, 0, {}, false, [](World& w, const Call& c) { return w.markGotThePrize(c); }};
        return t;
    }();
    return table;
}

// Actions that only read: a repeat of one changes nothing, so their auth_numbers are not
// remembered (a game restarted within the same second sends its first read again).
bool onlyReads(const std::string& action) {
    // An action missing from this list counts as one that changes something, so a forgotten read
    // merely has its repeats refused. An action that changes the world must stay out, or a
    // repeated request would be carried out twice.
    static const std::set<std::string> reads = {"getUserInfo",
                                                "getPartyMembers",
                                                "getPartyWinners",
                                                "getPartyWinnersInfo",
                                                "getPartyNeeders",
                                                "getPlayerElections",
                                                "getPlayerLocations",
                                                "getPlayerInfo",
                                                "getPlayerCards",
                                                "getPlayerPieces",
                                                "getBonusCards",
                                                "getGameLeader",
                                                "getElectionRooms",
                                                "getElectionInfo",
                                                "getActualElection",
                                                "getUserHistoryGraph",
                                                "getBackvoters",
                                                "getBackvotersAmount",
                                                "getUserRewardsInLocation",
                                                "getInfo"};
    return reads.count(action) > 0;
}

// Refusals of the protocol layer carry codes that no action uses for a currency.
std::string refusal(int code, const std::string& text) {
    return wireJson(nlohmann::json{{"result", 0}, {"error", code}, {"error_text", text}});
}

std::string cut(const std::string& s, size_t n = kLogCut) {
    return s.size() > n ? s.substr(0, n) : s;
}

// What the log keeps of the decoded fields: each value cut, the whole bounded.
std::vector<std::pair<std::string, std::string>> cutFields(
    const std::vector<std::pair<std::string, std::string>>& fields) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t total = 0;
    for (const auto& [k, v] : fields) {
        if (total >= kLogCut) break;
        // The break above guarantees that some room is left here. A value of 20000 bytes is kept
        // to 16384, or to less when the total is nearly used up. Names are not held to the
        // remaining room, so the whole can exceed the limit by one name at most.
        out.emplace_back(cut(k, kFieldCut), cut(v, std::min(kFieldCut, kLogCut - total)));
        total += out.back().first.size() + out.back().second.size();
    }
    return out;
}

// Estimates the memory of a log entry from text lengths, with a flat 64 bytes for each pair. It
// uses sizes and not capacities, so an entry measures the same when it is dropped as when it was
// added, which keeps logBytes_ exact.
size_t entryBytes(const RecordedRequest& r) {
    size_t n = sizeof r + r.method.size() + r.path.size() + r.action.size() + r.body.size() + r.reply.size();
    for (const auto& [k, v] : r.fields) n += k.size() + v.size() + 64;
    for (const auto& [k, v] : r.headers) n += k.size() + v.size() + 64;
    return n;
}

int64_t systemTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Returns the first match from the shortened log copy; an absent field and an empty one look
// alike.
std::string RecordedRequest::field(const std::string& name) const {
    for (const auto& [k, v] : fields)
        if (k == name) return v;
    return "";
}

std::string RecordedRequest::header(const std::string& name) const {
    // The lengths are compared first because std::equal reads as many characters from name as k
    // has.
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                // The cast is needed because tolower is undefined for negative char values, which
                // bytes above 0x7F can be.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return v;
    return "";
}

// The pattern is compiled once, at registration, and has to match the whole path.
struct Server::Route {
    std::string method;
    std::regex pattern;
    Handler f;
};

// The order matters: the world must exist before it is seeded, ticked or asked for its files
// directory in routes(), and the seeding runs before the first tick so that the tick sees the
// seeded elections.
Server::Server(Options options) : options_(std::move(options)) {
    if (options_.dbPath.empty()) throw std::runtime_error("gameserver: a database path is required");
    if (options_.filesDir.empty()) options_.filesDir = options_.dbPath + ".files";
    signing_ = Signing::fromConfig(platform::Config::load(options_.configPath));
    // A start time of 0 means that the world begins at the system time.
    world_ = std::make_unique<World>(options_.dbPath, options_.filesDir, options_.seed,
                                     options_.startTime ? options_.startTime : systemTime());
    if (options_.seedWorld) world_->seedWorld(options_.seedPlayers);
    world_->tick();
    tickedAt_ = world_->now();
    http::Limits limits = options_.limits;
    // Form bodies and pictures alike may take the upload size, with room for the form around it.
    limits.maxBodyBytes = options_.maxUploadBytes + 64 * 1024;
    http_ = std::make_unique<http::Listener>(
        limits, [this](http::Request& req) { return dispatch(req); }, options_.networkClockMs);
    routes();
    // Turns off checkpoints on the connection that serves requests, so no commit has to pay for
    // one. The thread below does that work instead; without it the write-ahead log would keep
    // growing.
    world_->db().exec("PRAGMA wal_autocheckpoint=0");
    // The thread opens its own connection and so needs neither mu_ nor the world's connection. The
    // path is copied into it.
    checkpointer_ = std::thread([this, path = options_.dbPath] {
        auto db = platform::sql::Database::open(path);
        std::unique_lock lock(checkpointMu_);
        while (!stopCheckpoints_) {
            // Waits without a condition because an early wake-up does no harm: it means a
            // checkpoint ahead of time or, once the flag is set, the last one before the loop
            // ends.
            checkpointCv_.wait_for(lock, std::chrono::milliseconds(500));
            // Released during the checkpoint so that the destructor can set its flag without
            // waiting for the disk.
            lock.unlock();
            try {
                db->exec("PRAGMA wal_checkpoint(PASSIVE)");
            } catch (const std::exception&) {
                // Busy or locked: the next round takes it.
            }
            lock.lock();
        }
    });
}

// Requests are stopped first, then the checkpoint thread. That thread must be joined, since
// destroying a std::thread that is still joinable ends the process.
Server::~Server() {
    stop();
    {
        std::lock_guard lock(checkpointMu_);
        // Set under the mutex so that the thread cannot miss it between testing the flag and going
        // to sleep.
        stopCheckpoints_ = true;
    }
    checkpointCv_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
}

// The port is the one bind() returned, so the address is meaningful only after start().
std::string Server::baseUrl() const {
    return "http://" + options_.host + ":" + std::to_string(port_);
}

// Does nothing while already serving; after stop() it binds again.
void Server::start() {
    if (serving_) return;
    port_ = http_->bind(options_.host, options_.port);
    http_->start();
    serving_ = true;
}

// Does not return: the calling thread just sleeps while the listener works.
void Server::run() {
    start();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void Server::stop() {
    if (http_) http_->stop();
    serving_ = false;
}

int64_t Server::now() const {
    std::lock_guard lock(mu_);
    // The world may lag behind the system clock between requests, so the time it would be brought
    // to is reported without moving it. The maximum keeps the answer from falling behind the world
    // when the system clock is set back.
    if (options_.followSystemClock) return std::max(world_->now(), systemTime() + advanced_);
    return world_->now();
}

void Server::advance(int64_t seconds) {
    std::lock_guard lock(mu_);
    if (seconds > 0) advanced_ += seconds;
    // Following the system clock, the world may lag behind it until the next request: it is
    // brought to the moved clock, not merely moved on by `seconds` from where it lags.
    if (options_.followSystemClock) {
        // With the system clock at 1000, the world at 900 and 60 seconds to add, the world is
        // brought to 1060 and not to 960.
        catchUp();
    } else {
        world_->advance(seconds);
        tickedAt_ = world_->now();
    }
}

// Brings the world up to the present before a request is handled; the caller must hold mu_. Either
// the clock has moved on and the world is advanced by the difference, or it has not and at most
// one tick is run for the current time.
void Server::catchUp() {
    if (options_.followSystemClock) {
        int64_t t = systemTime() + advanced_;
        if (t > world_->now()) {
            world_->advance(t - world_->now());
            // The advance counts as having handled what fell due on the way, so no separate tick
            // follows.
            tickedAt_ = world_->now();
            return;
        }
    }
    // Nothing falls due while the clock stands still: what a request starts ends later.
    if (tickedAt_ == world_->now()) return;
    world_->tick();
    tickedAt_ = world_->now();
}

// Returns copies, oldest first, so the caller may keep them while new requests arrive. With four
// slots, the head at 3 and two entries, slots 3 and 0 are read.
std::vector<RecordedRequest> Server::requests() const {
    std::lock_guard lock(logMu_);
    std::vector<RecordedRequest> out;
    out.reserve(logCount_);
    for (size_t i = 0; i < logCount_; ++i) out.push_back(log_[(logHead_ + i) % log_.size()]);
    return out;
}

std::vector<RecordedRequest> Server::requests(const std::string& action) const {
    std::lock_guard lock(logMu_);
    std::vector<RecordedRequest> out;
    for (size_t i = 0; i < logCount_; ++i) {
        const auto& r = log_[(logHead_ + i) % log_.size()];
        if (r.action == action) out.push_back(r);
    }
    return out;
}

void Server::clearRequests() {
    std::lock_guard lock(logMu_);
    // Emptying the vector makes its size differ from the configured one, which is what tells
    // record() to lay out a new ring.
    log_.clear();
    logHead_ = logCount_ = logBytes_ = 0;
}

// Adds an entry to a ring that is limited both in entries and in bytes, dropping from the oldest
// end until the new one fits. A limit of 0 entries switches the log off.
void Server::record(RecordedRequest rec) {
    if (options_.maxLoggedRequests == 0) return;
    size_t bytes = entryBytes(rec);
    std::lock_guard lock(logMu_);
    if (log_.size() != options_.maxLoggedRequests) {
        // First use (or after clearRequests): the ring is laid out once, in order.
        std::vector<RecordedRequest> ring(options_.maxLoggedRequests);
        for (size_t i = 0; i < logCount_; ++i) ring[i] = std::move(log_[(logHead_ + i) % log_.size()]);
        log_ = std::move(ring);
        logHead_ = 0;
    }
    auto dropOldest = [&] {
        // Measured before the slot is cleared, as the size can no longer be worked out afterwards.
        // Clearing it frees the texts at once instead of when the slot is next used.
        logBytes_ -= entryBytes(log_[logHead_]);
        log_[logHead_] = RecordedRequest{};
        logHead_ = (logHead_ + 1) % log_.size();
        --logCount_;
    };
    // Stops when the log is empty, so an entry larger than the whole byte limit is still kept,
    // alone, until the next one pushes it out.
    while (logCount_ > 0 && (logCount_ == log_.size() || logBytes_ + bytes > options_.maxLoggedBytes))
        dropOldest();
    // The slot after the newest entry, wrapping round: with four slots, the head at 3 and two
    // entries, it is slot 1.
    log_[(logHead_ + logCount_) % log_.size()] = std::move(rec);
    ++logCount_;
    logBytes_ += bytes;
}

nlohmann::json Server::userData(int64_t player) const {
    std::lock_guard lock(mu_);
    return world_->userData(player);
}

nlohmann::json Server::query(const std::string& sql, const std::vector<platform::sql::Value>& params) const {
    // Compares just the first six characters, in any case, so a statement that opens with a space
    // or with WITH is turned down too.
    std::string head = sql.substr(0, 6);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    if (head != "SELECT") throw std::invalid_argument("gameserver: query takes a SELECT");
    std::lock_guard lock(mu_);
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& r : world_->db().query(sql, params)) rows.push_back(rowJson(r));
    return rows;
}

// Gives the caller direct access to the world. mu_ is held for the whole call, so requests that
// need the world wait until f returns.
void Server::withWorld(const std::function<void(World&)>& f) {
    std::lock_guard lock(mu_);
    f(*world_);
    // The test may have set up something that is due: the next request looks again.
    tickedAt_ = INT64_MIN;
    // f may have changed rows directly, which the world's cached values would not reflect.
    world_->invalidateCaches();
}

// Good for one request: gateway() erases the entry as it uses it. A second call for the same
// action before that replaces the text.
void Server::refuseNext(const std::string& action, const std::string& errorText) {
    std::lock_guard lock(mu_);
    refuseNext_[action] = errorText;
}

namespace {

// Runs f inside one transaction of the world's database: everything it changes, the player it
// creates and the ids it links included, is kept only when it returns.
template <typename F>
auto transaction(World& w, F f) {
    // Takes the write lock straight away, so a busy database shows up before f has done any work
    // and not halfway through.
    w.db().exec("BEGIN IMMEDIATE");
    try {
        auto out = f();
        // Runs before the commit, so if it throws, the changes made by f are undone as well.
        w.persist();
        w.db().exec("COMMIT");
        return out;
    } catch (...) {
        w.db().exec("ROLLBACK");
        // The caches may have been filled from rows that the rollback has just taken back.
        w.invalidateCaches();
        throw;
    }
}

}  // namespace

// Answers a game action. Parsing and the table lookup come before the lock because they touch
// nothing shared. What follows is ordered so that a request failing a check has changed no player:
// planned refusal, clock, signature, action hash, and only then the transaction.
Server::Reply Server::gateway(const std::string& endpoint, const std::string& body, RecordedRequest& rec) {
    Form form = Form::parse(body);
    rec.fields = cutFields(form.pairs());
    std::string name = form.text("action");
    rec.action = name;
    auto it = actions().find(name);
    Endpoint ep = endpoint == "card" ? Endpoint::Card : Endpoint::Gateway;
    if (it == actions().end() || it->second.endpoint != ep) return {404, refusal(404, "unknown action")};
    const Action& a = it->second;
    Suffix suffix = readSuffix(form);
    std::lock_guard lock(mu_);
    // Comes before the signature checks, so a planned refusal is given whatever the request
    // carries. It goes out with status 200, like an answer from the game itself.
    if (auto r = refuseNext_.find(name); r != refuseNext_.end()) {
        Reply refused{200, nlohmann::json{{"error", r->second}, {"error_text", r->second}}.dump()};
        refuseNext_.erase(r);
        return refused;
    }
    // Needed before the signature check, which compares against the world's date: a lagging world
    // could otherwise reject a client that signed with today's date.
    catchUp();
    if (!authHashValid(signing_, suffix, world_->now())) return {403, refusal(401, "bad signature")};
    if (a.prefixWidth > 0 && !actionHashValid(signing_, form, a.prefixWidth, a.hashed))
        return {403, refusal(401, "bad hash")};
    try {
        return transaction(*world_, [&]() -> Reply {
            bool created = false, restored = false;
            std::string why;
            auto player = world_->identify(suffix, a.mayCreate, created, restored, why);
            if (!player) throw Refused{403, why};
            // Comes after identify() because the numbers are remembered per player. It shares the
            // transaction with the action, so an action that fails with an exception does not use
            // up its number.
            if (!onlyReads(name) && !world_->rememberAuthNumber(*player, suffix.authNumber))
                throw Refused{403, "repeated request"};
            rec.player = *player;
            // The last flag tells the action that the player was either newly created or restored.
            Call call{form, *player, created, created || restored};
            return {200, a.run(*world_, call)};
        });
    } catch (const BadField& e) {
        // The rollback has already happened here, so an action that met a bad number halfway
        // through leaves nothing behind.
        return {400, refusal(400, e.what())};
    } catch (const Refused& e) {
        rec.player = 0;
        return {e.status, refusal(e.status, e.text)};
    }
}

// Stores a picture for a signed player. It follows the order of gateway(), except that the body is
// the raw picture, the signed fields come from the query and the action is named in a header.
Server::Reply Server::upload(const std::string& kind, const std::string& body,
                             const std::vector<std::pair<std::string, std::string>>& query,
                             const std::function<std::string(const std::string&)>& header,
                             RecordedRequest& rec) {
    // Passing the query through Form gives it the same UTF-8 repair as a body and lets readSuffix
    // read it.
    Form q(query);
    rec.fields = cutFields(q.pairs());
    rec.action = header("action");
    if (rec.action != "upload_image") return {400, refusal(400, "unknown action")};
    if (body.size() > options_.maxUploadBytes) return {413, refusal(413, "picture too large")};
    // The uploader is the player the signed suffix (in the query) names; a `userid` header must
    // agree with it. A bare header proves nothing.
    if (!q.get("auth_number")) return {403, refusal(401, "the upload is not signed")};
    Suffix s = readSuffix(q);
    std::string userid = header("userid");
    // The header may be left out; if present it must equal the signed id character for character,
    // so "07" does not match "7".
    if (!userid.empty() && userid != s.id) return {403, refusal(403, "userid does not match the signed id")};
    if (!isDigits(s.id) || s.id == "0") return {403, refusal(403, "unknown player")};
    // A name in the query is dropped so that it plays no part in identifying the player.
    s.username.clear();
    std::lock_guard lock(mu_);
    catchUp();
    if (!authHashValid(signing_, s, world_->now())) return {403, refusal(401, "bad signature")};
    try {
        return transaction(*world_, [&]() -> Reply {
            bool created = false, restored = false;
            std::string why;
            // An upload may not create a player, hence the false.
            auto player = world_->identify(s, false, created, restored, why);
            if (!player) throw Refused{403, why};
            if (!world_->rememberAuthNumber(*player, s.authNumber)) throw Refused{403, "repeated request"};
            rec.player = *player;
            std::string error = world_->storeImage(*player, kind, body);
            // Returned and not thrown, so the transaction commits: a picture that is turned down
            // still uses up its auth_number.
            if (!error.empty()) return {400, refusal(400, error)};
            return {200, wireJson(nlohmann::json{{"result", 1}})};
        });
    } catch (const Refused& e) {
        rec.player = 0;
        return {e.status, refusal(e.status, e.text)};
    }
}

// Routes are tried in the order they were added and the first match answers, so a narrower pattern
// must come before a wider one that covers it.
void Server::route(const std::string& method, const std::string& pattern, Handler f) {
    routes_.push_back(Route{method, std::regex(pattern), std::move(f)});
}

Server::Reply Server::dispatch(http::Request& req) {
    RecordedRequest rec;
    // Stays in place when no route matches, so unknown paths are answered and logged like the
    // rest.
    Reply r{404, refusal(404, "not found")};
    for (const auto& route : routes_) {
        std::smatch m;
        if (route.method != req.method || !std::regex_match(req.path, m, route.pattern)) continue;
        req.matches.clear();
        // Copied as text because the match results only point into req.path. Entry 0 is the whole
        // path and the groups start at 1, which is how the handlers number them.
        for (const auto& g : m) req.matches.push_back(g.str());
        // Every handler answers; a fault inside one becomes a JSON error, never a dropped connection.
        try {
            r = route.f(req, rec);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "gameserver: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                         e.what());
            r = {500, refusal(500, "server error")};
        }
        break;
    }
    // Filled in after the handler, which has set the action, the fields and the player by itself,
    // so a failed request is logged too.
    rec.method = req.method;
    rec.path = req.path;
    rec.headers = cutFields(req.headers);
    rec.body = cut(req.body);
    rec.status = r.status;
    // Pictures are left out, so an image reply appears in the log with a status but an empty body.
    rec.reply = r.contentType == "application/json" || r.contentType == "text/plain" ? cut(r.body) : "";
    // Done before the reply is handed back, so a client that has its answer can already find the
    // request in the log.
    record(std::move(rec));
    return r;
}

void Server::routes() {
    // Runs f on the world, under the lock and with the clock brought up to date. The result is
    // returned by value, so it remains usable once the lock is released.
    auto locked = [this](auto f) {
        std::lock_guard lock(mu_);
        catchUp();
        return f(*world_);
    };
    auto notFound = [] { return Reply{404, refusal(404, "not found")}; };
    auto header = [](const http::Request& req) {
        // Holds a reference to the request, so the returned function must not outlive the handler
        // that made it.
        return [&req](const std::string& n) { return req.header(n); };
    };

    route("POST", "/quorvane/gateway.php", [this](const http::Request& req, RecordedRequest& rec) {
        return gateway("gateway", req.body, rec);
    });
    route("POST", "/quorvane/activate_card.php",
          [this](const http::Request& req, RecordedRequest& rec) { return gateway("card", req.body, rec); });
    route("POST", "/quorvane/uploade_photo.php",
          [this, header](const http::Request& req, RecordedRequest& rec) {
              return upload("avatar", req.body, req.params, header(req), rec);
          });
    route("POST", "/quorvane/uploader.php", [this, header](const http::Request& req, RecordedRequest& rec) {
        // The header picks the kind of picture; avatars have a route of their own and are refused
        // here.
        std::string prefix = req.header("prefix");
        if (prefix != "party" && prefix != "promise") return Reply{400, refusal(400, "unknown prefix")};
        return upload(prefix, req.body, req.params, header(req), rec);
    });

    // The limit of 18 digits is the one parseId has, so a path that matches also parses. An id the
    // world has no data for comes back as null and turns into a 404.
    route("GET", R"(/quorvane/cache/parties/json_([0-9]{1,18})\.txt)",
          [locked, notFound](const http::Request& req, RecordedRequest&) {
              auto id = parseId(req.match(1));
              Json j = locked([&](World& w) { return id ? w.partyInfo(*id) : Json(); });
              return j.is_null() ? notFound() : Reply{200, wireJson(j)};
          });
    route("GET", "/quorvane/cache/json_parties2.txt", [locked](const http::Request&, RecordedRequest&) {
        return Reply{200, locked([](World& w) { return wireJson(w.partiesList()); })};
    });
    route("GET", R"(/quorvane/cache/battlelogs/([0-9]{1,18})\.txt)",
          [locked, notFound](const http::Request& req, RecordedRequest&) {
              auto id = parseId(req.match(1));
              Json j = locked([&](World& w) { return id ? w.feed(*id) : Json(); });
              return j.is_null() ? notFound() : Reply{200, wireJson(j)};
          });
    route(
        "GET", R"(/static/quorvane/([0-9])/([0-9])/([0-9])/(avatar|party|promise)([0-9]{1,18})\.(jpg|png))",
        [locked, notFound, filesDir = world_->filesDir()](const http::Request& req, RecordedRequest&) {
            std::string kind = req.match(4), digits = req.match(5), ext = req.match(6);
            auto id = parseId(digits);
            // One name per image: no leading zeros, the extension of its kind.
            if (!id || *id == 0 || std::to_string(*id) != digits || ext != (kind == "party" ? "png" : "jpg"))
                return notFound();
            // The folders are the first three digits of the id padded to three.
            std::string padded = std::to_string(*id);
            while (padded.size() < 3) padded = "0" + padded;
            // Id 7 is padded to "007" and lives under 0/0/7, while 12345 lives under 1/2/3. Any
            // other folder is answered with 404, so an image has one address.
            if (req.match(1) != padded.substr(0, 1) || req.match(2) != padded.substr(1, 1) ||
                req.match(3) != padded.substr(2, 1))
                return notFound();
            // Only a party logo depends on the database (whose logo it is).
            auto bytes = kind == "party" ? locked([&](World& w) { return w.image(kind, *id); })
                                         : World::storedPicture(filesDir, kind, *id);
            if (!bytes) return notFound();
            return Reply{200, *bytes, ext == "png" ? "image/png" : "image/jpeg"};
        });

    route("POST", "/banner/get_banners.php", [locked](const http::Request& req, RecordedRequest& rec) {
        Form form = Form::parse(req.body);
        rec.fields = cutFields(form.pairs());
        rec.action = form.text("action");
        // Caught here so that a number out of range is answered with 400; in dispatch() it would
        // become a 500.
        try {
            return Reply{200, locked([&](World& w) { return w.bannerAction(form); })};
        } catch (const BadField& e) {
            return Reply{400, refusal(400, e.what())};
        }
    });
    // The pattern excludes slashes, so the name is a single path segment of at most 64 characters.
    route("GET", R"(/static/ads/([^/]{1,64}))",
          [locked, notFound](const http::Request& req, RecordedRequest&) {
              auto bytes = locked([&](World& w) { return w.adImage(req.match(1)); });
              return bytes ? Reply{200, *bytes, "image/png"} : notFound();
          });
    route("GET", R"(/static/banners/([^/]{1,64}))",
          [locked, notFound](const http::Request& req, RecordedRequest&) {
              auto bytes = locked([&](World& w) { return w.offerImage(req.match(1)); });
              return bytes ? Reply{200, *bytes, "image/png"} : notFound();
          });
    // Takes no lock and leaves the clock alone, so it answers even while another request holds the
    // world.
    route("GET", "/vendrake/ping.txt", [](const http::Request&, RecordedRequest&) {
        return Reply{200, "pong", "text/plain"};
    });
}

}  // namespace gameserver
