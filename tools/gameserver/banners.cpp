// The banner server: house ads with their pictures, impressions and tap-throughs, the offer wall
// and its install bonuses. It needs no authentication; it keeps only counters and the list of
// apps a banner device id has installed.
#include <cairo.h>

#include <algorithm>

#include "gameserver/world.h"

namespace gameserver {

namespace {

// Cairo hands over the encoded PNG in pieces, in order; the closure is the string that collects
// them.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A plain picture for an ad or an offer, coloured from its name so each one looks different.
std::string picture(const std::string& name, int width, int height) {
    // FNV-1a hash; the unsigned 32-bit product wraps by design. The same name gives the same
    // colour on every run, so no picture has to be stored.
    uint32_t h = 2166136261u;
    for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    // The low 24 bits of the hash become red, green and blue, each scaled to 0..1.
    cairo_set_source_rgb(cr, ((h >> 16) & 255) / 255.0, ((h >> 8) & 255) / 255.0, (h & 255) / 255.0);
    cairo_paint(cr);
    // White at 35% opacity lightens the middle: a channel of 0 becomes 0.35 and one of 1 stays 1.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_rectangle(cr, width * 0.1, height * 0.1, width * 0.8, height * 0.8);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(s, appendPng, &out);
    cairo_surface_destroy(s);
    return out;
}

// Accepts 1 to 64 characters from a short list without slashes, so a name can't hold a path. The
// lambda takes unsigned char because std::isalnum is undefined for negative values.
bool plainFileName(const std::string& f) {
    if (f.empty() || f.size() > 64 || f.find("..") != std::string::npos) return false;
    return std::all_of(f.begin(), f.end(), [](unsigned char ch) {
        return std::isalnum(ch) || ch == '_' || ch == '-' || ch == '.' || ch == '@';
    });
}

constexpr int64_t kOwnAppId = 1;

}  // namespace

// A row that conflicts with a unique key is skipped, not replaced, so an existing bonus_given mark
// survives a repeated report.
void World::markAppInstalled(const std::string& advId, int64_t app) {
    db_->run("INSERT OR IGNORE INTO banner_installs(adv_id, app, bonus_given) VALUES(?1, ?2, 0)",
             {advId, app});
}

std::string World::bannerAction(const Form& form) {
    std::string action = form.text("action");
    std::string adv = form.text("adv_id");
    // Shared by the actions that record an event; each branch calls it itself, so listings and
    // unknown actions leave no row.
    auto log = [&] {
        db_->run(
            "INSERT INTO banner_events(action, adv_id, app, to_app, path, at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
            {action, adv, form.text("app"), form.text("to_app"), form.text("path"), now_});
    };
    if (action == "sendUserInfo") {
        log();
        // The reply is a bare 1 here, not a JSON object as for the other recorded actions.
        return "1";
    }
    if (action == "getAds") {
        Json ads = Json::array();
        for (const auto& r : db_->query("SELECT * FROM ads ORDER BY id")) ads.push_back(rowJson(r));
        return wireJson(Json{{"cnt", ads.size()}, {"app_id", kOwnAppId}, {"ads", ads}});
    }
    if (action == "getUserInfo") {
        // A device with no recorded installs gets an empty array, not an error.
        Json apps = Json::array();
        for (const auto& r :
             db_->query("SELECT app, bonus_given FROM banner_installs WHERE adv_id=?1 ORDER BY app", {adv}))
            apps.push_back(rowJson(r));
        return wireJson(apps);
    }
    if (action == "save_show_ad" || action == "redirect_save_ads" || action == "redirect_save") {
        log();
        return wireJson(Json{{"result", 1}});
    }
    if (action == "bonus_received") {
        log();
        // This only updates a row that markAppInstalled has already added. For an unknown pair it
        // changes nothing, and the reply is still result 1.
        db_->run("UPDATE banner_installs SET bonus_given=1 WHERE adv_id=?1 AND app=?2",
                 {adv, form.integerOr("app", 0)});
        return wireJson(Json{{"result", 1}});
    }
    if (action == "get_banners") {
        Json rows = Json::object();
        int64_t n = 0;
        for (const auto& r :
             db_->query("SELECT app_id, title, text, bonus, image, android_link, ios_link FROM offers "
                        "ORDER BY row"))
            rows[std::to_string(++n)] = rowJson(r);
        return wireJson(Json{{"qnt", n}, {"your_app_id", kOwnAppId}, {"banners", rows}});
    }
    return wireJson(Json{{"error", "unknown action"}});
}

std::optional<std::string> World::adImage(const std::string& file) {
    if (!plainFileName(file)) return std::nullopt;
    // One bound value is compared with all four image columns, so a file listed for either
    // platform or language is found.
    if (!row("SELECT id FROM ads WHERE android_image_ru=?1 OR android_image_en=?1 OR ios_image_ru=?1 OR "
             "ios_image_en=?1",
             {file}))
        return std::nullopt;
    return picture(file, 512, 720);
}

std::optional<std::string> World::offerImage(const std::string& file) {
    // The name is checked first, so a malformed one never reaches the database. A name that no
    // offer uses gives nullopt instead of a picture.
    if (!plainFileName(file) || !row("SELECT row FROM offers WHERE image=?1", {file})) return std::nullopt;
    return picture(file, 128, 128);
}

}  // namespace gameserver
