// The display list: tree, transforms, bounds, listeners and the constructors of display::.
// Removal finalises children before their parent, so a parent's "finalize" listener sees its
// children already gone from the screen.
#include "platform/display.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/text_layout.h"

namespace platform {

namespace {

// Ids start at 1 because addEventListener() returns 0 for a listener it refused. One counter
// serves all objects, so an id is not reused on another object.
std::atomic<uint64_t> gNextListenerId{1};

// An inside-out box: the first point added replaces all four infinities through min and max, so no
// "first point" case is needed. Until then isSet() is false.
Bounds emptyBounds() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, -inf, -inf};
}

bool isSet(const Bounds& b) {
    return b.xMin <= b.xMax && b.yMin <= b.yMax;
}

void addPoint(Bounds& b, Point p) {
    b.xMin = std::min(b.xMin, p.x);
    b.yMin = std::min(b.yMin, p.y);
    b.xMax = std::max(b.xMax, p.x);
    b.yMax = std::max(b.yMax, p.y);
}

// All four corners are needed, since a rotation can make any of them the extreme one: a 10 by 2
// box turned by 90 degrees is bounded by 2 by 10.
void addBox(Bounds& acc, const Bounds& box, const Affine& m) {
    addPoint(acc, m.apply(box.xMin, box.yMin));
    addPoint(acc, m.apply(box.xMax, box.yMin));
    addPoint(acc, m.apply(box.xMin, box.yMax));
    addPoint(acc, m.apply(box.xMax, box.yMax));
}

// Bounds of obj's subtree mapped by m (obj's local -> target). Groups union their children, so a
// rotated group is bounded by what it holds, not by its rotated box.
void subtreeBounds(const DisplayObject& obj, const Affine& m, Bounds& acc) {
    // A container is not descended into: its own clip rectangle stands for it, so children
    // reaching outside the clip do not widen the result.
    if (obj.isGroup() && obj.kind() != DisplayObject::Kind::Container) {
        for (const auto& c : static_cast<const Group&>(obj).children())
            subtreeBounds(*c, m * c->localTransform(), acc);
        return;
    }
    Bounds box = obj.localBounds();
    if (isSet(box)) addBox(acc, box, m);
}

// Keeps the infinities of an accumulator that received no point from reaching width() and
// height().
Bounds finish(const Bounds& b) {
    return isSet(b) ? b : Bounds{};
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "images/a@2x.png" holds pixels at twice the content resolution.
bool isDoubleResolution(const std::string& path) {
    // The dot counts as an extension only after the last slash. In "pics.v2/a@2x" the dot belongs
    // to the folder, so the name stays whole and still ends in "@2x".
    std::string stem = path;
    if (auto dot = stem.rfind('.'); dot != std::string::npos && stem.find('/', dot) == std::string::npos)
        stem.resize(dot);
    return endsWith(stem, "@2x");
}

std::string withoutDoubleSuffix(const std::string& path) {
    auto at = path.rfind("@2x");
    return at == std::string::npos ? path : path.substr(0, at) + path.substr(at + 3);
}

// Once per runtime, like the image cache's own line for a file that fails to load.
void logOnce(const Runtime& rt, const std::string& line) {
    struct Logged {
        std::set<std::string> lines;
    };
    if (const_cast<Runtime&>(rt).slots.get<Logged>().lines.insert(line).second) logLine(line);
}

struct LoadedImage {
    std::shared_ptr<Bitmap> bitmap;
    std::string path;  // the name actually loaded (the @2x fallback may drop the suffix)
    double scale = 1;  // content units per pixel
};

// Loads a picture through the runtime's cache. A missing "@2x" picture falls back to the normal
// one; the cache logs a missing file once.
LoadedImage loadImage(Runtime& rt, const std::string& path, BaseDir base) {
    std::string abs = rt.pathFor(path, base);
    if (abs.empty()) {
        logOnce(rt, "image: refused path " + path);
        return {nullptr, path, 1};
    }
    if (isDoubleResolution(path)) {
        std::error_code ec;
        // The fallback returns scale 1, because the normal picture has one pixel per content unit,
        // while a 128 pixel "@2x" picture at 0.5 covers 64 units. When neither file exists, the
        // "@2x" name goes to the cache, so the failure is recorded under the name that was asked
        // for.
        if (!std::filesystem::exists(abs, ec)) {
            std::string normal = withoutDoubleSuffix(path);
            std::string normalAbs = rt.pathFor(normal, base);
            if (!normalAbs.empty() && std::filesystem::exists(normalAbs, ec))
                return {rt.images.get(normalAbs), normal, 1};
        }
        return {rt.images.get(abs), path, 0.5};
    }
    return {rt.images.get(abs), path, 1};
}

// A null parent means the stage of the current runtime.
GroupPtr targetGroup(const GroupPtr& parent) {
    return parent ? parent : runtime().stage();
}

template <class T>
std::shared_ptr<T> place(std::shared_ptr<T> obj, const GroupPtr& parent) {
    // The object is returned even when it could not be inserted: without a stage, or with a parent
    // that was already removed, insert() is skipped or does nothing and the caller holds an object
    // without a parent.
    if (auto g = targetGroup(parent)) g->insert(obj);
    return obj;
}

}  // namespace

