#include "platform/runtime.h"

#include <algorithm>
#include <stdexcept>

#include "platform/renderer.h"
#include "platform/text_layout.h"

namespace platform {
namespace {
Runtime* gCurrent = nullptr;
// advance() counts whole frames; a sum of frame lengths a rounding error short still counts.
constexpr double kEpsilonMs = 1e-6;
}  // namespace

Runtime::Runtime(RuntimeOptions opts)
    : clock(opts.virtualTime),
      system(std::move(opts.system)),
      folders(std::move(opts.folders)),
      config(std::move(opts.config)) {
    if (system.pixelWidth <= 0 || system.pixelHeight <= 0) throw std::invalid_argument("Invalid pixel size");
    if (folders.documents.empty()) folders = Folders::make();
    if (opts.loadConfig && (config.raw().is_null() || config.raw().empty())) config = Config::load();
    stage_ = Group::create(this);
    scenes_ = std::make_unique<SceneManager>(this);  // puts its layer at the bottom of the stage
    if (opts.render) {
        initFonts(folders.resources);
        renderer_ = std::make_unique<Renderer>(this, system.pixelWidth, system.pixelHeight);
    }
}

Runtime::~Runtime() {
    if (gCurrent == this) gCurrent = nullptr;
    // Callbacks may hold display objects; drop them before the tree goes.
    timers.cancelAll();
    slots.clear();
    pollers_.clear();
    renderer_.reset();
    scenes_.reset();
    // Listeners that capture their own objects (or their parents) form cycles that only
    // removal breaks; a runtime going away drops them without sending "finalize", since no
    // game code may run once the runtime is no longer current.
    if (stage_) teardown(*stage_);
}

void Runtime::teardown(DisplayObject& obj) {
    obj.listeners_.clear();
    obj.mask.reset();
    if (obj.isGroup()) {
        auto& g = static_cast<Group&>(obj);
        for (auto& c : g.children_)
            if (c) teardown(*c);
        g.children_.clear();
    }
}

void Runtime::makeCurrent() {
    gCurrent = this;
}
bool Runtime::hasCurrent() {
    return gCurrent != nullptr;
}

Runtime& runtime() {
    if (!gCurrent) throw std::logic_error("no current runtime");
    return *gCurrent;
}

double Runtime::contentHeight() const {
    return kContentWidth * system.pixelHeight / system.pixelWidth;
}
double Runtime::actualContentWidth() const {
    return contentWidth();
}
double Runtime::actualContentHeight() const {
    return contentHeight();
}
double Runtime::screenOriginX() const {
    return 0;
}
double Runtime::screenOriginY() const {
    return 0;
}
double Runtime::pixelScale() const {
    return system.pixelWidth / kContentWidth;
}

void Runtime::setPixelSize(int w, int h) {
    if (w <= 0 || h <= 0) throw std::invalid_argument("Invalid pixel size");
    system.pixelWidth = w;
    system.pixelHeight = h;
    if (renderer_) renderer_->resize(w, h);
}

std::string Runtime::pathFor(const std::string& name, BaseDir base) const {
    switch (base) {
        case BaseDir::Resource:
            return Folders::join(folders.resources, name);
        case BaseDir::Documents:
            return Folders::join(folders.documents, name);
        case BaseDir::Caches:
            return Folders::join(folders.caches, name);
        case BaseDir::Temporary:
            return Folders::join(folders.temporary, name);
    }
    return "";
}

Runtime::PollerId Runtime::addPoller(std::function<void()> fn) {
    pollers_.push_back({nextPoller_, std::make_shared<std::function<void()>>(std::move(fn))});
    return nextPoller_++;
}

bool Runtime::removePoller(PollerId id) {
    auto it = std::find_if(pollers_.begin(), pollers_.end(), [id](auto& p) { return p.id == id; });
    if (it == pollers_.end()) return false;
    pollers_.erase(it);
    return true;
}

void Runtime::step(double dtMs) {
    if (clock.isVirtual())
        clock.advance(dtMs);
    else
        clock.sync();
    const double now = clock.nowMs();
    // Timers and transitions made by input handlers and pollers start at this frame's time.
    timers.setNow(now);
    transitions.setNow(now);
    input.process();
    // Pollers added while polling wait for the next frame; removed ones do not run.
    std::vector<PollerId> ids;
    ids.reserve(pollers_.size());
    for (auto& p : pollers_) ids.push_back(p.id);
    for (PollerId id : ids) {
        auto it = std::find_if(pollers_.begin(), pollers_.end(), [id](auto& p) { return p.id == id; });
        if (it == pollers_.end()) continue;
        auto fn = it->fn;
        if (*fn) (*fn)();
    }
    timers.update(now);
    transitions.update(now);
    frames.run(now);
    ++frameCount_;
}

void Runtime::advance(double ms) {
    if (ms <= 0) return;
    advanceCarryMs_ += ms;
    while (advanceCarryMs_ >= Clock::kFrameMs - kEpsilonMs) {
        advanceCarryMs_ -= Clock::kFrameMs;
        step(Clock::kFrameMs);
    }
}

bool Runtime::draw() {
    return renderer_ ? renderer_->render() : false;
}

ObjectPtr Runtime::findByName(const std::string& name) const {
    return stage_ ? stage_->findByName(name) : nullptr;
}

}  // namespace platform
