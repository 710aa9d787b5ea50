// Pixels in memory: premultiplied ARGB32 rows (Cairo's layout), with a cache of decoded image
// files shared by every object that shows the same file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct Bitmap {
    int width = 0, height = 0;
    int stride = 0;               // bytes per row
    std::vector<uint8_t> pixels;  // stride * height bytes
    bool savePng(const std::string& path) const;
    static std::shared_ptr<Bitmap> loadPng(const std::string& path);  // nullptr on failure
};

// Decoded image files by absolute path. A failed load is remembered (and logged once).
class ImageCache {
  public:
    std::shared_ptr<Bitmap> get(const std::string& absolutePath);
    // Forgets a file (after a download replaced it).
    void forget(const std::string& absolutePath);
    void clear();

  private:
    std::unordered_map<std::string, std::shared_ptr<Bitmap>> entries_;  // nullptr: failed
};

}  // namespace platform
