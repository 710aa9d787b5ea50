/*
 * Turns a picture kind and an id into a local file, downloading it when needed. The options are
 * first checked and made into a file name and a URL; if that fails, the caller gets the default
 * picture. Otherwise a request joins a running transfer, takes the stored file or starts a
 * download, in that order. Waiting callbacks are kept per runtime under the local path, and
 * finish() hands them all the same result. A downloaded file is kept only if it starts like a
 * picture.
 */
#include "game/modules/image_cache.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "game/context.h"
#include "game/globals.h"
#include "game/modules/dorv.h"
#include "game/modules/server_api.h"
#include "platform/config.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace game {

namespace {

// Downloads in flight of one runtime, by local path: later calls for the same picture wait on
// the running transfer instead of writing a second one into the same file.
struct InFlight {
    struct Entry {
        // The client that runs the transfer; it is compared by address before a later request
        // joins.
        platform::Http* http = nullptr;
        std::vector<ImagePathCallback> waiters;
    };
    std::map<std::string, Entry> byPath;
};

InFlight& inFlight(platform::Runtime& rt) {
    return dorv::detail::perRuntime<InFlight>(rt);
}

// The prefix becomes part of a file name and a URL, so only a to z and the underscore are let
// through, 1 to 32 characters. That rules out slashes and dots.
bool plainPrefix(const std::string& p) {
    if (p.empty() || p.size() > 32) return false;
    for (char c : p)
        if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
    return true;
}

// A folder set in the context goes before the runtime's own, unless it is empty.
std::string documentsFolder() {
    if (hasContext() && ctx().folders && !ctx().folders->documents.empty()) return ctx().folders->documents;
    return platform::runtime().folders.documents;
}

std::string imageStorePath() {
    if (hasContext() && ctx().config)
        return ctx().config->str("server.image_store_path", "/static/quorvane/");
    return "/static/quorvane/";
}

// A prefix that fails the check is replaced by "avatar", so it never gets into a resource path.
ImagePath fallback(const std::string& prefix) {
    return {image_cache::defaultImage(plainPrefix(prefix) ? prefix : "avatar"), platform::BaseDir::Resource,
            true};
}

// A picture file begins like one: a body that is an error page or junk is not kept.
bool looksLikePicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    // The count tells how much was really read. A missing or empty file gives 0 and fails each
    // test below.
    auto n = in.gcount();
    auto u = [&](int i) { return static_cast<unsigned char>(head[i]); };
    if (n >= 8 && u(0) == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') return true;
    if (n >= 3 && u(0) == 0xFF && u(1) == 0xD8 && u(2) == 0xFF) return true;
    if (n >= 6 && std::string(head, 4) == "GIF8") return true;
    if (n >= 12 && std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "WEBP") return true;
    return false;
}

// The waiters are moved out and the entry is erased before any callback runs, so a callback may
// ask for the same picture again and start a new transfer. An unknown key does nothing.
void finish(platform::Runtime& rt, const std::string& key, const ImagePath& result) {
    auto& map = inFlight(rt).byPath;
    auto it = map.find(key);
    if (it == map.end()) return;
    auto waiters = std::move(it->second.waiters);
    map.erase(it);
    for (auto& cb : waiters)
        if (cb) cb(result);
}

}  // namespace

ImagePathOptions ImagePathOptions::fromJson(const nlohmann::json& options) {
    ImagePathOptions o;
    if (!options.is_object()) return o;
    o.id = platform::json::field(options, "id");
    const auto& prefix = platform::json::field(options, "img_prefix");
    if (prefix.is_string() && !prefix.get_ref<const std::string&>().empty())
        o.img_prefix = prefix.get<std::string>();
    const auto& nc = platform::json::field(options, "no_cache");
    // Only a JSON true counts; a number or a text such as "true" leaves the cache in use.
    o.no_cache = nc.is_boolean() && nc.get<bool>();
    return o;
}

