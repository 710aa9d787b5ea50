// The display:: constructors: placement, images from files, sheets and placeholders.
#include "platform/display/fixture.h"
#include "platform/log.h"

namespace platform {
namespace {

using namespace display;
using Constructors = testing::RuntimeTest;

// Without a parent an object goes to the stage, with one it goes into that group; in both cases it
// is appended, so it ends up on top.
TEST_F(Constructors, InsertOnTopOfParentOrStage) {
    LogCapture log;  // the image below is missing on purpose
    size_t before = stage()->numChildren();
    auto g = newGroup();
    EXPECT_EQ(stage()->numChildren(), before + 1);
    // Indices start at zero, so the old count is the index of the object just added.
    EXPECT_EQ(stage()->child(before), g);
    EXPECT_EQ(g->runtime(), &rt());

    std::vector<ObjectPtr> made = {
        newGroup(g),
        newContainer(g, 10, 10),
        newRect(g, 1, 2, 3, 4),
        newRoundedRect(g, 1, 2, 3, 4, 1),
        newCircle(g, 1, 2, 3),
        newLine(g, 0, 0, 1, 1),
        newPolygon(g, 0, 0, {{0, 0}, {1, 0}, {0, 1}}),
        newText({.parent = g, .text = "x"}),
        newImageRect(g, "none.png", 5, 5),
    };
    // Stops the test on a mismatch, because the loop below indexes the children by the size of the
    // list.
    ASSERT_EQ(g->numChildren(), made.size());
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(g->child(i), made[i]) << i;
    EXPECT_EQ(made[2]->kind(), DisplayObject::Kind::Rect);
    EXPECT_EQ(made[3]->kind(), DisplayObject::Kind::RoundedRect);
    EXPECT_EQ(made[5]->kind(), DisplayObject::Kind::Line);
    EXPECT_EQ(made[6]->kind(), DisplayObject::Kind::Polygon);
    EXPECT_TRUE(made[1]->isGroup());
}

TEST_F(Constructors, ImagesTakeTheirFilesSize) {
    writePng("images/a.png", 30, 20);
    writePng("images/b@2x.png", 60, 40);
    writePng("images/c.png", 12, 8);  // no c@2x.png: the normal picture stands in
    struct Case {
        const char* path;
        double w, h;
        std::string loadedPath;
    };
    const Case cases[] = {
        {"images/a.png", 30, 20, "images/a.png"},
        {"images/b@2x.png", 30, 20, "images/b@2x.png"},
        {"images/c@2x.png", 12, 8, "images/c.png"},
    };
    LogCapture log;
    for (const auto& c : cases) {
        auto img = newImage(nullptr, c.path, BaseDir::Documents);
        EXPECT_TRUE(img->loaded) << c.path;
        EXPECT_DOUBLE_EQ(img->width(), c.w) << c.path;
        EXPECT_DOUBLE_EQ(img->height(), c.h) << c.path;
        EXPECT_EQ(img->path, c.loadedPath);
        EXPECT_EQ(img->base, BaseDir::Documents);
    }
    // An image rect keeps the size it is given, here 100 x 50, and not the picture's own 30 x 20.
    auto rect = newImageRect(nullptr, "images/a.png", 100, 50, BaseDir::Documents);
    EXPECT_TRUE(rect->loaded);
    EXPECT_DOUBLE_EQ(rect->width(), 100);
    // Falling back from an @2x name to the normal picture is not an error, so it must stay silent
    // too.
    EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(Constructors, MissingImageGivesPlaceholderAndOneLogLine) {
    LogCapture log;
    auto a = newImage(nullptr, "images/missing.png", BaseDir::Documents);
    auto b = newImage(nullptr, "images/missing.png", BaseDir::Documents);
    auto c = newImageRect(nullptr, "images/missing.png", 30, 40, BaseDir::Documents);
    for (const auto& img : {a, b}) {
        EXPECT_FALSE(img->loaded);
        // With no picture to measure and no size asked for, the placeholder is 64 x 64; the image
        // rect below keeps its requested 30 x 40.
        EXPECT_DOUBLE_EQ(img->width(), 64);
        EXPECT_DOUBLE_EQ(img->height(), 64);
    }
    EXPECT_FALSE(c->loaded);
    EXPECT_DOUBLE_EQ(c->width(), 30);
    EXPECT_DOUBLE_EQ(c->height(), 40);
    // Three requests for the same missing file leave one line, so a picture asked for repeatedly
    // does not flood the log.
    EXPECT_EQ(log.count("missing.png"), 1);

    // A name that escapes its folder is refused the same way.
    auto d = newImage(nullptr, "../outside.png", BaseDir::Documents);
    auto e = newImage(nullptr, "../outside.png", BaseDir::Documents);
    EXPECT_FALSE(d->loaded);
    EXPECT_DOUBLE_EQ(e->width(), 64);
    EXPECT_EQ(log.count("outside.png"), 1);
}

TEST_F(Constructors, SheetFramesFromTheTableBesideThePicture) {
    writePng("sheets/icons.png", 64, 32);
    // The table has the picture's name with a .json ending. The "junk" entry is not an object and
    // is skipped, without losing the frames around it.
    writeFile("sheets/icons.json", R"({"frames":[
        {"name":"star","x":0,"y":0,"width":32,"height":32},
        {"name":"moon","x":32,"y":0,"width":32,"height":16},
        "junk"]})");
    auto sheet = newImageSheet("sheets/icons.png", BaseDir::Documents);
    // Stops here on a wrong count, since the code below relies on frames 0 and 1.
    ASSERT_EQ(sheet->frames.size(), 2u);
    EXPECT_EQ(sheet->frameIndex("moon"), 1u);
    // An unknown name gives a result that tests false, so it cannot be confused with a frame
    // index.
    EXPECT_FALSE(sheet->frameIndex("sun"));

