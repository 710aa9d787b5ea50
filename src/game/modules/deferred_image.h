// Image rectangles whose file is decoded when they are first drawn, not when they are made: for
// the large artwork of windows that are built at start-up and stay closed. The object exists at
// once with its path and size, like one from newImageRect; its pixels are decoded on a worker
// thread of the lowest priority, and at the latest by the first frame that shows it.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace gui {

// As quillcog::newImageRect (unlocked, a missing "@2x" file falls back to the normal one).
std::shared_ptr<platform::ImageObject> deferredImageRect(const platform::GroupPtr& parent,
                                                         const std::string& path, double width,
                                                         double height);

}  // namespace gui
