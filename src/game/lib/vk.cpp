/*
 * Adds launch-URL handling and a photo lookup to the run's VK service. URLs arrive by two routes,
 * the application-open event and the options given to init(), and both pass the same prefix check
 * before the service sees them. The photo lookup takes at most the user id from the service and
 * sends its own HTTP request, answering later through the listener.
 */
#include "game/lib/vk.h"

#include "game/modules/dorv.h"
#include "platform/form.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

namespace lib::vk {

namespace {

struct Slot {
    std::unique_ptr<VkModule> module;
};

}  // namespace

// Both lambdas capture this, and the listener is never removed, so the module must stay at one
// address for as long as the runtime delivers events.
VkModule::VkModule(platform::Runtime& rt) : rt_(rt), vk_(platform::services(rt).vk) {
    previousInit_ = [this](const std::string& appId, const std::vector<std::string>& permissions) {
        vk_.init(appId, permissions);
    };
    // onApplicationOpen: never removed; other listeners of the event still hear it.
    rt_.input.addRuntimeListener(platform::EventKind::System, [this](platform::Event& e) {
        if (e.type == platform::SystemType::ApplicationOpen && !e.url.empty()) handleVkLaunchUrl(e.url);
        return false;
    });
}

void VkModule::init(const std::string& appId, const std::vector<std::string>& permissions,
                    const LaunchOptions& launchOptions) {
    // Runs before the URL is handed over, so the service has its application id by then. An empty
    // function is skipped, since calling it would throw.
    if (previousInit_) previousInit_(appId, permissions);
    if (!launchOptions.url.empty()) handleVkLaunchUrl(launchOptions.url);
}

void VkModule::handleVkLaunchUrl(const std::string& url) {
    if (url.rfind("vk", 0) != 0) return;
    vk_.handleOpenUrl(url, "com.vk.vkclient");
}

std::string VkModule::publicApiBase() const {
    std::string base = rt_.config.str("vk.public_api_url", "http://127.0.0.1:8788");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

void VkModule::getPhoto(PhotoOptions options) {
    std::string uid = options.id ? *options.id : vk_.userId();
    if (uid.empty() || !options.listener) return;
    platform::HttpRequest req;
    req.url = publicApiBase() + "/method/users.get?uids=" + platform::form::encode(uid) + "&fields=photo_200";
    auto listener = std::move(options.listener);
    platform::services(rt_).http().request(std::move(req), [listener](const platform::HttpEvent& e) {
        if (e.isError || e.status < 200 || e.status >= 300) return;
        auto body = platform::json::parse(e.response);
        if (!body) return;
        auto entries = platform::json::list(platform::json::field(*body, "response"));
        if (entries.empty()) return;
        const auto& photo = platform::json::field(entries.front(), "photo_200");
        if (!photo.is_string() || photo.get_ref<const std::string&>().empty()) return;
        listener(photo.get<std::string>());
    });
}

VkModule& load(platform::Runtime& rt) {
    Slot& slot = dorv::detail::perRuntime<Slot>(rt);
    // Built once per runtime; a second module would register a second listener and hand each URL
    // over twice.
    if (!slot.module) slot.module = std::make_unique<VkModule>(rt);
    return *slot.module;
}

VkModule& load() {
    return load(platform::runtime());
}

}  // namespace lib::vk
