#include "gameserver/server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "gameserver/world.h"
#include "platform/config.h"

namespace gameserver {

namespace {

constexpr size_t kLogCut = 64 * 1024;

enum class Endpoint { Gateway, Card };

struct Action {
    Endpoint endpoint;
    int prefixWidth;                  // 0: not signed
    std::vector<std::string> hashed;  // fields after gc, gp, vk
    bool mayCreate;
    std::function<std::string(World&, const Call&)> run;
};

template <typename F>
std::function<std::string(World&, const Call&)> json(F f) {
    return [f](World& w, const Call& c) { return (w.*f)(c).dump(); };
}

const std::map<std::string, Action>& actions() {
    static const std::map<std::string, Action> table = [] {
        std::map<std::string, Action> t;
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
        t["markGotThePrize"] = Action{
            Endpoint::Gateway, 0, {}, false, [](World& w, const Call& c) { return w.markGotThePrize(c); }};
        return t;
    }();
    return table;
}

// Refusals of the protocol layer carry codes that no action uses for a currency.
std::string refusal(int code, const std::string& text) {
    return nlohmann::json{{"result", 0}, {"error", code}, {"error_text", text}}.dump();
}

std::string cut(const std::string& s) {
    return s.size() > kLogCut ? s.substr(0, kLogCut) : s;
}

int64_t systemTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<std::pair<std::string, std::string>> headerList(const httplib::Headers& h) {
    return {h.begin(), h.end()};
}

std::vector<std::pair<std::string, std::string>> queryList(const httplib::Params& p) {
    return {p.begin(), p.end()};
}

}  // namespace

std::string RecordedRequest::field(const std::string& name) const {
    for (const auto& [k, v] : fields)
        if (k == name) return v;
    return "";
}

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return v;
    return "";
}

Server::Server(Options options) : options_(std::move(options)) {
    if (options_.dbPath.empty()) throw std::runtime_error("gameserver: a database path is required");
    if (options_.filesDir.empty()) options_.filesDir = options_.dbPath + ".files";
    signing_ = Signing::fromConfig(platform::Config::load(options_.configPath));
    world_ = std::make_unique<World>(options_.dbPath, options_.filesDir, options_.seed,
                                     options_.startTime ? options_.startTime : systemTime());
    if (options_.seedWorld) world_->seedWorld(options_.seedPlayers);
    world_->tick();
    http_ = std::make_unique<httplib::Server>();
    routes();
}

Server::~Server() {
    stop();
}

std::string Server::baseUrl() const {
    return "http://" + options_.host + ":" + std::to_string(port_);
}

void Server::start() {
    if (thread_.joinable()) return;
    port_ = options_.port == 0 ? http_->bind_to_any_port(options_.host)
                               : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port_ <= 0) throw std::runtime_error("gameserver: cannot bind " + options_.host);
    listenEnded_ = false;
    thread_ = std::thread([this] {
        http_->listen_after_bind();
        listenEnded_ = true;
    });
    while (!http_->is_running() && !listenEnded_) std::this_thread::yield();
    if (listenEnded_) {
        thread_.join();
        throw std::runtime_error("gameserver: cannot listen on " + options_.host);
    }
}

void Server::run() {
    port_ = options_.port == 0 ? http_->bind_to_any_port(options_.host)
                               : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port_ <= 0) throw std::runtime_error("gameserver: cannot bind " + options_.host);
    http_->listen_after_bind();
}

void Server::stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
}

int64_t Server::now() const {
    std::lock_guard lock(mu_);
    if (options_.followSystemClock) return std::max(world_->now(), systemTime() + advanced_);
    return world_->now();
}

void Server::advance(int64_t seconds) {
    std::lock_guard lock(mu_);
    if (seconds > 0) advanced_ += seconds;
    // Following the system clock, the world may lag behind it until the next request: it is
    // brought to the moved clock, not merely moved on by `seconds` from where it lags.
    if (options_.followSystemClock)
        catchUp();
    else
        world_->advance(seconds);
}

void Server::catchUp() {
    if (options_.followSystemClock) {
        int64_t t = systemTime() + advanced_;
        if (t > world_->now()) {
            world_->advance(t - world_->now());
            return;
        }
    }
    world_->tick();
}

std::vector<RecordedRequest> Server::requests() const {
    std::lock_guard lock(logMu_);
    return log_;
}

std::vector<RecordedRequest> Server::requests(const std::string& action) const {
    std::lock_guard lock(logMu_);
    std::vector<RecordedRequest> out;
    for (const auto& r : log_)
        if (r.action == action) out.push_back(r);
    return out;
}

void Server::clearRequests() {
    std::lock_guard lock(logMu_);
    log_.clear();
}

void Server::record(RecordedRequest rec) {
    std::lock_guard lock(logMu_);
    if (options_.maxLoggedRequests > 0 && log_.size() >= options_.maxLoggedRequests)
        log_.erase(log_.begin(),
                   log_.begin() + static_cast<std::ptrdiff_t>(log_.size() - options_.maxLoggedRequests + 1));
    log_.push_back(std::move(rec));
}

