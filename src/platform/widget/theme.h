// The widget library's theme: default colours and paddings of the scrolling widgets. A style
// name picks a sub-style ("tableView", "scrollView"); an unknown or empty name gives the table
// view style. Values are constants of the library; widgets copy what they need when built.
#pragma once

#include <string>

#include "platform/display.h"

namespace platform::widget {

struct RowColors {
    Color defaultColor{1, 1, 1, 1};
    Color over{0.11, 0.56, 1, 1};
};

struct Theme {
    Color white{1, 1, 1, 1};
    RowColors rowColor;
    Color lineColor{0.86, 0.86, 0.86, 1};
    double separatorTopPadding = 0;
    double separatorBottomPadding = 0;
    Color backgroundColor{1, 1, 1, 1};
};

const Theme& theme(const std::string& style = "");

}  // namespace platform::widget
