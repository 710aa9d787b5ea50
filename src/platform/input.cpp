// Input: the queue, hit testing, touch focus, taps and the runtime-wide key/system listeners.
#include "platform/input.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace platform {

namespace {

// Takes raw touches, keys and system events from a queue and hands them to listeners. The free
// functions here are the geometry: collectHits walks the display tree, mapping a content point
// into each object's own space, and asks shapeContains and maskShows whether it lands there.
// Input::process drains the queue; touches go to a focused object or down the hitStack, and a
// touch that ends may then become a tap. Keys and system events go to the runtime-wide listeners
// instead. Handlers may change the tree, the focus or the listeners mid-walk, so the walks work on
// copies and check again for removed objects.
bool inBox(const Bounds& b, Point p) {
    return p.x >= b.xMin && p.x <= b.xMax && p.y >= b.yMin && p.y <= b.yMax;
}

// Even-odd rule: counts the edges crossed by a ray going right from p. In the square (0,0) (10,0)
// (10,10) (0,10), the point (5,5) crosses only the edge at x = 10, so it is inside.
bool inPolygon(const std::vector<Point>& pts, Point p) {
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const Point &a = pts[i], &b = pts[j];
        // The first test is true only when the ends lie on different sides of p.y, which also
        // keeps b.y - a.y from being zero in the division. A vertex exactly at p.y counts as not
        // above, so the two edges meeting there are not both miscounted.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

double segmentDistance(Point a, Point b, Point p) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // t is the nearest point's place along the segment, held to its ends. From (0,0) to (10,0), p
    // = (13,4) gives 1.3, clamped to 1, so the distance is 5. A segment of no length is treated as
    // the point a.
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether a local point lies on the drawn shape of a leaf object.
bool shapeContains(const DisplayObject& o, Point p) {
    using K = DisplayObject::Kind;
    switch (o.kind()) {
        case K::Circle: {
            double r = static_cast<const CircleObject&>(o).radius;
            return p.x * p.x + p.y * p.y <= r * r;
        }
        case K::Polygon: {
            const auto& pts = static_cast<const PathObject&>(o).points;
            return pts.size() >= 3 && inPolygon(pts, p);
        }
        case K::Line: {
            const auto& pts = static_cast<const PathObject&>(o).points;
            // Half the stroke on either side, but at least 0.5, so a hairline can still be hit.
            double reach = std::max(o.strokeWidth / 2, 0.5);
            for (size_t i = 1; i < pts.size(); ++i)
                if (segmentDistance(pts[i - 1], pts[i], p) <= reach) return true;
            return false;
        }
        default:
            return inBox(o.localBounds(), p);
    }
}

// A mask hides where its picture is black and everywhere outside it. A mask whose picture cannot
// be loaded does not clip (it is drawn as if absent too).
bool maskShows(const DisplayObject& o, Point local) {
    Runtime* rt = o.runtime();
    if (!rt || !o.mask) return true;
    std::string abs = rt->pathFor(o.mask->path, o.mask->base);
    std::shared_ptr<Bitmap> bmp = abs.empty() ? nullptr : rt->images.get(abs);
    if (!bmp || bmp->width <= 0 || bmp->height <= 0) return true;
    double rad = o.maskRotation * M_PI / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    // Maps the mask picture, centred on its own origin, into the object's space; the inverse below
    // takes the touched point back to the picture. A scale of 0 has no inverse, and then the mask
    // hides everything.
    Affine placed{cs * o.maskScaleX, sn * o.maskScaleX, -sn * o.maskScaleY,
                  cs * o.maskScaleY, o.maskX,           o.maskY};
    auto inv = placed.inverse();
    if (!inv) return false;
    Point m = inv->apply(local.x, local.y);
    // Moves the origin from the picture's centre to its top left corner. With a width of 64, m.x =
    // -32 gives column 0 and m.x = 32 gives 64, which is already outside. The bounds test must
    // come before the pixel read.
    double px = m.x + bmp->width / 2.0, py = m.y + bmp->height / 2.0;
    if (px < 0 || py < 0 || px >= bmp->width || py >= bmp->height) return false;
    const uint8_t* pix =
        bmp->pixels.data() + static_cast<size_t>(py) * bmp->stride + static_cast<size_t>(px) * 4;
    // Premultiplied ARGB32 in native (little-endian) order: B, G, R, A; black or clear hides.
    double lum = 0.114 * pix[0] + 0.587 * pix[1] + 0.299 * pix[2];
    return lum > 0;
}

// Depth first from the top: children in reverse order, a group after its hit children.
bool collectHits(const ObjectPtr& o, const Affine& parentToContent, Point c, std::vector<ObjectPtr>& out) {
    if (o->isRemoved()) return false;
    bool shown = o->isVisible && o->alpha > 0;
    // An invisible or fully transparent object is skipped with its whole subtree, unless
    // isHitTestable is set.
    if (!shown && !o->isHitTestable) return false;
    Affine m = parentToContent * o->localTransform();
    auto inv = m.inverse();
    if (!inv) return false;
    Point local = inv->apply(c.x, c.y);
    if (o->mask && o->isHitTestMasked && !maskShows(*o, local)) return false;
    // A Container clips: outside its bounds its children cannot be hit, even where they reach
    // beyond it. Other groups have no such test.
    if (o->kind() == DisplayObject::Kind::Container && !inBox(o->localBounds(), local)) return false;
    if (o->isGroup()) {
        auto kids = static_cast<const Group&>(*o).children();  // a copy: safe against changes
        bool any = false;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (collectHits(*it, m, c, out)) any = true;
        // A group has no shape of its own: it is hit only through a child, and is added after them
        // so that touches bubble outwards.
        if (any) out.push_back(o);
        return any;
    }
    if (!shapeContains(*o, local)) return false;
    out.push_back(o);
    return true;
}

}  // namespace

void Input::queueTouch(int id, Phase phase, double x, double y, int64_t timeMs) {
    queue_.push_back({Pending::Touch, id, phase, SystemType::None, x, y, timeMs, "", false, ""});
}

void Input::queueKey(const std::string& keyName, Phase phase, bool commandDown) {
    queue_.push_back(
        {Pending::Key, 0, phase, SystemType::None, 0, 0, rt_->clock.nowMsInt(), keyName, commandDown, ""});
}

void Input::queueSystem(SystemType type, const std::string& url) {
    queue_.push_back({Pending::System, 0, Phase::None, type, 0, 0, rt_->clock.nowMsInt(), "", false, url});
}

void Input::process() {
    // Input queued by the handlers themselves waits for the next frame.
    std::deque<Pending> batch;
    batch.swap(queue_);
    while (!batch.empty()) {
        Pending p = std::move(batch.front());
        // Removed before it is handled, so an item whose handler throws is not run again; the
        // catch below puts only the rest back, ahead of anything queued meanwhile.
        batch.pop_front();
        try {
            if (p.kind == Pending::Touch) {
                handleTouch(p);
            } else {
                Event e;
                e.timeMs = rt_->clock.nowMsInt();  // the frame that handles it
                if (p.kind == Pending::Key) {
                    e.kind = EventKind::Key;
                    e.phase = p.phase;
                    e.keyName = p.key;
                    e.isCommandDown = p.command;
                } else {
                    e.kind = EventKind::System;
                    e.type = p.system;
                    e.url = p.url;
                }
                dispatchRuntime(e);
            }
        } catch (...) {
            // A throwing handler must not swallow the input behind it.
            queue_.insert(queue_.begin(), batch.begin(), batch.end());
            throw;
        }
    }
}

// A touch's own focus wins over the global one. Entries whose object has died or been removed are
// dropped on the way, and the touch falls back to the next choice.
ObjectPtr Input::focusFor(int touchId) {
    if (auto it = focus_.find(touchId); it != focus_.end()) {
        auto obj = it->second.lock();
        if (obj && !obj->isRemoved()) return obj;
        focus_.erase(it);
    }
    auto obj = globalFocus_.lock();
    if (obj && !obj->isRemoved()) return obj;
    globalFocus_.reset();
    return nullptr;
}

void Input::handleTouch(const Pending& p) {
    auto found = touches_.find(p.id);
    // A touch whose beginning was not seen starts its state at its first event; a repeated "began"
    // replaces the old state.
    if (p.phase == Phase::Began || found == touches_.end()) {
        TouchState st;
        st.xStart = p.x;
        st.yStart = p.y;
        for (auto& o : hitStack(p.x, p.y)) st.startStack.push_back(o);
        found = touches_.insert_or_assign(p.id, std::move(st)).first;
    }
    TouchState& st = found->second;
    // Sticky: with a slop of 10, a touch that moves 11 away and comes back is no longer a tap,
    // while exactly 10 still is.
    if (std::hypot(p.x - st.xStart, p.y - st.yStart) > tapSlop) st.leftSlop = true;

    Event e;
    e.kind = EventKind::Touch;
    e.phase = p.phase;
    e.id = p.id;
    e.x = p.x;
    e.y = p.y;
    e.xStart = st.xStart;
    e.yStart = st.yStart;
    e.timeMs = p.timeMs;

    if (ObjectPtr f = focusFor(p.id)) {
        e.target = f;
        f->dispatchEvent(e);
    } else {
        for (const auto& obj : hitStack(p.x, p.y)) {
            // The stack was taken before the walk, so an earlier listener may have removed this
            // object since.
            if (obj->isRemoved() || !obj->hasEventListener(EventKind::Touch)) continue;
            e.target = obj;
            if (st.began.expired()) st.began = obj;
            if (obj->dispatchEvent(e)) break;
        }
    }

    if (p.phase == Phase::Ended || p.phase == Phase::Cancelled) {
        // Listeners may have queued or processed input; look the touch up again.
        auto it = touches_.find(p.id);
        if (it == touches_.end()) return;
        // Moved out because the entry is erased before the tap listeners run, yet dispatchTap
        // still needs the start point and stack.
        TouchState done = std::move(it->second);
        touches_.erase(it);
        focus_.erase(p.id);
        if (p.phase == Phase::Ended && !done.leftSlop) dispatchTap(p, done);
    }
}

void Input::dispatchTap(const Pending& p, const TouchState& st) {
    Event e;
    e.kind = EventKind::Tap;
    e.id = p.id;
    e.x = p.x;
    e.y = p.y;
    e.xStart = st.xStart;
    e.yStart = st.yStart;
    e.timeMs = p.timeMs;
    e.numTaps = 1;
    for (const auto& obj : hitStack(p.x, p.y)) {
        if (obj->isRemoved() || !obj->hasEventListener(EventKind::Tap)) continue;
        // A press on one button that slides 5 units onto its neighbour taps neither, but a group
        // holding both still gets the tap. An object that has died locks to null and matches
        // nothing.
        bool wasUnder = std::any_of(st.startStack.begin(), st.startStack.end(),
                                    [&](const WeakObject& w) { return w.lock() == obj; });
        if (!wasUnder) continue;
        e.target = obj;
        if (obj->dispatchEvent(e)) break;
    }
}

void Input::setFocus(const ObjectPtr& obj, int touchId) {
    // Focusing a removed object counts as a release.
    ObjectPtr target = obj && !obj->isRemoved() ? obj : nullptr;
    if (touchId == 0) {
        globalFocus_ = target;
        // A global release also drops every per-touch focus; setting a global focus leaves them in
        // place, and they keep precedence.
        if (!target) focus_.clear();
    } else if (target) {
        focus_[touchId] = target;
    } else {
        focus_.erase(touchId);
    }
    if (focusObserver) focusObserver(target, touchId);
}

ObjectPtr Input::focus(int touchId) const {
    if (touchId != 0)
        if (auto it = focus_.find(touchId); it != focus_.end())
            if (auto obj = it->second.lock(); obj && !obj->isRemoved()) return obj;
    auto obj = globalFocus_.lock();
    return obj && !obj->isRemoved() ? obj : nullptr;
}

ListenerId Input::addRuntimeListener(EventKind kind, Listener l) {
    if (!l) return 0;
    ListenerId id{nextId_++};
    runtimeListeners_.push_back({id, kind, std::move(l), false});
    return id;
}

bool Input::removeRuntimeListener(EventKind kind, ListenerId id) {
    for (size_t i = 0; i < runtimeListeners_.size(); ++i) {
        auto& l = runtimeListeners_[i];
        if (l.dead || l.id != id || l.kind != kind) continue;
        // Erasing during a walk would shift the indexes dispatchRuntime is using, so the entry is
        // only marked and swept later.
        if (dispatchDepth_ > 0)
            l.dead = true;
        else
            runtimeListeners_.erase(runtimeListeners_.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

void Input::dispatchRuntime(Event& e) {
    // Listeners added by a handler lie beyond n and first hear the next event.
    size_t n = runtimeListeners_.size();
    ++dispatchDepth_;
    try {
        for (size_t i = 0; i < n && i < runtimeListeners_.size(); ++i) {
            if (runtimeListeners_[i].dead || runtimeListeners_[i].kind != e.kind) continue;
            // Called through a copy: a handler that adds a listener may reallocate the vector and
            // destroy the function being run.
            auto fn = runtimeListeners_[i].fn;
            if (fn(e)) break;
        }
    } catch (...) {
        // Without this the depth would never return to 0, and removed listeners would never be
        // swept.
        --dispatchDepth_;
        throw;
    }
    // Handlers can dispatch again from inside, so only the outermost walk sweeps.
    if (--dispatchDepth_ == 0)
        std::erase_if(runtimeListeners_, [](const RuntimeListener& l) { return l.dead; });
}

std::vector<ObjectPtr> Input::hitStack(double x, double y) const {
    std::vector<ObjectPtr> out;
    GroupPtr stage = rt_ ? rt_->stage() : nullptr;
    if (!stage) return out;
    collectHits(stage, Affine{}, {x, y}, out);
    // The stage hears every touch that nothing above it stopped.
    if (out.empty() || out.back() != stage) out.push_back(stage);
    return out;
}

}  // namespace platform