nlohmann::json Server::userData(int64_t player) const {
    std::lock_guard lock(mu_);
    return world_->userData(player);
}

nlohmann::json Server::query(const std::string& sql, const std::vector<platform::sql::Value>& params) const {
    std::string head = sql.substr(0, 6);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    if (head != "SELECT") throw std::invalid_argument("gameserver: query takes a SELECT");
    std::lock_guard lock(mu_);
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& r : world_->db().query(sql, params)) rows.push_back(rowJson(r));
    return rows;
}

void Server::withWorld(const std::function<void(World&)>& f) {
    std::lock_guard lock(mu_);
    f(*world_);
}

void Server::refuseNext(const std::string& action, const std::string& errorText) {
    std::lock_guard lock(mu_);
    refuseNext_[action] = errorText;
}

Server::Reply Server::gateway(const std::string& endpoint, const std::string& body, RecordedRequest& rec) {
    Form form = Form::parse(body);
    rec.fields = form.pairs();
    std::string name = form.text("action");
    rec.action = name;
    auto it = actions().find(name);
    Endpoint ep = endpoint == "card" ? Endpoint::Card : Endpoint::Gateway;
    if (it == actions().end() || it->second.endpoint != ep) return {404, refusal(404, "unknown action")};
    const Action& a = it->second;
    Suffix suffix = readSuffix(form);
    std::lock_guard lock(mu_);
    if (auto r = refuseNext_.find(name); r != refuseNext_.end()) {
        Reply refused{200, nlohmann::json{{"error", r->second}, {"error_text", r->second}}.dump()};
        refuseNext_.erase(r);
        return refused;
    }
    catchUp();
    if (!authHashValid(signing_, suffix, world_->now())) return {403, refusal(401, "bad signature")};
    if (a.prefixWidth > 0 && !actionHashValid(signing_, form, a.prefixWidth, a.hashed))
        return {403, refusal(401, "bad hash")};
    bool created = false, restored = false;
    std::string why;
    auto player = world_->identify(suffix, a.mayCreate, created, restored, why);
    if (!player) return {403, refusal(403, why)};
    rec.player = *player;
    Call call{form, *player, created, created || restored};
    std::string out;
    world_->db().exec("BEGIN");
    try {
        out = a.run(*world_, call);
        world_->persist();
        world_->db().exec("COMMIT");
    } catch (...) {
        world_->db().exec("ROLLBACK");
        throw;
    }
    return {200, out};
}

Server::Reply Server::upload(const std::string& kind, const std::string& body,
                             const std::vector<std::pair<std::string, std::string>>& query,
                             const std::function<std::string(const std::string&)>& header,
                             RecordedRequest& rec) {
    rec.fields = query;
    rec.action = header("action");
    if (rec.action != "upload_image") return {400, refusal(400, "unknown action")};
    if (body.size() > options_.maxUploadBytes) return {413, refusal(413, "picture too large")};
    std::lock_guard lock(mu_);
    catchUp();
    // The uploader is the player the common suffix names, when the request carries it (in the
    // query); otherwise the `userid` header, whose linked ids must agree with the record.
    Form q(query);
    Suffix s;
    if (q.get("auth_number")) {
        s = readSuffix(q);
        if (!authHashValid(signing_, s, world_->now())) return {403, refusal(401, "bad signature")};
        std::string userid = header("userid");
        if (!userid.empty() && userid != s.id)
            return {403, refusal(403, "userid does not match the signed id")};
    } else {
        s.id = header("userid");
        s.vk = header("vk").empty() ? "0" : header("vk");
        s.gc = header("gc").empty() ? "0" : header("gc");
        s.gp = header("gp").empty() ? "0" : header("gp");
        s.fb = "0";
    }
    if (!isDigits(s.id) || s.id == "0") return {403, refusal(403, "unknown player")};
    bool created = false, restored = false;
    std::string why;
    s.username.clear();
    auto player = world_->identify(s, false, created, restored, why);
    if (!player) return {403, refusal(403, why)};
    rec.player = *player;
    std::string error = world_->storeImage(*player, kind, body);
    if (!error.empty()) return {400, refusal(400, error)};
    return {200, nlohmann::json{{"result", 1}}.dump()};
}

