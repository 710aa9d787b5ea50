// The software renderer. Each render() walks the stage once and builds a flat list of what is
// drawn (world matrix in screen pixels, pixel bounds, a hash of everything that affects the
// pixels). Comparing with the previous walk gives the damaged rectangles; only objects touching
// them are redrawn, clipped to them. Texts are cached as coverage masks, processed image
// textures (tint, effects) and effect layers per object until their inputs change.
//
// Conventions: every cairo_t keeps an identity user matrix between objects, so user space is
// screen pixels; targets that hold a part of the screen (effect layers, object captures) use a
// device offset.
#include "platform/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/text_raster.h"

namespace platform {

namespace {

// ---- small geometry ---------------------------------------------------------------------------

struct IRect {
    // Half-open: x1 and y1 lie one past the last pixel, so the width is x1 - x0. The default, all
    // zeros, is the empty rectangle.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // The 1LL makes the product 64-bit. deviceBounds can return sides of up to 2e8 pixels, whose
    // product would overflow an int.
    long long area() const { return empty() ? 0 : 1LL * (x1 - x0) * (y1 - y0); }
    bool operator==(const IRect&) const = default;
};

// Every empty result becomes the same all-zero rectangle, so operator== treats two empty
// intersections as equal when walk() compares old and new bounds.
IRect intersect(const IRect& a, const IRect& b) {
    IRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? IRect{} : r;
}

// Empty inputs are skipped rather than merged; otherwise the all-zero rectangle would stretch the
// union to the screen origin.
IRect unite(const IRect& a, const IRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Strict comparisons, so rectangles that only share an edge (0..10 and 10..20) do not overlap.
// Damage is clipped to the screen and starts at 0 or more, so the all-zero rectangle does not
// overlap it either.
bool overlaps(const IRect& a, const IRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// An empty rectangle stays empty; growing it would turn "draws nothing" into a small area at the
// origin.
IRect inflate(const IRect& r, int d) {
    if (r.empty()) return r;
    return {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d};
}

// Pixel bounds of a local rectangle under m, rounded outwards.
IRect deviceBounds(const cairo_matrix_t& m, double x0, double y0, double x1, double y1) {
    // All four corners are transformed because under rotation, skew or mirroring any of them can
    // become the extreme on an axis.
    double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // Clamped before the cast, since converting a double beyond int range is undefined. 1e8 also
    // leaves room for inflate() to add its margin without overflow.
    auto clampI = [](double v) { return static_cast<int>(std::clamp(v, -1e8, 1e8)); };
    return {clampI(std::floor(minX)), clampI(std::floor(minY)), clampI(std::ceil(maxX)),
            clampI(std::ceil(maxY))};
}

// Applies `first`, then `then`; every chain of mul() calls below reads in the order a point
// travels.
cairo_matrix_t mul(const cairo_matrix_t& first, const cairo_matrix_t& then) {
    cairo_matrix_t r;
    cairo_matrix_multiply(&r, &first, &then);
    return r;
}

cairo_matrix_t translation(double x, double y) {
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, x, y);
    return m;
}

// The object's local -> parent map, anchors included (the display list's own definition, so
// drawing and hit testing agree).
cairo_matrix_t localMatrix(const DisplayObject& o) {
    // cairo_matrix_t is laid out xx, yx, xy, yy, x0, y0, so the Affine's fields must be passed in
    // exactly this order.
    Affine a = o.localTransform();
    return cairo_matrix_t{a.a, a.b, a.c, a.d, a.tx, a.ty};
}

// ---- hashing ----------------------------------------------------------------------------------

struct Hasher {
    // A running, order-dependent hash. Equal hashes are taken to mean equal pixels, so whatever
    // affects the drawing has to be fed in, or a change would leave stale pixels on the screen.
    uint64_t h = 1469598103934665603ULL;
    void u(uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h *= 1099511628211ULL;
    }
    // Hashes the bit pattern, so 0.0 and -0.0 count as different. That costs at most a needless
    // redraw.
    void d(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u(bits);
    }
    // The string gets a hash of its own and its length is added, so neighbouring strings cannot
    // run together: "ab" then "c" differs from "a" then "bc".
    void s(const std::string& str) {
        uint64_t x = 1469598103934665603ULL;
        for (unsigned char c : str) x = (x ^ c) * 1099511628211ULL;
        u(x);
        u(str.size());
    }
    // Identity only: the hash sees the address, not the contents. Whoever compares such hashes
    // later must keep the object alive, or its address may be given to another one.
    void p(const void* ptr) { u(reinterpret_cast<uintptr_t>(ptr)); }
    void color(const Color& c) { d(c.r), d(c.g), d(c.b), d(c.a); }
    void effect(const FillEffect& e) {
        u(static_cast<uint64_t>(e.kind));
        // Without an effect the leftover parameters draw nothing, so changing them must not cause
        // a redraw.
        if (e.kind == FillEffect::Kind::None) return;
        d(e.angle), d(e.horizontalBlurSize), d(e.horizontalSigma), d(e.verticalBlurSize), d(e.verticalSigma);
        d(e.progress), d(e.smoothness), d(e.directionX), d(e.directionY), d(e.centerX), d(e.centerY);
        d(e.exposure);
    }
    void paint(const Paint& p) {
        u(static_cast<uint64_t>(p.kind));
        color(p.color);
        if (p.kind == Paint::Kind::Image) s(p.imagePath), u(static_cast<uint64_t>(p.imageBase));
        effect(p.effect);
    }
    void matrix(const cairo_matrix_t& m) { d(m.xx), d(m.yx), d(m.xy), d(m.yy), d(m.x0), d(m.y0); }
};

// ---- owned cairo surfaces ---------------------------------------------------------------------

struct SurfaceDeleter {
    // Releases the one reference the SurfacePtr holds. A cairo context or pattern that uses the
    // surface has its own reference.
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Modes without a case here are drawn as normal alpha blending.
cairo_operator_t blendOperator(BlendMode m) {
    switch (m) {
        case BlendMode::Add:
            return CAIRO_OPERATOR_ADD;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen:
            return CAIRO_OPERATOR_SCREEN;
        default:
            return CAIRO_OPERATOR_OVER;
    }
}

// Ignores alpha on purpose: a white tint with alpha 0.5 needs no change to the texture, because
// drawImage() applies the fill's alpha when it paints.
bool isWhite(const Color& c) {
    return c.r >= 1 && c.g >= 1 && c.b >= 1;
}

// ---- pixel effects on premultiplied ARGB32 ----------------------------------------------------
// Plain loops over bytes; the build's -O2 does not vectorise them, so this section asks for it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

// A borrowed view of a surface's pixels, which must outlive it. Each pixel reads as a native
// 32-bit word with alpha in the top byte, then red, green and blue.
struct PixelView {
    uint8_t* data;
    int width, height, stride;
    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride); }
};

// Cairo must finish its pending drawing before the bytes are touched directly. After writing
// through the view, the caller has to call cairo_surface_mark_dirty so that cairo sees the change.
PixelView viewOf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    return {cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
            cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s)};
}

// Rounds to nearest within 0..maxV. Callers pass the pixel's alpha as maxV, because a
// premultiplied colour larger than its alpha is not a valid pixel.
inline uint8_t clampByte(double v, double maxV) {
    if (v <= 0) return 0;
    if (v >= maxV) return static_cast<uint8_t>(maxV);
    return static_cast<uint8_t>(v + 0.5);
}

// Linear colour transforms work on premultiplied values directly; results stay within alpha.
void applyColorMatrix(const PixelView& v, const double m[9], double gain) {
    for (int y = 0; y < v.height; ++y) {
        uint32_t* p = v.row(y);
        for (int x = 0; x < v.width; ++x) {
            uint32_t px = p[x];
            double a = px >> 24;
            // A fully transparent premultiplied pixel carries no colour to transform.
            if (a == 0) continue;
            double r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
            double nr = (m[0] * r + m[1] * g + m[2] * b) * gain;
            double ng = (m[3] * r + m[4] * g + m[5] * b) * gain;
            double nb = (m[6] * r + m[7] * g + m[8] * b) * gain;
            // The alpha is kept and each colour is limited by it. With alpha 128, red 100 and a
            // gain of 2, the result 200 is cut to 128, which is full red at that alpha.
            p[x] = (px & 0xff000000u) | (uint32_t(clampByte(nr, a)) << 16) |
                   (uint32_t(clampByte(ng, a)) << 8) | clampByte(nb, a);
        }
    }
}

