// The display list: a tree of display objects drawn bottom to top, owned by their parents.
//
// Lifetime: objects are std::shared_ptr; a parent owns its children, the child's link to its
// parent is weak. Game code may keep a reference after an object has left the screen.
// removeSelf() detaches the object and its subtree, marks them removed, drops their listeners
// (breaking capture cycles) and sends Finalize once; it is idempotent and never throws.
// Listeners of a removed object never fire. Tree and listener changes made while an event is
// being dispatched take effect after the dispatch.
//
// Sections: basic types - events - DisplayObject - kinds (Group, Container, Image, Text,
// Rect, RoundedRect, Circle, Line, Polygon) - image sheets - constructors - capture.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/handle.h"

namespace platform {

class DisplayObject;
class Group;
struct Bitmap;
class Runtime;
using ObjectPtr = std::shared_ptr<DisplayObject>;
using GroupPtr = std::shared_ptr<Group>;
using WeakObject = std::weak_ptr<DisplayObject>;

// ---- basic types ----------------------------------------------------------------------------

struct Color {
    double r = 1, g = 1, b = 1, a = 1;  // 0..1
    bool operator==(const Color&) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// A 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty); the same layout as cairo_matrix_t.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    // This map applied after o.
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    // Empty when the map is degenerate (a zero scale).
    std::optional<Affine> inverse() const {
        double det = a * d - b * c;
        if (det == 0) return std::nullopt;
        return Affine{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
};

// Axis-aligned bounds in content units (stage coordinates unless said otherwise).
struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool empty() const { return xMax <= xMin || yMax <= yMin; }
    double width() const { return xMax - xMin; }
    double height() const { return yMax - yMin; }
};

// Where a relative file name is looked up.
enum class BaseDir { Resource, Documents, Caches, Temporary };

enum class BlendMode { Normal, Add, Multiply, Screen };

// A fill effect and its parameters; the parameters can be tweened as "fill.effect.<name>".
struct FillEffect {
    enum class Kind { None, Hue, GaussianBlur, LinearWipe, RadialWipe, Exposure, Grayscale };
    Kind kind = Kind::None;
    double angle = 0;               // Hue: degrees of hue rotation
    double horizontalBlurSize = 8;  // GaussianBlur
    double horizontalSigma = 128;
    double verticalBlurSize = 8;
    double verticalSigma = 128;
    double progress = 0;                    // wipes: 0 nothing hidden .. 1 all hidden
    double smoothness = 0;                  // wipes: soft edge width 0..1
    double directionX = 1, directionY = 0;  // LinearWipe
    double centerX = 0.5, centerY = 0.5;    // RadialWipe, 0..1 of the object
    double exposure = 0;                    // Exposure: stops, -10..10

    // Names accepted by the original effect strings: "filter.hue", "filter.blurGaussian",
    // "filter.linearWipe", "filter.radialWipe", "filter.exposure", "filter.grayscale".
    static FillEffect named(const std::string& name);
    std::optional<double> param(const std::string& name) const;
    bool setParam(const std::string& name, double value);
    bool operator==(const FillEffect&) const = default;
};

// A fill or a stroke: nothing, a colour, or an image stretched over the object.
struct Paint {
    enum class Kind { None, Solid, Image };
    Kind kind = Kind::None;
    Color color;            // Solid; also the tint of an Image paint
    std::string imagePath;  // Image
    BaseDir imageBase = BaseDir::Resource;
    FillEffect effect;  // applies to the object's drawn pixels