void Server::routes() {
    auto& h = *http_;
    h.set_payload_max_length(options_.maxUploadBytes + 64 * 1024);
    h.set_read_timeout(10, 0);
    h.set_write_timeout(10, 0);

    auto finish = [this](const httplib::Request& req, httplib::Response& res, RecordedRequest rec,
                         const Reply& r) {
        res.status = r.status;
        res.set_content(r.body, r.contentType.c_str());
        rec.method = req.method;
        rec.path = req.path;
        rec.headers = headerList(req.headers);
        rec.body = cut(req.body);
        rec.status = r.status;
        rec.reply = r.contentType == "application/json" || r.contentType == "text/plain" ? cut(r.body) : "";
        record(std::move(rec));
    };
    // Every handler answers; a fault inside one becomes a JSON error, never a dropped connection.
    auto guarded = [finish](std::function<Reply(const httplib::Request&, RecordedRequest&)> f) {
        return [f, finish](const httplib::Request& req, httplib::Response& res) {
            RecordedRequest rec;
            Reply r;
            try {
                r = f(req, rec);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "gameserver: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                             e.what());
                r = {500, refusal(500, "server error")};
            }
            finish(req, res, std::move(rec), r);
        };
    };
    auto locked = [this](auto f) {
        std::lock_guard lock(mu_);
        catchUp();
        return f(*world_);
    };
    auto notFound = [] { return Reply{404, refusal(404, "not found")}; };

    h.Post("/quorvane/gateway.php", guarded([this](const httplib::Request& req, RecordedRequest& rec) {
               return gateway("gateway", req.body, rec);
           }));
    h.Post("/quorvane/activate_card.php", guarded([this](const httplib::Request& req, RecordedRequest& rec) {
               return gateway("card", req.body, rec);
           }));
    h.Post("/quorvane/uploade_photo.php", guarded([this](const httplib::Request& req, RecordedRequest& rec) {
               return upload(
                   "avatar", req.body, queryList(req.params),
                   [&](const std::string& n) { return req.get_header_value(n); }, rec);
           }));
    h.Post("/quorvane/uploader.php", guarded([this](const httplib::Request& req, RecordedRequest& rec) {
               std::string prefix = req.get_header_value("prefix");
               if (prefix != "party" && prefix != "promise")
                   return Reply{400, refusal(400, "unknown prefix")};
               return upload(
                   prefix, req.body, queryList(req.params),
                   [&](const std::string& n) { return req.get_header_value(n); }, rec);
           }));

    h.Get(R"(/quorvane/cache/parties/json_([0-9]{1,18})\.txt)",
          guarded([locked, notFound](const httplib::Request& req, RecordedRequest& rec) {
              auto id = parseId(req.matches[1].str());
              Json j = locked([&](World& w) { return id ? w.partyInfo(*id) : Json(); });
              return j.is_null() ? notFound() : Reply{200, j.dump()};
          }));
    h.Get("/quorvane/cache/json_parties2.txt", guarded([locked](const httplib::Request&, RecordedRequest&) {
              return Reply{200, locked([](World& w) { return w.partiesList(); }).dump()};
          }));
    h.Get(R"(/quorvane/cache/battlelogs/([0-9]{1,18})\.txt)",
          guarded([locked, notFound](const httplib::Request& req, RecordedRequest&) {
              auto id = parseId(req.matches[1].str());
              Json j = locked([&](World& w) { return id ? w.feed(*id) : Json(); });
              return j.is_null() ? notFound() : Reply{200, j.dump()};
          }));
    h.Get(
        R"(/static/quorvane/([0-9])/([0-9])/([0-9])/(avatar|party|promise)([0-9]{1,18})\.(jpg|png))",
        guarded([locked, notFound](const httplib::Request& req, RecordedRequest&) {
            std::string kind = req.matches[4].str(), digits = req.matches[5].str(),
                        ext = req.matches[6].str();
            auto id = parseId(digits);
            // One name per image: no leading zeros, the extension of its kind.
            if (!id || *id == 0 || std::to_string(*id) != digits || ext != (kind == "party" ? "png" : "jpg"))
                return notFound();
            // The folders are the first three digits of the id padded to three.
            std::string padded = std::to_string(*id);
            while (padded.size() < 3) padded = "0" + padded;
            if (req.matches[1].str() != padded.substr(0, 1) || req.matches[2].str() != padded.substr(1, 1) ||
                req.matches[3].str() != padded.substr(2, 1))
                return notFound();
            auto bytes = locked([&](World& w) { return w.image(kind, *id); });
            if (!bytes) return notFound();
            return Reply{200, *bytes, ext == "png" ? "image/png" : "image/jpeg"};
        }));

    h.Post("/banner/get_banners.php", guarded([locked](const httplib::Request& req, RecordedRequest& rec) {
               Form form = Form::parse(req.body);
               rec.fields = form.pairs();
               rec.action = form.text("action");
               return Reply{200, locked([&](World& w) { return w.bannerAction(form); })};
           }));
    h.Get(R"(/static/ads/([^/]{1,64}))",
          guarded([locked, notFound](const httplib::Request& req, RecordedRequest&) {
              auto bytes = locked([&](World& w) { return w.adImage(req.matches[1].str()); });
              return bytes ? Reply{200, *bytes, "image/png"} : notFound();
          }));
    h.Get(R"(/static/banners/([^/]{1,64}))",
          guarded([locked, notFound](const httplib::Request& req, RecordedRequest&) {
              auto bytes = locked([&](World& w) { return w.offerImage(req.matches[1].str()); });
              return bytes ? Reply{200, *bytes, "image/png"} : notFound();
          }));
    h.Get("/vendrake/ping.txt", guarded([](const httplib::Request&, RecordedRequest&) {
              return Reply{200, "pong", "text/plain"};
          }));
    // Anything else is a plain 404 with a JSON body.
    h.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(refusal(res.status, "not found"), "application/json");
    });
}

}  // namespace gameserver
