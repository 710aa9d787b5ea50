#include "platform/layout_check.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/runtime.h"
#include "platform/text_layout.h"

namespace platform::layoutcheck {

namespace {

// Something drawn, in drawing order: a text with its glyphs and the clips it is drawn under, or
// any other visible leaf with its bounds.
struct Drawn {
    const DisplayObject* obj = nullptr;
    bool isText = false;
    Bounds box;                 // text: glyphs; other: drawn bounds
    std::vector<Bounds> clips;  // enclosing containers, innermost last
    std::optional<Bounds> own;  // a multi-line text's own box
    bool shadow = false;        // a copy under a later text
};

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

Bounds intersection(const Bounds& a, const Bounds& b) {
    return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
            std::min(a.yMax, b.yMax)};
}

bool inside(const Bounds& inner, const Bounds& outer, double tol) {
    return inner.xMin >= outer.xMin - tol && inner.yMin >= outer.yMin - tol &&
           inner.xMax <= outer.xMax + tol && inner.yMax <= outer.yMax + tol;
}

bool drawsSomething(const DisplayObject& o) {
    switch (o.kind()) {
        case DisplayObject::Kind::Image:
            return true;
        case DisplayObject::Kind::Line:
            return false;  // thin strokes hide nothing
        default:
            return o.fill.kind != Paint::Kind::None ||
                   (o.stroke.kind != Paint::Kind::None && o.strokeWidth > 0);
    }
}

void collect(const DisplayObject& o, const Affine& parent, double alpha, std::vector<Bounds>& clips,
             std::vector<Drawn>& out) {
    if (o.isRemoved() || !o.isVisible) return;
    alpha *= o.alpha;
    if (alpha <= 0) return;
    const Affine m = parent * o.localTransform();
    if (o.isGroup()) {
        const bool clipping = o.kind() == DisplayObject::Kind::Container;
        if (clipping) clips.push_back(mapped(m, o.localBounds()));
        for (const auto& c : static_cast<const Group&>(o).children()) collect(*c, m, alpha, clips, out);
        if (clipping) clips.pop_back();
        return;
    }
    Drawn d;
    d.obj = &o;
    d.clips = clips;
    if (o.kind() == DisplayObject::Kind::Text) {
        const auto& t = static_cast<const TextObject&>(o);
        if (t.text().empty()) return;
        const TextInk ink =
            measureInk(t.text(), t.font(), t.fontSize(), t.wrapWidth(), static_cast<int>(t.align()));
        if (ink.width <= 0 || ink.height <= 0) return;
        const Bounds lb = t.localBounds();
        d.isText = true;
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

Finding finding(Finding::Kind k, const Drawn& d, const Bounds& limit, std::string other = {}) {
    return {k, static_cast<const TextObject&>(*d.obj).text(), std::move(other), d.box, limit};
}

}  // namespace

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
        case Kind::Overlap:
            what = "overlaps \"" + other + "\" at ";
            break;
    }
    return "\"" + text + "\" at " + box(ink) + " " + what + box(limit);
}

std::vector<Finding> run(const DisplayObject& root, const Bounds& screen, const Options& o) {
    std::vector<Drawn> all;
    std::vector<Bounds> clips;
    const Affine parent = root.parent() ? root.parent()->contentTransform() : Affine{};
    collect(root, parent, 1.0, clips, all);
    markShadows(all);

    std::vector<Finding> out;
    std::vector<size_t> seen;  // texts that are at least partly on screen
    for (size_t i = 0; i < all.size(); ++i) {
        const Drawn& d = all[i];
        if (!d.isText || d.shadow) continue;
        Bounds visible = intersection(d.box, screen);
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
    }
    for (size_t a = 0; a < seen.size(); ++a)
        for (size_t b = a + 1; b < seen.size(); ++b) {
            const Drawn& lower = all[seen[a]];
            const Drawn& upper = all[seen[b]];
            const Bounds both = intersection(lower.box, upper.box);
            if (both.width() <= o.overlapTolerance || both.height() <= o.overlapTolerance) continue;
            bool layered = false;
            for (size_t k = seen[a] + 1; k < seen[b] && !layered; ++k)
                layered = !all[k].isText && inside(lower.box, all[k].box, 0);
            if (layered) continue;
            out.push_back(finding(Finding::Kind::Overlap, upper, lower.box,
                                  static_cast<const TextObject&>(*lower.obj).text()));
        }
    return out;
}

std::vector<Finding> run(const Runtime& rt, const Options& o) {
    const Bounds screen{rt.screenOriginX(), rt.screenOriginY(), rt.screenOriginX() + rt.actualContentWidth(),
                        rt.screenOriginY() + rt.actualContentHeight()};
    return run(*rt.stage(), screen, o);
}

}  // namespace platform::layoutcheck
