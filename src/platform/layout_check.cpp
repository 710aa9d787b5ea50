/*
 * Flattens the visible tree into a list in drawing order, then judges the texts in it. collect()
 * carries transform, alpha and clips down the tree and brings boxes into content coordinates, and
 * markShadows() takes out shadow copies. check() then compares boxes first and rasterises glyphs
 * only where boxes meet, because the pixel tests cost far more. The two run() overloads differ in
 * where the screen bounds and the held objects come from.
 */
#include "platform/layout_check.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "platform/runtime.h"
#include "platform/text_layout.h"
#include "platform/text_raster.h"

namespace platform::layoutcheck {

namespace {

// Something drawn, in drawing order: a text with its glyphs and the clips it is drawn under, or
// any other visible leaf with its bounds.
struct Drawn {
    // Not owned: the tree must stay alive and unchanged while the list is in use.
    const DisplayObject* obj = nullptr;
    bool isText = false;
    Bounds box;                 // text: glyphs; other: drawn bounds
    std::vector<Bounds> clips;  // enclosing containers, innermost last
    std::optional<Bounds> own;  // a multi-line text's own box
    Affine layout;              // text: layout origin -> content
    Affine local;               // local -> content
    double alpha = 1;           // with every parent's
    bool shadow = false;        // a copy under a later text
    size_t top = 0;             // which child of the checked root it belongs to
    bool held = false;          // under a touch's focus: being dragged, above the layout
};

// Gives the upright box around the four mapped corners. For a rotated object it is larger than the
// object: a unit square turned by 45 degrees gets a box about 1.41 wide.
Bounds mapped(const Affine& m, const Bounds& b) {
    Point p[4] = {m.apply(b.xMin, b.yMin), m.apply(b.xMax, b.yMin), m.apply(b.xMin, b.yMax),
                  m.apply(b.xMax, b.yMax)};
    Bounds out{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const auto& q : p) {
        out.xMin = std::min(out.xMin, q.x);
        out.yMin = std::min(out.yMin, q.y);
        out.xMax = std::max(out.xMax, q.x);
        out.yMax = std::max(out.yMax, q.y);
    }
    return out;
}

// Boxes that do not meet come out with a minimum above the maximum, so callers test empty() before
// they use the size.
Bounds intersection(const Bounds& a, const Bounds& b) {
    return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
            std::min(a.yMax, b.yMax)};
}

bool inside(const Bounds& inner, const Bounds& outer, double tol) {
    return inner.xMin >= outer.xMin - tol && inner.yMin >= outer.yMin - tol &&
           inner.xMax <= outer.xMax + tol && inner.yMax <= outer.yMax + tol;
}

// A coarse filter for what may hide a text; opaqueAt() later decides by point. An image passes
// even if its pixels turn out transparent, and a fill that is not solid passes whatever its
// colors.
bool drawsSomething(const DisplayObject& o) {
    if (o.kind() == DisplayObject::Kind::Image) return true;
    if (o.kind() == DisplayObject::Kind::Line) return false;  // thin strokes hide nothing
    const bool filled =
        o.fill.kind != Paint::Kind::None && (o.fill.kind != Paint::Kind::Solid || o.fill.color.a > 0);
    return filled || (o.stroke.kind != Paint::Kind::None && o.strokeWidth > 0);
}

using Held = std::vector<const DisplayObject*>;

// clips is one stack shared by the whole walk. Containers push before their children and pop after
// them, and a leaf copies the stack as it stands. alpha and held pass down by value, so siblings
// do not affect each other.
void collect(const DisplayObject& o, const Affine& parent, double alpha, size_t top, bool held,
             const Held& focused, std::vector<Bounds>& clips, std::vector<Drawn>& out) {
    if (o.isRemoved() || !o.isVisible) return;
    alpha *= o.alpha;
    if (alpha <= 0) return;
    const Affine m = parent * o.localTransform();
    // Once an object is held, its whole subtree is.
    held = held || std::find(focused.begin(), focused.end(), &o) != focused.end();
    if (o.isGroup()) {
        const bool clipping = o.kind() == DisplayObject::Kind::Container;
        if (clipping) clips.push_back(mapped(m, o.localBounds()));
        for (const auto& c : static_cast<const Group&>(o).children())
            collect(*c, m, alpha, top, held, focused, clips, out);
        if (clipping) clips.pop_back();
        return;
    }
    Drawn d;
    d.obj = &o;
    d.clips = clips;
    d.top = top;
    d.held = held;
    d.local = m;
    d.alpha = alpha;
    if (o.kind() == DisplayObject::Kind::Text) {
        const auto& t = static_cast<const TextObject&>(o);
        if (t.text().empty()) return;
        // The ink is measured from the layout origin, which sits at the top left of the local
        // bounds. That is why lb.xMin and lb.yMin are added to it below.
        const TextInk ink =
            measureInk(t.text(), t.font(), t.fontSize(), t.wrapWidth(), static_cast<int>(t.align()));
        if (ink.width <= 0 || ink.height <= 0) return;
        const Bounds lb = t.localBounds();
        d.isText = true;
        // The shift applies before m, so inkMask() can draw from (0, 0) and land where the text
        // stands.
        d.layout = m * Affine{1, 0, 0, 1, lb.xMin, lb.yMin};
        d.box = mapped(
            m, {lb.xMin + ink.x, lb.yMin + ink.y, lb.xMin + ink.x + ink.width, lb.yMin + ink.y + ink.height});
        if (t.wrapWidth() > 0) {
            // Without a clip height only the width binds.
            constexpr double kFar = 1e6;
            const double top = t.wrapHeight > 0 ? lb.yMin : lb.yMin - kFar;
            const double bottom = t.wrapHeight > 0 ? lb.yMin + t.wrapHeight : lb.yMax + kFar;
            d.own = mapped(m, {lb.xMin, top, lb.xMin + t.wrapWidth(), bottom});
        }
    } else {
        if (!drawsSomething(o)) return;
        d.box = mapped(m, o.localBounds());
    }
    out.push_back(std::move(d));
}

bool sameText(const TextObject& a, const TextObject& b) {
    return a.text() == b.text() && a.font() == b.font() && a.fontSize() == b.fontSize();
}

// A text drawn right under a later copy of itself is that copy's shadow.
void markShadows(std::vector<Drawn>& all) {
    constexpr double kShadowReach = 6;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i].isText) continue;
        const auto& a = static_cast<const TextObject&>(*all[i].obj);
        // Only the next three entries are searched, and entries that are not texts use up places
        // too. Copies at (100, 50) and (102, 53) are 2 and 3 units apart, so the earlier one is
        // marked. In a run of close copies all but the last are marked, and check() judges just
        // that one.
        for (size_t j = i + 1; j < all.size() && j <= i + 3; ++j) {
            if (!all[j].isText) continue;
            const auto& b = static_cast<const TextObject&>(*all[j].obj);
            if (sameText(a, b) && std::fabs(all[i].box.xMin - all[j].box.xMin) <= kShadowReach &&
                std::fabs(all[i].box.yMin - all[j].box.yMin) <= kShadowReach) {
                all[i].shadow = true;
                break;
            }
        }
    }
}

