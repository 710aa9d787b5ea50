// Pixels in memory: premultiplied ARGB32 rows (Cairo's layout), with a cache of decoded image
// files shared by every object that shows the same file. The cache belongs to one loop thread;
// a file asked for ahead of time is decoded on a worker thread of the lowest priority, and when
// the pixels are wanted before it is done, they are decoded on the spot instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

struct Bitmap {
    int width = 0, height = 0;
    int stride = 0;               // bytes per row
    std::vector<uint8_t> pixels;  // stride * height bytes
    // Straight-alpha PNG (RGB when every pixel is opaque) at a fast compression level: a
    // screenshot must not stall the frame that takes it.
    bool savePng(const std::string& path) const;
    static std::shared_ptr<Bitmap> loadPng(const std::string& path);  // nullptr on failure
};

// Decoded image files by absolute path. A failed load is remembered (and logged once).
class ImageCache {
  public:
    ImageCache() = default;
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    std::shared_ptr<Bitmap> get(const std::string& absolutePath);
    // Starts decoding a file that will be wanted later, off the loop thread. Harmless when the
    // file is already decoded or on its way.
    void prefetch(const std::string& absolutePath);
    // Forgets a file (after a download replaced it).
    void forget(const std::string& absolutePath);
    void clear();

  private:
    // Shared by the worker and the cache: a worker the cache gave up on ends on its own.
    struct Decode {
        std::shared_ptr<Bitmap> bitmap;   // written by the worker before `done`
        std::atomic<bool> done{false};
        std::atomic<bool> cancel{false};  // nobody will want the pixels: stop early
    };
    struct Pending {
        std::thread worker;
        std::shared_ptr<Decode> state;
    };
    std::shared_ptr<Bitmap> store(const std::string& absolutePath, std::shared_ptr<Bitmap> bmp);
    static void abandon(Pending& job);

    std::unordered_map<std::string, std::shared_ptr<Bitmap>> entries_;  // nullptr: failed
    std::unordered_map<std::string, Pending> pending_;
};

}  // namespace platform
