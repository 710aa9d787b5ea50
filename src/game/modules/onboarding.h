// What the three onboarding steps draw alike: the page below the top bar, its background,
// block panels and titles, the big button and the entrance moves of the blocks.
#pragma once

#include <string>

#include "platform/display.h"

namespace game::onboarding {

// The page's top edge: the height of the top bar.
inline constexpr double kPageTop = 112;

// The screen's background picture behind everything of `screen` (the scene's view).
void drawBackground(const platform::GroupPtr& screen, const platform::GroupPtr& page, double pageHeight);
// A dark rounded panel centred on (x, y).
void panel(const platform::GroupPtr& parent, double x, double y, double w, double h);
// A block title (size 36) and a smaller label (size 28), centred on (x, y).
void title(const platform::GroupPtr& parent, const std::string& text, double x, double y);
void smallTitle(const platform::GroupPtr& parent, const std::string& text, double x, double y);
// A picture with a caption, 300 x 90, centred on (x, y); `name` names the group.
platform::GroupPtr button(const platform::GroupPtr& parent, const std::string& picture, const std::string& text,
                          double x, double y, const std::string& name);
// The header drops in from 100 units above in 500 ms.
void dropIn(const platform::ObjectPtr& header);
// A block rises from below the screen (250 units further on short screens), 500 ms after delayMs.
void riseIn(const platform::ObjectPtr& block, double delayMs, const std::string& easing = "linear");
// A block falls in from 1500 units above, 800 ms after delayMs (in-out cubic).
void fallIn(const platform::ObjectPtr& block, double delayMs);

}  // namespace game::onboarding