// ---- events -----------------------------------------------------------------------------------

const char* toString(EventKind k) {
    switch (k) {
        case EventKind::Touch:
            return "touch";
        case EventKind::Tap:
            return "tap";
        case EventKind::Key:
            return "key";
        case EventKind::System:
            return "system";
        case EventKind::Finalize:
            return "finalize";
        case EventKind::UserInput:
            return "userInput";
        case EventKind::Custom:
            return "custom";
    }
    return "?";
}

// None gives an empty string, while "?" marks a value that has no case here.
const char* toString(Phase p) {
    switch (p) {
        case Phase::None:
            return "";
        case Phase::Began:
            return "began";
        case Phase::Moved:
            return "moved";
        case Phase::Ended:
            return "ended";
        case Phase::Cancelled:
            return "cancelled";
        case Phase::Completed:
            return "completed";
        case Phase::Down:
            return "down";
        case Phase::Up:
            return "up";
        case Phase::Editing:
            return "editing";
        case Phase::Submitted:
            return "submitted";
    }
    return "?";
}

const char* toString(SystemType t) {
    switch (t) {
        case SystemType::None:
            return "";
        case SystemType::ApplicationOpen:
            return "applicationOpen";
        case SystemType::ApplicationSuspend:
            return "applicationSuspend";
        case SystemType::ApplicationResume:
            return "applicationResume";
    }
    return "?";
}

// ---- FillEffect ------------------------------------------------------------------------------

FillEffect FillEffect::named(const std::string& name) {
    static const std::map<std::string, Kind> kinds = {{"filter.hue", Kind::Hue},
                                                      {"filter.blurGaussian", Kind::GaussianBlur},
                                                      {"filter.linearWipe", Kind::LinearWipe},
                                                      {"filter.radialWipe", Kind::RadialWipe},
                                                      {"filter.exposure", Kind::Exposure},
                                                      {"filter.grayscale", Kind::Grayscale}};
    // An unknown name leaves the effect as default-constructed rather than failing.
    FillEffect e;
    if (auto it = kinds.find(name); it != kinds.end()) e.kind = it->second;
    return e;
}

namespace {
// The parameters each effect kind accepts.
double* effectField(FillEffect& e, const std::string& name) {
    using K = FillEffect::Kind;
    // Returns a pointer into e, or nullptr when the name does not belong to the current kind, so
    // both the getter and the setter refuse a parameter of another effect.
    switch (e.kind) {
        case K::Hue:
            if (name == "angle") return &e.angle;
            break;
        case K::GaussianBlur:
            if (name == "horizontalBlurSize") return &e.horizontalBlurSize;
            if (name == "horizontalSigma") return &e.horizontalSigma;
            if (name == "verticalBlurSize") return &e.verticalBlurSize;
            if (name == "verticalSigma") return &e.verticalSigma;
            break;
        case K::LinearWipe:
            if (name == "directionX") return &e.directionX;
            if (name == "directionY") return &e.directionY;
            [[fallthrough]];
        case K::RadialWipe:
            if (name == "progress") return &e.progress;
            if (name == "smoothness") return &e.smoothness;
            // The linear wipe falls through into this case to share progress and smoothness, so
            // the kind is tested again; otherwise a linear wipe would accept a centre.
            if (e.kind == K::RadialWipe && name == "centerX") return &e.centerX;
            if (e.kind == K::RadialWipe && name == "centerY") return &e.centerY;
            break;
        case K::Exposure:
            if (name == "exposure") return &e.exposure;
            break;
        case K::Grayscale:
        case K::None:
            break;
    }
    return nullptr;
}
}  // namespace

std::optional<double> FillEffect::param(const std::string& name) const {
    // The const_cast lets reading and writing share one name table; the pointer is only read
    // through here.
    if (double* f = effectField(const_cast<FillEffect&>(*this), name)) return *f;
    return std::nullopt;
}

bool FillEffect::setParam(const std::string& name, double value) {
    double* f = effectField(*this, name);
    if (!f) return false;
    *f = value;
    return true;
}

// ---- DisplayObject: size and properties -------------------------------------------------------

DisplayObject::~DisplayObject() = default;

double DisplayObject::width() const {
    return localBounds().width();
}
double DisplayObject::height() const {
    return localBounds().height();
}

// width() is the size before scaling, so xScale is replaced and not multiplied: with width() at
// 200, setting 100 gives 0.5, and setting 100 again still gives 0.5. Without a width there is
// nothing to divide by and the scale stays as it was.
void DisplayObject::setWidth(double w) {
    double w0 = width();
    if (w0 > 0) xScale = w / w0;
}

void DisplayObject::setHeight(double h) {
    double h0 = height();
    if (h0 > 0) yScale = h / h0;
}

// Measured in the parent's coordinates: the object's own scale and rotation count, those of its
// ancestors do not. contentBounds() is the one that includes the whole chain.
double DisplayObject::contentWidth() const {
    Bounds b = emptyBounds();
    subtreeBounds(*this, localTransform(), b);
    return finish(b).width();
}

double DisplayObject::contentHeight() const {
    Bounds b = emptyBounds();
    subtreeBounds(*this, localTransform(), b);
    return finish(b).height();
}