    static Paint none() { return {}; }
    static Paint solid(Color c) {
        Paint p;
        p.kind = Kind::Solid;
        p.color = c;
        return p;
    }
    static Paint solid(double r, double g, double b, double a = 1) { return solid(Color{r, g, b, a}); }
    static Paint image(std::string path, BaseDir base = BaseDir::Resource) {
        Paint p;
        p.kind = Kind::Image;
        p.imagePath = std::move(path);
        p.imageBase = base;
        return p;
    }
    bool operator==(const Paint&) const = default;
};

// An image mask: white shows, black hides; placed at the object's origin plus maskX/maskY.
struct Mask {
    std::string path;
    BaseDir base = BaseDir::Resource;
};

// ---- events ---------------------------------------------------------------------------------

// What an event is. Custom is free for code that sends its own events (payload in `data`).
enum class EventKind { Touch, Tap, Key, System, Finalize, UserInput, Custom };

// The phase of a touch (Began, Moved, Ended, Cancelled; Completed is sent by the game's press
// protocol when its squeeze ends), of a key (Down, Up) or of text input (Began, Editing,
// Submitted, Ended). None for kinds without phases.
enum class Phase { None, Began, Moved, Ended, Cancelled, Completed, Down, Up, Editing, Submitted };

// What a system event says.
enum class SystemType { None, ApplicationOpen, ApplicationSuspend, ApplicationResume };

// The names, for log lines only.
const char* toString(EventKind k);
const char* toString(Phase p);
const char* toString(SystemType t);

// One event for every kind. Fields a kind does not use stay at their defaults; custom payloads
// go in `data`.
struct Event {
    EventKind kind = EventKind::Custom;
    Phase phase = Phase::None;
    int id = 0;           // touch id
    double x = 0, y = 0;  // content coordinates
    double xStart = 0, yStart = 0;
    std::optional<double> xDelta, yDelta, xMotion, yMotion;  // filled by game-side wrappers
    int64_t timeMs = 0;
    int numTaps = 0;
    std::string keyName;  // key: "back", "deleteBack", ...
    bool isCommandDown = false;
    SystemType type = SystemType::None;
    std::string url;  // system ApplicationOpen
    WeakObject target;
    nlohmann::json data;  // anything else
};

// A listener returns true to stop the event from travelling further (to objects below).
using Listener = std::function<bool(Event&)>;

// ---- DisplayObject --------------------------------------------------------------------------

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
  public:
    enum class Kind { Group, Container, Image, Text, Rect, RoundedRect, Circle, Line, Polygon };

    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    Kind kind() const { return kind_; }
    bool isGroup() const { return kind_ == Kind::Group || kind_ == Kind::Container; }

    // Transform and appearance: plain fields; the renderer notices changes by itself.
    double x = 0, y = 0;
    double xScale = 1, yScale = 1;
    double rotation = 0;                  // degrees, clockwise
    double anchorX = 0.5, anchorY = 0.5;  // 0..1 of the object's own size (groups: see anchorChildren)
    double alpha = 1;
    bool isVisible = true;
    bool isHitTestable = false;  // hit even when invisible or fully transparent
    bool isHitTestMasked = true;
    BlendMode blendMode = BlendMode::Normal;

    Paint fill;    // shapes, images (effect) and texts (colour)
    Paint stroke;  // shapes and lines
    double strokeWidth = 0;

    std::shared_ptr<Mask> mask;
    double maskX = 0, maskY = 0, maskScaleX = 1, maskScaleY = 1, maskRotation = 0;

    std::string name;  // free label; tests and automation find objects by it

    // Size. Shapes and images: their own size before scale (setting it stretches the drawing).
    // Texts: the measured size. Groups: the size of their children's bounds; setting it scales.
    virtual double width() const;
    virtual double height() const;
    virtual void setWidth(double w);
    virtual void setHeight(double h);
    double contentWidth() const;  // bounds in the parent's units
    double contentHeight() const;

    // Fill helpers.
    void setFillColor(double r, double g, double b, double a = 1);
    void setFillColor(Color c) { setFillColor(c.r, c.g, c.b, c.a); }
    void setStrokeColor(double r, double g, double b, double a = 1);
    void setMask(std::shared_ptr<Mask> m) { mask = std::move(m); }

