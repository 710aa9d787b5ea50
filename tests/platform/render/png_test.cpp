// PNG files in and out: every kind of PNG reads as Cairo reads it, screenshots write straight
// alpha (RGB when opaque) and read back exactly, bad files fail as values; the image cache's
// ahead-of-time decoding gives the same pixels and never outlives the cache.
#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/log.h"
#include "render_support.h"

using namespace platform;
using rendertest::argb;
using rendertest::makeBitmap;
using rendertest::TestRuntime;

namespace {

// One row of the test table: colorType is a libpng PNG_COLOR_TYPE value, and depth is the bits per
// channel, or per index for a palette.
struct PngKind {
    const char* name;
    int colorType, depth;
    bool interlaced = false;
    bool transparentKey = false;  // tRNS: one colour (or palette entries) see-through
};

// Writes a w x h PNG of the kind with libpng itself: a pattern that touches every channel.
void writeKind(const std::string& path, const PngKind& k, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, k.depth, k.colorType, k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[4] = {{255, 0, 0}, {0, 200, 30}, {10, 20, 250}, {90, 90, 90}};
        png_set_PLTE(png, info, palette, 4);
        // For a palette, tRNS holds one alpha per entry: here opaque, half, clear and opaque
        // again.
        png_byte alpha[4] = {255, 128, 0, 255};
        if (k.transparentKey) png_set_tRNS(png, info, alpha, 4, nullptr);
    } else if (k.transparentKey) {
        // Without a palette, tRNS names a single colour instead of a list, so it goes in through
        // the last argument with a count of 0.
        png_color_16 key{};
        key.red = key.green = key.blue = key.gray = 0;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    int channels = png_get_channels(png, info);
    int bytes = k.depth == 16 ? 2 : 1;
    // Returns 7 for Adam7 and 1 otherwise. libpng picks the pixels of each pass itself, so the
    // loop must hand it the same full rows every time.
    int passes = png_set_interlace_handling(png);
    std::vector<png_byte> row(static_cast<size_t>(w) * channels * bytes + 8);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            // The palette branch ORs its bits into the row, so bits of the row before would
            // otherwise remain.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    int v = (x * 37 + y * 11 + c * 90) % 256;
                    if (c == 3 || (channels == 2 && c == 1)) v = (x * 50 + y * 13) % 256;  // alpha
                    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
                        // Four 2-bit indexes share a byte, the leftmost in the highest bits: x = 5
                        // goes into byte 1, shifted by 4.
                        if (k.depth == 2) row[x / 4] |= ((x + y) % 4) << (6 - 2 * (x % 4));
                        continue;
                    }
                    if (bytes == 2) {
                        // PNG stores 16-bit samples high byte first. The low byte is made to
                        // differ, so v = 200 is written as 200, 55 and a reader that mixes up the
                        // two bytes gives other pixels.
                        row[(x * channels + c) * 2] = static_cast<png_byte>(v);
                        row[(x * channels + c) * 2 + 1] = static_cast<png_byte>(255 - v);
                    } else {
                        row[x * channels + c] = static_cast<png_byte>(v);
                    }
                }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Cairo's reading of the file as premultiplied ARGB32 words (RGB24 as opaque).
std::vector<uint32_t> cairoPixels(const std::string& path, int& w, int& h) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::vector<uint32_t> out;
    // A file that Cairo can't read leaves the size at 0 and the result empty.
    w = h = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        // The top byte of an RGB24 pixel is undefined in Cairo, so it is set to 255 before
        // anything is compared.
        bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
        const unsigned char* d = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = reinterpret_cast<const uint32_t*>(d + y * stride)[x];
                out.push_back(opaque ? (p | 0xff000000u) : p);
            }
    }
    cairo_surface_destroy(s);
    return out;
}

// Walks the rows by stride and takes only the visible pixels, so bitmaps with different row
// padding still compare equal.
std::vector<uint32_t> words(const Bitmap& b) {
    std::vector<uint32_t> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            out.push_back(reinterpret_cast<const uint32_t*>(b.pixels.data() + y * b.stride)[x]);
    return out;
}

// Reads only as far as the header information and returns -1 if the file can't be opened or libpng
// reports an error.
int colorTypeOf(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    int type = -1;
    // libpng reports errors by jumping back to this point, where setjmp then returns nonzero. The
    // cleanup below runs either way.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        type = png_get_color_type(png, info);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return type;
}

// The checksum of a PNG chunk (type and data).
uint32_t crc32Of(const std::string& bytes) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // The subtraction turns the low bit into a mask: all ones if it is set, so the polynomial
        // is applied, and zero if not.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return c ^ 0xffffffffu;
}

TEST(Png, EveryKindReadsAsCairoReadsIt) {
    TestRuntime t(16, 16);
    const PngKind kinds[] = {
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8},
        {"rgb8-key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"gray8", PNG_COLOR_TYPE_GRAY, 8},
        {"gray-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette2-trns", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"rgba8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string path = t.resources + "/" + k.name + ".png";
        // A width of 37 is no multiple of 4 or 8, so the 2-bit rows end in a partly filled byte
        // and interlacing meets incomplete blocks.
        writeKind(path, k, 37, 23);
        int w = 0, h = 0;
        auto expected = cairoPixels(path, w, h);
        // Makes sure Cairo did read the file, so that the comparison below has a real reference.
        ASSERT_EQ(w, 37);
        auto bmp = Bitmap::loadPng(path);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->width, 37);
        EXPECT_EQ(bmp->height, 23);
        EXPECT_EQ(words(*bmp), expected);
    }
}