void DisplayObject::setFillColor(double r, double g, double b, double a) {
    // An image paint keeps its picture; the colour becomes its tint.
    if (fill.kind == Paint::Kind::Image) {
        fill.color = {r, g, b, a};
        return;
    }
    // Paint::solid() builds a fresh paint, so the effect is saved first and put back; without this
    // a colour change would drop the running filter.
    FillEffect effect = fill.effect;
    fill = Paint::solid(r, g, b, a);
    fill.effect = effect;
}

void DisplayObject::setStrokeColor(double r, double g, double b, double a) {
    stroke = Paint::solid(r, g, b, a);
}

namespace {
// Plain numeric fields reachable by name.
double* plainField(DisplayObject& o, const std::string& name) {
    // The table maps names to member pointers and is built once for all objects. The returned
    // pointer aims into o, so it is valid only as long as o is.
    static const std::map<std::string, double DisplayObject::*> fields = {
        {"x", &DisplayObject::x},
        {"y", &DisplayObject::y},
        {"xScale", &DisplayObject::xScale},
        {"yScale", &DisplayObject::yScale},
        {"rotation", &DisplayObject::rotation},
        {"alpha", &DisplayObject::alpha},
        {"anchorX", &DisplayObject::anchorX},
        {"anchorY", &DisplayObject::anchorY},
        {"strokeWidth", &DisplayObject::strokeWidth},
        {"maskX", &DisplayObject::maskX},
        {"maskY", &DisplayObject::maskY},
        {"maskScaleX", &DisplayObject::maskScaleX},
        {"maskScaleY", &DisplayObject::maskScaleY},
        {"maskRotation", &DisplayObject::maskRotation},
    };
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &(o.*(it->second));
}

double* colorField(Paint& p, const std::string& name) {
    // Without a fill there is no colour to animate: "fill.r" and the others then count as unknown
    // names until a paint is set.
    if (p.kind == Paint::Kind::None) return nullptr;
    if (name == "fill.r") return &p.color.r;
    if (name == "fill.g") return &p.color.g;
    if (name == "fill.b") return &p.color.b;
    if (name == "fill.a") return &p.color.a;
    return nullptr;
}

const std::string kEffectPrefix = "fill.effect.";
}  // namespace

// Looks a name up in a fixed order: plain fields, size, fill colour, then effect parameters with
// the prefix cut off, so "fill.effect.angle" asks the effect for "angle". The const_cast only
// reuses the pointer lookups for reading. setProperty() follows the same order and must be kept in
// step.
std::optional<double> DisplayObject::getProperty(const std::string& name) const {
    auto& self = const_cast<DisplayObject&>(*this);
    if (double* f = plainField(self, name)) return *f;
    if (name == "width") return width();
    if (name == "height") return height();
    if (double* f = colorField(self.fill, name)) return *f;
    if (name.rfind(kEffectPrefix, 0) == 0) return fill.effect.param(name.substr(kEffectPrefix.size()));
    return std::nullopt;
}

bool DisplayObject::setProperty(const std::string& name, double value) {
    if (double* f = plainField(*this, name)) {
        *f = value;
        return true;
    }
    // True means that the name is known, not that something changed: an object without a width
    // keeps its scale and still reports true.
    if (name == "width") {
        setWidth(value);
        return true;
    }
    if (name == "height") {
        setHeight(value);
        return true;
    }
    if (double* f = colorField(fill, name)) {
        *f = value;
        return true;
    }
    if (name.rfind(kEffectPrefix, 0) == 0)
        return fill.effect.setParam(name.substr(kEffectPrefix.size()), value);
    return false;
}

// ---- DisplayObject: tree --------------------------------------------------------------------

Group* DisplayObject::parent() const {
    // The locked pointer is dropped on return, so the raw pointer stays valid only while something
    // else owns the group. Use parentPtr() to hold the parent across code that may remove it.
    return parent_.lock().get();
}
GroupPtr DisplayObject::parentPtr() const {
    return parent_.lock();
}

// Marks the subtree from the top down without running anything, so that insert() and
// addEventListener() already refuse every object in it when the first listener runs.
void DisplayObject::markRemoved(DisplayObject& o) {
    o.removed_ = true;
    if (o.isGroup())
        for (auto& c : static_cast<Group&>(o).children_) markRemoved(*c);
}

// Detaches first and finalises second, so a finalize listener no longer finds this object among
// its parent's children. Removing an object twice is harmless: the second call returns false and
// runs no listener.
bool DisplayObject::removeSelf() {
    if (removed_) return false;
    // The parent's list may hold the last reference; detach() drops it, and without this copy the
    // object would be destroyed in the middle of its own method.
    auto keep = shared_from_this();
    if (auto p = parent_.lock()) p->detach(keep);
    finalizeTree();
    return true;
}

