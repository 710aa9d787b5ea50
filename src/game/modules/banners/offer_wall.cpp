// The free-coins offer wall of the cross-promotion module: a window listing the maker's other
// apps with their install bonuses. Its texts are fixed Russian texts, shown in every language.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "game/modules/banners/extbanners.h"
#include "game/modules/dorv.h"
#include "game/modules/server_api.h"
#include "game/settings_store.h"
#include "platform/config.h"
#include "platform/form.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

namespace banners {

namespace jsonu = platform::json;
using Json = nlohmann::json;

namespace {

constexpr double kWindowW = 700, kWindowH = 900;
// The row block is 130 high, so a step of 143 leaves a gap of 13 between rows.
constexpr double kRowStep = 143;
constexpr double kRowW = 640;
// Bounds a bonus both where it is paid and where it is shown, so the two agree: -5 becomes 0 and
// 2000000000 becomes 1000000000.
constexpr long long kMaxBonus = 1000000000;
const char* kFont = "PTSansBold";

using platform::display::TextOptions;

std::shared_ptr<platform::TextObject> text(
    const platform::GroupPtr& parent, const std::string& s, double x, double y, double size, double alpha,
    double width = 0, platform::TextObject::Align align = platform::TextObject::Align::Center) {
    TextOptions o;
    o.parent = parent;
    o.text = s;
    o.x = x;
    o.y = y;
    o.font = kFont;
    o.fontSize = size;
    o.width = width;
    o.align = align;
    auto t = platform::display::newText(o);
    t->setFillColor(1, 1, 1, alpha);
    return t;
}

// A text over a lighter copy of itself (the wall's embossed look).
std::shared_ptr<platform::TextObject> embossed(
    const platform::GroupPtr& parent, const std::string& s, double x, double y, double size, double copyAlpha,
    double width = 0, platform::TextObject::Align align = platform::TextObject::Align::Center,
    double anchorX = 0.5) {
    // The copy is made first so it lies below, 1 right and 2 down. Both get the same anchor, or
    // they would drift apart by more than that offset. Only the upper text is returned, so a name
    // set by the caller lands on that one.
    auto copy = text(parent, s, x + 1, y + 2, size, copyAlpha, width, align);
    copy->anchorX = anchorX;
    auto t = text(parent, s, x, y, size, 1, width, align);
    t->setFillColor(0.1, 0.15, 0.25, 1);
    t->anchorX = anchorX;
    return t;
}

bool touchEnded(const platform::Event& e) {
    return e.phase == platform::Phase::Ended;
}

}  // namespace

// Closes the wall by removing its contents; the group itself is left in place and can still be
// locked. That is why the generation goes up: it tells a late reply that this window is finished,
// where the group check in saveAnnouncement could still pass.
void ExtBanners::emptyWindow() {
    ++windowGeneration_;
    auto window = windowGroup_.lock();
    if (!window) return;
    auto children = window->children();
    for (const auto& child : children) dorv::safeRemove(child);
}

// Order counts here: windowGroup_ and the new generation must be set before checkAnnouncement,
// which captures the generation and leads to saveAnnouncement, which draws into windowGroup_. Both
// groups are held weakly, so these members do not keep a removed wall alive.
void ExtBanners::showWindow(const platform::GroupPtr& parent) {
    if (!parent || parent->isRemoved()) return;
    auto window = platform::display::newGroup(parent);
    window->name = "offerWall";
    windowGroup_ = window;
    windowParent_ = parent;
    ++windowGeneration_;
    drawWindowFrame(window);
    checkAnnouncement();
}

void ExtBanners::drawWindowFrame(const platform::GroupPtr& window) {
    const double cx = contentW_ / 2, cy = contentH_ / 2;
    // Added first, so it lies under the whole frame and keeps touches and taps from reaching what
    // is behind the wall.
    auto blocker = platform::display::newRect(window, cx, cy, contentW_, contentH_);
    blocker->setFillColor(0, 0, 0, 0.5);
    blocker->isHitTestable = true;
    blocker->addEventListener(platform::EventKind::Touch, [](platform::Event&) { return true; });
    blocker->addEventListener(platform::EventKind::Tap, [](platform::Event&) { return true; });

    const std::string dir = "modules/banners/images/";
    auto frame =
        platform::display::newImageRect(window, dir + "window" + suffix_ + ".png", kWindowW, kWindowH);
    frame->x = cx;
    frame->y = cy;
    auto grid = platform::display::newImageRect(window, dir + "grid.png", kWindowW, kWindowH);
    grid->x = cx;
    grid->y = cy;

    const double top = cy - kWindowH / 2;
    auto title = embossed(window, "БЕСПЛАТНЫЕ МОНЕТЫ", cx, top + 55, 30, 0.5);
    title->name = "offerWallTitle";
    // Coins sit 40 beyond the title's ends, but never nearer than 160 to the centre: a title 400
    // wide puts them at 240, one 200 wide at 160.
    const double half = std::max(title->width() / 2, 120.0) + 40;
    for (double side : {-1.0, 1.0}) {
        auto coin = platform::display::newImageRect(window, dir + "header-coin" + suffix_ + ".png", 50, 50);
        coin->x = cx + side * half;
        coin->y = top + 55;
    }

    std::weak_ptr<bool> alive = alive_;
    // Shared by the close picture and the larger zone around it. It returns true in every phase
    // but acts only on Ended, so the start of a touch does not close the wall.
    auto closeHandler = [this, alive](platform::Event& e) {
        if (touchEnded(e) && !alive.expired()) emptyWindow();
        return true;
    };
    const double right = cx + kWindowW / 2;
    auto close = platform::display::newImageRect(window, dir + "close" + suffix_ + ".png", 60, 60);
    close->x = right - 40;
    close->y = top + 40;
    close->name = "offerWallClose";
    close->addEventListener(platform::EventKind::Touch, closeHandler);
    auto zone = platform::display::newRect(window, right - 40, top + 40, 200, 100);
    zone->isVisible = false;
    zone->isHitTestable = true;
    zone->name = "offerWallCloseZone";
    zone->addEventListener(platform::EventKind::Touch, closeHandler);
}

// The ping, the delay and the row request are all guarded by one generation. If the wall opens as
// generation 1, a refresh moves the count to 2 in emptyWindow and 3 in showWindow, so whatever the
// first ping started finds 1 != 3 and stops. Rows are asked for only after the ping has been
// answered.
void ExtBanners::checkAnnouncement() {
    const uint64_t generation = windowGeneration_;
    std::weak_ptr<bool> alive = alive_;
    platform::HttpRequest ping;
    ping.url = url("/vendrake/ping.txt");
    game::serverHttp().request(std::move(ping), [this, alive, generation](const platform::HttpEvent& e) {
        if (alive.expired() || generation != windowGeneration_) return;
        if (e.isError || e.response != "pong") return;
        rt_.timers.performWithDelay(10, [this, alive, generation] {
            if (alive.expired() || generation != windowGeneration_) return;
            // post checks alive_ itself, so the reply lambda tests only the generation.
            post({{"app_name", appName()}, {"system", systemName()}, {"action", "get_banners"}},
                 [this, generation](const platform::HttpEvent& reply) {
                     // Rows for a window that was closed or refreshed meanwhile are not drawn.
                     if (generation != windowGeneration_ || reply.isError) return;
                     saveAnnouncement(reply.response);
                 });
        });
    });
}

void ExtBanners::saveAnnouncement(const std::string& body) {
    auto window = windowGroup_.lock();
    if (!window || window->isRemoved()) return;
    auto reply = jsonu::parse(body);
    if (!reply || !reply->is_object()) return;
    const Json& rows = jsonu::field(*reply, "banners");
    if (!rows.is_object() && !rows.is_array()) return;
    const std::string yourAppId = jsonu::text(jsonu::field(*reply, "your_app_id"), "");
    long long qnt = jsonu::integer(jsonu::field(*reply, "qnt"), 0);
    // With qnt 8 and 5 rows, 5 are read. A missing qnt gives none, and only the refresh button is
    // drawn.
    qnt = std::clamp<long long>(qnt, 0, static_cast<long long>(rows.size()));

    // The stored reply may be a list or an object; copying its entries gives addRow a plain array
    // to mark, and that array is what goes back into the store.
    Json installed = Json::array();
    if (auto stored = getSettingBanner("banners_installed_apps")) {
        if (auto parsed = jsonu::parse(*stored)) {
            for (const Json& entry : jsonu::list(*parsed)) installed.push_back(entry);
        }
    }

    bool installedChanged = false;
    for (long long i = 1; i <= qnt; ++i) {
        // Object rows are keyed "1", "2" and so on, array rows count from 0. A row that is no
        // object is skipped but keeps its number, so its place on the wall stays blank.
        const Json& row =
            rows.is_object() ? jsonu::field(rows, std::to_string(i)) : rows[static_cast<size_t>(i - 1)];
        if (!row.is_object()) continue;
        addRow(window, row, static_cast<int>(i), yourAppId, installed, installedChanged);
    }
    // A credited bonus is marked given here too, so the wall never pays it twice before the
    // server's next list arrives.
    if (installedChanged) setSettingBanner("banners_installed_apps", installed.dump());
    addRefresh(window);
}

// installed is shared by all rows of one reply: an entry marked for one row is seen as given by a
// later row with the same app, so it pays once.
void ExtBanners::addRow(const platform::GroupPtr& window, const Json& row, int index,
                        const std::string& yourAppId, Json& installed, bool& installedChanged) {
    const std::string appId = jsonu::text(jsonu::field(row, "app_id"), "");
    // Locked means the row is covered and its link cannot be opened: either it is this app itself,
    // or the installed list has it. An empty app_id is never locked and never paid.
    bool locked = !appId.empty() && appId == yourAppId;
    bool owed = false;
    if (!appId.empty() && appId != yourAppId) {
        for (Json& entry : installed) {
            if (jsonu::text(jsonu::field(entry, "app"), "") != appId) continue;
            locked = true;
            // A missing or unreadable bonus_given is not "not given": nothing is paid on it.
            if (jsonu::integer(jsonu::field(entry, "bonus_given"), 1) == 0) {
                owed = true;
                if (entry.is_object()) entry["bonus_given"] = 1;
                installedChanged = true;
            }
        }
    }
    if (owed) {
        long long bonus = std::clamp<long long>(jsonu::integer(jsonu::field(row, "bonus"), 0), 0, kMaxBonus);
        try {
            long long balance = game::getSetting("balance").number();
            // Compares against the room left instead of adding first, because signed overflow is
            // undefined. With bonus 500 and balance 1000 the result is 1500; a balance above max -
            // 500 ends at max.
            long long room = std::numeric_limits<long long>::max() - bonus;
            game::setSetting("balance",
                             balance > room ? std::numeric_limits<long long>::max() : balance + bonus);
        } catch (const std::logic_error& e) {
            dorv::decoratedPrint("banners: no settings store for the bonus", e.what());
        }
        post({{"app", appId}, {"action", "bonus_received"}, {"adv_id", advId_}});
        updateNewBanners();
    }

    const std::string link = jsonu::text(jsonu::field(row, isAndroid() ? "android_link" : "ios_link"), "");
    const double cx = contentW_ / 2;
    const double top = contentH_ / 2 - kWindowH / 2;
    // On a 1024 high content area top is 512 - 450 = 62, so row 1 is centred at 232 and row 2 at
    // 375.
    const double y = top + 170 + (index - 1) * kRowStep;
    const double left = cx - kRowW / 2;

    auto group = platform::display::newGroup(window);
    group->name = "offerRow" + std::to_string(index);
    const std::string dir = "modules/banners/images/";
    auto block = platform::display::newImageRect(group, dir + "block" + suffix_ + ".png", kRowW, 130);
    block->x = cx;
    block->y = y;
    block->name = "offerRowBlock";
    if (!locked) {
        std::weak_ptr<bool> alive = alive_;
        block->addEventListener(platform::EventKind::Touch,
                                [this, alive, yourAppId, appId, link](platform::Event& e) {
                                    if (touchEnded(e) && !alive.expired()) {
                                        post({{"action", "redirect_save"},
                                              {"app", yourAppId},
                                              {"adv_id", advId_},
                                              {"path", link},
                                              {"to_app", appId}});
                                        platform::services(rt_).links.openURL(link);
                                    }
                                    return true;
                                });
    }

    const double textLeft = left + 145;
    auto title = embossed(group, jsonu::text(jsonu::field(row, "title"), ""), textLeft, y - 38, 30, 0.5, 0,
                          platform::TextObject::Align::Left, 0);
    title->name = "offerRowTitle";
    auto description = text(group, jsonu::text(jsonu::field(row, "text"), ""), textLeft, y + 18, 20, 1, 375,
                            platform::TextObject::Align::Left);
    description->anchorX = 0;
    long long bonusShown = std::clamp<long long>(jsonu::integer(jsonu::field(row, "bonus"), 0), 0, kMaxBonus);
    auto bonus = embossed(group, "+" + std::to_string(bonusShown), cx + kRowW / 2 - 20, y, 45, 0.5, 0,
                          platform::TextObject::Align::Right, 1);
    bonus->name = "offerRowBonus";

    const std::string image = jsonu::text(jsonu::field(row, "image"), "");
    if (!image.empty() && plainPictureName(image)) {
        // Weak, so a slow download does not keep a closed row alive; draw finds it gone or removed
        // and does nothing. draw also reads suffix_ through this, so whoever calls it must know
        // the module still exists.
        std::weak_ptr<platform::Group> weakRow = group;
        const double px = left + 70, py = y;
        auto draw = [this, weakRow, image, px, py, dir] {
            auto rowGroup = weakRow.lock();
            if (!rowGroup || rowGroup->isRemoved()) return;
            auto picture =
                platform::display::newImageRect(rowGroup, image, 110, 110, platform::BaseDir::Caches);
            picture->x = px;
            picture->y = py;
            picture->name = "offerRowPicture";
            auto badge =
                platform::display::newImageRect(rowGroup, dir + "install" + suffix_ + ".png", 60, 30);
            badge->x = px + 40;
            badge->y = py + 45;
            badge->name = "offerRowInstall";
            // Below the lock cover when there is one.
            if (auto cover = rowGroup->findByName("offerRowLocked")) cover->toFront();
        };
        const std::string path = cachesPath(image);
        std::error_code ec;
        // When the picture is already cached, draw runs now, before the cover exists; the cover
        // added at the end of addRow then lies on top. After a download the cover may be there
        // already, and draw brings it to the front.
        if (std::filesystem::exists(path, ec)) {
            draw();
        } else {
            std::weak_ptr<bool> alive = alive_;
            const std::string folder = std::filesystem::path(path).parent_path().string();
            std::filesystem::create_directories(folder, ec);
            game::serverHttp().download(url("/static/banners/") + platform::form::encode(image), folder,
                                        image, [alive, draw](const platform::DownloadEvent& e) {
                                            if (e.phase != platform::DownloadEvent::Phase::Ended) return;
                                            // Any status but 200 leaves the row without its
                                            // picture and badge.
                                            if (alive.expired() || e.isError || e.status != 200) return;
                                            draw();
                                        });
        }
    }

    if (locked) {
        auto cover =
            platform::display::newImageRect(group, dir + "block-locked" + suffix_ + ".png", kRowW, 130);
        cover->x = cx;
        cover->y = y;
        cover->name = "offerRowLocked";
        // The cover swallows touches so nothing below it reacts.
        cover->addEventListener(platform::EventKind::Touch, [](platform::Event&) { return true; });
    }
}

// Placed from the window's bottom edge, not after the last row: with a 1024 high content area
// bottom is 962 and the button is centred at 887.
void ExtBanners::addRefresh(const platform::GroupPtr& window) {
    const double cx = contentW_ / 2;
    const double bottom = contentH_ / 2 + kWindowH / 2;
    auto group = platform::display::newGroup(window);
    group->name = "offerWallRefresh";
    auto button =
        platform::display::newImageRect(group, "modules/banners/images/refresh" + suffix_ + ".png", 400, 90);
    button->x = cx;
    button->y = bottom - 75;
    button->name = "offerWallRefreshButton";
    embossed(group, "ОБНОВИТЬ. ВОЗМОЖНО,", cx, bottom - 90, 25, 0.5);
    embossed(group, "ПОЯВИЛИСЬ НОВЫЕ ИГРЫ", cx, bottom - 62, 25, 0.5);
    std::weak_ptr<bool> alive = alive_;
    button->addEventListener(platform::EventKind::Touch, [this, alive](platform::Event& e) {
        if (touchEnded(e) && !alive.expired()) {
            // Asked again so installs made since the wall opened can reach the stored list. The
            // new wall does not wait for this reply; it marks its rows from whatever is stored
            // when they arrive.
            getUserInfo();
            emptyWindow();
            auto parent = windowParent_.lock();
            if (parent && !parent->isRemoved()) showWindow(parent);
        }
        return true;
    });
}

}  // namespace banners