// A text's coverage over `area`, kOverlapScale pixels per content unit (A8; the caller frees it).
constexpr double kOverlapScale = 2;
constexpr int kInk = 96;  // coverage that counts as ink

// Owns the cairo surface and destroys it once, so it must not be copied; inkMask() hands it out in
// a unique_ptr.
struct Mask8 {
    cairo_surface_t* s = nullptr;
    int w = 0, h = 0, stride = 0;
    const unsigned char* data() const { return cairo_image_surface_get_data(s); }
    ~Mask8() { cairo_surface_destroy(s); }
};

std::unique_ptr<Mask8> inkMask(const Drawn& d, const Bounds& area) {
    auto out = std::make_unique<Mask8>();
    // Rounded up so that a fraction at the edge keeps its pixel: 10.3 units become 21 pixels. At
    // least one pixel is made for very thin areas.
    out->w = std::max(1, static_cast<int>(std::ceil(area.width() * kOverlapScale)));
    out->h = std::max(1, static_cast<int>(std::ceil(area.height() * kOverlapScale)));
    out->s = cairo_image_surface_create(CAIRO_FORMAT_A8, out->w, out->h);
    cairo_t* cr = cairo_create(out->s);
    // Cairo applies the transform added last to the points first. A glyph point goes from layout
    // to content, then relative to the corner of area, then to pixels, so these calls must keep
    // their order.
    cairo_scale(cr, kOverlapScale, kOverlapScale);
    cairo_translate(cr, -area.xMin, -area.yMin);
    const Affine& m = d.layout;
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    const auto& t = static_cast<const TextObject&>(*d.obj);
    textraster::showText(cr, {t.text(), t.font(), t.fontSize(), t.wrapWidth(), static_cast<int>(t.align())});
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(out->s);
    // Rows may be padded, so they are addressed by stride and not by width.
    out->stride = cairo_image_surface_get_stride(out->s);
    return out;
}

// Pixels of `area` where both texts put ink.
long sharedInk(const Drawn& a, const Drawn& b, const Bounds& area) {
    // Both masks cover the same area at the same scale, so equal indexes mean the same spot.
    auto ma = inkMask(a, area), mb = inkMask(b, area);
    long n = 0;
    for (int y = 0; y < ma->h; ++y)
        for (int x = 0; x < ma->w; ++x)
            n += ma->data()[y * ma->stride + x] > kInk && mb->data()[y * mb->stride + x] > kInk;
    return n;
}

