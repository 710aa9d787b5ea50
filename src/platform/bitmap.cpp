#include "platform/bitmap.h"

#include <cairo.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/log.h"

namespace platform {

namespace {

const uint32_t* rowOf(const Bitmap& b, int y) {
    return reinterpret_cast<const uint32_t*>(b.pixels.data() + static_cast<size_t>(y) * b.stride);
}

bool isOpaque(const Bitmap& b) {
    for (int y = 0; y < b.height; ++y) {
        const uint32_t* row = rowOf(b, y);
        for (int x = 0; x < b.width; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

// One row as PNG bytes: RGB, or RGBA with the alpha divided out (rounded as Cairo's writer does,
// so a file reads back the same through either).
void packRow(const uint32_t* src, int width, bool opaque, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        uint32_t p = src[x];
        uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (opaque) {
            *out++ = static_cast<uint8_t>(r);
            *out++ = static_cast<uint8_t>(g);
            *out++ = static_cast<uint8_t>(b);
            continue;
        }
        if (a == 0) {
            r = g = b = 0;
        } else {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        *out++ = static_cast<uint8_t>(r);
        *out++ = static_cast<uint8_t>(g);
        *out++ = static_cast<uint8_t>(b);
        *out++ = static_cast<uint8_t>(a);
    }
}

// Failures are values here: libpng's messages stay off the console, its errors jump back.
void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing with a destructor lives in this frame.
bool writePng(FILE* file, const Bitmap& b, bool opaque, uint8_t* rowBuffer) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Level 1 with the "up" filter writes a busy screen about four times faster than zlib's
    // default level trying every filter, for files about a seventh larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(b.width), static_cast<png_uint_32>(b.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < b.height; ++y) {
        packRow(rowOf(b, y), b.width, opaque, rowBuffer);
        png_write_row(png, rowBuffer);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Straight RGBA bytes to premultiplied ARGB32 words, in place, rounded as Cairo's reader does.
void premultiplyRow(uint8_t* row, int width) {
    auto* out = reinterpret_cast<uint32_t*>(row);
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + x * 4;
        uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
        if (a == 0) {
            out[x] = 0;
            continue;
        }
        if (a != 0xff) {
            auto mul = [a](uint32_t c) {
                uint32_t t = a * c + 0x80;
                return (t + (t >> 8)) >> 8;
            };
            r = mul(r), g = mul(g), b = mul(b);
        }
        out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

// Decodes straight into the bitmap's rows, every PNG kind as 8-bit RGBA. `rows` is the caller's
// so that nothing with a destructor lives in a frame libpng may longjmp out of.
bool readPng(FILE* file, Bitmap& bmp, std::vector<uint8_t*>& rows, const std::atomic<bool>* cancel) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
#ifdef PNG_IGNORE_ADLER32
    // Each chunk's CRC already guards the data; zlib's second checksum costs a tenth of a decode.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    // Cairo's own limits on a side, and a bound on the whole: a downloaded file's header must
    // not ask for gigabytes.
    if (w == 0 || h == 0 || w > 32767 || h > 32767 || static_cast<uint64_t>(w) * h > (uint64_t{1} << 26))
        png_error(png, "size");
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    int passes = png_set_interlace_handling(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "layout");

    bmp.width = static_cast<int>(w);
    bmp.height = static_cast<int>(h);
    bmp.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, bmp.width);
    bmp.pixels.resize(static_cast<size_t>(bmp.stride) * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = bmp.pixels.data() + static_cast<size_t>(y) * bmp.stride;
    // Row by row, so that a decode nobody waits for any more stops within a row.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            if (cancel && cancel->load(std::memory_order_relaxed)) png_error(png, "cancelled");
            png_read_row(png, rows[y], nullptr);
        }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    for (png_uint_32 y = 0; y < h; ++y) premultiplyRow(rows[y], bmp.width);
    return true;
}

std::shared_ptr<Bitmap> decodeFile(const std::string& path, const std::atomic<bool>* cancel) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    auto bmp = std::make_shared<Bitmap>();
    std::vector<uint8_t*> rows;
    bool ok = false;
    try {
        ok = readPng(file, *bmp, rows, cancel);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::fclose(file);
    return ok ? bmp : nullptr;
}

// The prefetch worker takes the smallest share of the processor, so it costs the loop thread
// next to nothing even on one core, and still gets on when everything is busy.
void giveWayToEverything() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

}  // namespace

bool Bitmap::savePng(const std::string& path) const {
    if (width <= 0 || height <= 0 || stride < width * 4 || pixels.size() < static_cast<size_t>(stride) * height)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool opaque = isOpaque(*this);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    bool ok = writePng(file, *this, opaque, row.data());
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        // A half-written picture would read as a truncated PNG later; none is better.
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return ok;
}

std::shared_ptr<Bitmap> Bitmap::loadPng(const std::string& path) {
    return decodeFile(path, nullptr);
}

ImageCache::~ImageCache() {
    clear();
}

std::shared_ptr<Bitmap> ImageCache::get(const std::string& absolutePath) {
    auto it = entries_.find(absolutePath);
    if (it != entries_.end()) return it->second;
    if (auto p = pending_.find(absolutePath); p != pending_.end()) {
        Pending& job = p->second;
        std::shared_ptr<Bitmap> bmp;
        if (job.state->done.load(std::memory_order_acquire)) {
            job.worker.join();
            bmp = std::move(job.state->bitmap);
        } else {
            // Waiting on a worker of the lowest priority could take long on a busy machine:
            // it is told to stop, and the pixels are decoded here and now.
            abandon(job);
            bmp = Bitmap::loadPng(absolutePath);
        }
        pending_.erase(p);
        return store(absolutePath, std::move(bmp));
    }
    return store(absolutePath, absolutePath.empty() ? nullptr : Bitmap::loadPng(absolutePath));
}

void ImageCache::prefetch(const std::string& absolutePath) {
    if (absolutePath.empty() || entries_.count(absolutePath) || pending_.count(absolutePath)) return;
    Pending job;
    job.state = std::make_shared<Decode>();
    try {
        job.worker = std::thread([state = job.state, absolutePath] {
            giveWayToEverything();
            state->bitmap = decodeFile(absolutePath, &state->cancel);
            state->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return;  // no thread to be had: get() decodes it when it is wanted
    }
    pending_.emplace(absolutePath, std::move(job));
}

std::shared_ptr<Bitmap> ImageCache::store(const std::string& absolutePath, std::shared_ptr<Bitmap> bmp) {
    if (!bmp) logLine("image: cannot load " + absolutePath);
    entries_.emplace(absolutePath, bmp);
    return bmp;
}

// The worker stops at its next row and ends on its own; it holds nothing but its decode.
void ImageCache::abandon(Pending& job) {
    job.state->cancel = true;
    job.worker.detach();
}

void ImageCache::forget(const std::string& absolutePath) {
    if (auto p = pending_.find(absolutePath); p != pending_.end()) {
        abandon(p->second);
        pending_.erase(p);
    }
    entries_.erase(absolutePath);
}

void ImageCache::clear() {
    for (auto& [path, job] : pending_) abandon(job);
    pending_.clear();
    entries_.clear();
}

}  // namespace platform
