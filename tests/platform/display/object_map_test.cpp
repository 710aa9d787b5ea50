// Side data per display object: found for the object it was set for, never for another object,
// not even one made where a gone one lived.
#include "platform/object_map.h"

#include <vector>

#include "platform/display/fixture.h"

namespace platform {
namespace {

using ObjectMapTest = testing::RuntimeTest;

TEST_F(ObjectMapTest, EntriesBelongToTheirObjectAlone) {
    ObjectMap<int> m;
    auto a = display::newRect(nullptr, 0, 0, 1, 1);
    auto b = display::newRect(nullptr, 0, 0, 1, 1);
    EXPECT_EQ(m.find(*a), nullptr);
    m[*a] = 3;
    ASSERT_TRUE(m.find(*a));
    EXPECT_EQ(*m.find(*a), 3);
    EXPECT_EQ(m.find(*b), nullptr);
    EXPECT_TRUE(m.erase(*a));
    EXPECT_FALSE(m.erase(*a));
    EXPECT_EQ(m.find(*a), nullptr);
}

TEST_F(ObjectMapTest, AGoneObjectHandsNothingOnAndIsDroppedAsTheMapGrows) {
    ObjectMap<int> m;
    std::vector<std::weak_ptr<DisplayObject>> gone;
    for (int i = 0; i < 200; ++i) {
        auto o = RectObject::create(&rt(), false);
        m[*o] = i + 1;
        gone.push_back(o);
    }
    EXPECT_LT(m.size(), 200u) << "entries of gone objects are swept";
    // New objects (often at the addresses of gone ones) start without an entry.
    for (int i = 0; i < 50; ++i) {
        auto o = RectObject::create(&rt(), false);
        EXPECT_EQ(m.find(*o), nullptr);
    }
}

}  // namespace
}  // namespace platform
