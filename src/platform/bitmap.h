// Pixels in memory: premultiplied ARGB32 rows (Cairo's layout), with a cache of decoded image
// files shared by every object that shows the same file. The cache belongs to one loop thread;
// a file asked for ahead of time is decoded on a worker thread that runs only when the machine
// is otherwise idle, and the cache waits for it when the pixels are wanted first.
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
    struct Pending {
        std::thread worker;
        std::shared_ptr<Bitmap> bitmap;  // written by the worker, read after join
        std::atomic<bool> cancel{false};  // nobody will want the pixels: stop early
    };
    std::shared_ptr<Bitmap> store(const std::string& absolutePath, std::shared_ptr<Bitmap> bmp);
    void drop(const std::string& absolutePath);

    std::unordered_map<std::string, std::shared_ptr<Bitmap>> entries_;  // nullptr: failed
    std::unordered_map<std::string, std::unique_ptr<Pending>> pending_;
};

}  // namespace platform
