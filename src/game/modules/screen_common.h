// Small pieces that several screens share beyond the screen kit: the cross-fade scene change,
// the handing of a drag on a control to the page's scroll view, the onboarding step header and
// its warning block. Everything drawn here is owned by the group it is drawn into.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/scenes.h"
#include "platform/widget/scroll_view.h"

namespace screens {

// Enters `name` with a cross-fade of timeMs (0: no effect). An unregistered name is logged
// and the progress view handed on in `pview` is hidden; it never throws.
void enter(const std::string& name, double timeMs, platform::SceneParams params = {});

// Hands a touch on `object` that moves more than 20 units vertically from where it began to
// the scroll view, so that dragging on a control scrolls the page. A group is watched through
// an invisible cover laid over what it holds now (call it once the group is drawn); any other
// object gets a listener ahead of its own (use it only on objects that are not pressables).
void passDragsTo(const platform::ObjectPtr& object, const std::weak_ptr<platform::widget::ScrollView>& scroll);

// The onboarding header: the titles `step1`, `step2`, `step3` in a row with an arrow between
// each two; `current` (1..3) in yellow. Drawn centred on (0, 0) of the returned group.
platform::GroupPtr stepHeader(const platform::GroupPtr& parent, int current);

// The warning block: `warning` + "!" over `start_warning` laid out word by word in `width`,
// the word "##1" shown as a blank (or removed). Centred on (0, 0) of the returned group.
platform::GroupPtr warningBlock(const platform::GroupPtr& parent, double width, double size, double lineHeight,
                                bool icon, bool removePlaceholder = false);
// The text with the placeholder word "##1" taken out.
std::string withoutPlaceholder(const std::string& text);

// The face picture of a gender (2 female, anything else male) and face number: "faces/male07".
std::string facePicture(long long gender, long long faceIndex);

}  // namespace screens
