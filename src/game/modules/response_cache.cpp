/*
 * Answers repeated server requests from a SQLite table and sends the rest out through an injected
 * sender. A lookup that finds a recent enough row calls the listener before it returns; otherwise
 * the request goes out, and its reply passes through the storing step on its way to the listener.
 * Database errors during lookup, storing and deletion are logged and kept from the caller. The
 * free functions at the end work on one instance held in a run slot, which cachedRequestInit has
 * to fill first.
 */
#include "game/modules/response_cache.h"

#include <stdexcept>

#include "game/run_state.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/sqlite.h"

namespace quillcog {

namespace sql = platform::sql;

// Held by shared_ptr so that a reply callback can refer to it weakly. db is null until init has
// succeeded, and the methods take null to mean that there is no cache.
struct ResponseCache::Impl {
    Sender sender;
    Clock now;
    std::unique_ptr<sql::Database> db;

    void store(const std::string& key, const platform::HttpEvent& reply) {
        if (!db) return;
        try {
            db->run("DELETE FROM cache WHERE request = ?1", {key});
            bool ok = !reply.isError && reply.status >= 200 && reply.status < 300 && !reply.response.empty();
            // A rejected reply leaves the key without a row, so the next request for it goes to
            // the network. The stored time is that of the reply's arrival, not of the sending.
            if (ok)
                db->run("INSERT INTO cache (request, result, last_request) VALUES (?1, ?2, ?3)",
                        {key, reply.response, now()});
        } catch (const sql::Error& e) {
            platform::logLine(std::string("response cache: ") + e.what());
        }
    }
};

ResponseCache::ResponseCache(Sender sender, Clock nowSeconds) : impl_(std::make_shared<Impl>()) {
    impl_->sender = std::move(sender);
    impl_->now = std::move(nowSeconds);
}

ResponseCache::~ResponseCache() = default;

void ResponseCache::init(const std::string& path) {
    // The old connection is let go before the file is opened again. The new one stays local until
    // the table exists, so a throw on the way leaves isOpen false.
    impl_->db.reset();
    auto db = sql::Database::open(path, sql::Mode::ReadWrite);
    // Emptied at every start: nothing in it is worth waiting for the disk.
    db->exec("PRAGMA journal_mode=MEMORY");
    db->exec("PRAGMA synchronous=OFF");
    try {
        db->exec("DROP TABLE cache");
    } catch (const sql::Error&) {
        // Not there yet on a first run.
    }
    db->exec(
        "CREATE TABLE cache (id INTEGER PRIMARY KEY AUTOINCREMENT, request TEXT, result TEXT, "
        "last_request INT)");
    db->exec("CREATE INDEX IF NOT EXISTS index_name ON cache (request)");
    impl_->db = std::move(db);
}

bool ResponseCache::isOpen() const {
    return impl_->db != nullptr;
}

bool ResponseCache::cachedRequest(const std::string& url, const std::string& method, ReplyListener listener,
                                  const RequestParams& params, int64_t ttl) {
    // The URL and body joined directly; this is the text that cacheDelete matches its fragment
    // against.
    std::string key = url + params.body;
    if (impl_->db) {
        int64_t now = impl_->now();
        try {
            // Both bounds are strict: at time 1000 with a ttl of 60, rows stamped 941 to 1059
            // match, and a ttl of 0 matches nothing. The upper bound turns away rows stamped far
            // ahead, as after the clock was set back.
            auto rows = impl_->db->query(
                "SELECT result FROM cache WHERE request = ?1 AND last_request > ?2 AND last_request < ?3 "
                "ORDER BY id",
                {key, now - ttl, now + ttl});
            if (!rows.empty()) {
                platform::HttpEvent hit;
                hit.isError = false;
                hit.status = 200;
                hit.response = sql::asText(sql::col(rows.back(), "result"));
                if (listener) listener(hit);
                return true;
            }
        } catch (const sql::Error& e) {
            platform::logLine(std::string("response cache: ") + e.what());
        }
    }

    platform::HttpRequest req;
    req.method = method;
    req.url = url;
    req.headers = params.headers;
    req.body = params.body;
    // A reply that arrives after the cache is gone is not stored, but its listener still runs.
    std::weak_ptr<Impl> weak = impl_;
    impl_->sender(std::move(req),
                  [weak, key, listener = std::move(listener)](const platform::HttpEvent& reply) {
                      if (auto impl = weak.lock()) impl->store(key, reply);
                      if (listener) listener(reply);
                  });
    return false;
}

// Gives 0 for a closed database and for a failed statement as well as for no match.
int ResponseCache::cacheDelete(const std::string& fragment) {
    if (!impl_->db) return 0;
    try {
        return impl_->db->run("DELETE FROM cache WHERE request LIKE ?1", {"%" + fragment + "%"});
    } catch (const sql::Error& e) {
        platform::logLine(std::string("response cache: ") + e.what());
        return 0;
    }
}

int ResponseCache::rowCount() const {
    if (!impl_->db) return 0;
    auto row = impl_->db->queryOne("SELECT COUNT(*) AS n FROM cache");
    return row ? static_cast<int>(sql::asInt(sql::col(*row, "n"))) : 0;
}

// ---- the run's instance ---------------------------------------------------------------------

namespace {
struct CacheSlot {
    std::unique_ptr<ResponseCache> cache;
};
std::unique_ptr<ResponseCache>& slot() {
    return game::runSlot<CacheSlot>().cache;
}
}  // namespace

void cachedRequestInit(ResponseCache::Sender sender, ResponseCache::Clock nowSeconds,
                       const std::string& path) {
    // Opened before it goes into the slot, so when init throws the slot keeps what it held.
    auto cache = std::make_unique<ResponseCache>(std::move(sender), std::move(nowSeconds));
    cache->init(path);
    slot() = std::move(cache);
}

void cachedRequestInit(platform::Http& http) {
    auto& rt = platform::runtime();
    rt.folders.ensure();
    std::string path = platform::Folders::join(rt.folders.documents, "network_cache.db");
    // Both lambdas refer to objects they do not own: the HTTP client and this runtime must outlive
    // the cache.
    platform::Runtime* rtp = &rt;
    cachedRequestInit([&http](platform::HttpRequest req,
                              platform::Http::Callback cb) { http.request(std::move(req), std::move(cb)); },
                      [rtp] { return rtp->clock.wallSeconds(); }, path);
}

ResponseCache& responseCache() {
    if (!slot()) throw std::logic_error("response cache is not initialised");
    return *slot();
}

bool cachedRequest(const std::string& url, const std::string& method, ReplyListener listener,
                   const RequestParams& params, int64_t ttlSeconds) {
    return responseCache().cachedRequest(url, method, std::move(listener), params, ttlSeconds);
}

int cacheDelete(const std::string& fragment) {
    return responseCache().cacheDelete(fragment);
}

}  // namespace quillcog
