/*
 * Switches between full scenes and at most one overlay, turning each change into will and did
 * events around an optional alpha fade. Scenes are built by registered factories on first use,
 * kept in scenes_, and drawn through one layer group at the bottom of the stage. A change starts
 * in gotoScene, showOverlay or hideOverlay and ends in the matching finish method, reached
 * directly or from a transition callback. Flags such as changing_ and overlayHiding_ make a second
 * finish harmless, while busy_ postpones scene changes requested by handlers until runPending.
 */
#include "platform/scenes.h"

#include <stdexcept>

#include "platform/runtime.h"

namespace platform {
namespace {

bool isFade(const std::string& effect) {
    return effect == "crossFade" || effect == "fade";
}

// Marks a stretch in which scene handlers run. It counts rather than flags because dispatches
// nest, and the destructor lowers the count even when a handler throws, so later gotoScene calls
// are not postponed forever.
struct Busy {
    int& n;
    explicit Busy(int& c) : n(c) { ++n; }
    ~Busy() { --n; }
};

}  // namespace

SceneManager::SceneManager(Runtime* rt) : rt_(rt) {
    layer_ = Group::create(rt);
    rt->stage()->insert(0, layer_);
}

void SceneManager::registerScene(const std::string& name, SceneFactory factory) {
    factories_[name] = std::move(factory);
}

bool SceneManager::isRegistered(const std::string& name) const {
    return factories_.count(name) > 0;
}

std::string SceneManager::currentName() const {
    return current_ ? current_->name_ : "";
}
std::string SceneManager::previousName() const {
    return previous_;
}
std::shared_ptr<Scene> SceneManager::current() const {
    return current_;
}

std::shared_ptr<Scene> SceneManager::get(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second;
}

const char* toString(SceneEventKind k) {
    switch (k) {
        case SceneEventKind::Create:
            return "create";
        case SceneEventKind::Show:
            return "show";
        case SceneEventKind::Hide:
            return "hide";
        case SceneEventKind::Destroy:
            return "destroy";
    }
    return "?";
}

const char* toString(ScenePhase p) {
    switch (p) {
        case ScenePhase::None:
            return "";
        case ScenePhase::Will:
            return "will";
        case ScenePhase::Did:
            return "did";
    }
    return "?";
}

// The event's params point into the scene itself, not at a copy, so they are the ones last stored
// by ensureCreated.
void SceneManager::dispatch(const std::shared_ptr<Scene>& scene, SceneEventKind kind, ScenePhase phase) {
    std::shared_ptr<Scene> keep = scene;  // a handler may drop the manager's reference
    SceneEvent e;
    e.kind = kind;
    e.phase = phase;
    e.params = &keep->params_;
    switch (kind) {
        case SceneEventKind::Create:
            keep->create(e);
            break;
        case SceneEventKind::Show:
            keep->show(e);
            break;
        case SceneEventKind::Hide:
            keep->hide(e);
            break;
        case SceneEventKind::Destroy:
            keep->destroy(e);
            break;
    }
}

// A scene that already exists only gets the new params; create is not sent again. A new one enters
// scenes_ before its create handler runs, so get() already finds it there, and its view stays
// invisible until it is shown.
std::shared_ptr<Scene> SceneManager::ensureCreated(const std::string& name, SceneParams params) {
    if (auto it = scenes_.find(name); it != scenes_.end()) {
        it->second->params_ = std::move(params);
        return it->second;
    }
    auto f = factories_.find(name);
    if (f == factories_.end()) throw std::invalid_argument("Unknown scene: " + name);
    std::shared_ptr<Scene> scene = f->second ? f->second() : nullptr;
    if (!scene) throw std::logic_error("Scene factory gave nothing: " + name);
    scene->name_ = name;
    scene->view_ = Group::create(rt_);
    scene->view_->isVisible = false;
    layer_->insert(scene->view_);
    scene->params_ = std::move(params);
    scenes_[name] = scene;
    Busy busy(busy_);
    dispatch(scene, SceneEventKind::Create, ScenePhase::None);
    return scene;
}

void SceneManager::loadScene(const std::string& name, SceneParams params) {
    if (scenes_.count(name)) return;
    ensureCreated(name, std::move(params));
}

// Going from A to an unbuilt B sends B create, A hide will, B show will, then after any fade A
// hide did and B show did. Going to the current scene does nothing, and its params stay as they
// were. If the target is the open overlay, that instance is destroyed first and a new one is
// built.
void SceneManager::gotoScene(const std::string& name, GotoOptions opts) {
    if (!isRegistered(name) && !scenes_.count(name)) throw std::invalid_argument("Unknown scene: " + name);
    if (busy_ > 0) {
        pending_ = PendingGoto{name, std::move(opts)};  // the latest request wins
        return;
    }
    if (changing_) finishChange();  // a new change cuts the running cross-fade short
    if (current_ && current_->name_ == name) return;
    if (overlay_) hideOverlayNow();
    if (current_ && current_->name_ == name) return;  // an overlay's handlers may have moved on
    if (layer_->parentPtr() == rt_->stage() && rt_->stage()->indexOf(layer_.get()) != 0) layer_->toBack();

    const bool fade = isFade(opts.effect) && opts.timeMs > 0;
    std::shared_ptr<Scene> old = current_;
    std::shared_ptr<Scene> scene;
    {
        Busy busy(busy_);
        scene = ensureCreated(name, std::move(opts.params));
        if (old) dispatch(old, SceneEventKind::Hide, ScenePhase::Will);
        current_ = scene;
        if (old) previous_ = old->name_;
        changing_ = true;
        changeFrom_ = old;
        layer_->insert(scene->view_);  // on top of the other scene views
        scene->view_->isVisible = true;
        scene->view_->alpha = fade ? 0 : 1;
        dispatch(scene, SceneEventKind::Show, ScenePhase::Will);
    }
    if (fade) {
        TransitionOptions o;
        o.timeMs = opts.timeMs;
        // Queued before the callbacks are set on o, so only the incoming scene's fade ends the
        // change.
        if (old) fadeHandles_.push_back(rt_->transitions.to(old->view_, {{"alpha", 0}}, o));
        o.onComplete = [this](const ObjectPtr&) { finishChange(); };
        o.onCancel = o.onComplete;  // a cancelled fade must not leave the change half done
        fadeHandles_.push_back(rt_->transitions.to(scene->view_, {{"alpha", 1}}, o));
    } else {
        finishChange();
    }
    runPending();
}

// Clearing changing_ first matters: cancelling a fade can call back into this method through
// onCancel, and that inner call must return at once. The handles are moved to a local for the same
// reason, so the loop runs over a list nobody else touches.
void SceneManager::finishChange() {
    if (!changing_) return;
    changing_ = false;
    std::shared_ptr<Scene> old = std::move(changeFrom_);
    changeFrom_.reset();
    auto handles = std::move(fadeHandles_);
    fadeHandles_.clear();
    for (auto h : handles) rt_->transitions.cancel(h);
    std::shared_ptr<Scene> scene = current_;
    if (old && old->view_) {
        old->view_->isVisible = false;
        old->view_->alpha = 1;
    }
    if (scene) scene->view_->alpha = 1;
    if (old) {
        // A gotoScene made in the hide did handler waits until show did has gone out, so the new
        // scene's events stay paired.
        Busy busy(busy_);
        dispatch(old, SceneEventKind::Hide, ScenePhase::Did);
    }
    if (scene && scene == current_) dispatch(scene, SceneEventKind::Show, ScenePhase::Did);
    runPending();
}

void SceneManager::runPending() {
    if (busy_ > 0 || !pending_) return;
    // The request is taken out before it is run, since gotoScene calls runPending again and would
    // otherwise repeat it.
    PendingGoto p = std::move(*pending_);
    pending_.reset();
    gotoScene(p.name, std::move(p.opts));
}

// Refuses the current scene and unknown names with false. An overlay is hidden and destroyed
// through its own path.
bool SceneManager::removeScene(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) return false;
    std::shared_ptr<Scene> scene = it->second;
    if (scene == current_) return false;
    if (scene == overlay_) {
        hideOverlayNow();
        return true;
    }
    if (changing_ && changeFrom_ == scene) finishChange();  // its hide did goes out first
    // Finishing the change ran handlers that may have altered scenes_, so the old iterator can't
    // be trusted and the lookup is repeated.
    it = scenes_.find(name);
    if (it == scenes_.end() || it->second != scene) return true;  // gone meanwhile
    if (scene == current_) return false;
    // Erased before destroy is sent, so a handler asking for this name no longer gets the dying
    // instance.
    scenes_.erase(it);
    {
        Busy busy(busy_);
        dispatch(scene, SceneEventKind::Destroy, ScenePhase::None);
    }
    if (scene->view_) scene->view_->removeSelf();
    runPending();
    return true;
}