    // Generic numeric properties by name, for transitions: "x", "y", "xScale", "yScale",
    // "rotation", "alpha", "width", "height", "anchorX", "anchorY", "strokeWidth", "maskX",
    // "maskY", "maskScaleX", "maskScaleY", "maskRotation", "fill.effect.<param>",
    // "fill.r"/"fill.g"/"fill.b"/"fill.a", kind-specific ones (e.g. "path.radius").
    virtual std::optional<double> getProperty(const std::string& name) const;
    virtual bool setProperty(const std::string& name, double value);

    // Tree.
    Group* parent() const;
    GroupPtr parentPtr() const;
    bool isRemoved() const { return removed_; }
    // Detaches and finalises the object and its subtree; false when it was already removed.
    bool removeSelf();
    void toFront();
    void toBack();
    Runtime* runtime() const { return runtime_; }

    // Coordinates: content (stage) <-> this object's local space.
    Point contentToLocal(double cx, double cy) const;
    Point localToContent(double lx, double ly) const;
    // Bounds of the drawn object in content coordinates.
    Bounds contentBounds() const;
    // Bounds of the object in its own local coordinates (before its own transform).
    virtual Bounds localBounds() const;
    // Local point that sits on (x, y): localBounds placed by the anchor. Groups without
    // anchorChildren, containers and lines give (0, 0): their origin is the reference point.
    Point anchorOffset() const;
    // Local -> parent: translate(x, y) * rotate(rotation) * scale(xScale, yScale) * translate(-anchorOffset).
    Affine localTransform() const;
    // Local -> content through every parent (an object outside the tree: as if on the stage).
    Affine contentTransform() const;

    // Listeners. Several per kind run in the order they were added.
    ListenerId addEventListener(EventKind kind, Listener l);
    bool removeEventListener(EventKind kind, ListenerId id);
    // Removes every listener of the kind; returns how many there were.
    int removeEventListeners(EventKind kind);
    bool hasEventListener(EventKind kind) const;
    // Calls every listener of event.kind in order until one returns true; returns that.
    bool dispatchEvent(Event& e);
    // Calls only the first listener of the kind (nothing when there is none).
    bool dispatchToFirst(Event& e);

    // Bumped by every change the renderer cannot see from the plain fields (content, tree).
    uint64_t contentVersion() const { return contentVersion_; }
    void touchContent() { ++contentVersion_; }

  protected:
    DisplayObject(Kind k, Runtime* rt) : kind_(k), runtime_(rt) {}
    virtual void onRemoved() {}

  private:
    friend class Group;
    friend class Runtime;
    void finalizeTree();
    static void markRemoved(DisplayObject& o);
    Kind kind_;
    Runtime* runtime_;
    std::weak_ptr<Group> parent_;
    bool removed_ = false;
    uint64_t contentVersion_ = 1;
    struct ListenerEntry {
        ListenerId id;
        EventKind kind;
        Listener fn;
        bool dead = false;
    };
    std::vector<ListenerEntry> listeners_;
    int dispatchDepth_ = 0;
};

// ---- kinds ----------------------------------------------------------------------------------

class Group : public DisplayObject {
  public:
    size_t numChildren() const { return children_.size(); }
    // 0-based index; nullptr when out of range.
    ObjectPtr child(size_t index) const;
    const std::vector<ObjectPtr>& children() const { return children_; }
    // Moves obj (out of any other parent) into this group on top, or at index (0 = bottom).
    void insert(const ObjectPtr& obj);
    void insert(size_t index, const ObjectPtr& obj);
    // Detaches without finalising (the object may be inserted elsewhere).
    bool detach(const ObjectPtr& obj);
    std::optional<size_t> indexOf(const DisplayObject* obj) const;
    // Depth-first search by `name` through this subtree.
    ObjectPtr findByName(const std::string& name) const;

    // Groups anchor their children only when this is set, as the original platform does.
    bool anchorChildren = false;

    double width() const override;
    double height() const override;
    void setWidth(double w) override;
    void setHeight(double h) override;
    Bounds localBounds() const override;

    static GroupPtr create(Runtime* rt);