// Whether the object draws mostly opaque pixels at content point p: images by their pixels'
// alpha (an image without pixels draws an opaque placeholder), shapes over their bounds.
bool opaqueAt(const Drawn& d, Runtime* rt, const Point& p) {
    // The point is taken back into local space, so a rotated cover is tested against its real
    // outline and not its upright box. A transform without an inverse has no area to hide
    // anything, and a cover fainter than half counts as see-through.
    auto inv = d.local.inverse();
    if (!inv || d.alpha < 0.5) return false;
    const Point l = inv->apply(p.x, p.y);
    const Bounds lb = d.obj->localBounds();
    // The far edges are excluded, which keeps the ratios below under 1. Bounds of zero width or
    // height also end here, before the division.
    if (l.x < lb.xMin || l.y < lb.yMin || l.x >= lb.xMax || l.y >= lb.yMax) return false;
    if (d.obj->kind() == DisplayObject::Kind::Circle) {
        // The corners of a circle's bounds lie outside it and hide nothing.
        const double r = lb.width() / 2, dx = l.x - (lb.xMin + r), dy = l.y - (lb.yMin + r);
        return dx * dx + dy * dy <= r * r;
    }
    if (d.obj->kind() != DisplayObject::Kind::Image) return true;
    const auto& im = static_cast<const ImageObject&>(*d.obj);
    std::shared_ptr<Bitmap> px = im.bitmap;
    // An image without its own bitmap is looked up by path. If that gives no pixels either, it
    // counts as opaque.
    if (!px && rt && im.loaded && !im.path.empty()) px = rt->images.get(rt->pathFor(im.path, im.base));
    if (!px || px->width <= 0 || px->height <= 0) return true;
    // The source rectangle may be a part of the bitmap. With a local width of 50 and a source from
    // 100 to 300, a point 25 from the left edge reads column 200.
    const Bounds src = im.sourceRect.value_or(Bounds{0, 0, double(px->width), double(px->height)});
    const int ix = static_cast<int>(src.xMin + (l.x - lb.xMin) / lb.width() * src.width());
    const int iy = static_cast<int>(src.yMin + (l.y - lb.yMin) / lb.height() * src.height());
    if (ix < 0 || iy < 0 || ix >= px->width || iy >= px->height) return false;
    // Pixels are read as 32-bit words with alpha in the top byte. A pixel alpha of 200 under an
    // object alpha of 0.6 gives 120, which does not reach the limit of 128.
    const uint32_t v =
        reinterpret_cast<const uint32_t*>(px->pixels.data() + static_cast<size_t>(iy) * px->stride)[ix];
    return (v >> 24) * d.alpha > 128;
}

// Pixels of the text's ink that the later object hides.
long hiddenInk(const Drawn& text, const Drawn& cover, Runtime* rt, const Bounds& area) {
    auto m = inkMask(text, area);
    long n = 0;
    // Samples lie at pixel centres, so the first is 0.25 units into area. The ink test comes first
    // and spares opaqueAt() for empty pixels.
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x)
            if (m->data()[y * m->stride + x] > kInk &&
                opaqueAt(cover, rt,
                         {area.xMin + (x + 0.5) / kOverlapScale, area.yMin + (y + 0.5) / kOverlapScale}))
                ++n;
    return n;
}

// d must be a text, since the cast is unchecked.
Finding finding(Finding::Kind k, const Drawn& d, const Bounds& limit, std::string other = {}) {
    return {k, static_cast<const TextObject&>(*d.obj).text(), std::move(other), d.box, limit};
}

}  // namespace

// The limit box is appended last, so each phrase must end ready for it: "Play" at (10.0,
// 20.0)-(60.0, 40.0) leaves the screen (0.0, 0.0)-(320.0, 480.0).
std::string Finding::describe() const {
    auto box = [](const Bounds& b) {
        std::ostringstream s;
        s.precision(1);
        s << std::fixed << "(" << b.xMin << ", " << b.yMin << ")-(" << b.xMax << ", " << b.yMax << ")";
        return s.str();
    };
    std::string what;
    switch (kind) {
        case Kind::OutsideOwnBox:
            what = "leaves its own box ";
            break;
        case Kind::OutsideContainer:
            what = "is cut by its container ";
            break;
        case Kind::OutsideScreen:
            what = "leaves the screen ";
            break;
        case Kind::Covered:
            what = "is covered by something drawn over it at ";
            break;
        case Kind::Overlap:
            what = "overlaps \"" + other + "\" at ";
            break;
    }
    return "\"" + text + "\" at " + box(ink) + " " + what + box(limit);
}

