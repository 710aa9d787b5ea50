/*
 * Creates an image object with its path and size filled in and hands the file to the image store
 * for prefetching, after settling which of two file names to use.
 */
#include "game/modules/deferred_image.h"

#include <filesystem>

#include "game/modules/quillcog.h"
#include "platform/runtime.h"

namespace gui {

namespace {

bool fileExists(const std::string& absolutePath) {
    std::error_code ec;
    // The error_code overload makes a failed lookup count as a missing file instead of throwing.
    return !absolutePath.empty() && std::filesystem::exists(absolutePath, ec);
}

}  // namespace

std::shared_ptr<platform::ImageObject> deferredImageRect(const platform::GroupPtr& parent,
                                                         const std::string& path, double width,
                                                         double height) {
    auto& rt = platform::runtime();
    std::string name = path;
    std::string abs = rt.pathFor(name, platform::BaseDir::Resource);
    if (auto at = name.rfind("@2x"); at != std::string::npos && !fileExists(abs)) {
        std::string normal = name.substr(0, at) + name.substr(at + 3);
        if (std::string normalAbs = rt.pathFor(normal, platform::BaseDir::Resource); fileExists(normalAbs)) {
            name = normal;
            abs = normalAbs;
        }
    }
    auto image = platform::ImageObject::create(&rt);
    image->path = name;
    image->w = width;
    image->h = height;
    // A file that is there draws (once decoded); a missing one shows the placeholder as usual.
    image->loaded = fileExists(abs);
    if (image->loaded)
        rt.images.prefetch(abs);
    else
        rt.images.get(abs);  // logs the missing file once, as newImageRect does
    quillcog::setLocked(*image, false);
    // A null parent means the stage.
    if (auto target = parent ? parent : rt.stage()) target->insert(image);
    return image;
}

}  // namespace gui
