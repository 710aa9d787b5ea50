// Non-blocking HTTP client on libcurl's multi interface. Nothing here blocks: a call only queues a
// transfer, and poll(), which the event loop calls once per frame, moves the transfers on and runs
// the callbacks of those that ended. Callbacks never run inside request()/download()/upload(),
// only from poll(). Destroying the client abandons its transfers without calling back.
//
//   request()   one exchange; the body of the reply comes back as text
//   download()  body written to folder/<name>.part, renamed to <name> only when whole and 2xx
//   upload()    a file sent as the request body, with custom headers
//   cancel()    by handle; a cancelled transfer never calls back
//   setConnected(false) makes every new transfer fail at once (delivered on the next poll)
//
// Every transfer is bounded: a total deadline (real time inside libcurl, and also on the clock
// given to setClock, so a virtual clock ends a never-ending transfer deterministically) and a
// cap on the bytes of its reply or file. Beyond either it ends as an error. Only the headers
// given are sent, besides what HTTP itself needs (Host, Content-Length): no default Accept.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Clock;

inline constexpr long kDefaultRequestTimeoutMs = 30000;
inline constexpr long kDefaultDownloadTimeoutMs = 60000;
inline constexpr long kDefaultUploadTimeoutMs = 60000;
inline constexpr int64_t kDefaultMaxReplyBytes = 4 << 20;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE, HEAD ...
    std::string url;
    HttpHeaders headers;
    std::string body;        // sent for every method but GET and HEAD when not empty
    long timeoutMs = kDefaultRequestTimeoutMs;   // whole transfer; 0 or less: the default
    int64_t maxBytes = kDefaultMaxReplyBytes;    // reply body; beyond it the request fails
};

// The answer to a request. A reply that arrived is not an error whatever its status (a 404 with
// its body is isError = false, status = 404); isError means no reply: refused connection,
// time-out, DNS failure, connection set off, cancelled by shutdown. Then status is -1.
struct HttpEvent {
    bool isError = false;
    int status = -1;
    std::string response;
    std::string errorMessage;
    std::map<std::string, std::string> responseHeaders;  // names in lower case
};

struct DownloadEvent {
    enum class Phase { Began, Progress, Ended };
    Phase phase = Phase::Began;
    // Began and Progress come from poll() while bytes arrive; a short transfer may go straight
    // to Ended. Ended only: false means the file `path` is complete. A transfer failure or a status other
    // than 2xx is an error and leaves no file (and no .part file) behind.
    bool isError = false;
    int status = -1;
    std::string path;  // folder/name, set on success
    std::string errorMessage;
    int64_t bytesTransferred = 0;
    int64_t bytesEstimated = -1;  // -1 when the server sent no length
};

// The parts of an absolute URL that decide where it leads. Scheme and host in lower case.
struct UrlParts {
    std::string scheme, host;
    int port = -1;  // as written; -1 when the URL names none
    bool hasUserInfo = false;
};
// Nothing for a text that is not an absolute URL with a host.
std::optional<UrlParts> parseUrl(const std::string& url);

// 0 is never a valid handle.
using HttpHandle = uint64_t;

class Http {
  public:
    using Callback = std::function<void(const HttpEvent&)>;
    using DownloadCallback = std::function<void(const DownloadEvent&)>;

    Http();
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    HttpHandle request(HttpRequest req, Callback callback);
    // `filename` must be a plain relative name (no "..", no leading "/"), else the download fails.
    // A file longer than maxBytes fails and leaves nothing behind. timeoutMs 0 or less: default.
    HttpHandle download(const std::string& url, const std::string& folder, const std::string& filename,
                        DownloadCallback callback, HttpHeaders headers = {}, long timeoutMs = 0,
                        int64_t maxBytes = kDefaultMaxReplyBytes);
    // Sends the file's bytes as the body of `method` (POST by default). A missing file fails.
    HttpHandle upload(const std::string& url, const std::string& filePath, HttpHeaders headers,
                      Callback callback, const std::string& method = "POST",
                      long timeoutMs = kDefaultUploadTimeoutMs);

    // True when the transfer was still pending; its callback will not run. Stale handles: false.
    bool cancel(HttpHandle handle);
    void cancelAll();

    // Moves transfers on and runs the callbacks of those that ended. Never blocks. A poll() from
    // inside a callback does nothing.
    void poll();
    // Waits up to maxWaitMs for network activity (headless loops, tests); returns at once when
    // something is ready. Runs no callback; call poll() after it.
    void waitForActivity(int maxWaitMs);
    // Transfers started and not yet delivered or cancelled.
    size_t pending() const;

    // The connection status: when off, new transfers fail with an error event.
    void setConnected(bool on) { connected_ = on; }
    bool connected() const { return connected_; }
    // Deadlines are also measured on this clock (not owned; it must outlive the client).
    void setClock(const Clock* clock) { clock_ = clock; }
    // A PEM file of the authorities https peers are checked against, in place of the system's
    // bundle (a loopback test peer's own certificate). Empty: the system's.
    void setCaFile(std::string path) { caFile_ = std::move(path); }

    struct Transfer;  // one transfer in flight; opaque outside http.cpp

  private:
    HttpHandle start(std::unique_ptr<Transfer> t);
    void finish(Transfer& t, int curlCode);
    void deliver(std::unique_ptr<Transfer> t);
    static void release(Transfer& t, bool keepFile);

    void expireOverdue();

    void* multi_ = nullptr;  // CURLM*
    const Clock* clock_ = nullptr;
    std::string caFile_;
    bool connected_ = true;
    bool polling_ = false;
    HttpHandle nextHandle_ = 1;
    std::map<HttpHandle, std::unique_ptr<Transfer>> active_;
    std::vector<HttpHandle> failedEarly_;  // to be delivered as errors on the next poll
};

}  // namespace platform