// Per-text findings come first, in drawing order, and overlaps between texts follow them. One text
// can give several findings.
static std::vector<Finding> check(const DisplayObject& root, const Bounds& screen, const Options& o,
                                  const Held& focused) {
    Runtime* rt = root.runtime();
    std::vector<Drawn> all;
    std::vector<Bounds> clips;
    // A subtree is placed through its parent, so its boxes share coordinates with screen.
    const Affine parent = root.parent() ? root.parent()->contentTransform() : Affine{};
    if (root.isGroup() && root.isVisible && root.alpha > 0) {
        const Affine m = parent * root.localTransform();
        const auto& kids = static_cast<const Group&>(root).children();
        // The children are collected one by one so that each gets its own top index, which
        // separates layers below. A hidden or fully transparent root group takes the other branch,
        // where collect() adds nothing.
        for (size_t i = 0; i < kids.size(); ++i)
            collect(*kids[i], m, root.alpha, i, false, focused, clips, all);
    } else {
        collect(root, parent, 1.0, 0, false, focused, clips, all);
    }
    markShadows(all);
    // Converts square units to mask pixels: a tolerance of 1 allows 1 * 2 * 2 = 4 pixels.
    const double allowed = o.overlapTolerance * kOverlapScale * kOverlapScale;
    std::vector<Finding> out;
    std::vector<size_t> seen;  // texts that are at least partly on screen
    for (size_t i = 0; i < all.size(); ++i) {
        const Drawn& d = all[i];
        if (!d.isText || d.shadow) continue;
        Bounds visible = intersection(d.box, screen);
        // A text must show through all its clips and the screen at once. If nothing is left, it
        // counts as scrolled away and takes part in no check.
        for (const auto& c : d.clips) visible = intersection(visible, c);
        if (visible.empty()) continue;
        seen.push_back(i);
        if (d.own && !inside(d.box, *d.own, o.boxTolerance))
            out.push_back(finding(Finding::Kind::OutsideOwnBox, d, *d.own));
        for (const auto& c : d.clips)
            if (!inside(d.box, c, o.boxTolerance))
                out.push_back(finding(Finding::Kind::OutsideContainer, d, c));
        if (!inside(d.box, screen, o.boxTolerance))
            out.push_back(finding(Finding::Kind::OutsideScreen, d, screen));
        for (size_t k = i + 1; k < all.size(); ++k) {
            // Other texts are left to the overlap pass, and a different top index means a separate
            // layer.
            if (all[k].isText || all[k].top != d.top || all[k].held) continue;
            const Bounds over = intersection(d.box, all[k].box);
            // Each cover is measured alone, so several small ones do not add up to a finding.
            if (!over.empty() && hiddenInk(d, all[k], rt, over) > allowed) {
                out.push_back(finding(Finding::Kind::Covered, d, all[k].box));
                // One cover is enough; later ones are not reported for the same text.
                break;
            }
        }
    }
    // seen rises in drawing order, so b is drawn after a.
    for (size_t a = 0; a < seen.size(); ++a)
        for (size_t b = a + 1; b < seen.size(); ++b) {
            const Drawn& lower = all[seen[a]];
            const Drawn& upper = all[seen[b]];
            if (lower.held || upper.held) continue;
            const Bounds both = intersection(lower.box, upper.box);
            if (both.empty()) continue;
            bool layered = false;
            // Looks at what was drawn strictly between the two texts. Something that encloses the
            // lower text's ink box starts a new layer even if it is translucent, and with no
            // tolerance a near miss does not count.
            for (size_t k = seen[a] + 1; k < seen[b] && !layered; ++k)
                layered = !all[k].isText && inside(lower.box, all[k].box, 0);
            if (layered) continue;
            // Left for last because it rasterises both texts.
            if (sharedInk(lower, upper, both) <= allowed) continue;
            out.push_back(finding(Finding::Kind::Overlap, upper, lower.box,
                                  static_cast<const TextObject&>(*lower.obj).text()));
        }
    return out;
}

std::vector<Finding> run(const DisplayObject& root, const Bounds& screen, const Options& o) {
    // Touch focus is not read here; a caller with a subtree passes held objects in the options.
    return check(root, screen, o, o.held);
}

std::vector<Finding> run(const Runtime& rt, const Options& o) {
    const Bounds screen{rt.screenOriginX(), rt.screenOriginY(), rt.screenOriginX() + rt.actualContentWidth(),
                        rt.screenOriginY() + rt.actualContentHeight()};
    // What a finger holds (the focus of every touch and the global one).
    Held focused = o.held;
    constexpr int kTouches = 10;
    // Both ends are included, so ids 0 to 10 are asked. The plain pointers are compared by address
    // and not followed, so they need not keep the objects alive.
    for (int id = 0; id <= kTouches; ++id)
        if (auto f = rt.input.focus(id)) focused.push_back(f.get());
    return check(*rt.stage(), screen, o, focused);
}

}  // namespace platform::layoutcheck
