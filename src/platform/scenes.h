// Scenes: screens registered by name and entered with parameters and an effect. Each scene has
// a view group inside the stage's scene layer, below everything else on the stage, so objects
// put straight on the stage (popups, progress views) stay above every scene across changes.
// Events per scene: create (once, until removed), show will/did, hide will/did, destroy.
// Order of a change from A to B: B create (first entry only), A hide will, B show will, then
// after the effect A hide did (A's view becomes invisible, A is kept) and B show did.
// A gotoScene asked from a create, show-will, hide-will or hide-did handler runs right after
// the change in progress; one asked from show did runs at once (the reload scene relies on it).
// Entering a scene hides and destroys the overlay first, as the original platform does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

// What a scene is given on entry: JSON data plus typed slots for display objects.
struct SceneParams {
    nlohmann::json data = nlohmann::json::object();
    std::map<std::string, ObjectPtr> objects;             // e.g. "pview"
    std::map<std::string, std::vector<ObjectPtr>> lists;  // e.g. "sliders"
    ObjectPtr object(const std::string& key) const {
        auto it = objects.find(key);
        return it == objects.end() ? nullptr : it->second;
    }
};

enum class SceneEventKind { Create, Show, Hide, Destroy };
enum class ScenePhase { None, Will, Did };  // Will and Did for Show and Hide
// The names, for log lines only.
const char* toString(SceneEventKind k);
const char* toString(ScenePhase p);

struct SceneEvent {
    SceneEventKind kind = SceneEventKind::Create;
    ScenePhase phase = ScenePhase::None;
    const SceneParams* params = nullptr;
};

class SceneManager;

// A screen. Subclasses override the handlers they need; view() is their root group.
class Scene {
  public:
    virtual ~Scene() = default;
    virtual void create(SceneEvent&) {}
    virtual void show(SceneEvent&) {}
    virtual void hide(SceneEvent&) {}
    virtual void destroy(SceneEvent&) {}
    const GroupPtr& view() const { return view_; }
    const std::string& sceneName() const { return name_; }
    bool isOverlay() const { return overlay_; }
    // The parameters of the latest entry (or load).
    const SceneParams& params() const { return params_; }

  private:
    friend class SceneManager;
    GroupPtr view_;
    SceneParams params_;
    std::string name_;
    bool overlay_ = false;
};

using SceneFactory = std::function<std::shared_ptr<Scene>()>;

struct GotoOptions {
    std::string effect;  // "" (none) or "crossFade" (also "fade")
    double timeMs = 0;
    SceneParams params;
};

struct OverlayOptions {
    std::string effect;
    double timeMs = 0;
    bool isModal = false;  // a modal overlay swallows touches that miss its objects
    SceneParams params;
};

class SceneManager {
  public:
    explicit SceneManager(Runtime* rt);
    void registerScene(const std::string& name, SceneFactory factory);
    bool isRegistered(const std::string& name) const;
    // Hides the current scene and shows `name`, creating it first when needed. Entering the
    // current scene again is ignored, as on the original platform. Throws std::invalid_argument
    // for a name that was never registered.
    void gotoScene(const std::string& name, GotoOptions opts = {});
    // Creates a scene in the background (create event, view hidden) unless it exists already.
    // Throws std::invalid_argument for a name that was never registered.
    void loadScene(const std::string& name, SceneParams params = {});
    // Destroys a hidden scene (its view and state); the next entry creates it anew. False for
    // an unknown name and for the current scene; the overlay's name hides the overlay.
    bool removeScene(const std::string& name);
    void removeHidden();
    std::string currentName() const;
    std::string previousName() const;
    std::shared_ptr<Scene> current() const;
    std::shared_ptr<Scene> get(const std::string& name) const;  // created scenes only

    // Shows a scene above the current one (inside the scene layer, below stage objects); an
    // overlay already up is hidden first. A modal overlay lies on an invisible full-screen
    // rectangle that swallows touches.
    void showOverlay(const std::string& name, OverlayOptions opts = {});
    // Hides the overlay (hide will, effect, hide did) and destroys it, as the original does.
    void hideOverlay(const std::string& effect = "", double timeMs = 0);
    std::shared_ptr<Scene> overlay() const { return overlay_; }

    // The stage group holding scene views; kept at the bottom of the stage.
    const GroupPtr& layer() const { return layer_; }
    bool isChanging() const { return changing_; }

  private:
    struct PendingGoto {
        std::string name;
        GotoOptions opts;
    };
    std::shared_ptr<Scene> ensureCreated(const std::string& name, SceneParams params);
    void dispatch(const std::shared_ptr<Scene>& scene, SceneEventKind kind, ScenePhase phase);
    void finishChange();
    void finishOverlayShow();
    void finishOverlayHide();
    void hideOverlayNow();
    void runPending();
    Runtime* rt_;
    GroupPtr layer_;
    std::map<std::string, SceneFactory> factories_;
    std::map<std::string, std::shared_ptr<Scene>> scenes_;
    std::shared_ptr<Scene> current_;
    std::shared_ptr<Scene> overlay_;
    std::string previous_;
    bool changing_ = false;
    std::shared_ptr<Scene> changeFrom_;          // the scene being hidden while changing_
    std::vector<TransitionHandle> fadeHandles_;  // cross-fade transitions of the change
    int busy_ = 0;                               // inside handlers that must not start a change
    std::optional<PendingGoto> pending_;
    ObjectPtr blocker_;  // behind a modal overlay
    bool overlayShowing_ = false, overlayHiding_ = false;
    TransitionHandle overlayFade_ = 0;
};

}  // namespace platform
