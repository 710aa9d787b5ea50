// The per-run cache of server replies: SQLite table `cache` (`id`, `request`, `result`,
// `last_request`) in "network_cache.db" of the documents folder, dropped and made anew by init,
// so every run starts empty. A request repeated within its time-to-live is answered from the
// stored reply without the network. Every value reaches SQL as a bound parameter.
//
// ResponseCache is the service; cachedRequestInit / cachedRequest / cacheDelete work on the
// run's one instance, which start-up makes before the server client sends anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/http.h"

namespace platform::sql {
class Database;
}

namespace quillcog {

// What a request carries besides its URL and method.
struct RequestParams {
    platform::HttpHeaders headers;
    std::string body;
};

using ReplyListener = std::function<void(const platform::HttpEvent&)>;

class ResponseCache {
  public:
    // How a request goes out (the platform's HTTP client in the game, a fake in tests).
    using Sender = std::function<void(platform::HttpRequest, platform::Http::Callback)>;
    // Wall time in whole seconds (the runtime's clock in the game).
    using Clock = std::function<int64_t()>;

    ResponseCache(Sender sender, Clock nowSeconds);
    ~ResponseCache();
    ResponseCache(const ResponseCache&) = delete;
    ResponseCache& operator=(const ResponseCache&) = delete;

    // Opens (creating) the database file, drops and recreates the table and its index.
    // Throws platform::sql::Error when the file cannot be opened.
    void init(const std::string& databasePath);
    bool isOpen() const;

    // True when answered from the cache (the listener has run already); false when the request
    // was sent (the listener runs with the reply as it arrived). A reply is stored when it
    // arrived with a 2xx status and a body; any reply first deletes the key's rows.
    bool cachedRequest(const std::string& url, const std::string& method, ReplyListener listener,
                       const RequestParams& params, int64_t ttlSeconds = 60);
    // Deletes every row whose key contains the fragment (SQL LIKE, so "%" and "_" are wildcards
    // and ASCII letters match in either case). Gives the number of rows deleted.
    int cacheDelete(const std::string& fragment);
    // Rows stored (tests).
    int rowCount() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The run's cache over `http`, in documents/network_cache.db of the current runtime, emptied.
void cachedRequestInit(platform::Http& http);
// Same for tests and tools: any sender and clock, any file.
void cachedRequestInit(ResponseCache::Sender sender, ResponseCache::Clock nowSeconds,
                       const std::string& path);
// The run's cache; throws std::logic_error before cachedRequestInit.
ResponseCache& responseCache();
bool cachedRequest(const std::string& url, const std::string& method, ReplyListener listener,
                   const RequestParams& params, int64_t ttlSeconds = 60);
int cacheDelete(const std::string& fragment);

}  // namespace quillcog
