// The VK wrapper: the run's VK service with the additions the friend picker uses (the brand
// colour, a photo query over the public API, the hand-off of VK launch URLs). load() gives the
// same wrapper every time within a run; it wraps the service object, so whoever loads it talks
// to the VK service itself. Loading registers the launch-URL listener, which stays for the run.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Runtime;
class Vk;
}  // namespace platform

namespace lib::vk {

struct LaunchOptions {
    std::string url;  // empty: the app was not opened with a URL
};

struct PhotoOptions {
    std::optional<std::string> id;  // a VK user id; none: the logged-in user's
    std::function<void(const std::string& photo_200)> listener;
};

class VkModule {
  public:
    explicit VkModule(platform::Runtime& rt);

    // The service object itself.
    platform::Vk& service() { return vk_; }

    // The brand blue as red, green, blue fractions.
    static std::array<double, 3> getMainColor() { return {0.33, 0.48, 0.64}; }

    // The service's initialisation with launch options: the previous initialisation with the
    // application id and permissions, then the launch URL's hand-off when there is one.
    void init(const std::string& appId, const std::vector<std::string>& permissions,
              const LaunchOptions& launchOptions = {});
    // The initialisation init() calls first (the entry script may install its own wrapper);
    // by default the service's own.
    using InitFunction = std::function<void(const std::string&, const std::vector<std::string>&)>;
    void setPreviousInit(InitFunction fn) { previousInit_ = std::move(fn); }

    // users.get for one user's photo_200 over the public API (no token, no version). The
    // listener is called only with a photo address from a usable reply; otherwise nothing.
    void getPhoto(PhotoOptions options);

    // The public API's base (build setting "vk.public_api_url"), without a trailing "/".
    std::string publicApiBase() const;

  private:
    // A URL beginning with "vk" goes to the service with the VK client's identifier.
    void handleVkLaunchUrl(const std::string& url);

    platform::Runtime& rt_;
    platform::Vk& vk_;
    InitFunction previousInit_;
};

// The run's wrapper, made (and its listener registered) on the first call.
VkModule& load(platform::Runtime& rt);
VkModule& load();

}  // namespace lib::vk