  protected:
    Group(Kind k, Runtime* rt) : DisplayObject(k, rt) {}
    friend class DisplayObject;
    friend class Runtime;
    std::vector<ObjectPtr> children_;
};

// A group that clips its children (and hits) to a width x height rectangle around its origin,
// placed by its anchor.
class Container : public Group {
  public:
    double clipWidth = 0, clipHeight = 0;
    double width() const override { return clipWidth; }
    double height() const override { return clipHeight; }
    void setWidth(double w) override { clipWidth = w; }
    void setHeight(double h) override { clipHeight = h; }
    Bounds localBounds() const override;
    static std::shared_ptr<Container> create(Runtime* rt, double w, double h);

  private:
    Container(Runtime* rt) : Group(Kind::Container, rt) {}
};

// Shapes and images share a local size.
class SizedObject : public DisplayObject {
  public:
    double w = 0, h = 0;
    double width() const override { return w; }
    double height() const override { return h; }
    void setWidth(double v) override { w = v; }
    void setHeight(double v) override { h = v; }
    Bounds localBounds() const override;

  protected:
    using DisplayObject::DisplayObject;
};

class ImageObject : public SizedObject {
  public:
    std::string path;  // as given
    BaseDir base = BaseDir::Resource;
    // A frame of an image sheet: the source rectangle in the sheet's pixels.
    std::optional<Bounds> sourceRect;
    bool loaded = false;  // false: a placeholder of the requested size is drawn
    // Pixels captured from the screen or an object (no file behind it).
    std::shared_ptr<Bitmap> bitmap;
    static std::shared_ptr<ImageObject> create(Runtime* rt);

  private:
    ImageObject(Runtime* rt) : SizedObject(Kind::Image, rt) {}
};

class TextObject : public DisplayObject {
  public:
    enum class Align { Left, Center, Right };
    const std::string& text() const { return text_; }
    void setText(std::string t);
    const std::string& font() const { return font_; }
    void setFont(std::string f);
    double fontSize() const { return fontSize_; }
    void setFontSize(double s);
    // 0 = single line; otherwise wrap at this width (multi-line text).
    double wrapWidth() const { return wrapWidth_; }
    void setWrapWidth(double w);
    double wrapHeight = 0;  // 0 = as tall as the text needs; otherwise clipped to it
    Align align() const { return align_; }
    void setAlign(Align a);

    double width() const override;
    double height() const override;
    // Setting the size of a text scales it, as on the original platform.
    void setWidth(double w) override;
    void setHeight(double h) override;
    Bounds localBounds() const override;

    static std::shared_ptr<TextObject> create(Runtime* rt);

  private:
    TextObject(Runtime* rt) : DisplayObject(Kind::Text, rt) {}
    void measure() const;
    std::string text_;
    std::string font_ = "DejaVu Sans";
    double fontSize_ = 20;
    double wrapWidth_ = 0;
    Align align_ = Align::Left;
    mutable bool measured_ = false;
    mutable double mw_ = 0, mh_ = 0;
};

class RectObject : public SizedObject {
  public:
    double cornerRadius = 0;  // RoundedRect
    std::optional<double> getProperty(const std::string& name) const override;
    bool setProperty(const std::string& name, double value) override;
    static std::shared_ptr<RectObject> create(Runtime* rt, bool rounded);

  private:
    RectObject(Kind k, Runtime* rt) : SizedObject(k, rt) {}
};

class CircleObject : public DisplayObject {
  public:
    double radius = 0;
    double width() const override { return radius * 2; }
    double height() const override { return radius * 2; }
    void setWidth(double v) override { radius = v / 2; }
    void setHeight(double v) override { radius = v / 2; }
    Bounds localBounds() const override;
    std::optional<double> getProperty(const std::string& name) const override;
    bool setProperty(const std::string& name, double value) override;
    static std::shared_ptr<CircleObject> create(Runtime* rt);

