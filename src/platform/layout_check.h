// Layout check: finds texts that do not fit, in the display list as it would be drawn now.
// Off unless called (tests call it after drawing a screenshot); it reads the tree, changes nothing.
//
// What a text is checked against, all in content units on the drawn glyphs (ink), not on the
// line box, so tight line heights of stacked captions are no fault:
// - its own box: a multi-line text must stay inside its wrap width and, when given, its clip
//   height (glyphs beyond it are cut off);
// - the clip of every enclosing container (a text wholly outside a clip is not drawn and not
//   checked: scrolled away);
// - the screen (content area); a text wholly off screen is not checked either;
// - every other visible text: two texts collide where both put ink on the same spot (more than
//   `overlapTolerance` square units of it), unless something visible was drawn between them that
//   covers the lower one entirely (a window over a screen, a dimmer under a popup: a new layer).
// - what is drawn after it: an image or shape of the same composition (the same child of the
//   checked root: a scene, a popup, an overlay) over its glyphs hides them; a later child of the
//   root is a layer above (a window over a screen) and hides nothing;
// Invisible objects (hidden, alpha 0 here or above) take no part, nor does what a touch holds
// (the focus object of a touch and its subtree: dragged, above the layout). A copy of a text drawn just
// under it (same text, font and size, a few units off: a drop shadow) counts as part of it.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

class Runtime;

namespace layoutcheck {

struct Finding {
    enum class Kind { OutsideOwnBox, OutsideContainer, OutsideScreen, Covered, Overlap };
    Kind kind;
    std::string text;   // the text at fault
    std::string other;  // Overlap: the other text
    Bounds ink;         // where its glyphs are drawn
    Bounds limit;       // the box it leaves, or the other text's glyphs
    std::string describe() const;
};

struct Options {
    double overlapTolerance = 1;  // square units of shared ink allowed (antialiased edges touching)
    double boxTolerance = 0.5;    // and reach this far out of a box
    // Objects above the layout besides touch focus (a drag that follows the finger by itself).
    std::vector<const DisplayObject*> held;
};

// Every finding for the runtime's stage, in drawing order.
std::vector<Finding> run(const Runtime& rt, const Options& o = {});
// The same for one subtree, against a screen of the given bounds.
std::vector<Finding> run(const DisplayObject& root, const Bounds& screen, const Options& o = {});

}  // namespace layoutcheck
}  // namespace platform
