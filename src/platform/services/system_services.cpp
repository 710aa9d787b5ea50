/*
 * Records popup, link and photo-picker requests and answers them from scripted fields. Popups and
 * the picker queue their reply, so the listener runs later and not inside the call. Links has no
 * reply: it checks the URL, may start a process, and keeps its pid until poll() collects it.
 */
#include "platform/services/system_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/log.h"
#include "platform/runtime.h"

// POSIX has the program declare this itself; it hands our environment to the launched process.
extern char** environ;

namespace platform {

// ---- popups --------------------------------------------------------------------------------

Popups::Popups(Runtime& rt, Deferred& later) : rt_(rt), later_(later) {}

bool Popups::showPopup(const std::string& kind, nlohmann::json options,
                       std::function<void(const PopupEvent&)> listener) {
    const bool shown = canShowPopup(kind);
    record("showPopup", {{"kind", kind}, {"options", options}, {"shown", shown}});
    if (!shown) return false;
    PopupEvent e;
    e.type = kind;
    if (kind == "requestAppPermission") {
        std::vector<std::string> asked;
        // One string or an array of strings is accepted and anything else is ignored, so the list
        // may stay empty. The conditional yields a temporary, which the reference keeps alive.
        const auto& p = options.is_object() && options.contains("appPermission") ? options["appPermission"]
                                                                                 : nlohmann::json();
        if (p.is_string()) asked.push_back(p.get<std::string>());
        if (p.is_array())
            for (auto& v : p)
                if (v.is_string()) asked.push_back(v.get<std::string>());
        // One answer covers the whole list: with "granted", two requested permissions both end up
        // granted; any other text denies both.
        e.action = permissionAnswer == "granted" ? "granted" : "denied";
        e.completed = true;
        (e.action == "granted" ? e.grantedAppPermissions : e.deniedAppPermissions) = asked;
    } else {
        e.action = shareAction;
        e.completed = shareAction == "sent";
    }
    // The event is copied into the closure, so changing the script after this point does not alter
    // the reply.
    later_.push([listener, e] {
        if (listener) listener(e);
    });
    return true;
}

// ---- links ---------------------------------------------------------------------------------

namespace {

// Judges the form only: "mailto:x" passes, while "x", ":x" and "1a:b" are refused. A leading "-"
// could be taken for an option by the launcher.
bool acceptableUrl(const std::string& url) {
    if (url.empty() || url.front() == '-') return false;
    // unsigned char keeps UTF-8 bytes from turning negative and matching the control-character
    // test.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = url[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

Links::Links(Runtime& rt) : rt_(rt) {}

Links::~Links() {
    // Reap what has ended; a launcher still running is left to init.
    poll();
}

bool Links::openURL(const std::string& url) {
    const bool ok = acceptableUrl(url);
    record("openURL", {{"url", url}, {"accepted", ok}, {"launch", launch && ok}});
    if (!ok) {
        logLine("openURL: refused a malformed URL");
        return false;
    }
    opened_.push_back(url);
    if (!launch) return true;
    // The URL is one argv element: no shell ever sees it.
    std::string prog = "xdg-open";
    // The array must end in null, and its pointers refer to prog and url, which both outlive the
    // spawn call.
    std::vector<char*> argv{prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        logLine("openURL: cannot start xdg-open");
        return true;
    }
    // Kept for poll() to wait on; an ended child stays a zombie until its parent collects it.
    children_.push_back(pid);
    return true;
}

void Links::poll() {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](pid_t pid) {
                                       int status = 0;
                                       // WNOHANG returns at once: 0 means still running, so the
                                       // pid stays. The pid itself means it was reaped, and a
                                       // negative result also drops it from the list.
                                       pid_t r = waitpid(pid, &status, WNOHANG);
                                       return r == pid || r < 0;
                                   }),
                    children_.end());
}

// ---- photo picker --------------------------------------------------------------------------

PhotoPicker::PhotoPicker(Runtime& rt, Deferred& later) : rt_(rt), later_(later) {}

void PhotoPicker::show(const std::string& filename, std::function<void(const PhotoPickerEvent&)> listener,
                       BaseDir baseDir) {
    record("show", {{"filename", filename}, {"baseDir", static_cast<int>(baseDir)}});
    PhotoPickerEvent e;
    e.filename = filename;
    e.baseDir = baseDir;
    // The script fields are read when the queue runs, so they may still be set after show(). The
    // closure holds this, so the queue must be emptied before the picker is destroyed.
    later_.push([this, e, listener]() mutable {
        namespace fs = std::filesystem;
        // A name such as "a/b.jpg" or ".." could lead out of the folder that baseDir selects, so
        // it never reaches pathFor().
        const bool plainName = !e.filename.empty() && e.filename.find('/') == std::string::npos &&
                               e.filename != "." && e.filename != "..";
        const std::string target = plainName ? rt_.pathFor(e.filename, e.baseDir) : "";
        std::error_code ec;
        // The first matching reason wins: with no library and a bad name, the message is "No photo
        // library".
        if (!isAvailable)
            e.errorMessage = "No photo library";
        else if (cancels)
            e.errorMessage = "Cancelled";
        else if (target.empty())
            e.errorMessage = "Invalid file name";
        else if (sourcePath.empty() || !fs::is_regular_file(sourcePath, ec))
            e.errorMessage = "No picture to choose";
        else {
            // A failure here is not reported by itself: without the folder, the copy below fails
            // and sets ec.
            fs::create_directories(fs::path(target).parent_path(), ec);
            ec.clear();
            fs::copy_file(sourcePath, target, fs::copy_options::overwrite_existing, ec);
            if (ec)
                e.errorMessage = "Cannot save the picture";
            else
                e.completed = true;
        }
        if (listener) listener(e);
    });
}

}  // namespace platform
