// Stand-ins for the system's own popups and hand-offs: share popups ("social", "activity"), the
// app permission popup ("requestAppPermission"), opening a URL, and the photo-library picker.
// Each records what it was asked; answers are scripted and arrive on the next frame.
#pragma once

#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/services/call_log.h"
#include "platform/services/deferred.h"

namespace platform {

class Runtime;

struct PopupEvent {
    std::string type;    // the popup kind
    std::string action;  // share: "sent" or "cancelled"; permission: "granted" or "denied"
    bool completed = false;
    std::vector<std::string> grantedAppPermissions;
    std::vector<std::string> deniedAppPermissions;
};

class Popups : public CallLog {
  public:
    Popups(Runtime& rt, Deferred& later);
    // Script (run settings "services.popups.*").
    std::set<std::string> available{"social", "activity", "requestAppPermission", "appStore", "mail", "sms"};
    std::string shareAction = "sent";          // "share_action": "sent" | "cancelled"
    std::string permissionAnswer = "granted";  // "permission_answer": "granted" | "denied"

    bool canShowPopup(const std::string& kind) const { return available.count(kind) > 0; }
    // Records {kind, options}; false (nothing shown, no answer) for an unavailable kind.
    bool showPopup(const std::string& kind, nlohmann::json options = nlohmann::json::object(),
                   std::function<void(const PopupEvent&)> listener = {});

  private:
    Runtime& rt_;
    Deferred& later_;
};

// Opening a URL in the system (store app, browser). Always recorded; launched with xdg-open
// (posix_spawn, the URL as one argv element, never a shell) only when `launch` is on: a run
// option ("services.launch_urls"), off in tests and headless runs.
class Links : public CallLog {
  public:
    explicit Links(Runtime& rt);
    ~Links();
    bool launch = false;
    // False for a URL without a scheme, with control characters or starting with "-"
    // (recorded as refused); true when it was accepted (and launched, when on).
    bool openURL(const std::string& url);
    const std::vector<std::string>& opened() const { return opened_; }
    // Reaps finished launcher processes.
    void poll();

  private:
    Runtime& rt_;
    std::vector<std::string> opened_;
    std::vector<pid_t> children_;
};

struct PhotoPickerEvent {
    bool completed = false;
    std::string filename;  // as asked
    BaseDir baseDir = BaseDir::Temporary;
    std::string errorMessage;
};

// The photo-library picker: copies the "chosen" picture (sourcePath, from the run setting
// "services.photo_picker.source" or set by a test) into the requested folder under the requested
// plain file name. Cancel, a missing source or a bad name answer completed = false.
class PhotoPicker : public CallLog {
  public:
    PhotoPicker(Runtime& rt, Deferred& later);
    bool isAvailable = true;  // "services.photo_picker.available": the device has a photo library
    std::string sourcePath;   // "services.photo_picker.source"
    bool cancels = false;     // "services.photo_picker.cancel"

    void show(const std::string& filename, std::function<void(const PhotoPickerEvent&)> listener,
              BaseDir baseDir = BaseDir::Temporary);

  private:
    Runtime& rt_;
    Deferred& later_;
};

}  // namespace platform
