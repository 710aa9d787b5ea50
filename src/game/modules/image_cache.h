// The server image cache: players' photos, party logos and promise photos, resolved by kind and
// id to a local file a display object can be made from. A picture is downloaded once into the
// documents folder and reused on later runs; a missing id or a failed download resolves to the
// kind's default picture among the resources. The only state is the files themselves (plus the
// downloads in flight of the current run).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/display.h"

namespace game {

struct ImagePathOptions {
    // A whole number given as a JSON number or as decimal text; null, 0 or anything that is not
    // plain digits resolves to the default picture without a request.
    nlohmann::json id;
    std::string img_prefix = "avatar";  // "avatar", "party" or "promise"
    bool no_cache = false;              // drop a stored copy and download again

    // Reads an options object tolerantly: anything but an object counts as an empty one.
    static ImagePathOptions fromJson(const nlohmann::json& options);
};

// What the callback receives: the file and its folder, and whether it is the default picture.
struct ImagePath {
    std::string filename;  // relative to baseDir (e.g. "avatar5.jpg", "images/avatar_default.png")
    platform::BaseDir baseDir = platform::BaseDir::Resource;
    bool isDefault = true;
};
using ImagePathCallback = std::function<void(const ImagePath&)>;

// Calls back exactly once: before returning for a stored file or the default picture, else
// when the download ends. Calls for the same picture while it downloads share one transfer.
void getImagePath(const ImagePathOptions& options, ImagePathCallback callback);
void getImagePath(const nlohmann::json& options, ImagePathCallback callback);

namespace image_cache {

// The names derived from the options; nothing when the id names no server picture.
struct Names {
    std::string file;       // prefix + digits + "." + extension
    std::string remoteUrl;  // base URL + "/static/quorvane/" + a/b/c + "/" + file
};
std::optional<Names> namesFor(const ImagePathOptions& options);
// "images/" + prefix + "_default" + graphicsX2 + ".png".
std::string defaultImage(const std::string& prefix);
// The id as plain decimal digits without leading zeros; nothing for 0, a negative, a fraction,
// a text that is not all digits, or more than 18 digits.
std::optional<std::string> idDigits(const nlohmann::json& id);

}  // namespace image_cache
}  // namespace game