void SceneManager::removeHidden() {
    // Names are collected first because removeScene erases from scenes_, which would break a loop
    // over the map.
    std::vector<std::string> names;
    for (auto& [name, s] : scenes_)
        if (s != current_ && s != overlay_) names.push_back(name);
    for (auto& n : names) removeScene(n);
}

void SceneManager::showOverlay(const std::string& name, OverlayOptions opts) {
    if (!isRegistered(name) && !scenes_.count(name)) throw std::invalid_argument("Unknown scene: " + name);
    if (current_ && current_->name_ == name) return;  // a scene cannot cover itself
    if (changing_) finishChange();
    if (overlay_) hideOverlayNow();

    const bool fade = isFade(opts.effect) && opts.timeMs > 0;
    std::shared_ptr<Scene> scene;
    {
        Busy busy(busy_);
        scene = ensureCreated(name, std::move(opts.params));
        scene->overlay_ = true;
        overlay_ = scene;
        if (opts.isModal) {
            // The blocker is positioned by its centre: with 1536 x 2048 pixels the content is 768
            // x 1024, so it sits at (384, 512). It goes into the layer before the overlay's view,
            // and so lies beneath it but above the other scenes.
            auto r = RectObject::create(rt_, false);
            r->w = rt_->actualContentWidth();
            r->h = rt_->actualContentHeight();
            r->x = rt_->screenOriginX() + r->w / 2;
            r->y = rt_->screenOriginY() + r->h / 2;
            r->isVisible = false;
            r->isHitTestable = true;
            r->addEventListener(EventKind::Touch, [](Event&) { return true; });
            r->addEventListener(EventKind::Tap, [](Event&) { return true; });
            layer_->insert(r);
            blocker_ = r;
        }
        layer_->insert(scene->view_);
        scene->view_->isVisible = true;
        scene->view_->alpha = fade ? 0 : 1;
        overlayShowing_ = true;
        dispatch(scene, SceneEventKind::Show, ScenePhase::Will);
    }
    // The show will handler may already have hidden the overlay; then overlayShowing_ is false and
    // the other branch does nothing.
    if (fade && overlay_ == scene) {
        TransitionOptions o;
        o.timeMs = opts.timeMs;
        o.onComplete = [this](const ObjectPtr&) { finishOverlayShow(); };
        o.onCancel = o.onComplete;
        overlayFade_ = rt_->transitions.to(scene->view_, {{"alpha", 1}}, o);
    } else {
        finishOverlayShow();
    }
    runPending();
}