// A single pixel that is not opaque is enough to call for an alpha channel; only the fully opaque
// picture may be written as RGB.
TEST(Png, ScreenshotsWriteStraightAlphaAndReadBackExactly) {
    TestRuntime t(16, 16);
    struct Case {
        const char* name;
        int alphaAtOrigin;
        int colorType;
    } cases[] = {{"opaque", 255, PNG_COLOR_TYPE_RGB}, {"translucent", 77, PNG_COLOR_TYPE_RGB_ALPHA},
                 {"clear", 0, PNG_COLOR_TYPE_RGB_ALPHA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bmp = makeBitmap(61, 40, [&](int x, int y) {
            // For the opaque case every pixel gets 255. Otherwise the diagonals where x + y is
            // divisible by 7 vary: x = 7, y = 0 gets 13 * 7 = 91.
            int a = x == 0 && y == 0 ? c.alphaAtOrigin : (x + y) % 7 == 0 && c.alphaAtOrigin < 255 ? 13 * x % 256 : 255;
            return argb(a, x * 4, y * 6, (x * y) % 256);
        });
        std::string path = t.resources + "/" + c.name + ".png";
        ASSERT_TRUE(bmp->savePng(path));
        EXPECT_EQ(colorTypeOf(path), c.colorType);
        auto back = Bitmap::loadPng(path);
        ASSERT_TRUE(back);
        // Compares premultiplied values, which straight alpha can't always hold exactly: red 28 at
        // alpha 91 is stored as 9, about 25.2 when straight, and must still come back as 9.
        EXPECT_EQ(words(*back), words(*bmp));
        int w = 0, h = 0;
        EXPECT_EQ(cairoPixels(path, w, h), words(*bmp));  // any PNG reader sees the same picture
    }
}

TEST(Png, BadFilesFailAsValues) {
    TestRuntime t(16, 16);
    std::string good = t.resources + "/good.png";
    ASSERT_TRUE(makeBitmap(30, 30, [](int x, int y) { return argb(255, x, y, 0); })->savePng(good));
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto writeFile = [&](const std::string& name, const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path is returned.
        std::ofstream(t.resources + "/" + name, std::ios::binary) << content;
        return t.resources + "/" + name;
    };
    // A valid header that asks for 30000 x 30000 pixels: refused before 3.6 GB are taken.
    std::string huge = bytes;
    // The width starts at byte 16 and the height at byte 20, each four bytes with the highest
    // first; 0x7530 is 30000.
    for (int i : {16, 20}) {
        huge[i] = 0, huge[i + 1] = 0, huge[i + 2] = static_cast<char>(0x75), huge[i + 3] = static_cast<char>(0x30);
    }
    // Without a matching checksum the file could be refused as damaged, and the size limit would
    // go untested.
    uint32_t crc = crc32Of(huge.substr(12, 17));  // "IHDR" and its 13 bytes
    for (int b = 0; b < 4; ++b) huge[29 + b] = static_cast<char>(crc >> (24 - 8 * b));
    EXPECT_EQ(Bitmap::loadPng(writeFile("truncated.png", bytes.substr(0, bytes.size() / 2))), nullptr);
    EXPECT_EQ(Bitmap::loadPng(writeFile("garbage.png", "not a picture at all")), nullptr);
    EXPECT_EQ(Bitmap::loadPng(writeFile("empty.png", "")), nullptr);
    EXPECT_EQ(Bitmap::loadPng(writeFile("huge.png", huge)), nullptr);

    // A file that cannot be written reports so and leaves nothing behind.
    std::string blocked = t.resources + "/no-such-folder/shot.png";
    EXPECT_FALSE(makeBitmap(4, 4, [](int, int) { return argb(255, 1, 2, 3); })->savePng(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

// Whatever prefetch has done so far, get must return the same picture as a direct load, and later
// calls must return the very same bitmap object.
TEST(ImageCachePrefetch, GivesTheSamePixelsAndEndsWithTheCache) {
    TestRuntime t(16, 16);
    std::string path = t.resources + "/big.png";
    ASSERT_TRUE(makeBitmap(900, 700, [](int x, int y) { return argb((x + y) % 256, x % 256, y % 256, 9); })
                    ->savePng(path));
    auto direct = Bitmap::loadPng(path);
    ASSERT_TRUE(direct);
    {
        ImageCache cache;
        cache.prefetch(path);
        cache.prefetch(path);  // once on its way, asking again changes nothing
        auto bmp = cache.get(path);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(words(*bmp), words(*direct));
        EXPECT_EQ(cache.get(path), bmp);
        cache.prefetch(path);  // already decoded: nothing to do
        EXPECT_EQ(cache.get(path), bmp);
    }
    {
        // Declared before the cache, so it is destroyed after it and still captures what the cache
        // logs while ending.
        LogCapture log;
        ImageCache cache;
        cache.prefetch(t.resources + "/missing.png");
        EXPECT_EQ(cache.get(t.resources + "/missing.png"), nullptr);
        EXPECT_EQ(cache.get(t.resources + "/missing.png"), nullptr);
        // One prefetch and two gets of the missing file together log it once.
        EXPECT_EQ(log.count("missing.png"), 1);
    }
    // Decodes nobody waits for end with the cache, when forgotten, or when cleared.
    for (int ending = 0; ending < 3; ++ending) {
        // Round 0 destroys the cache straight after the prefetch, with nobody asking for the
        // result; 1 forgets the path and 2 clears the cache first.
        SCOPED_TRACE(ending);
        ImageCache cache;
        cache.prefetch(path);
        if (ending == 1) cache.forget(path);
        if (ending == 2) cache.clear();
        if (ending) {
            auto bmp = cache.get(path);  // decoded afresh, on the spot
            ASSERT_TRUE(bmp);
            EXPECT_EQ(words(*bmp), words(*direct));
        }
    }
}

}  // namespace