namespace image_cache {

std::optional<std::string> idDigits(const nlohmann::json& id) {
    std::string digits;
    if (id.is_number_unsigned()) {
        digits = std::to_string(id.get<unsigned long long>());
    } else if (id.is_number_integer()) {
        long long n = id.get<long long>();
        if (n <= 0) return std::nullopt;
        digits = std::to_string(n);
    } else if (id.is_number_float()) {
        double d = id.get<double>();
        // The range is checked before the cast, which would be undefined for a value too large.
        // The negated test also turns away NaN. So 5.0 gives "5", while 5.5 gives nothing.
        if (!(d >= 1 && d < 1e18) || d != static_cast<double>(static_cast<long long>(d))) return std::nullopt;
        digits = std::to_string(static_cast<long long>(d));
    } else if (id.is_string()) {
        const std::string& s = id.get_ref<const std::string&>();
        if (s.empty()) return std::nullopt;
        for (char c : s)
            if (c < '0' || c > '9') return std::nullopt;
        // Leading zeros are cut so that "007" and 7 lead to the same file and URL.
        size_t first = s.find_first_not_of('0');
        if (first == std::string::npos) return std::nullopt;  // "0", "000"
        digits = s.substr(first);
    } else {
        return std::nullopt;
    }
    if (digits.empty() || digits.size() > 18 || digits == "0") return std::nullopt;
    return digits;
}

std::string defaultImage(const std::string& prefix) {
    return "images/" + prefix + "_default" + g().graphicsX2 + ".png";
}

std::optional<Names> namesFor(const ImagePathOptions& options) {
    const std::string prefix = options.img_prefix.empty() ? "avatar" : options.img_prefix;
    if (!plainPrefix(prefix)) return std::nullopt;
    auto digits = idDigits(options.id);
    if (!digits) return std::nullopt;
    Names n;
    n.file = prefix + *digits + "." + (prefix == "party" ? "png" : "jpg");
    // The first three digits name the nested folders, so short ids are padded on the left. Id 5
    // becomes "005" and gives 0/0/5/avatar5.jpg; id 1234 gives 1/2/3/avatar1234.jpg.
    std::string folders = *digits;
    while (folders.size() < 3) folders = "0" + folders;
    std::string store = imageStorePath();
    // The configured path may come without its final slash.
    if (store.empty() || store.back() != '/') store += '/';
    n.remoteUrl = server_api_detail::baseUrl() + store + folders.substr(0, 1) + "/" + folders.substr(1, 1) +
                  "/" + folders.substr(2, 1) + "/" + n.file;
    return n;
}

}  // namespace image_cache

void getImagePath(const nlohmann::json& options, ImagePathCallback callback) {
    getImagePath(ImagePathOptions::fromJson(options), std::move(callback));
}

void getImagePath(const ImagePathOptions& options, ImagePathCallback callback) {
    const std::string prefix = options.img_prefix.empty() ? "avatar" : options.img_prefix;
    auto names = image_cache::namesFor(options);
    if (!names) {
        if (callback) callback(fallback(prefix));
        return;
    }
    const std::string folder = documentsFolder();
    const std::string local = platform::Folders::join(folder, names->file);
    if (local.empty()) {
        if (callback) callback(fallback(prefix));
        return;
    }
    const ImagePath stored{names->file, platform::BaseDir::Documents, false};

    platform::Runtime& rt = platform::runtime();
    auto& map = inFlight(rt).byPath;
    platform::Http& http = serverHttp();
    // Looked up before the file check, because a file that is still being written would otherwise
    // pass for a stored picture.
    auto running = map.find(local);
    if (running != map.end() && running->second.http == &http) {
        // The running transfer brings a fresh copy: it serves a no_cache request as well.
        running->second.waiters.push_back(std::move(callback));
        return;
    }

    std::error_code ec;
    if (std::filesystem::exists(local, ec) && !options.no_cache) {
        if (callback) callback(stored);
        return;
    }
    // The old file goes, and so does any image loaded from it, before the new copy arrives under
    // the same path.
    std::filesystem::remove(local, ec);
    rt.images.forget(local);

    // The entry is made before the download starts, so finish() finds it even if the transfer ends
    // at once.
    auto& entry = map[local];
    entry.http = &http;
    entry.waiters.push_back(std::move(callback));
    const ImagePath dflt = fallback(prefix);
    http.download(names->remoteUrl, folder, names->file,
                  [rt = &rt, local, stored, dflt](const platform::DownloadEvent& e) {
                      // Progress events are passed over; the waiters are answered only at the end.
                      if (e.phase != platform::DownloadEvent::Phase::Ended) return;
                      bool ok = !e.isError && e.status == 200 && looksLikePicture(local);
                      if (!ok) {
                          // A rejected body is deleted, or the next call would find the file and
                          // take it for a stored picture.
                          std::error_code rmEc;
                          std::filesystem::remove(local, rmEc);
                          dorv::decoratedPrint("image cache: download failed", e.status);
                      }
                      // Done for both outcomes, so the next display object reads the file as it
                      // now is.
                      rt->images.forget(local);
                      finish(*rt, local, ok ? stored : dflt);
                  });
}

}  // namespace game