void DisplayObject::finalizeTree() {
    // The whole subtree counts as removed before any finalize listener runs.
    if (!removed_) markRemoved(*this);
    auto keep = shared_from_this();
    if (isGroup()) {
        auto* g = static_cast<Group*>(this);
        // The loop runs over a copy, so a listener that changes the child list cannot disturb it.
        std::vector<ObjectPtr> kids = g->children_;
        for (auto& c : kids) c->finalizeTree();
        // Parent links are cut only after all children are finalised, so a child's finalize
        // listener can still reach this group through parent(). The object on which removeSelf()
        // was called has lost its parent by then.
        for (auto& c : kids) c->parent_.reset();
        g->children_.clear();
    }
    Event e;
    e.kind = EventKind::Finalize;
    e.target = keep;
    // Listeners of finalize run although the object is removed; a throwing one must not stop the
    // removal of the rest of the tree.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        if (listeners_[i].dead || listeners_[i].kind != EventKind::Finalize) continue;
        Listener fn = listeners_[i].fn;
        // A raised depth makes removeEventListener() mark entries dead instead of erasing them,
        // which keeps index i right while listeners run.
        ++dispatchDepth_;
        try {
            fn(e);
        } catch (const std::exception& ex) {
            logLine(std::string("finalize listener failed: ") + ex.what());
        } catch (...) {
            logLine("finalize listener failed");
        }
        --dispatchDepth_;
    }
    // When a listener of this object removes the object itself, an outer dispatch is still walking
    // listeners_. The entries are then only marked dead, and that dispatch erases them when it
    // unwinds.
    for (auto& l : listeners_) l.dead = true;
    if (dispatchDepth_ == 0) listeners_.clear();
    // An exception from the hook is swallowed so that the parent and the siblings still get
    // finalised.
    try {
        onRemoved();
    } catch (...) {
    }
    touchContent();
}

// Inserting into the same parent takes the object out of its old place first, so this moves it to
// the end of the child list and never duplicates it. Without a parent nothing happens.
void DisplayObject::toFront() {
    if (auto p = parent_.lock()) p->insert(shared_from_this());
}

void DisplayObject::toBack() {
    if (auto p = parent_.lock()) p->insert(0, shared_from_this());
}

// ---- DisplayObject: coordinates ---------------------------------------------------------------

Bounds DisplayObject::localBounds() const {
    return {};
}

Point DisplayObject::anchorOffset() const {
    // A container's localBounds() is already laid out around its anchor, so an offset here would
    // apply the anchor twice. A line is placed by its own origin, and a group uses its anchor only
    // when anchorChildren is set.
    if (kind_ == Kind::Line || kind_ == Kind::Container) return {0, 0};
    if (kind_ == Kind::Group && !static_cast<const Group*>(this)->anchorChildren) return {0, 0};
    Bounds b = localBounds();
    // The local point that has to land on (x, y). For a box from -50 to 50, anchorX 0 gives -50,
    // the left edge, 0.5 gives the centre and 1 gives the right edge.
    return {b.xMin + anchorX * b.width(), b.yMin + anchorY * b.height()};
}

Affine DisplayObject::localTransform() const {
    double rad = rotation * M_PI / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    // Exact right angles keep hit tests and bounds free of rounding noise.
    if (std::fmod(rotation, 90.0) == 0) {
        cs = std::round(cs);
        sn = std::round(sn);
    }
    // Applied to a point, this scales first, then rotates, then moves by (x, y).
    Affine m{cs * xScale, sn * xScale, -sn * yScale, cs * yScale, x, y};
    Point off = anchorOffset();
    // The offset is sent through the scale and rotation and subtracted, so the anchor point ends
    // exactly on (x, y) and the object turns around it. Unrotated at scale 1 with an offset of
    // -50, tx becomes x + 50 and the left edge at -50 lands on x.
    if (off.x != 0 || off.y != 0) {
        m.tx -= m.a * off.x + m.c * off.y;
        m.ty -= m.b * off.x + m.d * off.y;
    }
    return m;
}

Affine DisplayObject::contentTransform() const {
    Affine m = localTransform();
    // Each ancestor is multiplied on the left, so a point goes through the object's own transform
    // first and the outermost group's last. The order must not be swapped, because scales and
    // rotations do not commute.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) m = p->localTransform() * m;
    return m;
}

Point DisplayObject::contentToLocal(double cx, double cy) const {
    // A zero scale on the object or on any ancestor flattens the plane and leaves no inverse; the
    // local origin is returned in that case.
    auto inv = contentTransform().inverse();
    if (!inv) return {0, 0};
    return inv->apply(cx, cy);
}

Point DisplayObject::localToContent(double lx, double ly) const {
    return contentTransform().apply(lx, ly);
}

// The upright box around the subtree after all ancestor transforms. The clip of an enclosing
// container is not applied, so the result may reach outside what that container covers.
Bounds DisplayObject::contentBounds() const {
    Bounds b = emptyBounds();
    subtreeBounds(*this, contentTransform(), b);
    return finish(b);
}

// ---- DisplayObject: listeners ---------------------------------------------------------------

ListenerId DisplayObject::addEventListener(EventKind kind, Listener l) {
    // A removed object takes no new listeners, since its finalize pass has begun or is over. An
    // empty function is refused too, because calling it would throw.
    if (removed_ || !l) return 0;
    ListenerId id{gNextListenerId++};
    listeners_.push_back({id, kind, std::move(l), false});
    return id;
}