void SceneManager::finishOverlayShow() {
    if (!overlayShowing_) return;
    overlayShowing_ = false;
    // The handle is zeroed before the cancel, and overlayShowing_ is already false, so a callback
    // from the cancel finds nothing left to do.
    if (overlayFade_) rt_->transitions.cancel(std::exchange(overlayFade_, TransitionHandle{}));
    if (!overlay_) return;
    overlay_->view_->alpha = 1;
    dispatch(overlay_, SceneEventKind::Show, ScenePhase::Did);
}

void SceneManager::hideOverlay(const std::string& effect, double timeMs) {
    if (!overlay_ || overlayHiding_) return;
    // Completes a running fade-in first, so show did always precedes hide will.
    if (overlayShowing_) finishOverlayShow();
    if (!overlay_ || overlayHiding_) return;  // its show did may have hidden it already
    std::shared_ptr<Scene> scene = overlay_;
    overlayHiding_ = true;
    {
        Busy busy(busy_);
        dispatch(scene, SceneEventKind::Hide, ScenePhase::Will);
    }
    // overlayHiding_ is tested again because a hide will handler can finish the hide itself, for
    // instance through removeScene; no fade may start then.
    if (isFade(effect) && timeMs > 0 && overlayHiding_) {
        TransitionOptions o;
        o.timeMs = timeMs;
        o.onComplete = [this](const ObjectPtr&) { finishOverlayHide(); };
        o.onCancel = o.onComplete;
        overlayFade_ = rt_->transitions.to(scene->view_, {{"alpha", 0}}, o);
    } else {
        finishOverlayHide();
    }
    runPending();
}

// Unlike a scene left through gotoScene, which stays in scenes_, an overlay is destroyed once
// hidden, so showing it again builds a new instance.
void SceneManager::finishOverlayHide() {
    if (!overlayHiding_) return;
    overlayHiding_ = false;
    if (overlayFade_) rt_->transitions.cancel(std::exchange(overlayFade_, TransitionHandle{}));
    std::shared_ptr<Scene> scene = std::move(overlay_);
    overlay_.reset();
    if (blocker_) {
        blocker_->removeSelf();
        blocker_.reset();
    }
    if (!scene) return;
    scene->view_->isVisible = false;
    {
        Busy busy(busy_);
        dispatch(scene, SceneEventKind::Hide, ScenePhase::Did);
        auto it = scenes_.find(scene->name_);
        // Erases only this very instance, as the hide did handler may have changed the entry under
        // that name.
        if (it != scenes_.end() && it->second == scene) scenes_.erase(it);
        dispatch(scene, SceneEventKind::Destroy, ScenePhase::None);
    }
    scene->overlay_ = false;
    scene->view_->removeSelf();
    runPending();
}

// Ends the overlay without waiting for a fade, whether one is already hiding it or hideOverlay has
// just started one.
void SceneManager::hideOverlayNow() {
    if (overlayHiding_) {
        finishOverlayHide();
        return;
    }
    hideOverlay();
    if (overlayHiding_) finishOverlayHide();
}

}  // namespace platform
