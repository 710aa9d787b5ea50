// The tutorial module (`tutorialModule` of the game): the numbered steps a guide character shows
// over the screens of a new player. Its state is the setting `tutorial_step` alone; an overlay
// holds nothing beyond the group it was drawn into.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace game::tutorial {

// The last step, also the total the counter shows.
inline constexpr int kStepCount = 23;

// One row of the step table.
struct TutorialStep {
    std::string text_ru, text_en, text_fr, text_es, text_de;
    std::string script;  // the screen key; "" for the steps no screen draws
    std::string helper;  // "tambrel" or "orvik"
    std::string reward;  // "", "xp", "coins" or "votes"
    std::string reward_amount;
    double fontSize = 35;
    // The message in a tutorial language (English for any other).
    const std::string& text(const std::string& langTutorial) const;
};

// The row of a step, or null for a number that has none (13, 14, outside 1..23).
const TutorialStep* stepRow(int step);
// The step after `step`: one more, and 15 after 12.
int nextStep(int step);

// Run once per launch after the settings store is ready: a `tutorial_step` below 1 or above
// kStepCount (unset, cancelled -1, finished 24) becomes 1.
void load();

// Draws the step over a screen when `tutorial_step` is that step (or `step` is absent) and the
// row's screen key is `screenKey`; otherwise does nothing. The overlay fills `group`; its next
// and cancel buttons empty it again.
void show(const std::string& screenKey, const platform::GroupPtr& group,
          const std::vector<platform::ObjectPtr>& highlights = {}, std::optional<int> step = std::nullopt);

}  // namespace game::tutorial
