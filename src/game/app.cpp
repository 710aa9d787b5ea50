/*
 * Gathers the program name, the asset and settings paths fixed at build time and the font names,
 * and passes them to the platform; installApp() sets the app info before the fonts.
 */
#include "game/app.h"

#include "platform/text_layout.h"

namespace game {

platform::AppInfo appInfo() {
    platform::AppInfo info;
    info.name = "quorvane";
    info.resources = QUORVANE_ASSETS_DIR;
    info.configFile = QUORVANE_CONFIG_FILE;
    return info;
}

void registerFontNames() {
    platform::registerFontName("CoreMellowCpRegular", platform::FontFace::Regular);
    platform::registerFontName("CoreMellowCpBold", platform::FontFace::Bold);
    platform::registerFontName("PTSansBold", platform::FontFace::CondensedBold);
}

void installApp() {
    platform::setAppInfo(appInfo());
    registerFontNames();
}

}  // namespace game