void applyHue(const PixelView& v, double degrees) {
    double c = std::cos(degrees * M_PI / 180.0), s = std::sin(degrees * M_PI / 180.0);
    // Each row sums to 1 for every angle, because the cosine and sine terms cancel along the row;
    // greys therefore keep their value. At 0 degrees the matrix is the identity.
    const double m[9] = {
        0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
        0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
        0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
    applyColorMatrix(v, m, 1.0);
}

void applyGrayscale(const PixelView& v) {
    // The same luminance row is used for all three outputs, and its weights sum to 1, so white
    // stays white.
    const double m[9] = {0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722};
    applyColorMatrix(v, m, 1.0);
}

void applyExposure(const PixelView& v, double stops) {
    const double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Each stop doubles or halves the light: +1 turns 60 into 120, and -1 turns it into 30. The
    // clamp keeps the factor between 1/1024 and 1024.
    applyColorMatrix(v, m, std::pow(2.0, std::clamp(stops, -10.0, 10.0)));
}

// Widths of three box passes whose combined variance matches a Gaussian of sigma.
void boxesForSigma(double sigma, int out[3]) {
    // The first m boxes get the odd width wl and the rest wl + 2; odd widths keep the blur centred
    // on its pixel. For sigma 2, ideal is 4.12, so wl is 3 and wu is 5; mIdeal is 1.5 and rounds
    // to 2, giving boxes of 3, 3 and 5.
    double ideal = std::sqrt(4.0 * sigma * sigma + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    wl = std::max(wl, 1);
    int wu = wl + 2;
    double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    int m = static_cast<int>(std::lround(mIdeal));
    for (int i = 0; i < 3; ++i) out[i] = i < m ? wl : wu;
}

// The spread of a Gaussian of `sigma` truncated to `size` taps (a large sigma gives a box).
double effectiveSigma(double size, double sigma) {
    // Returns the standard deviation of the weights actually used. Size 5 gives taps -2..2; with a
    // very large sigma their weights are nearly equal, so the variance is (4+1+0+1+4)/5 = 2 and
    // the result about 1.41. A size of 1 or less, or a sigma of 0, means no blur.
    double radius = std::max(0.0, (size - 1) / 2.0);
    if (radius <= 0 || sigma <= 0) return 0;
    int r = static_cast<int>(std::floor(radius));
    double sum = 0, var = 0;
    for (int i = -r; i <= r; ++i) {
        double w = std::exp(-0.5 * i * i / (sigma * sigma));
        sum += w;
        var += w * i * i;
    }
    return std::sqrt(var / sum);
}

// One horizontal box pass over a line of n pixels (4 interleaved channels), width w (odd).
void boxLine(const uint8_t* src, uint8_t* dst, int n, int w, bool clampEdges) {
    // Keeps a running sum of the window, so the cost per pixel does not depend on w. src and dst
    // must be different buffers, because pixels left of x are still read as they leave the window
    // after dst has been written there. Outside the line it reads either the repeated edge pixel
    // or transparent black.
    static const uint8_t zero[4] = {0, 0, 0, 0};
    int r = w / 2;
    float inv = 1.0f / static_cast<float>(w);
    auto px = [&](int i) -> const uint8_t* {
        if (i < 0) return clampEdges ? src : zero;
        if (i >= n) return clampEdges ? src + (n - 1) * 4 : zero;
        return src + i * 4;
    };
    uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    // Sums the window centred on pixel 0; it starts at -r, so part of it comes from beyond the
    // edge.
    for (int i = -r; i <= r; ++i) {
        const uint8_t* p = px(i);
        a0 += p[0], a1 += p[1], a2 += p[2], a3 += p[3];
    }
    for (int x = 0; x < n; ++x) {
        uint8_t* d = dst + x * 4;
        d[0] = static_cast<uint8_t>(a0 * inv + 0.5f);
        d[1] = static_cast<uint8_t>(a1 * inv + 0.5f);
        d[2] = static_cast<uint8_t>(a2 * inv + 0.5f);
        d[3] = static_cast<uint8_t>(a3 * inv + 0.5f);
        // The window for x spans x - r to x + r. Moving to x + 1 adds pixel x + r + 1 and drops
        // pixel x - r.
        const uint8_t* in = px(x + r + 1);
        const uint8_t* out = px(x - r);
        // The difference may be negative and wraps in unsigned arithmetic. The sum still comes out
        // right, because the true total of the window is never below zero.
        a0 += in[0] - out[0], a1 += in[1] - out[1], a2 += in[2] - out[2], a3 += in[3] - out[3];
    }
}

// One vertical box pass, row by row with a running sum per byte column (vectorises well).
void boxColumns(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height, int w,
                bool clampEdges, std::vector<uint32_t>& acc, const std::vector<uint8_t>& zeroRow) {
    // Same sliding window as boxLine, but a whole row of byte sums moves down at once, which reads
    // memory in order. src and dst must not overlap, and zeroRow needs at least width * 4 bytes.
    int n = width * 4, r = w / 2;
    float inv = 1.0f / static_cast<float>(w);
    auto row = [&](int y) -> const uint8_t* {
        if (y < 0) return clampEdges ? src : zeroRow.data();
        if (y >= height)
            return clampEdges ? src + static_cast<size_t>(height - 1) * srcStride : zeroRow.data();
        return src + static_cast<size_t>(y) * srcStride;
    };
    // The caller hands in acc so that the three passes of a blur share one allocation; it has to
    // be reset for each pass.
    acc.assign(n, 0);
    for (int y = -r; y <= r; ++y) {
        const uint8_t* p = row(y);
        for (int i = 0; i < n; ++i) acc[i] += p[i];
    }
    // The __restrict pointers promise the compiler that sums, input and output do not alias, which
    // lets it vectorise the loops.
    uint32_t* __restrict a = acc.data();
    for (int y = 0; y < height; ++y) {
        uint8_t* __restrict d = dst + static_cast<size_t>(y) * dstStride;
        for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(static_cast<float>(a[i]) * inv + 0.5f);
        const uint8_t* __restrict in = row(y + r + 1);
        const uint8_t* __restrict out = row(y - r);
        for (int i = 0; i < n; ++i) a[i] += static_cast<uint32_t>(in[i]) - out[i];
    }
}

// Three box passes per direction approximate the Gaussian; sigmas in pixels.
void blurDirect(uint8_t* data, int width, int height, int stride, double sigmaX, double sigmaY,
                bool clampEdges) {
    // Below 0.5 the axis is skipped without loss: boxesForSigma would return widths 1, 1, 1, and a
    // box of width 1 changes nothing.
    if (sigmaX >= 0.5) {
        int boxes[3];
        boxesForSigma(sigmaX, boxes);
        std::vector<uint8_t> a(static_cast<size_t>(width) * 4), b(a.size());
        for (int y = 0; y < height; ++y) {
            uint8_t* row = data + static_cast<size_t>(y) * stride;
            // The passes go row to a, a to b, b to row. No pass reads and writes the same buffer,
            // and the last one ends in place.
            boxLine(row, a.data(), width, boxes[0], clampEdges);
            boxLine(a.data(), b.data(), width, boxes[1], clampEdges);
            boxLine(b.data(), row, width, boxes[2], clampEdges);
        }
    }
    if (sigmaY >= 0.5) {
        int boxes[3];
        boxesForSigma(sigmaY, boxes);
        int n = width * 4;
        std::vector<uint8_t> t1(static_cast<size_t>(n) * height), t2(t1.size()), zeroRow(n, 0);
        std::vector<uint32_t> acc;
        // The vertical passes use the same rotation through t1 and t2. The temporaries are packed
        // with a stride of n, while data keeps its own stride.
        boxColumns(data, stride, t1.data(), n, width, height, boxes[0], clampEdges, acc, zeroRow);
        boxColumns(t1.data(), n, t2.data(), n, width, height, boxes[1], clampEdges, acc, zeroRow);
        boxColumns(t2.data(), n, data, stride, width, height, boxes[2], clampEdges, acc, zeroRow);
    }
}

// Separable blur. Wide blurs run on a copy reduced by 2, 4 or 8 and are scaled back up
// bilinearly: the result is indistinguishable and several times cheaper.
void applyBlur(const PixelView& v, double sigmaX, double sigmaY, bool clampEdges) {
    // Limits the box widths for extreme settings, since a spread wider than the picture only costs
    // time.
    sigmaX = std::min(sigmaX, static_cast<double>(v.width));
    sigmaY = std::min(sigmaY, static_cast<double>(v.height));
    int f = 1;
    // Doubles the reduction while the smaller sigma stays at 2 or more reduced pixels and both
    // sides at 4 or more. For sigma 20 on 200 by 200 pixels the tests give 10, 5 and 2.5, so f
    // reaches 8. If one axis has no blur the minimum is 0 and f stays 1, so that axis is not
    // softened by the rescaling.
    while (f < 8 && std::min(sigmaX, sigmaY) / (2 * f) >= 2.0 && v.width / (2 * f) >= 4 &&
           v.height / (2 * f) >= 4)
        f *= 2;
    if (f == 1) {
        blurDirect(v.data, v.width, v.height, v.stride, sigmaX, sigmaY, clampEdges);
        return;
    }
    // Rounded up, so a last partial block still gets a reduced pixel.
    int lw = (v.width + f - 1) / f, lh = (v.height + f - 1) / f, ls = lw * 4;
    std::vector<uint8_t> low(static_cast<size_t>(ls) * lh);
    // Sum f rows first (byte columns vectorise), then f neighbours along the row.
    int n = v.width * 4;
    // 16 bits are enough: at most 8 rows of 255 add up to 2040.
    std::vector<uint16_t> rowSum(static_cast<size_t>(n));
    for (int ly = 0; ly < lh; ++ly) {
        int y0 = ly * f, y1 = std::min(v.height, y0 + f);
        uint16_t* __restrict acc = rowSum.data();
        std::fill(rowSum.begin(), rowSum.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* __restrict row = v.data + static_cast<size_t>(y) * v.stride;
            for (int i = 0; i < n; ++i) acc[i] += row[i];
        }
        for (int lx = 0; lx < lw; ++lx) {
            int xEnd = std::min(v.width, (lx + 1) * f);
            // Blocks at the right and bottom edge may hold fewer than f * f pixels. Dividing by
            // the real count keeps those edges from turning darker.
            uint32_t count = (xEnd - lx * f) * (y1 - y0);
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (int x = lx * f; x < xEnd; ++x) sum += acc[x * 4 + c];
                low[ly * ls + lx * 4 + c] = static_cast<uint8_t>((sum + count / 2) / count);
            }
        }
    }
    // One reduced pixel spans f original ones, so the sigmas shrink by the same factor.
    blurDirect(low.data(), lw, lh, ls, sigmaX / f, sigmaY / f, clampEdges);
    // Bilinear back up (8-bit weights): horizontally into rows of full width, then vertically.
    auto tap = [f](int i, int limit, int& i0, int& i1, uint32_t& w1) {
        // Finds the two reduced pixels around the centre of full-size pixel i, and the second
        // one's weight in 256ths. With f = 4 and i = 5, num is 7, base 0 and w1 224: the centre
        // lies at 5.5 / 4 - 0.5 = 0.875 between pixels 0 and 1.
        int num = 2 * i + 1 - f;  // (i + 0.5) / f - 0.5 in units of 1 / (2 f)
        // Integer division truncates towards zero, so negative values are floored by hand. With f
        // = 4 and i = 0, num is -3 and base becomes -1; the clamps below then make both taps pixel
        // 0, which repeats the edge.
        int base = num >= 0 ? num / (2 * f) : -((-num + 2 * f - 1) / (2 * f));
        w1 = static_cast<uint32_t>((num - base * 2 * f) * 256 / (2 * f));
        i0 = std::clamp(base, 0, limit - 1);
        i1 = std::clamp(base + 1, 0, limit - 1);
    };
    std::vector<uint8_t> wide(static_cast<size_t>(n) * lh);
    std::vector<int> x0s(v.width), x1s(v.width);
    std::vector<uint32_t> xw(v.width);
    // The horizontal taps are the same for every row, so they are computed once.
    for (int x = 0; x < v.width; ++x) tap(x, lw, x0s[x], x1s[x], xw[x]);
    for (int ly = 0; ly < lh; ++ly) {
        const uint8_t* src = &low[static_cast<size_t>(ly) * ls];
        uint8_t* dst = &wide[static_cast<size_t>(ly) * n];
        for (int x = 0; x < v.width; ++x) {
            const uint8_t* p0 = src + x0s[x] * 4;
            const uint8_t* p1 = src + x1s[x] * 4;
            // The weights add up to 256, and adding 128 before the shift rounds. All four channels
            // share the same weights, so colours stay within alpha.
            uint32_t w1 = xw[x], w0 = 256 - w1;
            for (int c = 0; c < 4; ++c)
                dst[x * 4 + c] = static_cast<uint8_t>((p0[c] * w0 + p1[c] * w1 + 128) >> 8);
        }
    }
    // Blends whole widened rows in pairs and writes back into the original pixels, which are no
    // longer needed as input.
    for (int y = 0; y < v.height; ++y) {
        int j0, j1;
        uint32_t w1;
        tap(y, lh, j0, j1, w1);
        uint32_t w0 = 256 - w1;
        const uint8_t* __restrict r0 = &wide[static_cast<size_t>(j0) * n];
        const uint8_t* __restrict r1 = &wide[static_cast<size_t>(j1) * n];
        uint8_t* __restrict dst = v.data + static_cast<size_t>(y) * v.stride;
        for (int i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>((r0[i] * w0 + r1[i] * w1 + 128) >> 8);
    }
}

// Scales every pixel by a coverage in 0..1.
inline uint32_t scalePixel(uint32_t px, double k) {
    if (k >= 1) return px;
    if (k <= 0) return 0;
    // The coverage becomes 0..256 instead of 0..255, so that the division is a shift by 8. A k of
    // 0.5 gives 128 and turns a channel of 200 into 100.
    uint32_t f = static_cast<uint32_t>(k * 256 + 0.5);
    // Scales two channels in one multiplication: the empty byte above each channel takes the
    // product, and the mask removes the fraction that drops into the lower one.
    uint32_t rb = ((px & 0x00ff00ffu) * f >> 8) & 0x00ff00ffu;
    // Alpha and green are moved down before the multiplication, so their products land back in
    // their own bytes and need no shift.
    uint32_t ag = (((px >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

// Wipes hide the object progressively; `toUV` maps a pixel centre to the object's 0..1 space.
void applyWipe(const PixelView& v, const FillEffect& e, const cairo_matrix_t& toUV) {
    double progress = std::clamp(e.progress, 0.0, 1.0), soft = std::clamp(e.smoothness, 0.0, 1.0);
    // The hidden part grows from t = 0; the soft edge runs ahead of it by `soft`.
    double edge = progress * (1 + soft) - soft;
    auto coverage = [&](double t) {
        // A hard edge would divide by zero below. The extra test on progress hides the last
        // pixels, where t reaches 1, once the wipe is complete.
        if (soft <= 0) return t >= progress && progress < 1 ? 1.0 : 0.0;
        return std::clamp((t - edge) / soft, 0.0, 1.0);
    };
    bool linear = e.kind == FillEffect::Kind::LinearWipe;
    double dx = e.directionX, dy = e.directionY;
    double len = std::hypot(dx, dy);
    // A zero direction cannot be normalised, so it falls back to a wipe from left to right.
    if (len <= 0) dx = 1, dy = 0, len = 1;
    dx /= len, dy /= len;
    // Projection range of the unit square's corners onto the direction.
    double tMin = std::min(0.0, dx) + std::min(0.0, dy), tMax = std::max(0.0, dx) + std::max(0.0, dy);
    for (int y = 0; y < v.height; ++y) {
        uint32_t* p = v.row(y);
        for (int x = 0; x < v.width; ++x) {
            if (!p[x]) continue;
            // The half steps sample the pixel's centre, which toUV expects.
            double u = x + 0.5, w = y + 0.5;
            cairo_matrix_transform_point(&toUV, &u, &w);
            double t;
            if (linear) {
                t = (u * dx + w * dy - tMin) / (tMax - tMin);
            } else {
                // Clockwise sweep from twelve o'clock around the centre.
                double ang = std::atan2(u - e.centerX, -(w - e.centerY));
                if (ang < 0) ang += 2 * M_PI;
                t = ang / (2 * M_PI);
            }
            p[x] = scalePixel(p[x], coverage(t));
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// ---- per-object memory between frames ---------------------------------------------------------

struct Record {
    // Records are keyed by address, and an address can be reused. This weak reference tells
    // whether the record still belongs to the object now living there.
    std::weak_ptr<DisplayObject> ref;
    std::shared_ptr<Bitmap> image;
    // The path and base that absolutePath was resolved from; resolveImage() resolves again when
    // the image's own differ.
    std::string path, absolutePath;
    BaseDir pathBase = BaseDir::Resource;
    uint64_t hash = 0;
    IRect bbox;
    // The frameNo of the last walk that reached the object. 0 marks a record just made by the map
    // lookup; real frame numbers start at 1.
    uint64_t stamp = 0;
    // An image's texture after tint and effect.
    uint64_t texKey = 0;
    // Holds the source bitmap alive, so the address hashed into texKey cannot pass to a different
    // bitmap.
    std::shared_ptr<Bitmap> texSource;
    SurfacePtr tex;
    // A layer with the object's effect applied, in screen pixels at layerRect.
    uint64_t layerKey = 0;
    // Valid only while layerKey equals the node's subtree hash and layerRect its bounds;
    // effectLayer() checks both.
    SurfacePtr layer;
    IRect layerRect;
};

// Nodes are stored parent first, each followed directly by its subtree. They last for one walk and
// hold raw pointers to display objects and records.
struct Node {
    DisplayObject* obj = nullptr;
    Record* rec = nullptr;
    cairo_matrix_t own;    // the object's local -> screen pixels
    // Stays at its default for a plain group, which neither clips nor needs its bounds for an
    // effect or mask.
    Bounds lb;             // local drawing bounds
    IRect bbox;            // pixels, clipped
    // Lets a loop over siblings jump across whole subtrees. A group at index 3 with two leaf
    // children has end 6.
    size_t end = 0;        // one past the subtree
    uint64_t subtree = 0;  // hash of the subtree's pixels
    bool layerEffect = false;
    std::shared_ptr<Bitmap> image;  // resolved bitmap of an image
    // Empty when the node is not known to be opaque. render() uses it to leave out what lies
    // underneath.
    IRect opaque;                   // pixels this node certainly covers with opaque colour
};

// An expired reference locks to null, which does not equal the live object passed in, so a dead
// object's record is not mistaken for it.
bool sameObject(const std::weak_ptr<DisplayObject>& w, const DisplayObject* o) {
    std::shared_ptr<DisplayObject> s = w.lock();
    return s.get() == o;
}

// Holds coverage only, no colour: one raster serves every tint, and a change of text colour does
// not rasterise again.
struct TextEntry {
    SurfacePtr mask;
    int originX = 0, originY = 0;
    size_t bytes = 0;
    // The entry's place in the recency list. Iterators of a std::list stay valid while other
    // elements move or go, so it can be stored.
    std::list<std::string>::iterator lru;
};

}  // namespace

// ---- renderer ---------------------------------------------------------------------------------

struct Renderer::Impl {
    Runtime* rt = nullptr;
    int width = 0, height = 0;
    // Owns the pixels that `surface` draws into. Being declared first, it is destroyed last, after
    // the surface that points at its memory.
    Bitmap frame;
    SurfacePtr surface;
    // Set when the old pixels cannot be trusted to match the stage, and cleared by the next
    // render(), which then repaints the whole screen.
    bool full = true;
    // Raised before each walk, by render() and by renderObject() alike. Only its equality with a
    // record's stamp matters, not that frames are numbered without gaps.
    uint64_t frameNo = 0;
    Stats stats;

    std::unordered_map<const DisplayObject*, Record> records;
    std::vector<Node> nodes;
    std::vector<IRect> damage;
    IRect damageBox;
    // Turned off while drawing effect layers and captures: these need all their pixels, not just
    // those in this frame's damage.
    bool culling = true;
    size_t skipBefore = 0;  // nodes whose subtree ends before this are hidden by an opaque one
    // The record map that walk() writes to. renderObject() points it at a temporary map, so that a
    // capture does not alter what the screen's damage tracking remembers.
    std::unordered_map<const DisplayObject*, Record>* recordSet = &records;

    // The surface wraps the bitmap's own memory without keeping the bitmap alive, so an entry may
    // be used only after `ref` has been checked.
    struct BitmapSurface {
        std::weak_ptr<Bitmap> ref;
        SurfacePtr surface;
        bool opaque = false;
    };
    std::unordered_map<const Bitmap*, BitmapSurface> bitmapSurfaces;
    struct MaskEntry {
        std::weak_ptr<Bitmap> ref;
        SurfacePtr alpha;
    };
    std::unordered_map<const Bitmap*, MaskEntry> masks;

    std::unordered_map<std::string, TextEntry> texts;
    // Most recently used key first; textRaster() evicts from the back.
    std::list<std::string> textLru;
    size_t textBytes = 0;
    static constexpr size_t kTextBudget = 48u << 20;

    // Screen pixels per content unit. It depends on the width alone, so content is scaled equally
    // on both axes.
    double scale() const { return width / kContentWidth; }
    IRect screen() const { return {0, 0, width, height}; }

    // ---- walk ----

    void addDamage(const IRect& r) {
        IRect c = intersect(r, screen());
        if (!c.empty()) damage.push_back(c);
    }

    // Covers what the node itself contributes, not its children. walk() must have filled in the
    // matrix, the bounds and the resolved image first, because all three are hashed.
    uint64_t ownHash(const DisplayObject& o, const DisplayObject* prevSibling, const Node& n) {
        Hasher h;
        h.u(static_cast<uint64_t>(o.kind()));
        h.matrix(n.own);
        h.d(o.alpha), h.u(static_cast<uint64_t>(o.blendMode));
        h.paint(o.fill), h.paint(o.stroke), h.d(o.strokeWidth);
        // Makes reordering visible. When A, B, C becomes A, C, B, nothing about the objects has
        // changed except their neighbours, and the new neighbours change the hashes of B and C.
        h.p(prevSibling);
        // A group's version moves with its child list, which the children's own records cover.
        if (!o.isGroup()) h.u(o.contentVersion());
        if (o.mask) {
            h.p(o.mask.get()), h.s(o.mask->path), h.u(static_cast<uint64_t>(o.mask->base));
            h.d(o.maskX), h.d(o.maskY), h.d(o.maskScaleX), h.d(o.maskScaleY), h.d(o.maskRotation);
        }
        h.d(n.lb.xMin), h.d(n.lb.yMin), h.d(n.lb.xMax), h.d(n.lb.yMax);
        switch (o.kind()) {
            case DisplayObject::Kind::Group:
            case DisplayObject::Kind::Container: {
                const auto& g = static_cast<const Group&>(o);
                h.u(g.anchorChildren), h.d(o.anchorX), h.d(o.anchorY);
                break;
            }
            case DisplayObject::Kind::Image: {
                const auto& im = static_cast<const ImageObject&>(o);
                // The resolved bitmap's address is included, so an image whose pixels become
                // available after its first frame gets a new hash and is redrawn.
                h.s(im.path), h.u(static_cast<uint64_t>(im.base)), h.u(im.loaded), h.p(n.image.get());
                if (im.sourceRect)
                    h.d(im.sourceRect->xMin), h.d(im.sourceRect->yMin), h.d(im.sourceRect->xMax),
                        h.d(im.sourceRect->yMax);
                break;
            }
            case DisplayObject::Kind::Text: {
                const auto& t = static_cast<const TextObject&>(o);
                h.s(t.text()), h.s(t.font()), h.d(t.fontSize()), h.d(t.wrapWidth()), h.d(t.wrapHeight);
                h.u(static_cast<uint64_t>(t.align()));
                break;
            }
            case DisplayObject::Kind::RoundedRect:
                h.d(static_cast<const RectObject&>(o).cornerRadius);
                break;
            case DisplayObject::Kind::Circle:
                h.d(static_cast<const CircleObject&>(o).radius);
                break;
            case DisplayObject::Kind::Line:
            case DisplayObject::Kind::Polygon:
                for (const Point& p : static_cast<const PathObject&>(o).points) h.d(p.x), h.d(p.y);
                break;
            default:
                break;
        }
        return h.h;
    }

    // The image's pixels: its own bitmap, or its file through the runtime's cache (the absolute
    // path is remembered per object, so an unchanged image costs one lookup).
    std::shared_ptr<Bitmap> resolveImage(const ImageObject& im, Record& rec) {
        // An image's own bitmap wins over its path. The null results further down are not errors:
        // drawImage() then paints the placeholder.
        if (im.bitmap) return im.bitmap;
        if (!im.loaded || !rt || im.path.empty()) return nullptr;
        // An empty absolutePath also leads here, so a path that could not be resolved is tried
        // again on the next walk.
        if (rec.path != im.path || rec.pathBase != im.base || rec.absolutePath.empty()) {
            rec.path = im.path;
            rec.pathBase = im.base;
            rec.absolutePath = rt->pathFor(im.path, im.base);
        }
        return rt->images.get(rec.absolutePath);
    }

    // Device pixels a fill effect spreads the drawing by.
    int effectSpread(const FillEffect& e) const {
        if (e.kind != FillEffect::Kind::GaussianBlur) return 0;
        double sx = effectiveSigma(e.horizontalBlurSize, e.horizontalSigma);
        double sy = effectiveSigma(e.verticalBlurSize, e.verticalSigma);
        // Three sigmas hold practically all of a Gaussian, and one more pixel covers rounding.
        // Sigma 4 at scale 2 gives 24 + 1 = 25 pixels.
        return static_cast<int>(std::ceil(std::max(sx, sy) * scale() * 3)) + 1;
    }

    // Appends the node of `o` (and its subtree) when it draws anything.
    // `plain`: no ancestor draws through a layer, so this node paints straight onto the target.
    void walk(DisplayObject& o, const cairo_matrix_t& parentWorld, const IRect& clip, int spread,
              const DisplayObject* prevSibling, bool track, bool plain) {
        // A hidden object gets no node and its record is not stamped, as with one taken off the
        // stage; sweepRecords() then damages the area it used to cover.
        if (!o.isVisible || o.alpha <= 0) return;
        // The slot is taken before the children are walked, so the parent precedes them. It is
        // reached by index afterwards, since the recursion can reallocate the vector and would
        // leave a reference dangling.
        size_t index = nodes.size();
        nodes.emplace_back();
        Node n;
        n.obj = &o;
        n.own = mul(localMatrix(o), parentWorld);
        bool group = o.isGroup();
        bool imageEffect = o.kind() == DisplayObject::Kind::Image;
        // Image effects work on the texture in imageTexture(), so only other kinds need a layer in
        // screen pixels.
        n.layerEffect = o.fill.effect.kind != FillEffect::Kind::None && !imageEffect;
        // The spread adds up on the way down: a leaf inside two blurred groups can reach as far as
        // both blurs together.
        int mySpread = spread + (n.layerEffect ? effectSpread(o.fill.effect) : 0);
        IRect myClip = clip;
        // A plain group's bounds walk its whole subtree: only effects and masks need them.
        if (!group || o.kind() == DisplayObject::Kind::Container || n.layerEffect || o.mask)
            n.lb = o.localBounds();
        // Children are cut at the container's box. The margin keeps the area a blur spreads beyond
        // that box; without it the blurred edge would not be redrawn.
        if (o.kind() == DisplayObject::Kind::Container)
            myClip = intersect(
                clip, inflate(deviceBounds(n.own, n.lb.xMin, n.lb.yMin, n.lb.xMax, n.lb.yMax), mySpread));
        // This reference has to survive the recursion, during which children add records. An
        // unordered_map may rehash then, but it does not move its elements.
        Record& rec = (*recordSet)[&o];
        bool known = rec.stamp != 0 && sameObject(rec.ref, &o);
        // The record is new or belonged to a dead object, so resolveImage() must not rely on a
        // path remembered in it.
        if (!known) rec.path.clear();
        if (o.kind() == DisplayObject::Kind::Image) n.image = resolveImage(static_cast<ImageObject&>(o), rec);
        Hasher sub;
        if (group) {
            // Children count as plain only if this group adds no transparency, blending, mask or
            // effect; otherwise an opaque child could still let the background through.
            auto& g = static_cast<Group&>(o);
            bool childPlain =
                plain && o.alpha >= 1 && o.blendMode == BlendMode::Normal && !o.mask && !n.layerEffect;
            const DisplayObject* prev = nullptr;
            IRect box;
            for (const auto& c : g.children()) {
                size_t before = nodes.size();
                walk(*c, n.own, myClip, mySpread, prev, track, childPlain);
                // A child that is hidden adds no node, and nodes[before] would not exist.
                if (nodes.size() > before) {
                    box = unite(box, nodes[before].bbox);
                    sub.u(nodes[before].subtree);
                }
                // Hidden children count as neighbours too, so showing or hiding one does not
                // change the hash of the sibling after it.
                prev = c.get();
            }
            n.bbox = box;
        } else {
            double pad = 0;
            // The pad is the full stroke width although a stroke reaches only half of it outwards,
            // because mitred corners stick out further. drawShape() sets a miter limit of 2, which
            // keeps them within this pad.
            if (o.stroke.kind != Paint::Kind::None || o.kind() == DisplayObject::Kind::Line)
                pad = std::max(1.0, o.strokeWidth);
            IRect b = deviceBounds(n.own, n.lb.xMin - pad, n.lb.yMin - pad, n.lb.xMax + pad, n.lb.yMax + pad);
            // The extra pixel covers antialiasing and the snapping of images and text to whole
            // pixels.
            n.bbox = intersect(inflate(b, 1 + mySpread), clip);
            if (o.kind() == DisplayObject::Kind::Image)
                n.opaque = opaqueArea(n, static_cast<ImageObject&>(o), plain, clip);
        }
        uint64_t own = ownHash(o, prevSibling, n);
        // Children's subtree hashes first, then the node's own, so a change at any depth reaches
        // every ancestor and makes its cached effect layer stale.
        sub.u(own);
        n.subtree = sub.h;
        n.end = nodes.size();

        if (track) {
            // The object is new on screen, so its area has to be painted even though there is no
            // earlier hash to compare with.
            if (!known) {
                // A record left by a dead object at the same address: its pixels go too.
                if (rec.stamp != 0) addDamage(rec.bbox);
                addDamage(n.bbox);
            } else if (rec.hash != own || (!group && !(rec.bbox == n.bbox))) {
                // Both places are damaged: the old one to uncover what lies behind, the new one to
                // show the object. A leaf's bounds can change with the same hash, for instance
                // when a container around it clips differently. For a group that test is left out,
                // because its box follows its children and they report their own changes.
                addDamage(rec.bbox);
                addDamage(n.bbox);
            }
        }
        if (!known) {
            // Starting from an empty record drops a dead object's cached texture and layer. Only
            // the path just resolved for this object is carried over.
            Record fresh;
            fresh.ref = o.weak_from_this();
            fresh.path = std::move(rec.path);
            fresh.pathBase = rec.pathBase;
            fresh.absolutePath = std::move(rec.absolutePath);
            rec = std::move(fresh);
        }
        rec.hash = own;
        rec.bbox = n.bbox;
        rec.image = n.image;  // keeps the hashed bitmap address from being reused
        rec.stamp = frameNo;
        // The pointer stays good for this frame: map elements do not move, and sweepRecords()
        // erases only records this walk did not stamp.
        n.rec = &rec;
        nodes[index] = std::move(n);
    }

    void sweepRecords() {
        // Must run after a complete walk. A record without the current stamp belongs to an object
        // that is gone or hidden, so its last area needs repainting.
        for (auto it = records.begin(); it != records.end();) {
            if (it->second.stamp != frameNo) {
                addDamage(it->second.bbox);
                it = records.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Few rectangles keep clipping cheap: overlapping or nearby ones merge.
    void mergeDamage() {
        // Starts over after each merge, because the larger rectangle may now touch ones already
        // passed. Each merge removes an entry, so the loop ends.
        bool merged = true;
        while (merged) {
            merged = false;
            for (size_t i = 0; i < damage.size() && !merged; ++i) {
                for (size_t j = i + 1; j < damage.size(); ++j) {
                    IRect u = unite(damage[i], damage[j]);
                    // Merges rectangles less than 8 pixels apart, and also distant ones if the
                    // union adds at most 4096 pixels. Two 10 by 10 squares lying 100 pixels apart
                    // in a row make a union of 120 by 10 = 1200, well within 200 + 4096.
                    if (overlaps(inflate(damage[i], 8), damage[j]) ||
                        u.area() <= damage[i].area() + damage[j].area() + 4096) {
                        damage[i] = u;
                        damage.erase(damage.begin() + static_cast<long>(j));
                        merged = true;
                        break;
                    }
                }
            }
        }
        // Beyond 8 rectangles, testing each node against all of them costs more than redrawing one
        // larger area.
        if (damage.size() > 8) {
            IRect all;
            for (const auto& r : damage) all = unite(all, r);
            damage = {all};
        }
        // The box around all damage serves as a quick rejection in inDamage() and as the area an
        // opaque image must cover in render().
        damageBox = {};
        for (const auto& r : damage) damageBox = unite(damageBox, r);
    }

    bool inDamage(const IRect& b) const {
        // For a layer or capture every node with some area counts, wherever the damage lies.
        if (!culling) return !b.empty();
        if (!overlaps(b, damageBox)) return false;
        for (const auto& r : damage)
            if (overlaps(b, r)) return true;
        return false;
    }

    // ---- caches ----

    // A bitmap as a cairo surface over its own pixels. Fully opaque bitmaps are wrapped as RGB24
    // (same memory layout), which lets pixman copy instead of blend.
    BitmapSurface& bitmapEntry(const std::shared_ptr<Bitmap>& bmp) {
        auto& e = bitmapSurfaces[bmp.get()];
        // The address alone is not proof: a new bitmap may sit where a freed one was, and the old
        // surface would point at released memory.
        if (!e.surface || !sameBitmap(e.ref, bmp)) {
            e.ref = bmp;
            // Scans every pixel, so it is done once when the entry is made and the answer is kept.
            e.opaque = isOpaque(bmp->pixels.data(), bmp->width, bmp->height, bmp->stride);
            e.surface.reset(cairo_image_surface_create_for_data(
                bmp->pixels.data(), e.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, bmp->width,
                bmp->height, bmp->stride));
        }
        return e;
    }
    cairo_surface_t* surfaceOf(const std::shared_ptr<Bitmap>& bmp) { return bitmapEntry(bmp).surface.get(); }

    static bool isOpaque(const uint8_t* data, int w, int h, int stride) {
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < w; ++x)
                if ((row[x] >> 24) != 255) return false;
        }
        // A bitmap without pixels does not count as opaque, although the loop found no transparent
        // one.
        return w > 0 && h > 0;
    }

    // Whether an image node paints every pixel of its rectangle opaquely: an opaque texture that
    // tint and effect keep opaque, drawn at full alpha with normal blending and no rotation.
    IRect opaqueArea(const Node& n, const ImageObject& im, bool plain, const IRect& clip) {
        // `plain` matters as much as the image's own state: inside a translucent or masked group
        // an opaque image no longer hides what is behind it. Every doubtful case returns the empty
        // rectangle, which only costs extra drawing, whereas a wrong claim would leave old pixels
        // visible.
        if (!plain || !n.image || im.alpha < 1 || im.blendMode != BlendMode::Normal || im.mask) return {};
        if (im.fill.kind == Paint::Kind::Solid && im.fill.color.a < 1) return {};
        auto k = im.fill.effect.kind;
        // Wipes make parts of an opaque texture transparent. The other effects keep alpha at 255,
        // blur included, since it repeats the texture's edge pixels.
        if (k == FillEffect::Kind::LinearWipe || k == FillEffect::Kind::RadialWipe) return {};
        if (n.own.xy != 0 || n.own.yx != 0 || n.lb.empty()) return {};
        if (im.sourceRect) return {};
        if (!bitmapEntry(n.image).opaque) return {};
        // An image over pixels 0..100 therefore claims only 1..99. One that exactly fills the
        // screen does not cover a full redraw, but it does cover damage that keeps a pixel away
        // from its edges.
        IRect outer = deviceBounds(n.own, n.lb.xMin, n.lb.yMin, n.lb.xMax, n.lb.yMax);
        // Edge pixels may be partly covered (filtering, snapping): keep a pixel inside.
        return intersect(IRect{outer.x0 + 1, outer.y0 + 1, outer.x1 - 1, outer.y1 - 1}, clip);
    }

    static bool sameBitmap(const std::weak_ptr<Bitmap>& w, const std::shared_ptr<Bitmap>& b) {
        // Compares ownership, not addresses, and takes no lock. Two pointers share an owner when
        // neither orders before the other.
        return !w.owner_before(b) && !b.owner_before(w) && !w.expired();
    }

    void purgeCaches() {
        // Drops only entries whose bitmap is gone. This bounds the maps' growth; correctness does
        // not depend on it, since every lookup checks the reference itself.
        for (auto it = bitmapSurfaces.begin(); it != bitmapSurfaces.end();)
            it = it->second.ref.expired() ? bitmapSurfaces.erase(it) : std::next(it);
        for (auto it = masks.begin(); it != masks.end();)
            it = it->second.ref.expired() ? masks.erase(it) : std::next(it);
    }

    // Luminance of the mask image as coverage (white shows).
    cairo_surface_t* maskSurface(const Mask& m) {
        // Null means there is no mask to apply, and drawNode() then draws the object unmasked.
        if (!rt) return nullptr;
        std::shared_ptr<Bitmap> bmp = rt->images.get(rt->pathFor(m.path, m.base));
        if (!bmp) return nullptr;
        auto& e = masks[bmp.get()];
        if (e.alpha && sameBitmap(e.ref, bmp)) return e.alpha.get();
        e.ref = bmp;
        e.alpha.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, bmp->width, bmp->height));
        cairo_surface_flush(e.alpha.get());
        uint8_t* dst = cairo_image_surface_get_data(e.alpha.get());
        int ds = cairo_image_surface_get_stride(e.alpha.get());
        for (int y = 0; y < bmp->height; ++y) {
            const auto* src =
                reinterpret_cast<const uint32_t*>(bmp->pixels.data() + static_cast<size_t>(y) * bmp->stride);
            for (int x = 0; x < bmp->width; ++x) {
                uint32_t p = src[x];
                // The bitmap is premultiplied, so transparent parts count as black and hide the
                // object just as black ones do.
                double lum = 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
                dst[y * ds + x] = static_cast<uint8_t>(std::min(255.0, lum + 0.5));
            }
        }
        cairo_surface_mark_dirty(e.alpha.get());
        return e.alpha.get();
    }

    const TextEntry& textRaster(const textraster::TextSpec& req, double rasterScale) {
        // The key holds what determines the raster, separated by a control character so that
        // fields cannot run into each other. Colour and alpha are absent because drawText()
        // applies them to the mask.
        std::string key = req.text;
        key += '\x1f';
        key += textraster::resolvedFontName(req.font);
        char buf[96];
        std::snprintf(buf, sizeof buf, "\x1f%.6g\x1f%.6g\x1f%d\x1f%.6g", req.fontSize, req.wrapWidth,
                      req.align, rasterScale);
        key += buf;
        auto it = texts.find(key);
        if (it != texts.end()) {
            // Moves the key to the front without copying it; the iterator stored in the entry
            // stays valid.
            textLru.splice(textLru.begin(), textLru, it->second.lru);
            return it->second;
        }
        textraster::Raster r = textraster::rasterize(req, rasterScale);
        TextEntry e;
        // Takes over the surface made by rasterize(), so it is released when the entry is evicted.
        e.mask.reset(r.surface);
        e.originX = r.originX;
        e.originY = r.originY;
        e.bytes = static_cast<size_t>(cairo_image_surface_get_stride(r.surface)) *
                  cairo_image_surface_get_height(r.surface);
        textLru.push_front(key);
        e.lru = textLru.begin();
        textBytes += e.bytes;
        auto& stored = texts.emplace(key, std::move(e)).first->second;
        // The newest key is at the front and at least one entry is kept, so the entry being
        // returned survives even if it alone exceeds the budget. The returned reference holds only
        // until a later call evicts it.
        while (textBytes > kTextBudget && textLru.size() > 1) {
            auto victim = texts.find(textLru.back());
            textBytes -= victim->second.bytes;
            texts.erase(victim);
            textLru.pop_back();
        }
        return stored;
    }

    // The image's pixels after tint and texture-space effect, cached on the record.
    cairo_surface_t* imageTexture(Node& n, const ImageObject& im, double& sx, double& sy, double& sw,
                                  double& sh) {
        // Returns the surface to draw, and in sx, sy, sw and sh the part of it to show. n.image
        // must not be null. The caller does not own the surface: it belongs to the record or to
        // the bitmap cache.
        const Bitmap& bmp = *n.image;
        sx = 0, sy = 0, sw = bmp.width, sh = bmp.height;
        if (im.sourceRect) {
            sx = im.sourceRect->xMin, sy = im.sourceRect->yMin;
            sw = im.sourceRect->width(), sh = im.sourceRect->height();
        }
        bool tint = im.fill.kind == Paint::Kind::Solid && !isWhite(im.fill.color);
        const FillEffect& e = im.fill.effect;
        // The common case: nothing to change, so the bitmap is drawn from its own memory without a
        // copy.
        if (!tint && e.kind == FillEffect::Kind::None) return surfaceOf(n.image);
        // The crop is rounded outwards to whole pixels inside the bitmap. For a source rectangle
        // starting at 10.5 with width 20, x0 is 10 and x1 is 31, and sx is later reduced to 0.5
        // within the copy.
        int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, bmp.width);
        int y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, bmp.height);
        int x1 = std::clamp(static_cast<int>(std::ceil(sx + sw)), x0, bmp.width);
        int y1 = std::clamp(static_cast<int>(std::ceil(sy + sh)), y0, bmp.height);
        if (x1 <= x0 || y1 <= y0) return surfaceOf(n.image);
        Hasher h;
        h.p(n.image.get()), h.d(sx), h.d(sy), h.d(sw), h.d(sh), h.u(tint);
        if (tint) h.color(im.fill.color);
        h.effect(e);
        Record* rec = n.rec;
        // On a hit the source position still has to be made relative to the cropped copy, exactly
        // as after building it.
        if (rec->tex && rec->texKey == h.h && rec->texSource == n.image) {
            sx -= x0, sy -= y0;
            return rec->tex.get();
        }
        // Opaque in, opaque out (unless a wipe cuts it): keep the fast copy path.
        bool opaque = bitmapEntry(n.image).opaque && e.kind != FillEffect::Kind::LinearWipe &&
                      e.kind != FillEffect::Kind::RadialWipe;
        SurfacePtr out(
            cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0));
        PixelView v = viewOf(out.get());
        // Copied row by row because the new surface may have another stride than the bitmap.
        for (int y = y0; y < y1; ++y)
            std::memcpy(v.row(y - y0), bmp.pixels.data() + static_cast<size_t>(y) * bmp.stride + x0 * 4,
                        static_cast<size_t>(x1 - x0) * 4);
        if (tint) {
            // Tinting is a diagonal matrix: each channel is multiplied by its own factor. The
            // tint's alpha is left to drawImage().
            const double m[9] = {im.fill.color.r, 0, 0, 0, im.fill.color.g, 0, 0, 0, im.fill.color.b};
            applyColorMatrix(v, m, 1.0);
        }
        // Texture effects follow the texture's own pixels, edges clamped, as a shader would.
        cairo_matrix_t toUV;
        cairo_matrix_init_scale(&toUV, 1.0 / v.width, 1.0 / v.height);
        // A unit of 1 means that blur sizes count texture pixels, so the blur grows and shrinks
        // with the image on screen.
        applyEffect(v, e, toUV, 1.0, true);
        cairo_surface_mark_dirty(out.get());
        rec->tex = std::move(out);
        rec->texKey = h.h;
        rec->texSource = n.image;
        sx -= x0, sy -= y0;
        return rec->tex.get();
    }

    // Applies an effect; blur sizes are in units of `unit` pixels.
    static void applyEffect(const PixelView& v, const FillEffect& e, const cairo_matrix_t& toUV, double unit,
                            bool clampEdges) {
        switch (e.kind) {
            case FillEffect::Kind::Hue:
                applyHue(v, e.angle);
                break;
            case FillEffect::Kind::Grayscale:
                applyGrayscale(v);
                break;
            case FillEffect::Kind::Exposure:
                applyExposure(v, e.exposure);
                break;
            case FillEffect::Kind::GaussianBlur:
                // `unit` is 1 for textures and the screen scale for layers, which turns content
                // units into the pixels being filtered.
                applyBlur(v, effectiveSigma(e.horizontalBlurSize, e.horizontalSigma) * unit,
                          effectiveSigma(e.verticalBlurSize, e.verticalSigma) * unit, clampEdges);
                break;
            case FillEffect::Kind::LinearWipe:
            case FillEffect::Kind::RadialWipe:
                applyWipe(v, e, toUV);
                break;
            default:
                break;
        }
    }

    // ---- drawing ----

    // Fills the current path with a paint (image paints stretch over lb).
    void fillPath(cairo_t* cr, const Paint& p, double alpha, const Bounds& lb) {
        if (p.kind == Paint::Kind::Solid) {
            cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a * alpha);
            // The path is kept for the stroke that follows; drawShape() clears it at the end.
            cairo_fill_preserve(cr);
        } else if (p.kind == Paint::Kind::Image && rt) {
            std::shared_ptr<Bitmap> bmp = rt->images.get(rt->pathFor(p.imagePath, p.imageBase));
            // A missing picture leaves the shape unfilled; its outline can still be drawn.
            if (!bmp || bmp->width <= 0 || bmp->height <= 0 || lb.empty()) return;
            cairo_save(cr);
            // The picture is painted through the shape as a clip. cairo_restore removes the clip
            // and the scaling but not the path, which is not part of the saved state, so the
            // stroke can still use it.
            cairo_clip_preserve(cr);
            cairo_translate(cr, lb.xMin, lb.yMin);
            cairo_scale(cr, lb.width() / bmp->width, lb.height() / bmp->height);
            cairo_set_source_surface(cr, surfaceOf(bmp), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_paint_with_alpha(cr, alpha * p.color.a);
            cairo_restore(cr);
        }
    }

    void strokePath(cairo_t* cr, const DisplayObject& o, double alpha, bool forceLine) {
        // A shape without a stroke paint or with zero width gets no outline. With forceLine the
        // path is the object itself, so it is still drawn, at least 1 unit wide.
        Color c = o.stroke.color;
        if (o.stroke.kind == Paint::Kind::None && !forceLine) return;
        double w = o.strokeWidth;
        if (w <= 0) {
            if (!forceLine) return;
            w = 1;
        }
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
        cairo_set_line_width(cr, w);
        cairo_stroke_preserve(cr);
    }

    void drawPlaceholder(cairo_t* cr, const Bounds& lb, double alpha) {
        if (lb.empty()) return;
        cairo_save(cr);
        cairo_rectangle(cr, lb.xMin, lb.yMin, lb.width(), lb.height());
        // The checks are laid out in whole cells, so the last column and row can stick out: a
        // width of 40 takes three cells of 16. The clip cuts them off, along with the ends of the
        // cross.
        cairo_clip(cr);
        const double cell = 16;
        for (int j = 0; j * cell < lb.height(); ++j)
            for (int i = 0; i * cell < lb.width(); ++i) {
                if ((i + j) % 2)
                    cairo_set_source_rgba(cr, 0.55, 0.55, 0.55, alpha);
                else
                    cairo_set_source_rgba(cr, 1, 0, 1, alpha);
                cairo_rectangle(cr, lb.xMin + i * cell, lb.yMin + j * cell, cell, cell);
                cairo_fill(cr);
            }
        cairo_set_source_rgba(cr, 0.15, 0.15, 0.15, alpha);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, lb.xMin, lb.yMin), cairo_line_to(cr, lb.xMax, lb.yMax);
        cairo_move_to(cr, lb.xMax, lb.yMin), cairo_line_to(cr, lb.xMin, lb.yMax);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    static bool nearInt(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

    void drawImage(cairo_t* cr, Node& n, double alpha) {
        auto& im = static_cast<ImageObject&>(*n.obj);
        if (!n.image || n.image->width <= 0 || n.image->height <= 0) {
            cairo_set_matrix(cr, &n.own);
            drawPlaceholder(cr, n.lb, alpha);
            return;
        }
        double sx, sy, sw, sh;
        cairo_surface_t* tex = imageTexture(n, im, sx, sy, sw, sh);
        if (sw <= 0 || sh <= 0 || n.lb.empty()) return;
        // The tint in imageTexture() covers only the colour channels, so the fill's alpha comes in
        // here, together with the object's own.
        if (im.fill.kind == Paint::Kind::Solid) alpha *= im.fill.color.a;
        // Takes a pixel of the shown source part to the object's local box, then to the screen.
        cairo_matrix_t m = mul(mul(cairo_matrix_t{n.lb.width() / sw, 0, 0, n.lb.height() / sh, 0, 0},
                                   translation(n.lb.xMin, n.lb.yMin)),
                               n.own);
        bool exact = std::fabs(m.xx - 1) < 1e-9 && std::fabs(m.yy - 1) < 1e-9 && m.xy == 0 && m.yx == 0;
        if (exact) {
            // Drawn at its own pixel size: snap to whole pixels (crisp, and the fast path).
            m.x0 = std::round(m.x0 - sx) + sx;
            m.y0 = std::round(m.y0 - sy) + sy;
        }
        // The matrix must be set before the source, because cairo fixes a source's position with
        // the matrix in force at that moment.
        cairo_set_matrix(cr, &m);
        cairo_set_source_surface(cr, tex, -sx, -sy);
        cairo_pattern_t* pat = cairo_get_source(cr);
        // Nearest sampling copies pixels unchanged, which is right only when source and screen
        // pixels line up exactly. Any fraction or scaling needs the bilinear filter.
        cairo_pattern_set_filter(
            pat, exact && nearInt(sx) && nearInt(sy) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        bool whole = sx == 0 && sy == 0 && sw == cairo_image_surface_get_width(tex) &&
                     sh == cairo_image_surface_get_height(tex);
        if (!whole) {
            // Only part of the texture is shown. Padding makes the filter repeat the edge instead
            // of fading to transparent, and the clip then keeps the rest of the texture out.
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
            cairo_rectangle(cr, 0, 0, sw, sh);
            cairo_clip(cr);
        }
        cairo_paint_with_alpha(cr, alpha);
    }

    void drawText(cairo_t* cr, Node& n, double alpha) {
        auto& t = static_cast<TextObject&>(*n.obj);
        if (t.text().empty()) return;
        Color c = t.fill.kind == Paint::Kind::Solid ? t.fill.color : Color{};
        const cairo_matrix_t& w = n.own;
        // The lengths of the transformed unit vectors, which give the scale on each axis even when
        // the text is rotated.
        double sx = std::hypot(w.xx, w.yx), sy = std::hypot(w.xy, w.yy);
        // Rasterising for the larger of the two scales means that uneven scaling shrinks the mask
        // on one axis rather than enlarging it.
        double s = std::max(sx, sy);
        if (s <= 1e-6) return;
        // Quantised raster scale: animated scales reuse nearby rasters.
        double rs = std::round(s * 64) / 64;
        if (rs <= 0) rs = 1.0 / 64;
        textraster::TextSpec req{t.text(), t.font(), t.fontSize(), t.wrapWidth(),
                                 static_cast<int>(t.align())};
        const TextEntry& e = textRaster(req, rs);
        cairo_save(cr);
        if (t.wrapHeight > 0) {
            cairo_set_matrix(cr, &w);
            // The path is built in the text's own space, then the matrix is reset. Cairo keeps the
            // path in device space, so the clip still follows the text.
            cairo_rectangle(cr, n.lb.xMin, n.lb.yMin, n.lb.width(), t.wrapHeight);
            cairo_identity_matrix(cr);
            cairo_clip(cr);
        }
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
        // True only for upright text whose scale is exactly the raster's. The mask can then be
        // placed on whole pixels without filtering, which keeps the letters sharp.
        bool straight = w.xy == 0 && w.yx == 0 && w.xx > 0 && w.yy > 0 && std::fabs(w.xx - rs) < 1e-9 &&
                        std::fabs(w.yy - rs) < 1e-9;
        if (straight) {
            double px = n.lb.xMin, py = n.lb.yMin;
            cairo_matrix_transform_point(&w, &px, &py);
            cairo_identity_matrix(cr);
            cairo_mask_surface(cr, e.mask.get(), std::round(px) - e.originX, std::round(py) - e.originY);
        } else {
            // Takes a raster pixel back by the raster's origin, divides by the raster scale to
            // reach local units, moves it to the text's box and then to the screen. With rs = 2
            // and an origin of 3, raster pixel 13 ends up 5 units from the box's corner.
            cairo_matrix_t m =
                mul(mul(translation(-e.originX, -e.originY), cairo_matrix_t{1 / rs, 0, 0, 1 / rs, 0, 0}),
                    mul(translation(n.lb.xMin, n.lb.yMin), w));
            cairo_set_matrix(cr, &m);
            cairo_pattern_t* mp = cairo_pattern_create_for_surface(e.mask.get());
            cairo_pattern_set_filter(mp, CAIRO_FILTER_BILINEAR);
            cairo_mask(cr, mp);
            cairo_pattern_destroy(mp);
        }
        cairo_restore(cr);
    }

    void drawShape(cairo_t* cr, Node& n, double alpha) {
        DisplayObject& o = *n.obj;
        const Bounds& lb = n.lb;
        cairo_set_matrix(cr, &n.own);
        cairo_new_path(cr);
        switch (o.kind()) {
            case DisplayObject::Kind::Rect:
                cairo_rectangle(cr, lb.xMin, lb.yMin, lb.width(), lb.height());
                break;
            case DisplayObject::Kind::RoundedRect: {
                // Limited to half the shorter side so that the corner arcs cannot overlap: a box
                // of 100 by 20 with radius 30 gets radius 10.
                double r = std::clamp(static_cast<RectObject&>(o).cornerRadius, 0.0,
                                      std::min(lb.width(), lb.height()) / 2);
                // Starts without a current point, so that no line is drawn to the first arc. Cairo
                // joins each arc to the next with a straight edge.
                cairo_new_sub_path(cr);
                cairo_arc(cr, lb.xMax - r, lb.yMin + r, r, -M_PI / 2, 0);
                cairo_arc(cr, lb.xMax - r, lb.yMax - r, r, 0, M_PI / 2);
                cairo_arc(cr, lb.xMin + r, lb.yMax - r, r, M_PI / 2, M_PI);
                cairo_arc(cr, lb.xMin + r, lb.yMin + r, r, M_PI, 3 * M_PI / 2);
                cairo_close_path(cr);
                break;
            }
            case DisplayObject::Kind::Circle: {
                double r = static_cast<CircleObject&>(o).radius;
                // The centre is the box's top-left corner plus the radius, not the local origin.
                cairo_arc(cr, lb.xMin + r, lb.yMin + r, r, 0, 2 * M_PI);
                break;
            }
            case DisplayObject::Kind::Line:
            case DisplayObject::Kind::Polygon: {
                const auto& pts = static_cast<PathObject&>(o).points;
                if (pts.empty()) return;
                cairo_move_to(cr, pts[0].x, pts[0].y);
                for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
                if (o.kind() == DisplayObject::Kind::Polygon) cairo_close_path(cr);
                break;
            }
            default:
                return;
        }
        // A line is only stroked, and any fill is ignored. Without a stroke paint it is drawn in
        // white, so that it does not vanish.
        if (o.kind() == DisplayObject::Kind::Line) {
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            if (o.stroke.kind == Paint::Kind::None) {
                cairo_set_source_rgba(cr, 1, 1, 1, alpha);
                cairo_set_line_width(cr, o.strokeWidth > 0 ? o.strokeWidth : 1);
                cairo_stroke(cr);
            } else {
                strokePath(cr, o, alpha, true);
            }
        } else {
            // Fill before stroke: the inner half of the outline lies on top of the fill.
            fillPath(cr, o.fill, alpha, lb);
            // A low miter limit keeps sharp corners within the stroke width the bounds allow.
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, 2.0);
            strokePath(cr, o, alpha, false);
        }
        // cairo_restore does not drop the path, so it is cleared here to keep it out of the next
        // object's drawing.
        cairo_new_path(cr);
    }

    // The object's own drawing and its children, with `alpha` and operator `op` for leaves.
    void drawContent(cairo_t* cr, size_t i, double alpha, cairo_operator_t op) {
        Node& n = nodes[i];
        DisplayObject& o = *n.obj;
        if (o.isGroup()) {
            // A group does not use `op`. One with a blend mode of its own reaches this point
            // through a layer in drawNode(), which passes the normal operator and blends the
            // finished layer.
            cairo_save(cr);
            if (o.kind() == DisplayObject::Kind::Container) {
                cairo_set_matrix(cr, &n.own);
                cairo_rectangle(cr, n.lb.xMin, n.lb.yMin, n.lb.width(), n.lb.height());
                // The matrix goes back to identity before the children are drawn, and the clip
                // keeps the container's shape, rotated or not.
                cairo_identity_matrix(cr);
                cairo_clip(cr);
            }
            // Starts at the first child and jumps from subtree to subtree, so only direct children
            // are visited here; drawNode() descends into theirs.
            for (size_t j = i + 1; j < n.end; j = nodes[j].end) drawNode(cr, j, alpha);
            cairo_restore(cr);
            return;
        }
        ++stats.objectsDrawn;
        cairo_save(cr);
        cairo_set_operator(cr, op);
        switch (o.kind()) {
            case DisplayObject::Kind::Image:
                drawImage(cr, n, alpha);
                break;
            case DisplayObject::Kind::Text:
                drawText(cr, n, alpha);
                break;
            default:
                drawShape(cr, n, alpha);
                break;
        }
        cairo_restore(cr);
    }

    // Renders a node alone, unculled, into its own layer and applies its effect.
    cairo_surface_t* effectLayer(size_t i) {
        Node& n = nodes[i];
        Record* rec = n.rec;
        // The subtree hash changes with anything drawn inside, so a blurred but still group is
        // filtered once and then only composited.
        if (rec->layer && rec->layerKey == n.subtree && rec->layerRect == n.bbox) return rec->layer.get();
        IRect r = n.bbox;
        SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.x1 - r.x0, r.y1 - r.y0));
        // The nodes' matrices give screen positions. The offset lets them draw unchanged into a
        // surface that holds only the node's rectangle.
        cairo_surface_set_device_offset(s.get(), -r.x0, -r.y0);
        cairo_t* lc = cairo_create(s.get());
        bool saved = culling;
        // The layer is kept for later frames with other damage, so it must be complete. Drawing
        // only the damaged part would cache the holes as well.
        culling = false;
        // Drawn at full alpha; drawNode() applies the node's own alpha and blend mode when it
        // paints the finished layer.
        drawContent(lc, i, 1.0, CAIRO_OPERATOR_OVER);
        culling = saved;
        cairo_destroy(lc);
        // The offset is removed because drawNode() places the layer at its bounds itself; leaving
        // it in would shift the layer twice.
        cairo_surface_set_device_offset(s.get(), 0, 0);
        PixelView v = viewOf(s.get());
        // Pixel -> object 0..1 space, for wipes.
        cairo_matrix_t toUV = n.own;
        if (cairo_matrix_invert(&toUV) == CAIRO_STATUS_SUCCESS && !n.lb.empty()) {
            // Layer pixel to screen, screen to local through the inverse, then local to 0..1
            // across the bounds.
            toUV = mul(translation(r.x0, r.y0), toUV);
            toUV = mul(toUV, translation(-n.lb.xMin, -n.lb.yMin));
            cairo_matrix_t sc;
            cairo_matrix_init_scale(&sc, 1 / n.lb.width(), 1 / n.lb.height());
            toUV = mul(toUV, sc);
        } else {
            // With a matrix that cannot be inverted or empty bounds there is no object space to
            // map to, so the wipe runs across the layer itself.
            cairo_matrix_init_scale(&toUV, 1.0 / v.width, 1.0 / v.height);
        }
        // Outside the layer counts as transparent, so blurred edges fade out. walk() has already
        // enlarged the bounds to make room for that.
        applyEffect(v, n.obj->fill.effect, toUV, scale(), false);
        cairo_surface_mark_dirty(s.get());
        rec->layer = std::move(s);
        rec->layerKey = n.subtree;
        rec->layerRect = r;
        return rec->layer.get();
    }

    // Multiplies what is being composited by the object's mask.
    void applyMask(cairo_t* cr, const Node& n, cairo_surface_t* maskSurf) {
        // Paints the current source through the mask, so the caller must have set that source
        // first. Beyond the mask image nothing is painted, and the object is hidden there.
        const DisplayObject& o = *n.obj;
        int mw = cairo_image_surface_get_width(maskSurf), mh = cairo_image_surface_get_height(maskSurf);
        cairo_matrix_t place;
        // Cairo applies the last call first: the image is centred on the origin, scaled, rotated
        // and only then moved to (maskX, maskY) in the object's local space.
        cairo_matrix_init_translate(&place, o.maskX, o.maskY);
        if (o.maskRotation != 0) cairo_matrix_rotate(&place, o.maskRotation * M_PI / 180.0);
        cairo_matrix_scale(&place, o.maskScaleX, o.maskScaleY);
        cairo_matrix_translate(&place, -mw / 2.0, -mh / 2.0);
        cairo_matrix_t toDevice = mul(place, n.own);
        // A pattern matrix maps from the screen to the mask's pixels, hence the inverse. A mask
        // scaled to zero has none, and nothing is painted at all.
        if (cairo_matrix_invert(&toDevice) != CAIRO_STATUS_SUCCESS) return;
        cairo_pattern_t* mp = cairo_pattern_create_for_surface(maskSurf);
        cairo_pattern_set_matrix(mp, &toDevice);
        cairo_pattern_set_filter(mp, CAIRO_FILTER_BILINEAR);
        cairo_mask(cr, mp);
        cairo_pattern_destroy(mp);
    }

    void drawNode(cairo_t* cr, size_t i, double inheritedAlpha) {
        Node& n = nodes[i];
        // Skips nodes wholly behind the opaque image found by render() and those outside the
        // damage. Parents of that image end after it and are still entered.
        if (n.end <= skipBefore || !inDamage(n.bbox)) return;
        DisplayObject& o = *n.obj;
        // Alpha above 1 counts as 1.
        double alpha = inheritedAlpha * std::min(1.0, o.alpha);
        cairo_operator_t op = blendOperator(o.blendMode);
        cairo_surface_t* maskSurf = o.mask ? maskSurface(*o.mask) : nullptr;
        bool group = o.isGroup();
        // A translucent group has to be flattened first. If two overlapping children were each
        // drawn at 0.5, their overlap would cover 75% of the background instead of 50%. A single
        // leaf has no such overlap and takes alpha and operator directly.
        bool layered =
            n.layerEffect || maskSurf || (group && (alpha < 1 || o.blendMode != BlendMode::Normal));
        if (!layered) {
            drawContent(cr, i, alpha, op);
            return;
        }
        if (n.layerEffect) {
            cairo_surface_t* layer = effectLayer(i);
            // The mask is applied inside a separate group, so that the operator and the alpha
            // below act once, on the masked result.
            if (maskSurf) cairo_push_group(cr);
            cairo_set_source_surface(cr, layer, n.bbox.x0, n.bbox.y0);
            if (maskSurf) {
                applyMask(cr, n, maskSurf);
                cairo_pop_group_to_source(cr);
            }
            cairo_set_operator(cr, op);
            cairo_paint_with_alpha(cr, alpha);
            // Nodes drawn next expect the normal operator on this context, so it is put back here.
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            return;
        }
        cairo_push_group(cr);
        drawContent(cr, i, 1.0, CAIRO_OPERATOR_OVER);
        cairo_pop_group_to_source(cr);
        // The first group holds the finished content and is now the source. It is painted through
        // the mask into a second group, whose result takes its place.
        if (maskSurf) {
            cairo_push_group(cr);
            applyMask(cr, n, maskSurf);
            cairo_pop_group_to_source(cr);
        }
        cairo_set_operator(cr, op);
        cairo_paint_with_alpha(cr, alpha);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }

    void ensureSurface() {
        if (surface && frame.width == width && frame.height == height) return;
        // The old surface points into frame.pixels, so it has to go before assign() may release
        // that memory.
        surface.reset();
        frame.width = std::max(1, width);
        frame.height = std::max(1, height);
        frame.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, frame.width);
        frame.pixels.assign(static_cast<size_t>(frame.stride) * frame.height, 0);
        surface.reset(cairo_image_surface_create_for_data(frame.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                          frame.width, frame.height, frame.stride));
        full = true;
    }

    cairo_matrix_t baseMatrix() const {
        double s = scale();
        double ox = rt ? rt->screenOriginX() : 0, oy = rt ? rt->screenOriginY() : 0;
        // A content point x lands at (x - ox) * s. With s = 2 and an origin of -10, x = 0 is drawn
        // at pixel 20.
        return cairo_matrix_t{s, 0, 0, s, -ox * s, -oy * s};
    }

    // Returns true when pixels of the frame were repainted. On false the frame from the last call
    // still holds.
    bool render() {
        if (!rt || !rt->stage()) return false;
        ensureSurface();
        // Must come before the walk: sweepRecords() compares the stamps written there with this
        // number.
        ++frameNo;
        stats = {};
        damage.clear();
        nodes.clear();
        recordSet = &records;
        walk(*rt->stage(), baseMatrix(), screen(), 0, nullptr, true, true);
        sweepRecords();
        if (frameNo % 120 == 0) purgeCaches();
        if (full) {
            // Replaces the collected rectangles rather than adding to them. The walk was still
            // needed, as it builds the nodes and brings the records up to date.
            damage = {screen()};
            stats.fullRedraw = true;
            full = false;
        }
        // The usual end for a still scene: the walk found no difference, so nothing is drawn.
        if (damage.empty()) return false;
        mergeDamage();
        for (const auto& r : damage) stats.damagedArea += static_cast<double>(r.area());
        // The topmost opaque image covering all the damage hides everything drawn before it.
        skipBefore = 0;
        // Runs backwards because later nodes are drawn on top, so the first hit hides the most. If
        // there is none, skipBefore stays 0 and nothing is left out.
        for (size_t i = nodes.size(); i-- > 0;) {
            const IRect& o = nodes[i].opaque;
            if (!o.empty() && o.x0 <= damageBox.x0 && o.y0 <= damageBox.y0 && o.x1 >= damageBox.x1 &&
                o.y1 >= damageBox.y1) {
                skipBefore = i;
                break;
            }
        }
        cairo_t* cr = cairo_create(surface.get());
        for (const auto& r : damage) cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        cairo_clip(cr);
        // Clears the damage to opaque black; the source operator replaces old pixels instead of
        // blending with them. When an opaque image will cover all the damage the clear is wasted
        // work and is left out.
        if (skipBefore == 0) {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
        culling = true;
        // Node 0 is the stage. The list is empty when the stage is hidden, and then only the black
        // clear remains.
        if (!nodes.empty()) drawNode(cr, 0, 1.0);
        skipBefore = 0;
        cairo_destroy(cr);
        // Makes the result readable straight from frame.pixels, which callers reach through
        // Renderer::frame().
        cairo_surface_flush(surface.get());
        return true;
    }

    // The matrix from obj's parent's space to screen pixels.
    cairo_matrix_t parentWorld(const DisplayObject& obj) {
        cairo_matrix_t m = baseMatrix();
        // An object without a parent is placed as if it stood directly in content space.
        if (GroupPtr p = obj.parentPtr()) {
            Affine a = p->contentTransform();
            m = mul(cairo_matrix_t{a.a, a.b, a.c, a.d, a.tx, a.ty}, m);
        }
        return m;
    }

    std::shared_ptr<Bitmap> renderObject(const ObjectPtr& obj) {
        if (!obj) return nullptr;
        // The nodes point into this map, so it has to outlive the drawing below. It starts empty,
        // so captures build their textures and layers anew.
        std::unordered_map<const DisplayObject*, Record> scratch;
        std::vector<Node> savedNodes;
        // The renderer's own node list is put aside, because walk() and drawNode() work on the
        // member, and is swapped back at the end.
        savedNodes.swap(nodes);
        recordSet = &scratch;
        ++frameNo;
        // Much larger than any screen, so parts of the object outside the visible area are
        // captured as well.
        IRect unbounded{-(1 << 24), -(1 << 24), 1 << 24, 1 << 24};
        // Without tracking no damage is recorded, and with `plain` false no opaque areas are
        // worked out. A hidden object yields no nodes, and the bitmap stays transparent.
        walk(*obj, parentWorld(*obj), unbounded, 0, nullptr, false, false);
        auto bmp = std::make_shared<Bitmap>();
        // Cropped to the object's content bounds, rounded out to whole pixels.
        Bounds cb = obj->contentBounds();
        IRect r = cb.empty() ? IRect{} : deviceBounds(baseMatrix(), cb.xMin, cb.yMin, cb.xMax, cb.yMax);
        // An object without content still gives a bitmap of one transparent pixel; null is
        // returned only for a null object.
        if (r.empty()) r = {0, 0, 1, 1};
        bmp->width = r.x1 - r.x0;
        bmp->height = r.y1 - r.y0;
        bmp->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, bmp->width);
        bmp->pixels.assign(static_cast<size_t>(bmp->stride) * bmp->height, 0);
        if (!nodes.empty()) {
            SurfacePtr s(cairo_image_surface_create_for_data(bmp->pixels.data(), CAIRO_FORMAT_ARGB32,
                                                             bmp->width, bmp->height, bmp->stride));
            cairo_surface_set_device_offset(s.get(), -r.x0, -r.y0);
            cairo_t* cr = cairo_create(s.get());
            bool saved = culling;
            culling = false;
            // Drawing counts objects in stats, so these are saved and put back: lastStats() keeps
            // describing the last render().
            Stats savedStats = stats;
            // The object's own alpha is applied, but not that of its ancestors, because the walk
            // began at the object.
            drawNode(cr, 0, 1.0);
            stats = savedStats;
            culling = saved;
            cairo_destroy(cr);
            cairo_surface_flush(s.get());
        }
        nodes.swap(savedNodes);
        // Must be reset before returning, since the temporary map is destroyed here.
        recordSet = &records;
        return bmp;
    }
};

Renderer::Renderer(Runtime* rt, int pixelWidth, int pixelHeight) : impl_(std::make_unique<Impl>()) {
    impl_->rt = rt;
    resize(pixelWidth, pixelHeight);
}

Renderer::~Renderer() = default;

void Renderer::resize(int pixelWidth, int pixelHeight) {
    // At least one pixel each way, so scale() stays above zero and the surface can be created.
    impl_->width = std::max(1, pixelWidth);
    impl_->height = std::max(1, pixelHeight);
    impl_->ensureSurface();
    // Set even if the size is unchanged and the surface was kept, so a resize is followed by a
    // complete redraw.
    impl_->full = true;
}

bool Renderer::render() {
    return impl_->render();
}

void Renderer::invalidate() {
    // Only sets the flag; the repaint happens in the next render().
    impl_->full = true;
}

const Bitmap& Renderer::frame() const {
    // A reference to the live frame, not a copy: the next render() changes its pixels, and a
    // resize may replace them.
    return impl_->frame;
}

bool Renderer::savePng(const std::string& path) {
    return impl_->frame.savePng(path);
}

std::shared_ptr<Bitmap> Renderer::renderObject(const ObjectPtr& obj) {
    return impl_->renderObject(obj);
}

Renderer::Stats Renderer::lastStats() const {
    // Describes the latest render(), including one that found nothing to draw, since the figures
    // are reset at its start.
    return impl_->stats;
}

}  // namespace platform
