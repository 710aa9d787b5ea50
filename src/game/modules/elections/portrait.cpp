/*
 * Draws election pictures into groups that are returned at once, already placed. drawPortrait uses
 * a local face sprite, or passes an uploaded photo on to drawServerImage, whose picture is added
 * when the image cache gives its path.
 */
#include "game/modules/elections/portrait.h"

#include "game/modules/elections/election_record.h"
#include "game/modules/image_cache.h"
#include "game/modules/screen_kit.h"

namespace game::elections {

platform::GroupPtr drawServerImage(const platform::GroupPtr& parent, long long id, const std::string& prefix,
                                   double w, double h, double x, double y) {
    auto group = platform::display::newGroup(parent);
    group->x = x;
    group->y = y;
    // Held weakly, so a pending image request does not keep an abandoned group alive.
    std::weak_ptr<platform::Group> weak = group;
    ImagePathOptions o;
    o.id = id;
    o.img_prefix = prefix;
    getImagePath(o, [weak, w, h](const ImagePath& path) {
        auto g = weak.lock();
        if (!g || g->isRemoved()) return;  // its row was emptied or its screen removed
        platform::display::newImageRect(g, path.filename, w, h, path.baseDir);
    });
    return group;
}

platform::GroupPtr drawPortrait(const PortraitOptions& o) {
    // Only the value 1 selects the photo; otherwise gender and face index choose the sprite.
    if (o.is_img_uploaded == 1) return drawServerImage(o.parent, o.id, "avatar", o.size, o.size, o.x, o.y);
    auto group = platform::display::newGroup(o.parent);
    group->x = o.x;
    group->y = o.y;
    kit::image(group, facePath(o.gender, o.face_index), o.size, o.size);
    return group;
}

}  // namespace game::elections