    auto moon = newImageFromSheet(nullptr, sheet, 1);
    EXPECT_TRUE(moon->loaded);
    EXPECT_DOUBLE_EQ(moon->width(), 32);
    EXPECT_DOUBLE_EQ(moon->height(), 16);
    ASSERT_TRUE(moon->sourceRect);
    // The source rectangle is in the sheet's coordinates: moon starts at x 32 and is 16 high from
    // y 0, so xMin is 32 and yMax is 16.
    EXPECT_DOUBLE_EQ(moon->sourceRect->xMin, 32);
    EXPECT_DOUBLE_EQ(moon->sourceRect->yMax, 16);
    EXPECT_EQ(moon->path, "sheets/icons.png");

    // An explicit size stretches the frame: the 32 x 32 star is shown at 100 x 50.
    auto big = newImageFromSheet(nullptr, sheet, 0, 100, 50);
    EXPECT_DOUBLE_EQ(big->width(), 100);
    EXPECT_DOUBLE_EQ(big->height(), 50);

    LogCapture log;
    // The sheet has two frames, so index 7 is out of range. The result is still a usable object: a
    // 64 x 64 placeholder with no source rectangle.
    auto none = newImageFromSheet(nullptr, sheet, 7);
    EXPECT_FALSE(none->loaded);
    EXPECT_DOUBLE_EQ(none->width(), 64);
    EXPECT_FALSE(none->sourceRect);
    EXPECT_EQ(log.count("no frame 7"), 1);

    // A frame list passed in directly takes the place of the table file.
    auto given = newImageSheet("sheets/icons.png", {{"all", 0, 0, 64, 32}}, BaseDir::Documents);
    EXPECT_EQ(given->frameIndex("all"), 0u);
}

// Callers get a sheet in both cases, with no frames in it, and the log names the table file and
// not the picture.
TEST_F(Constructors, BrokenOrMissingFrameTableGivesAnEmptySheet) {
    writeFile("bad.json", "{ not json");
    LogCapture log;
    auto bad = newImageSheet("bad.png", BaseDir::Documents);
    auto missing = newImageSheet("nothing.png", BaseDir::Documents);
    EXPECT_TRUE(bad->frames.empty());
    EXPECT_TRUE(missing->frames.empty());
    EXPECT_EQ(log.count("bad.json"), 1);
    EXPECT_EQ(log.count("nothing.json"), 1);
}

TEST_F(Constructors, ShapeDefaults) {
    auto r = newRect(nullptr, 5, 6, 7, 8);
    EXPECT_DOUBLE_EQ(r->x, 5);
    EXPECT_DOUBLE_EQ(r->y, 6);
    EXPECT_EQ(r->fill, Paint::solid(1, 1, 1));
    auto l = newLine(nullptr, 1, 2, 3, 4);
    // Points are stored relative to the first one: (1, 2) to (3, 4) becomes (0, 0) to (2, 2).
    EXPECT_EQ(l->points, (std::vector<Point>{{0, 0}, {2, 2}}));
    EXPECT_DOUBLE_EQ(l->strokeWidth, 1);
    // Designated initialisers must follow the order in which the fields are declared, so keep this
    // order when adding one.
    auto t = newText({.parent = nullptr,
                      .text = "hi",
                      .x = 3,
                      .y = 4,
                      .width = 100,
                      .height = 40,
                      .font = "Other",
                      .fontSize = 15,
                      .align = TextObject::Align::Right});
    EXPECT_EQ(t->text(), "hi");
    EXPECT_EQ(t->font(), "Other");
    EXPECT_DOUBLE_EQ(t->fontSize(), 15);
    EXPECT_DOUBLE_EQ(t->wrapWidth(), 100);
    EXPECT_DOUBLE_EQ(t->wrapHeight, 40);
    EXPECT_EQ(t->align(), TextObject::Align::Right);
    // No such file is written here: the mask is checked only for keeping its path and base folder.
    auto m = newMask("masks/round.png", BaseDir::Caches);
    EXPECT_EQ(m->path, "masks/round.png");
    EXPECT_EQ(m->base, BaseDir::Caches);
}

}  // namespace
}  // namespace platform
