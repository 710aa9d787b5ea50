// Bench for the cross-promotion module: a fake banner server scripted per action, ad and offer
// pictures served as real PNGs, and touch helpers.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/imagecache/svc_env.h"
#include "game/modules/banners/extbanners.h"
#include "platform/services/services.h"

namespace banners::test {

using nlohmann::json;
using svc::test::Answer;
using svc::test::Bench;
using svc::test::BenchOptions;
using svc::test::Hit;

// An ad for both platforms with pictures "<stem>_<lang>.png".
inline json ad(long long id, const std::string& stem, int android = 1, int ios = 1) {
    // With stem "x" and id 7 this gives x_a_ru.png for android, x_ru.png for ios and an old_app_id
    // of 107. The two platform flags are sent as given.
    return {{"id", id},
            {"android", android},
            {"ios", ios},
            {"android_image_ru", stem + "_a_ru.png"},
            {"android_image_en", stem + "_a_en.png"},
            {"ios_image_ru", stem + "_ru.png"},
            {"ios_image_en", stem + "_en.png"},
            {"android_link", "https://store.example/android/" + stem},
            {"ios_link", "https://store.example/ios/" + stem},
            {"ios_link_wide", "https://store.example/ios-wide/" + stem},
            {"old_app_id", id + 100}};
}

// The count is taken from the array itself, so the two cannot disagree; an empty array gives 0.
inline json adsReply(const json& ads, long long appId = 1) {
    return {{"cnt", ads.size()}, {"app_id", appId}, {"ads", ads}};
}

// The scripted answers and the missing pictures are read under the mutex when a request comes in.
// Change them through the setters, which take the same lock.
class BannerBench : public Bench {
  public:
    // The responder captures this object, so the destructor has to detach it before the members it
    // reads are destroyed.
    explicit BannerBench(BenchOptions o = {}) : Bench(o) {
        server.respond([this](const Hit& h) { return answer(h); });
    }
    ~BannerBench() {
        // The answers die before the server does: stop using them first.
        server.respond({});
        http.cancelAll();
    }

    // Answers by action; pictures are served unless listed in `missingPictures`.
    std::map<std::string, Answer> byAction{
        {"sendUserInfo", {200, "1", "text/plain"}},
        {"getAds", {200, adsReply(json::array()).dump(), "application/json"}},
        {"getUserInfo", {200, "[]", "application/json"}},
        {"get_banners", {200, R"({"qnt":0,"your_app_id":1,"banners":{}})", "application/json"}},
    };
    std::set<std::string> missingPictures;
    std::string ping = "pong";
    std::mutex mu;

    // Replaces the whole answer for one action. The mutex is not recursive, so do not call this
    // while holding it.
    void setAction(const std::string& action, Answer a) {
        std::lock_guard<std::mutex> lock(mu);
        byAction[action] = std::move(a);
    }
    void setAds(const json& reply) { setAction("getAds", {200, reply.dump(), "application/json"}); }
    // Replaces the earlier set instead of adding to it. Names are bare file names without a
    // folder, and one set serves both picture folders.
    void setPicturesMissing(std::set<std::string> names) {
        std::lock_guard<std::mutex> lock(mu);
        missingPictures = std::move(names);
    }

    // POSTs to the banner server whose action field is `action`.
    std::vector<Hit> actions(const std::string& action) {
        std::vector<Hit> out;
        // Keeps the order in which the server lists its requests, and returns copies.
        for (auto& h : server.requests("/banner/get_banners.php"))
            if (h.field("action") == action) out.push_back(h);
        return out;
    }

    ExtBanners& module() { return banners::load(rt); }
    // The marker separates a setting that was never stored from one stored as an empty string.
    std::string stored(ExtBanners& m, const std::string& name) {
        return m.getSettingBanner(name).value_or("<none>");
    }

    // A touch that begins and ends on the centre of an object.
    void tap(const platform::ObjectPtr& o) {
        // A failed assert leaves this helper but not the test that called it, so later steps of
        // that test still run.
        ASSERT_TRUE(o);
        auto bounds = o->contentBounds();
        tapAt((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2);
    }
    void tapAt(double x, double y) {
        // Both phases carry the same time and position and are delivered in one step, so the touch
        // has no movement or duration.
        auto t = rt.clock.nowMsInt();
        rt.input.queueTouch(1, platform::Phase::Began, x, y, t);
        rt.input.queueTouch(1, platform::Phase::Ended, x, y, t);
        rt.step();
    }
    platform::ObjectPtr find(const std::string& name) { return rt.stage()->findByName(name); }

  private:
    Answer answer(const Hit& h) {
        std::lock_guard<std::mutex> lock(mu);
        if (h.path == "/banner/get_banners.php") {
            auto it = byAction.find(h.field("action"));
            // An unscripted action still gets status 200, with the error in the body, so a typing
            // mistake in an action name does not look like a network failure.
            return it == byAction.end() ? Answer{200, R"({"error":"unknown"})", "application/json"}
                                        : it->second;
        }
        if (h.path == "/vendrake/ping.txt") return {200, ping, "text/plain"};
        for (const char* prefix : {"/static/ads/", "/static/banners/"}) {
            std::string p = prefix;
            // True when the path starts with the prefix. For /static/ads/x_en.png the name looked
            // up below is x_en.png.
            if (h.path.rfind(p, 0) == 0) {
                std::string name = h.path.substr(p.size());
                if (missingPictures.count(name)) return {404, "missing", "text/plain"};
                // Any picture name not listed as missing gets the same 100 by 140 PNG, so a test
                // need not register its pictures.
                return {200, svc::test::realPng(100, 140), "image/png"};
            }
        }
        return {404, "not found", "text/plain"};
    }
};

}  // namespace banners::test
