/*
 * Runs HTTP requests, downloads and uploads on one libcurl multi handle, without blocking the
 * caller. The three entry points fill a Transfer and pass it to start, which registers it in
 * active_ and attaches it to curl, or notes why it failed early. Nothing more happens until poll
 * is called: it drives curl, lets finish turn results into events, and lets deliver run the
 * callbacks. Early failures take the same road, so callers get a handle first and the error later.
 * Callbacks may start or cancel transfers, so poll works from lists of handles and looks them up
 * again before use.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace platform {

// All that one transfer owns. curl keeps raw pointers to this object, its body and its error
// buffer, so it must not move in memory while easy exists; it is therefore held by unique_ptr and
// only the pointer changes hands.
struct Http::Transfer {
    enum class Kind { Request, Download, Upload };
    Kind kind = Kind::Request;
    HttpHandle handle = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string body;  // curl reads the request body from here, so it lives with the transfer
    Callback callback;
    DownloadCallback downloadCallback;

    HttpEvent event;
    std::string earlyError;  // set when the transfer failed before reaching the network
    // curl writes its message here; an empty string makes finish use the general text for the
    // code.
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    FILE* out = nullptr;  // download target (.part)
    FILE* in = nullptr;   // upload source
    std::string partPath, finalPath;
    // True while easy is attached to the multi handle, from which it must be detached before it is
    // cleaned up.
    bool inMulti = false;
    bool began = false;
    // Download progress in bytes. A total of -1 means unknown; reported starts at -1 so that even
    // a count of 0 is reported once.
    int64_t now = 0, total = -1, reported = -1;

    // Bounds: bytes of body (and of headers) taken so far, and the deadline on the client's clock.
    int64_t maxBytes = kDefaultMaxReplyBytes;
    int64_t bodyBytes = 0, headerBytes = 0;
    bool tooLarge = false;
    long timeoutMs = 0;
    double startMs = 0;
    std::string caFile;
};

namespace {

void globalInit() {
    // Lets several clients share a single global initialisation, whichever thread creates the
    // first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The headers of one reply (redirects and interim replies included) stay below this.
constexpr int64_t kMaxHeaderBytes = 64 * 1024;

// False (and the transfer marked) when `n` more body bytes would pass the cap.
bool takeBody(Http::Transfer& t, size_t n) {
    // Compares with the room left, which cannot overflow as a sum could. With a cap of 100 and 90
    // bytes taken, 10 more pass and 11 are refused, leaving bodyBytes at 90.
    if (static_cast<int64_t>(n) > t.maxBytes - t.bodyBytes) {
        t.tooLarge = true;
        return false;
    }
    t.bodyBytes += static_cast<int64_t>(n);
    return true;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Http::Transfer*>(user);
    if (!takeBody(*t, size * n)) return 0;  // ends the transfer with a write error
    t->event.response.append(data, size * n);
    return size * n;
}

size_t onFileBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Http::Transfer*>(user);
    if (!takeBody(*t, size * n)) return 0;
    // A short count, for instance on a full disk, differs from what curl handed over and ends the
    // transfer with a write error.
    return std::fwrite(data, 1, size * n, t->out);
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Http::Transfer*>(user);
    // Not reset when a new response begins, so a chain of redirects shares one limit.
    t->headerBytes += static_cast<int64_t>(size * n);
    if (t->headerBytes > kMaxHeaderBytes) {
        t->tooLarge = true;
        return 0;
    }
    auto* headers = &t->event.responseHeaders;
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear();  // a new response (after a redirect or a 100) starts afresh
        return size * n;
    }
    size_t colon = line.find(':');
    // Skips the blank line that closes the headers.
    if (colon == std::string::npos) return size * n;
    std::string name = line.substr(0, colon);
    // Names are stored in lower case, so lookups must use lower case too. A repeated header keeps
    // its last value.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // Trims the value. For "X-A:" followed only by the line end, b is at the line end and e at the
    // colon, so e < b and the value is empty.
    size_t b = line.find_first_not_of(" \t", colon + 1);
    size_t e = line.find_last_not_of(" \t\r\n");
    (*headers)[name] = (b == std::string::npos || e < b) ? "" : line.substr(b, e - b + 1);
    return size * n;
}

int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Http::Transfer*>(user);
    t->now = dlNow;
    // curl reports 0 while the length is unknown.
    t->total = dlTotal > 0 ? dlTotal : -1;
    // Any other value would make curl abort the transfer.
    return 0;
}

// A line break in a name or value would start another header line in the request, and a colon in
// the name would shift where the value begins.
bool safeHeader(const std::pair<std::string, std::string>& h) {
    auto bad = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    return !h.first.empty() && !bad(h.first) && !bad(h.second) && h.first.find(':') == std::string::npos;
}

bool sameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

Http::Http() {
    globalInit();
    multi_ = curl_multi_init();
}

Http::~Http() {
    // Transfers still open are dropped without their callbacks. They are detached and cleaned up
    // before the multi handle itself goes.
    for (auto& [h, t] : active_) {
        if (t->inMulti) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        release(*t, false);
    }
    active_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// Frees the curl and file resources but leaves the event for deliver. Pointers are cleared on the
// way, so a second call does not free them again.
void Http::release(Transfer& t, bool keepFile) {
    if (t.out) {
        std::fclose(t.out);
        t.out = nullptr;
    }
    if (t.in) {
        std::fclose(t.in);
        t.in = nullptr;
    }
    // Comes after the file is closed. partPath is set only when this transfer opened the file, so
    // a refused download deletes nothing.
    if (!keepFile && !t.partPath.empty()) {
        std::error_code ec;
        fs::remove(t.partPath, ec);
    }
    if (t.easy) {
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    // Freed after the easy handle, which refers to the list without copying it.
    curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
}

// Returns a valid handle even for a transfer that has already failed; the next poll reports the
// failure through the callback.
HttpHandle Http::start(std::unique_ptr<Transfer> t) {
    HttpHandle h = nextHandle_++;
    t->handle = h;
    // Stays valid after the move below, which hands over the pointer and not the object.
    Transfer& tr = *t;
    active_.emplace(h, std::move(t));
    // An error found earlier is kept, as it is the more specific one.
    if (!connected_ && tr.earlyError.empty()) tr.earlyError = "no connection";
    if (tr.earlyError.empty()) {
        if (curl_multi_add_handle(static_cast<CURLM*>(multi_), tr.easy) == CURLM_OK)
            tr.inMulti = true;
        else
            tr.earlyError = "cannot start transfer";
    }
    tr.startMs = clock_ ? clock_->nowMs() : 0;
    if (!tr.earlyError.empty()) failedEarly_.push_back(h);
    return h;
}

namespace {

// Options common to every kind of transfer.
CURL* makeEasy(Http::Transfer& t, const std::string& url, const HttpHeaders& headers, long timeoutMs) {
    t.timeoutMs = timeoutMs;
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for timeouts, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Lets poll get from a finished easy handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Server data can name URLs; never let one reach local files or other protocols.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (!t.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, t.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Connecting gets at most 15 seconds of the total: a limit of 60000 ms gives 15000, one of
    // 5000 stays 5000.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 15000L));
    // The whole transfer, however slowly the peer keeps it alive.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    // An announced length over the cap fails before any body arrives.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // libcurl's own defaults would add to the headers the caller gave exactly.
    bool given[3] = {false, false, false};
    const char* defaults[3] = {"Accept", "Content-Type", "Expect"};
    for (const auto& h : headers)
        for (int i = 0; i < 3; ++i) given[i] = given[i] || sameName(h.first, defaults[i]);
    // A name with a colon and no value tells curl to leave that header out. A caller who gives
    // only "Accept" gets "Content-Type:" and "Expect:" added here.
    for (int i = 0; i < 3; ++i)
        if (!given[i]) t.headerList = curl_slist_append(t.headerList, (std::string(defaults[i]) + ":").c_str());
    for (const auto& h : headers) {
        if (!safeHeader(h)) {
            logLine("http: dropped a malformed request header");
            continue;
        }
        // "Name;" is curl's notation for sending a header with an empty value; "Name:" would
        // remove it instead.
        std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    return e;
}

}  // namespace

HttpHandle Http::request(HttpRequest req, Callback callback) {
    auto t = std::make_unique<Transfer>();
    t->caFile = caFile_;
    t->kind = Transfer::Kind::Request;
    t->callback = std::move(callback);
    // Moved into the transfer before curl sees it, because CURLOPT_POSTFIELDS keeps the pointer
    // and makes no copy.
    t->body = std::move(req.body);
    // A negative cap counts as 0, with which takeBody refuses any body byte.
    t->maxBytes = std::max<int64_t>(0, req.maxBytes);
    t->easy = makeEasy(*t, req.url, req.headers, req.timeoutMs > 0 ? req.timeoutMs : kDefaultRequestTimeoutMs);
    if (!t->easy) {
        t->earlyError = "cannot create transfer";
        return start(std::move(t));
    }
    CURL* e = t->easy;
    std::string method = req.method;
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (method == "HEAD") {
        // Without this curl would wait for a body that a HEAD reply does not have.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        // POST follows from setting the post fields; other methods replace the method name. A GET
        // reaches neither option, so a body given with it is not sent.
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!t->body.empty() || method == "POST") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
            // The explicit size allows zero bytes in the body, and makes an empty POST announce
            // length 0.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        }
    }
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    return start(std::move(t));
}

HttpHandle Http::download(const std::string& url, const std::string& folder, const std::string& filename,
                          DownloadCallback callback, HttpHeaders headers, long timeoutMs, int64_t maxBytes) {
    auto t = std::make_unique<Transfer>();
    t->caFile = caFile_;
    t->kind = Transfer::Kind::Download;
    t->downloadCallback = std::move(callback);
    // One plain name: never a path, never the folder itself.
    bool plain = !filename.empty() && filename.find('/') == std::string::npos;
    std::string target = plain ? Folders::join(folder, filename) : "";
    // An empty target stands for a name that is not plain as well as for an empty result of join.
    if (target.empty() || folder.empty()) {
        t->earlyError = "refused file name";
        return start(std::move(t));
    }
    t->finalPath = target;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Writes to a side file, which finish renames once the download has succeeded, so a partial
    // file does not appear under the final name.
    t->out = std::fopen((target + ".part").c_str(), "wb");
    if (!t->out) {
        t->earlyError = "cannot write " + target + ".part";
        return start(std::move(t));
    }
    t->partPath = target + ".part";
    // Set before makeEasy, which passes the cap on to curl.
    t->maxBytes = std::max<int64_t>(0, maxBytes);
    t->easy = makeEasy(*t, url, headers, timeoutMs > 0 ? timeoutMs : kDefaultDownloadTimeoutMs);
    if (!t->easy) {
        t->earlyError = "cannot create transfer";
        return start(std::move(t));
    }
    CURL* e = t->easy;
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onFileBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    // curl calls the progress function only when this is 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    // Error statuses still end the transfer normally; the status decides the file's fate.
    return start(std::move(t));
}

HttpHandle Http::upload(const std::string& url, const std::string& filePath, HttpHeaders headers,
                        Callback callback, const std::string& method, long timeoutMs) {
    auto t = std::make_unique<Transfer>();
    t->caFile = caFile_;
    t->kind = Transfer::Kind::Upload;
    t->callback = std::move(callback);
    std::error_code ec;
    auto size = fs::file_size(filePath, ec);
    // The file is opened only if its size could be read. From here the transfer owns it, and
    // release closes it.
    if (ec || !(t->in = std::fopen(filePath.c_str(), "rb"))) {
        t->earlyError = "cannot read " + filePath;
        return start(std::move(t));
    }
    // No "Expect: 100-continue" (small servers never answer it): makeEasy drops curl's default.
    t->easy = makeEasy(*t, url, headers, timeoutMs > 0 ? timeoutMs : kDefaultUploadTimeoutMs);
    if (!t->easy) {
        t->earlyError = "cannot create transfer";
        return start(std::move(t));
    }
    CURL* e = t->easy;
    // Makes curl read the body from the file and send PUT, so another method only replaces the
    // name. Unlike in request, the method is used in the case given.
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READDATA, t->in);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    std::string m = method.empty() ? "POST" : method;
    if (m != "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    return start(std::move(t));
}

// Ends a transfer without running its callback and removes an unfinished .part file. Returns false
// for an unknown handle or one already delivered. A handle left in failedEarly_ does no harm,
// since poll skips those no longer in active_.
bool Http::cancel(HttpHandle handle) {
    auto it = active_.find(handle);
    if (it == active_.end()) return false;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    if (t->inMulti) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    release(*t, false);
    return true;
}

void Http::cancelAll() {
    // Handles are collected first, because cancel erases from the map being walked.
    std::vector<HttpHandle> handles;
    for (auto& [h, t] : active_) handles.push_back(h);
    for (auto h : handles) cancel(h);
}

size_t Http::pending() const {
    // Also counts early failures whose callback has not run yet.
    return active_.size();
}

// Turns curl's result into the event and releases the curl handle and files; the callback is left
// to deliver. A status such as 404 is a completed exchange for curl, so a request gets it with
// isError false.
void Http::finish(Transfer& t, int curlCode) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
    t.inMulti = false;
    long status = 0;
    // Must be read before release, which destroys the easy handle.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (curlCode == CURLE_OK) {
        t.event.isError = false;
        t.event.status = static_cast<int>(status);
    } else {
        t.event.isError = true;
        t.event.status = -1;
        t.event.errorMessage =
            t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(static_cast<CURLcode>(curlCode));
        // These causes replace curl's own text: a body refused by takeBody, for example, would
        // otherwise show up as a plain write error.
        if (t.tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED)
            t.event.errorMessage = "reply too large";
        else if (curlCode == CURLE_OPERATION_TIMEDOUT)
            t.event.errorMessage = "transfer deadline passed";
        // Drops a partial body and its memory, so an error event carries no half reply.
        t.event.response.clear();
        t.event.response.shrink_to_fit();
    }
    bool keep = false;
    if (t.kind == Transfer::Kind::Download) {
        // Closing writes out what is still buffered, so a failure here means the file is
        // incomplete even though the transfer went well.
        bool flushed = t.out && std::fclose(t.out) == 0;
        t.out = nullptr;
        if (!t.event.isError && !flushed) {
            t.event.isError = true;
            t.event.errorMessage = "cannot write " + t.partPath;
        }
        // A reply that is not 2xx is a failed download: its body is dropped with the .part file.
        if (!t.event.isError && (status < 200 || status > 299))
            t.event.errorMessage = "HTTP status " + std::to_string(status);
        else if (!t.event.isError) {
            std::error_code ec;
            fs::rename(t.partPath, t.finalPath, ec);
            if (ec) {
                t.event.isError = true;
                t.event.errorMessage = "cannot rename to " + t.finalPath + ": " + ec.message();
            } else {
                // The data now has its final name, so release has no .part file to remove.
                keep = true;
            }
        }
    }
    release(t, keep);
}

// Takes the transfer after it has left active_, so the callback can start or cancel others freely.
// Early failures never passed through finish and are released here.
void Http::deliver(std::unique_ptr<Transfer> t) {
    if (!t->earlyError.empty()) {
        release(*t, false);
        t->event.isError = true;
        t->event.status = -1;
        t->event.errorMessage = t->earlyError;
    }
    if (t->kind == Transfer::Kind::Download) {
        DownloadEvent ev;
        ev.phase = DownloadEvent::Phase::Ended;
        ev.status = t->event.status;
        ev.errorMessage = t->event.errorMessage;
        // finish leaves isError false for a status such as 404 and sets only the message; here
        // that becomes a failed download that still carries status 404.
        ev.isError = t->event.isError || !t->event.errorMessage.empty();
        ev.path = ev.isError ? "" : t->finalPath;
        ev.bytesTransferred = t->now;
        ev.bytesEstimated = t->total;
        if (t->downloadCallback) t->downloadCallback(ev);
    } else if (t->callback) {
        t->callback(t->event);
    }
}

void Http::poll() {
    // A callback that calls poll returns at once, so curl is not driven from inside its own
    // results.
    if (polling_) return;
    polling_ = true;
    // Clears the flag on all ways out, including an exception thrown by a callback.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{polling_};
    // Early failures first: they were queued before anything that finishes in this poll.
    expireOverdue();
    // Taken over by swap, so failures caused by callbacks of this poll wait for the next one.
    std::vector<HttpHandle> early;
    early.swap(failedEarly_);

    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &running);

    std::vector<HttpHandle> ended = early;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) continue;
        // Copied before finish, because detaching the handle makes msg invalid.
        CURLcode code = msg->data.result;
        HttpHandle h = t->handle;
        finish(*t, code);
        ended.push_back(h);
    }

    // Progress of the downloads still running (callbacks may cancel or start transfers).
    std::vector<HttpHandle> downloads;
    // Downloads that ended above are left out, since release has cleared their easy handle.
    for (auto& [h, t] : active_)
        if (t->kind == Transfer::Kind::Download && t->earlyError.empty() && t->easy) downloads.push_back(h);
    for (auto h : downloads) {
        auto it = active_.find(h);
        if (it == active_.end()) continue;
        Transfer& t = *it->second;
        DownloadEvent ev;
        ev.bytesTransferred = t.now;
        ev.bytesEstimated = t.total;
        // The first poll that sees the download running sends Began. Later ones send Progress when
        // the byte count has changed, and nothing otherwise.
        if (!t.began) {
            t.began = true;
            ev.phase = DownloadEvent::Phase::Began;
        } else if (t.now != t.reported) {
            t.reported = t.now;
            ev.phase = DownloadEvent::Phase::Progress;
        } else {
            continue;
        }
        // A copy, because the callback may cancel its own download, which would destroy the
        // function while it runs.
        auto cb = t.downloadCallback;
        if (cb) cb(ev);
    }

    for (auto h : ended) {
        auto it = active_.find(h);
        if (it == active_.end()) continue;  // cancelled by an earlier callback of this poll
        std::unique_ptr<Transfer> t = std::move(it->second);
        // Erased before delivery, so within its own callback the transfer is no longer pending and
        // cancelling it returns false.
        active_.erase(it);
        deliver(std::move(t));
    }
}

// Applies the deadline on the client's clock, beside curl's own timer in real time. A transfer
// started at 1000 with 5000 ms expires in the first poll at 6000 or later. It must run before poll
// takes over failedEarly_ for the failure to be delivered in that same poll.
void Http::expireOverdue() {
    if (!clock_) return;
    const double now = clock_->nowMs();
    for (auto& [h, t] : active_) {
        if (!t->inMulti || now - t->startMs < static_cast<double>(t->timeoutMs)) continue;
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        t->inMulti = false;
        t->earlyError = "transfer deadline passed";
        // Only queued here; erasing it now would disturb the loop over active_.
        failedEarly_.push_back(h);
    }
}

std::optional<UrlParts> parseUrl(const std::string& url) {
    if (url.empty() || url.size() > 8192 || url.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<UrlParts> out;
    // Schemes that curl cannot transfer are accepted too, so the caller has to check the scheme.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        auto part = [u](CURLUPart which) -> std::optional<std::string> {
            char* text = nullptr;
            if (curl_url_get(u, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
            // Copied, because curl's string must be given back with curl_free.
            std::string s = text;
            curl_free(text);
            return s;
        };
        auto scheme = part(CURLUPART_SCHEME);
        auto host = part(CURLUPART_HOST);
        if (scheme && host && !host->empty()) {
            UrlParts p;
            p.scheme = *scheme;
            p.host = *host;
            auto lower = [](std::string& s) {
                std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
            };
            lower(p.scheme);
            lower(p.host);
            // Set only if the URL names a port; a scheme's usual port is not filled in.
            if (auto port = part(CURLUPART_PORT)) p.port = std::atoi(port->c_str());
            p.hasUserInfo = part(CURLUPART_USER).has_value() || part(CURLUPART_PASSWORD).has_value();
            out = p;
        }
    }
    curl_url_cleanup(u);
    return out;
}

void Http::waitForActivity(int maxWaitMs) {
    // Returns at once when poll already has failures to deliver, or when no transfer is open and
    // the wait would only use up its time.
    if (!failedEarly_.empty() || active_.empty()) return;
    // Only waits; results and callbacks need a poll afterwards.
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, std::max(0, maxWaitMs), nullptr);
}

}  // namespace platform