bool DisplayObject::removeEventListener(EventKind kind, ListenerId id) {
    for (size_t i = 0; i < listeners_.size(); ++i) {
        auto& l = listeners_[i];
        if (l.dead || l.id != id || l.kind != kind) continue;
        // Erasing during a dispatch would shift the entries under the running index and skip a
        // listener. The dead mark silences the entry at once, and the outermost dispatch erases it
        // afterwards.
        if (dispatchDepth_ > 0)
            l.dead = true;
        else
            listeners_.erase(listeners_.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

int DisplayObject::removeEventListeners(EventKind kind) {
    int n = 0;
    // Marks first and erases after, so the same loop serves both cases; during a dispatch the
    // erasing is left to that dispatch. The count covers only entries that were still live.
    for (auto& l : listeners_)
        if (!l.dead && l.kind == kind) {
            l.dead = true;
            ++n;
        }
    if (dispatchDepth_ == 0) std::erase_if(listeners_, [](const ListenerEntry& l) { return l.dead; });
    return n;
}

bool DisplayObject::hasEventListener(EventKind kind) const {
    if (removed_) return false;
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const ListenerEntry& l) { return !l.dead && l.kind == kind; });
}

namespace {
// Runs listeners of e.kind that existed when the dispatch began; ones removed meanwhile are
// skipped, and the walk stops once the object is removed.
template <class Entries>
bool runListeners(Entries& entries, int& depth, const bool& removed, Event& e, bool firstOnly) {
    // The length is taken before the first call, so a listener added by another listener waits for
    // the next dispatch. The flag removed is a reference and is read anew on each round, which
    // ends the walk as soon as a listener removes the object.
    size_t n = entries.size();
    bool stopped = false;
    ++depth;
    try {
        for (size_t i = 0; i < n && i < entries.size() && !removed; ++i) {
            if (entries[i].dead || entries[i].kind != e.kind) continue;
            auto fn = entries[i].fn;  // the vector may grow while it runs
            // A listener that returns true has handled the event, and the listeners after it do
            // not see it.
            if (fn(e)) {
                stopped = true;
                break;
            }
            if (firstOnly) break;
        }
    } catch (...) {
        // The depth must come down on this path too; if it stayed raised, dead entries would never
        // be erased again.
        --depth;
        throw;
    }
    --depth;
    return stopped;
}
}  // namespace

bool DisplayObject::dispatchEvent(Event& e) {
    if (removed_) return false;
    // A listener may drop the last other reference to this object; the copy keeps listeners_ and
    // the depth counter alive until the dispatch has finished with them.
    auto keep = shared_from_this();
    bool stopped = runListeners(listeners_, dispatchDepth_, removed_, e, false);
    // Only the outermost dispatch may erase. A nested one still has an outer walk relying on the
    // positions.
    if (dispatchDepth_ == 0) std::erase_if(listeners_, [](const ListenerEntry& l) { return l.dead; });
    return stopped;
}

// Offers the event to the first live listener of its kind only, whether or not that listener
// handles it; the result tells whether it did.
bool DisplayObject::dispatchToFirst(Event& e) {
    if (removed_) return false;
    auto keep = shared_from_this();
    bool stopped = runListeners(listeners_, dispatchDepth_, removed_, e, true);
    if (dispatchDepth_ == 0) std::erase_if(listeners_, [](const ListenerEntry& l) { return l.dead; });
    return stopped;
}

// ---- Group ----------------------------------------------------------------------------------

ObjectPtr Group::child(size_t i) const {
    return i < children_.size() ? children_[i] : nullptr;
}

void Group::insert(const ObjectPtr& obj) {
    insert(children_.size(), obj);
}

// Adds obj or moves it here from its present parent, without finalising it. A null or removed
// object, or a removed group, is ignored without an error, while a cycle throws before anything
// has been changed.
void Group::insert(size_t index, const ObjectPtr& obj) {
    if (!obj || obj->removed_ || removed_) return;
    // Walks from this group up to the root. A cycle would make contentTransform() loop for ever
    // and let the groups keep each other alive.
    for (const DisplayObject* p = this; p; p = p->parent())
        if (p == obj.get())
            throw std::logic_error("display: cannot insert a group into itself or its descendant");
    if (auto old = obj->parent_.lock()) {
        auto& v = old->children_;
        auto it = std::find(v.begin(), v.end(), obj);
        if (it != v.end()) v.erase(it);
        old->touchContent();
    }
    // The index counts positions after the object has left its old place. In a group holding A, B,
    // C, inserting A at 2 first leaves B, C and then gives B, C, A. Larger values are clamped to
    // the end.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<long>(index), obj);
    obj->parent_ = std::static_pointer_cast<Group>(shared_from_this());
    obj->touchContent();
    touchContent();
}

// Takes the child out without finalising it: its listeners stay and it can be inserted again.
// removeSelf() builds on this and adds the finalising.
bool Group::detach(const ObjectPtr& obj) {
    if (!obj) return false;
    auto it = std::find(children_.begin(), children_.end(), obj);
    if (it == children_.end()) return false;
    children_.erase(it);
    obj->parent_.reset();
    obj->touchContent();
    touchContent();
    return true;
}

std::optional<size_t> Group::indexOf(const DisplayObject* obj) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == obj) return i;
    return std::nullopt;
}