  private:
    CircleObject(Runtime* rt) : DisplayObject(Kind::Circle, rt) {}
};

// Lines and polygons keep their points relative to the object's origin.
class PathObject : public DisplayObject {
  public:
    std::vector<Point> points;
    void append(double px, double py) {
        points.push_back({px, py});
        touchContent();
    }
    double width() const override;
    double height() const override;
    Bounds localBounds() const override;
    static std::shared_ptr<PathObject> create(Runtime* rt, bool closed);

  private:
    PathObject(Kind k, Runtime* rt) : DisplayObject(k, rt) {}
};

// ---- image sheets ---------------------------------------------------------------------------

struct SheetFrame {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;  // in the sheet's pixels
};

struct ImageSheet {
    std::string path;
    BaseDir base = BaseDir::Resource;
    std::vector<SheetFrame> frames;  // 1-based in the game, 0-based here
    std::optional<size_t> frameIndex(const std::string& name) const;
};
using SheetPtr = std::shared_ptr<ImageSheet>;

// ---- constructors ---------------------------------------------------------------------------
// Every constructor inserts the new object on top of `parent`, or on top of the stage when
// parent is null. They use the current runtime (see runtime.h).

namespace display {

GroupPtr newGroup(const GroupPtr& parent = nullptr);
std::shared_ptr<Container> newContainer(const GroupPtr& parent, double width, double height);
// An image at its file's own pixel size. A missing file gives a visible placeholder
// (64 x 64 here, since no size is known) and one log line.
std::shared_ptr<ImageObject> newImage(const GroupPtr& parent, const std::string& path,
                                      BaseDir base = BaseDir::Resource);
// An image drawn at width x height; a missing file gives a placeholder of that size.
std::shared_ptr<ImageObject> newImageRect(const GroupPtr& parent, const std::string& path, double width,
                                          double height, BaseDir base = BaseDir::Resource);
// A frame of a sheet (0-based index), drawn at its frame size or at width x height.
std::shared_ptr<ImageObject> newImageFromSheet(const GroupPtr& parent, const SheetPtr& sheet, size_t frame,
                                               std::optional<double> width = {},
                                               std::optional<double> height = {});

struct TextOptions {
    GroupPtr parent;
    std::string text;
    double x = 0, y = 0;
    double width = 0;   // 0 = single line
    double height = 0;  // multi-line clip height, 0 = unlimited
    std::string font = "DejaVu Sans";
    double fontSize = 20;
    TextObject::Align align = TextObject::Align::Left;
};
std::shared_ptr<TextObject> newText(const TextOptions& o);

std::shared_ptr<RectObject> newRect(const GroupPtr& parent, double x, double y, double w, double h);
std::shared_ptr<RectObject> newRoundedRect(const GroupPtr& parent, double x, double y, double w, double h,
                                           double radius);
std::shared_ptr<CircleObject> newCircle(const GroupPtr& parent, double x, double y, double radius);
// A line from (x1, y1) to (x2, y2); further points with append(). Anchored at its first point.
std::shared_ptr<PathObject> newLine(const GroupPtr& parent, double x1, double y1, double x2, double y2);
// A closed polygon centred at (x, y) from vertices relative to its centre.
std::shared_ptr<PathObject> newPolygon(const GroupPtr& parent, double x, double y,
                                       const std::vector<Point>& vertices);

// Loads a sheet from its PNG and the frame table next to it ("<name>.json" with "frames").
SheetPtr newImageSheet(const std::string& path, BaseDir base = BaseDir::Resource);
SheetPtr newImageSheet(const std::string& path, std::vector<SheetFrame> frames,
                       BaseDir base = BaseDir::Resource);

std::shared_ptr<Mask> newMask(const std::string& path, BaseDir base = BaseDir::Resource);

// Renders the whole screen / one object into a new image object placed on the stage (screen:
// centred on the content area; object: at its content position). Drawn as it is now.
std::shared_ptr<ImageObject> captureScreen();
std::shared_ptr<ImageObject> capture(const ObjectPtr& obj);
// Renders an object into a PNG file; false on failure.
bool save(const ObjectPtr& obj, const std::string& fileName, BaseDir base = BaseDir::Documents);

}  // namespace display

}  // namespace platform
