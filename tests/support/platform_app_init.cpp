// Compiled into every platform test program in place of the game's start (app_init.cpp): the
// platform tests are a program of their own and link no game code. Like any program they hand
// the platform its names before a runtime exists; theirs are the ones the tests are written
// against: the game's name, its built resources (the bundled fonts) and settings file, and its
// names for the three bundled faces.
#include "platform/system.h"
#include "platform/text_layout.h"

namespace {

bool installTestApp() {
    platform::AppInfo info;
    info.name = "quorvane";
    info.resources = QUORVANE_ASSETS_DIR;
    info.configFile = QUORVANE_CONFIG_FILE;
    platform::setAppInfo(info);
    platform::registerFontName("CoreMellowCpRegular", platform::FontFace::Regular);
    platform::registerFontName("CoreMellowCpBold", platform::FontFace::Bold);
    platform::registerFontName("PTSansBold", platform::FontFace::CondensedBold);
    return true;
}

const bool installed = installTestApp();

}  // namespace