// Depth first: a child is compared before its own subtree, and that subtree is searched before the
// next sibling. Of two equal names, one deep inside the first child therefore wins over the second
// child itself. The group's own name is not compared.
ObjectPtr Group::findByName(const std::string& n) const {
    for (const auto& c : children_) {
        if (c->name == n) return c;
        if (c->isGroup())
            if (auto found = static_cast<const Group&>(*c).findByName(n)) return found;
    }
    return nullptr;
}

// Worked out from the whole subtree on every call, with nothing cached, so the cost grows with the
// number of objects below.
Bounds Group::localBounds() const {
    Bounds b = emptyBounds();
    for (const auto& c : children_) subtreeBounds(*c, c->localTransform(), b);
    return finish(b);
}

double Group::width() const {
    return localBounds().width();
}
double Group::height() const {
    return localBounds().height();
}

void Group::setWidth(double w) {
    double w0 = width();
    if (w0 > 0) xScale = w / w0;
}

void Group::setHeight(double h) {
    double h0 = height();
    if (h0 > 0) yScale = h / h0;
}

GroupPtr Group::create(Runtime* rt) {
    return GroupPtr(new Group(Kind::Group, rt));
}

Bounds Container::localBounds() const {
    // The anchor shifts the rectangle around the local origin: with clipWidth 200, anchorX 0.5
    // spans -100 to 100 and anchorX 0 spans 0 to 200. The children keep their own coordinates.
    return {-anchorX * clipWidth, -anchorY * clipHeight, (1 - anchorX) * clipWidth,
            (1 - anchorY) * clipHeight};
}

std::shared_ptr<Container> Container::create(Runtime* rt, double w, double h) {
    auto c = std::shared_ptr<Container>(new Container(rt));
    c->clipWidth = w;
    c->clipHeight = h;
    return c;
}

// ---- shapes, images, texts ------------------------------------------------------------------

Bounds SizedObject::localBounds() const {
    // The box is centred on the local origin; anchorOffset() then decides which of its points
    // lands on (x, y).
    return {-w / 2, -h / 2, w / 2, h / 2};
}

std::shared_ptr<ImageObject> ImageObject::create(Runtime* rt) {
    return std::shared_ptr<ImageObject>(new ImageObject(rt));
}

// Setting the same text again returns early and keeps the measured size. A real change only clears
// measured_, so several setters in a row cost one measurement, made when a size is next asked for.
// The other setters below work the same way.
void TextObject::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    measured_ = false;
    touchContent();
}

void TextObject::setFont(std::string f) {
    if (f == font_) return;
    font_ = std::move(f);
    measured_ = false;
    touchContent();
}

void TextObject::setFontSize(double s) {
    if (s == fontSize_) return;
    fontSize_ = s;
    measured_ = false;
    touchContent();
}

void TextObject::setWrapWidth(double w) {
    if (w == wrapWidth_) return;
    wrapWidth_ = w;
    measured_ = false;
    touchContent();
}

void TextObject::setAlign(Align a) {
    if (a == align_) return;
    align_ = a;
    measured_ = false;
    touchContent();
}

// Const because the size getters need it; it fills a cache and changes nothing a caller can see. A
// new property that affects the layout must clear measured_ in its setter, or the old size stays.
void TextObject::measure() const {
    if (measured_) return;
    TextMetrics m = measureText(text_, font_, fontSize_, wrapWidth_, static_cast<int>(align_));
    mw_ = m.width;
    mh_ = m.height;
    measured_ = true;
}

// A multi-line text is as wide as its wrap width and, when given, as tall as its clip height.
double TextObject::width() const {
    if (wrapWidth_ > 0) return wrapWidth_;
    measure();
    return mw_;
}

double TextObject::height() const {
    // A clip height without a wrap width is ignored, and the measured height is used.
    if (wrapWidth_ > 0 && wrapHeight > 0) return wrapHeight;
    measure();
    return mh_;
}

void TextObject::setWidth(double w) {
    double w0 = width();
    if (w0 > 0) xScale = w / w0;
}

void TextObject::setHeight(double h) {
    double h0 = height();
    if (h0 > 0) yScale = h / h0;
}

Bounds TextObject::localBounds() const {
    double w = width(), h = height();
    return {-w / 2, -h / 2, w / 2, h / 2};
}

std::shared_ptr<TextObject> TextObject::create(Runtime* rt) {
    return std::shared_ptr<TextObject>(new TextObject(rt));
}

std::optional<double> RectObject::getProperty(const std::string& n) const {
    // A plain rectangle does not know this name: it goes on to the base lookup, which finds
    // nothing.
    if (n == "path.radius" && kind() == Kind::RoundedRect) return cornerRadius;
    return DisplayObject::getProperty(n);
}

bool RectObject::setProperty(const std::string& n, double v) {
    if (n == "path.radius" && kind() == Kind::RoundedRect) {
        cornerRadius = v;
        touchContent();
        return true;
    }
    return DisplayObject::setProperty(n, v);
}

std::shared_ptr<RectObject> RectObject::create(Runtime* rt, bool rounded) {
    return std::shared_ptr<RectObject>(new RectObject(rounded ? Kind::RoundedRect : Kind::Rect, rt));
}

