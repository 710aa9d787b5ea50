/*
 * Links a player's VK or Facebook account and shows the popup that starts either login. Both paths
 * keep the network's id in the settings, put a check mark on the popup and ask the network for
 * name and photo. VK hands the photo's address to the game server, while the Facebook picture is
 * downloaded to a temporary file and then uploaded. The per-runtime State joins the steps: until
 * socialStartup sets vkLoaded, vkSucc and launch URLs do nothing, and the Facebook button records
 * its popup before login because fbListener1 receives only the event.
 */
#include "game/social_login.h"

#include "game/auth.h"
#include "game/context.h"
#include "game/globals.h"
#include "game/modules/blur.h"
#include "game/modules/dorv.h"
#include "game/modules/press.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/text_breaker.h"
#include "game/modules/transitions_ext.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "platform/config.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

namespace game {

namespace {

namespace pj = platform::json;
using Json = nlohmann::json;
using platform::GroupPtr;
using platform::ObjectPtr;

struct State {
    bool vkLoaded = false;
    FbCallback fbListenerCallback;
    // Weak, so a login still in progress does not keep a closed popup alive.
    std::weak_ptr<platform::Group> fbGroupLink;
};

State& state() {
    return dorv::detail::perRuntime<State>(platform::runtime());
}

platform::Runtime& rt() {
    return platform::runtime();
}
platform::Vk& vkService() {
    return platform::services().vk;
}
platform::Facebook& facebook() {
    return platform::services().facebook;
}

// Prefers the context's configuration and falls back to the runtime's own when there is no context
// yet or its pointer is null.
const platform::Config& config() {
    if (hasContext() && ctx().config) return *ctx().config;
    return rt().config;
}

// Accepts 1 to 30 characters from 0 to 9. Empty text, a sign or a space fails, so "-5" is refused.
bool isDigits(const std::string& s) {
    if (s.empty() || s.size() > 30) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A linked id read from a network answer: digits only, so it can name a graph path safely.
std::string idText(const Json& v) {
    // The id may arrive as a JSON integer or as a string; both become text and pass the same digit
    // check. Callers see an empty string for a refused id.
    std::string s = v.is_number_integer() ? std::to_string(v.get<long long>()) : pj::text(v, "");
    return isDigits(s) ? s : std::string();
}

const char* kProfileImage = "profileImage.jpg";

void uploadProfileImage(const std::string& path) {
    // The signed suffix lets the server check that the uploader is the player it names.
    std::string url = server_api_detail::signedUploadUrl(
        config().str("server.upload_photo_path", "/quorvane/uploade_photo.php"));
    platform::HttpHeaders headers = {
        {"Content-Type", "image/jpeg"}, {"userid", getSetting("id").text()}, {"action", "upload_image"}};
    serverHttp().upload(url, path, headers, uploadHandler);
}

void downloadProfileImage(const std::string& address) {
    auto& folders = rt().folders;
    folders.ensure();
    serverHttp().download(address, folders.temporary, kProfileImage, [](const platform::DownloadEvent& e) {
        // Events of earlier phases are skipped, so the upload starts once the file is complete.
        if (e.phase != platform::DownloadEvent::Phase::Ended) return;
        if (e.isError) {
            dorv::decoratedPrint("Network error - download failed: " +
                                 (e.errorMessage.empty() ? std::to_string(e.status) : e.errorMessage));
            return;
        }
        uploadProfileImage(e.path);
    });
}

}  // namespace

// ---- start-up -------------------------------------------------------------------------------

void socialStartup() {
    State& s = state();
    const bool off = rt().system.platformName == "ios" && config().flag("vk.disableVKiOS");
    s.vkLoaded = !off;
    s.fbListenerCallback = nullptr;
    // The listener slot is emptied above this return, so that happens with VK switched off too.
    // vkLoaded is also set before vkInit, because handleVkLaunchUrl checks it.
    if (!s.vkLoaded) return;
    vkInit(config().str("vk.app_id", ""), {"messages", "friends", "wall", "groups"});
    vkService().logout();
}

bool vkServiceLoaded() {
    return state().vkLoaded;
}

void vkInit(const std::string& appId, const std::vector<std::string>& permissions, const Json& options) {
    vkService().init(appId, permissions);
    if (options.is_object() && options.contains("url") && options["url"].is_string())
        handleVkLaunchUrl(options["url"].get<std::string>());
}

void handleVkLaunchUrl(const std::string& url) {
    if (!state().vkLoaded) return;
    // The length test comes first, so an empty or one-character address is dropped. An address
    // starting "vk123:" passes; one starting "https:" does not.
    if (url.size() < 2 || url.compare(0, 2, "vk") != 0) return;
    vkService().handleOpenUrl(url, "com.vk.vkclient");
}

bool onApplicationOpen(platform::Event& event) {
    if (event.type == platform::SystemType::ApplicationOpen && !event.url.empty())
        handleVkLaunchUrl(event.url);
    return false;
}

// ---- VK -------------------------------------------------------------------------------------

void vkSucc(const GroupPtr& group) {
    if (!state().vkLoaded) return;
    const std::string uid = vkService().userId();
    if (uid.empty()) return;
    // The id is saved as text, and number() reads its digits back, so a later login finds a
    // nonzero value and leaves the first link in place.
    if (getSetting("vk").number() == 0) setSetting("vk", SettingValue(uid));
    // A null group is normal here: the popup may have been closed while the login ran, and the id
    // is still stored. The checkImageOf test keeps a second login from stacking another mark.
    if (group && !group->isRemoved() && !checkImageOf(*group)) markLinked(group);
    vkService().request("users.get", {{"uids", uid}, {"fields", "first_name,last_name,photo_200"}}, setVkName,
                        "POST");
}

void setVkName(const platform::VkEvent& event) {
    if (event.response.empty()) return;
    auto answer = pj::parse(event.response);
    if (!answer) return;
    auto entries = pj::list(pj::field(*answer, "response"));
    if (entries.empty() || !entries.front().is_object()) return;
    const Json& user = entries.front();
    const Json& first = pj::field(user, "first_name");
    const Json& last = pj::field(user, "last_name");
    // With neither name present, `username` keeps its old value instead of becoming a lone space.
    // One name is enough to go on.
    if (!first.is_string() && !last.is_string()) return;
    setSetting("username", SettingValue(pj::text(first, "") + " " + pj::text(last, "")));
    const Json& photo = pj::field(user, "photo_200");
    if (!photo.is_string()) return;
    server_api_detail::Action action;
    action.action = "setUserPhoto";
    server_api_detail::post(action, {{"url", photo.get<std::string>()}}, [](const platform::HttpEvent&) {});
}

// ---- Facebook -------------------------------------------------------------------------------

void fbListener1(const platform::FacebookEvent& event) {
    // One listener handles the whole chain and tells the steps apart by content: a login event
    // asks for "me", an answer with an `id` asks for the picture, and an answer with `data.url`
    // starts the download.
    if (event.type == platform::FacebookEvent::Type::Session &&
        event.phase == platform::FacebookEvent::Phase::Login && !event.isError) {
        facebook().request("me", "GET", {{"fields", "id,email,name,picture"}});
        GroupPtr link = fbGroupLink();
        if (link && !checkImageOf(*link)) markLinked(link);
    }
    if (event.response.empty()) return;
    auto answer = pj::parse(event.response);
    if (!answer || !answer->is_object()) return;
    const Json& a = *answer;
    if (a.contains("name") && a["name"].is_string())
        setSetting("username", SettingValue(a["name"].get<std::string>()));
    if (a.contains("id")) {
        const std::string id = idText(a["id"]);
        if (id.empty()) {
            dorv::decoratedPrint("facebook: an id that is not a number was ignored");
        } else {
            if (getSetting("fb").number() == 0) setSetting("fb", SettingValue(id));
            facebook().request(id + "/picture", "GET", {{"redirect", "false"}, {"type", "large"}});
        }
    }
    // Looks at `data` on the top level only, so a picture nested inside the "me" answer is not
    // taken; the larger one requested by id is.
    const Json& url = pj::field(pj::field(a, "data"), "url");
    if (!url.is_string() || url.get<std::string>().empty()) return;
    // The address comes from outside: it must not send the client (and the upload) anywhere else.
    if (!fbPhotoAddressAllowed(url.get<std::string>())) {
        dorv::decoratedPrint("facebook: a photo address off the graph host was ignored");
        return;
    }
    downloadProfileImage(url.get<std::string>());
}

bool fbPhotoAddressAllowed(const std::string& address) {
    auto photo = platform::parseUrl(address);
    auto graph = platform::parseUrl(facebook().graphBaseUrl);
    // Both addresses must parse before their parts are compared. The host must be equal as a
    // whole, so a subdomain of the graph host is refused, as is plain http on the right host.
    return photo && graph && photo->scheme == "https" && !photo->hasUserInfo && photo->host == graph->host;
}

void fbListener(const platform::FacebookEvent& event) {
    // Taken out first: the callback may set the slot for a later login.
    FbCallback cb = std::move(state().fbListenerCallback);
    // A moved-from std::function has an unspecified state, so the slot is cleared explicitly;
    // hasFbListenerCallback relies on it being empty.
    state().fbListenerCallback = nullptr;
    if (cb) cb(event);
}

void uploadHandler(const platform::HttpEvent&) {}

void setFbListenerCallback(FbCallback callback) {
    state().fbListenerCallback = std::move(callback);
}
bool hasFbListenerCallback() {
    return static_cast<bool>(state().fbListenerCallback);
}
void setFbGroupLink(const GroupPtr& group) {
    state().fbGroupLink = group;
}
GroupPtr fbGroupLink() {
    GroupPtr g = state().fbGroupLink.lock();
    // A group can still be held elsewhere after it was removed from the display, so a live pointer
    // alone is not enough.
    return g && !g->isRemoved() ? g : nullptr;
}

// ---- check mark -----------------------------------------------------------------------------

ObjectPtr checkImageOf(const platform::Group& group) {
    // Searches direct children only, by the name that markLinked gives the mark; the two strings
    // must stay the same.
    for (const auto& c : group.children())
        if (c->name == "checkImage") return c;
    return nullptr;
}

void markLinked(const GroupPtr& group) {
    if (!group || group->isRemoved()) return;
    // Fetched before the mark is added: in an empty group the mark itself would become child 0 and
    // get both fades.
    ObjectPtr first = group->child(0);
    auto mark = quillcog::newImageRect(group, imagePath("step1/galko"), 64, 56);
    mark->name = "checkImage";
    mark->x = 40;
    mark->y = -30;
    mark->alpha = 0;
    // Starts at double size, 128 x 112, and settles to 64 x 56 while it fades in.
    mark->xScale = mark->yScale = 2;
    quillcog::setLocked(*group, true);
    platform::TransitionOptions t;
    t.timeMs = 500;
    t.easing = "inOutCubic";
    if (first) rt().transitions.to(first, {{"alpha", 0.5}}, t);
    rt().transitions.to(mark, {{"alpha", 1}, {"xScale", 1}, {"yScale", 1}}, t);
}

// ---- popup ----------------------------------------------------------------------------------

namespace {

void pressable(const ObjectPtr& button, std::function<void()> action) {
    press::attach(button, std::move(action));
}

void buildPopup(const GroupPtr& group) {
    platform::Runtime& r = rt();
    const double w = r.contentWidth(), h = r.contentHeight();
    // Written when the popup is built, so it holds even if the player closes it without linking an
    // account.
    setSetting("account_norestore", 1);

    // Twice the content size around the centre: for a width of 1000 it spans -500 to 1500, which
    // also covers screen area outside the content.
    auto shade = quillcog::newRect(group, w / 2, h / 2, w * 2, h * 2);
    shade->name = "shade";
    shade->setFillColor(0, 0, 0);
    shade->alpha = 0;
    // The shade begins at alpha 0 and must take touches even then. Its two listeners return true,
    // so taps do not reach what lies beneath the popup.
    shade->isHitTestable = true;
    shade->addEventListener(platform::EventKind::Touch, [](platform::Event&) { return true; });
    shade->addEventListener(platform::EventKind::Tap, [](platform::Event&) { return true; });

    auto popup = quillcog::newGroup(group);
    popup->name = "authPopup";
    popup->x = w / 2;
    // The 190 offset is the final position; the opening transition changes only alpha and scale.
    popup->y = h / 2 + 190;
    popup->alpha = 0;
    popup->xScale = popup->yScale = 0.1;

    quillcog::newImageRect(popup, imagePath("popups/popup1-blue"), 770, 542);
    auto close = quillcog::newImageRect(popup, imagePath("popups/close-btn"), 82, 82);
    close->name = "closeButton";
    // Half the frame, less a 15 margin and half the button: 385 - 15 - 41 = 329. Vertically, -271
    // + 41 = -230 puts the button's top edge level with the frame's.
    close->x = 770 / 2.0 - 15 - 41;
    close->y = -542 / 2.0 + 41;
    kit::shadowedText(popup, kit::tr("auth"), 0, -230, 45, "FFFFFF", "000000", 0.5);
    auto icon = quillcog::newImageRect(popup, imagePath("popups/alert-icon"), 131, 131);
    icon->xScale = icon->yScale = 0.81;
    icon->x = -770 / 2.0 + 110;
    icon->y = -120;

    auto body = quillcog::newGroup(popup);
    body->x = -770 / 2.0 + 190;
    body->y = -160;
    quillcog::TextBreakerOptions tb;
    tb.size = 45;
    tb.font = g().fontCoreMellow;
    tb.color = Json::array({255, 255, 255});
    tb.shadow = Json::array({0, 0, 0, 1});
    tb.replacecolor = Json::array({255, 232, 176});
    tb.width = 500;
    tb.wordspacing = 5;
    tb.lineheight = 48;
    tb.align = "left";
    tb.shadowShiftX = 0;
    tb.shadowShiftY = 2;
    quillcog::textBreaker(kit::tr("auth_text"), body, tb);

    auto fb = quillcog::newImageRect(popup, imagePath("election_participate/help-fb"), 125, 125);
    fb->name = "fbButton";
    fb->x = -110;
    fb->y = 120;
    kit::shadowedText(popup, kit::tr("facebook"), -110, 210, 45, "FFFFFF", "000000", 0.5);
    auto vkb = quillcog::newImageRect(popup, imagePath("election_participate/help-vk"), 125, 125);
    vkb->name = "vkButton";
    vkb->x = 110;
    vkb->y = 120;
    kit::shadowedText(popup, kit::tr("vk"), 110, 210, 45, "FFFFFF", "000000", 0.5);

    // The handlers below hold weak pointers: a button's handler owning its own popup could keep
    // both alive forever, and the timer may fire after the group is gone.
    std::weak_ptr<platform::Group> weakGroup = group, weakPopup = popup;
    std::weak_ptr<platform::DisplayObject> weakShade = shade;
    pressable(close, [weakGroup, weakPopup, weakShade] {
        platform::TransitionOptions t;
        t.timeMs = 1000;
        t.easing = "outExpo";
        if (auto s = weakShade.lock()) rt().transitions.to(s, {{"alpha", 0}}, t);
        if (auto p = weakPopup.lock())
            rt().transitions.to(p, {{"alpha", 0}, {"xScale", 0.1}, {"yScale", 0.1}}, t);
        // The delay equals the 1000 ms closing transition, so the objects go once they have faded.
        // Children are removed from the last to the first until none remain.
        rt().timers.performWithDelay(1000, [weakGroup] {
            GroupPtr gr = weakGroup.lock();
            if (!gr) return;
            while (gr->numChildren() > 0) dorv::safeRemove(gr->child(gr->numChildren() - 1));
        });
    });
    pressable(vkb, [weakPopup] {
        if (!vkServiceLoaded()) return;
        if (vkService().isLoggedIn()) {
            vkSucc(weakPopup.lock());
            return;
        }
        // The login event is not examined; vkSucc decides by whether the service has a user id.
        vkService().login([weakPopup](const platform::VkLoginEvent&) { vkSucc(weakPopup.lock()); });
    });
    pressable(fb, [weakPopup] {
        setFbGroupLink(weakPopup.lock());
        facebook().login(fbListener1, {"public_profile"});
    });

    // The same options serve both transitions, with only the duration changed between them: the
    // popup is done at 310 + 1000 = 1310 ms, the shade at 2310 ms.
    platform::TransitionOptions in;
    in.delayMs = 310;
    in.easing = "outExpo";
    in.timeMs = 2000;
    r.transitions.to(shade, {{"alpha", 0.9}}, in);
    in.timeMs = 1000;
    r.transitions.to(popup, {{"alpha", 1}, {"xScale", 1}, {"yScale", 1}}, in);
}

}  // namespace

void updatePhotoWindow(const GroupPtr& group) {
    if (!group || group->isRemoved()) return;
    std::weak_ptr<platform::Group> weak = group;
    // The popup is built in the callback, so it lands above the blurred still. The group is
    // checked again there because it may have been removed in the meantime.
    quillcog::blurProxy(group, [weak] {
        GroupPtr gr = weak.lock();
        if (gr && !gr->isRemoved()) buildPopup(gr);
    });
}

}  // namespace game
