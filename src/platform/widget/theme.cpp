/*
 * Returns one of two shared themes, built on first use; every style but "scrollView" gets the
 * table view one.
 */
#include "platform/widget/theme.h"

namespace platform::widget {

const Theme& theme(const std::string& style) {
    static const Theme tableView{};
    static const Theme scrollView = [] {
        Theme t;
        t.separatorTopPadding = 0;
        t.separatorBottomPadding = 0;
        return t;
    }();
    return style == "scrollView" ? scrollView : tableView;
}

}  // namespace platform::widget