Bounds CircleObject::localBounds() const {
    // The outline is not counted: strokeWidth does not widen these bounds.
    return {-radius, -radius, radius, radius};
}

std::optional<double> CircleObject::getProperty(const std::string& n) const {
    if (n == "path.radius") return radius;
    return DisplayObject::getProperty(n);
}

bool CircleObject::setProperty(const std::string& n, double v) {
    if (n == "path.radius") {
        radius = v;
        return true;
    }
    return DisplayObject::setProperty(n, v);
}

std::shared_ptr<CircleObject> CircleObject::create(Runtime* rt) {
    return std::shared_ptr<CircleObject>(new CircleObject(rt));
}

namespace {
Bounds pointBounds(const std::vector<Point>& pts) {
    Bounds b = emptyBounds();
    for (const auto& p : pts) addPoint(b, p);
    return isSet(b) ? b : Bounds{};
}
}  // namespace

double PathObject::width() const {
    return pointBounds(points).width();
}
double PathObject::height() const {
    return pointBounds(points).height();
}

// The drawn extent: the points plus half the stroke on every side (a flat line has a height).
Bounds PathObject::localBounds() const {
    if (points.empty()) return {};
    Bounds b = pointBounds(points);
    double s = strokeWidth / 2;
    return {b.xMin - s, b.yMin - s, b.xMax + s, b.yMax + s};
}

std::shared_ptr<PathObject> PathObject::create(Runtime* rt, bool closed) {
    // The kind decides more than the closing edge: anchorOffset() ignores the anchor of a Line but
    // honours that of a Polygon.
    return std::shared_ptr<PathObject>(new PathObject(closed ? Kind::Polygon : Kind::Line, rt));
}

// With duplicate names the first frame wins.
std::optional<size_t> ImageSheet::frameIndex(const std::string& n) const {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].name == n) return i;
    return std::nullopt;
}

// ---- constructors ---------------------------------------------------------------------------

namespace display {

GroupPtr newGroup(const GroupPtr& parent) {
    Runtime& rt = runtime();
    return place(Group::create(&rt), parent);
}

std::shared_ptr<Container> newContainer(const GroupPtr& parent, double width, double height) {
    Runtime& rt = runtime();
    return place(Container::create(&rt, width, height), parent);
}

namespace {
std::shared_ptr<ImageObject> makeImage(const GroupPtr& parent, const std::string& path, BaseDir base,
                                       std::optional<std::pair<double, double>> size) {
    Runtime& rt = runtime();
    auto img = ImageObject::create(&rt);
    LoadedImage li = loadImage(rt, path, base);
    // Stores the name that was really loaded, which after a fallback lacks the "@2x". The object
    // gets the name and a loaded flag here, not the bitmap itself.
    img->path = li.path;
    img->base = base;
    img->loaded = li.bitmap != nullptr;
    // A size given by the caller wins even when the picture failed to load. Otherwise pixels
    // become content units, so 300 pixels at scale 0.5 give 150.
    if (size) {
        img->w = size->first;
        img->h = size->second;
    } else if (li.bitmap) {
        img->w = li.bitmap->width * li.scale;
        img->h = li.bitmap->height * li.scale;
    } else {
        // A picture that failed to load still gets a size, so the object has bounds to lay out.
        img->w = img->h = 64;
    }
    return place(img, parent);
}
}  // namespace

std::shared_ptr<ImageObject> newImage(const GroupPtr& parent, const std::string& path, BaseDir base) {
    return makeImage(parent, path, base, std::nullopt);
}

std::shared_ptr<ImageObject> newImageRect(const GroupPtr& parent, const std::string& path, double width,
                                          double height, BaseDir base) {
    return makeImage(parent, path, base, std::make_pair(width, height));
}

std::shared_ptr<ImageObject> newImageFromSheet(const GroupPtr& parent, const SheetPtr& sheet, size_t frame,
                                               std::optional<double> width, std::optional<double> height) {
    Runtime& rt = runtime();
    auto img = ImageObject::create(&rt);
    // Frames count from 0. The pointer aims into the sheet's vector and is null without a sheet or
    // for a frame past its end.
    const SheetFrame* f = sheet && frame < sheet->frames.size() ? &sheet->frames[frame] : nullptr;
    double scale = 1;
    if (sheet) {
        LoadedImage li = loadImage(rt, sheet->path, sheet->base);
        img->path = li.path;
        img->base = sheet->base;
        scale = li.scale;
        // Both the picture and the frame must exist for the object to count as loaded.
        img->loaded = li.bitmap != nullptr && f != nullptr;
    }
    if (f) {
        img->sourceRect = Bounds{f->x, f->y, f->x + f->width, f->y + f->height};
    } else {
        logOnce(rt,
                "image sheet: no frame " + std::to_string(frame) + " in " + (sheet ? sheet->path : "(none)"));
    }
    // sourceRect keeps the numbers of the frame table, while the size is scaled: a frame 128 wide
    // at scale 0.5 becomes 64 units. Width and height fall back separately, so a caller may give
    // only one of them.
    img->w = width.value_or(f ? f->width * scale : 64);
    img->h = height.value_or(f ? f->height * scale : 64);
    return place(img, parent);
}

std::shared_ptr<TextObject> newText(const TextOptions& o) {
    Runtime& rt = runtime();
    auto t = TextObject::create(&rt);
    t->setText(o.text);
    t->setFont(o.font);
    t->setFontSize(o.fontSize);
    // With a width of 0 the text takes its measured size, and o.height has no effect on its
    // bounds.
    t->setWrapWidth(o.width);
    t->wrapHeight = o.height;
    t->setAlign(o.align);
    t->x = o.x;
    t->y = o.y;
    t->fill = Paint::solid(1, 1, 1);
    return place(t, o.parent);
}

namespace {
std::shared_ptr<RectObject> makeRect(const GroupPtr& parent, double x, double y, double w, double h,
                                     std::optional<double> radius) {
    Runtime& rt = runtime();
    // The presence of a radius picks the kind, not its value: a rounded rectangle made with radius
    // 0 still has "path.radius" and can be rounded later.
    auto r = RectObject::create(&rt, radius.has_value());
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    r->cornerRadius = radius.value_or(0);
    r->fill = Paint::solid(1, 1, 1);
    return place(r, parent);
}
}  // namespace

std::shared_ptr<RectObject> newRect(const GroupPtr& parent, double x, double y, double w, double h) {
    return makeRect(parent, x, y, w, h, std::nullopt);
}

std::shared_ptr<RectObject> newRoundedRect(const GroupPtr& parent, double x, double y, double w, double h,
                                           double radius) {
    return makeRect(parent, x, y, w, h, radius);
}

std::shared_ptr<CircleObject> newCircle(const GroupPtr& parent, double x, double y, double radius) {
    Runtime& rt = runtime();
    auto c = CircleObject::create(&rt);
    c->x = x;
    c->y = y;
    c->radius = radius;
    c->fill = Paint::solid(1, 1, 1);
    return place(c, parent);
}

std::shared_ptr<PathObject> newLine(const GroupPtr& parent, double x1, double y1, double x2, double y2) {
    Runtime& rt = runtime();
    auto l = PathObject::create(&rt, false);
    l->x = x1;
    l->y = y1;
    // The points are relative to the first end: a line from (10, 20) to (40, 60) sits at (10, 20)
    // with points (0, 0) and (30, 40). It therefore turns and scales around its first end.
    l->points = {{0, 0}, {x2 - x1, y2 - y1}};
    l->stroke = Paint::solid(1, 1, 1);
    l->strokeWidth = 1;
    return place(l, parent);
}

std::shared_ptr<PathObject> newPolygon(const GroupPtr& parent, double x, double y,
                                       const std::vector<Point>& vertices) {
    Runtime& rt = runtime();
    auto p = PathObject::create(&rt, true);
    p->x = x;
    p->y = y;
    // The vertices set the shape, and the anchor of their bounds is what lands on (x, y). With
    // both anchors at 0.5, a shape spanning (0, 0) to (100, 50) has its point (50, 25) there.
    p->points = vertices;
    p->fill = Paint::solid(1, 1, 1);
    return place(p, parent);
}

SheetPtr newImageSheet(const std::string& path, BaseDir base) {
    Runtime& rt = runtime();
    auto sheet = std::make_shared<ImageSheet>();
    sheet->path = path;
    sheet->base = base;
    // The frame table sits beside the picture: "images/a.png" looks for "images/a.json". A path
    // without ".png" just gets ".json" appended.
    std::string table = endsWith(path, ".png") ? path.substr(0, path.size() - 4) : path;
    table += ".json";
    std::string abs = rt.pathFor(table, base);
    std::ifstream in(abs);
    // Parsing runs with exceptions off, so broken text gives a discarded value that is not an
    // object. A missing, broken or misshapen table thus ends in the same log line and a sheet
    // without frames, never in a null pointer.
    nlohmann::json j = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    if (!j.is_object() || !j.contains("frames") || !j["frames"].is_array()) {
        logOnce(rt, "image sheet: no frame table " + table);
        return sheet;
    }
    for (const auto& f : j["frames"]) {
        // A skipped entry takes no index, so the frames after it move down by one compared with
        // the table.
        if (!f.is_object()) continue;
        auto num = [&](const char* k) {
            // A missing or non-numeric field counts as 0 instead of rejecting the frame.
            return f.contains(k) && f[k].is_number() ? f[k].get<double>() : 0.0;
        };
        SheetFrame fr;
        if (f.contains("name") && f["name"].is_string()) fr.name = f["name"].get<std::string>();
        fr.x = num("x");
        fr.y = num("y");
        fr.width = num("width");
        fr.height = num("height");
        sheet->frames.push_back(std::move(fr));
    }
    return sheet;
}

SheetPtr newImageSheet(const std::string& path, std::vector<SheetFrame> frames, BaseDir base) {
    auto sheet = std::make_shared<ImageSheet>();
    sheet->path = path;
    sheet->base = base;
    sheet->frames = std::move(frames);
    return sheet;
}

// Only records where the mask is; no file is read here.
std::shared_ptr<Mask> newMask(const std::string& path, BaseDir base) {
    auto m = std::make_shared<Mask>();
    m->path = path;
    m->base = base;
    return m;
}

}  // namespace display

}  // namespace platform
