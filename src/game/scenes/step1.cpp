// Onboarding step 1, "scenes.step1": the candidate's face, gender, birthplace, age, education,
// job and hobby. Every choice goes to the settings at once; the whole profile is sent by step 3.
#include <algorithm>
#include <cmath>
#include <optional>

#include "game/context.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/main.h"
#include "game/modules/gui.h"
#include "game/modules/screen_common.h"
#include "game/modules/screen_kit.h"
#include "game/modules/tutorial.h"
#include "game/modules/onboarding.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "game/topbar.h"
#include "platform/native/native.h"
#include "platform/runtime.h"
#include "platform/widget/scroll_view.h"

namespace game {

namespace {

using platform::GroupPtr;
using platform::ObjectPtr;

// Height of the page's own layout, used for the background, the touch backdrop and the resting
// scroll height. openList may raise the scroll height above it for a long list, and its redraw
// puts this value back.
constexpr double kPageHeight = 1300;

// Reads a stored choice as a number. No range is checked here, so callers fold odd values
// themselves: a gender or location other than 2 counts as 1, an education outside 1 to 3 as 1.
long long setting(const char* key) {
    return getSetting(key).number();
}

// A null object is ignored. Turning grey off assigns an empty effect, so the same call both sets
// and clears it; touchContent follows because the fill was written directly.
void setGrey(const ObjectPtr& o, bool grey) {
    if (!o) return;
    o->fill.effect = grey ? platform::FillEffect::named("filter.grayscale") : platform::FillEffect{};
    o->touchContent();
}

// The check mark moves to the chosen tile: shrinks, moves, grows back (150 ms each way).
void moveCheck(const ObjectPtr& check, double x, double y) {
    // A second tap may come while the mark is still moving, so the running transition is dropped
    // first; otherwise two chains would scale and place the same mark.
    auto& tr = platform::runtime().transitions;
    tr.cancel(check.get());
    platform::TransitionOptions shrink;
    shrink.timeMs = 150;
    shrink.easing = "inOutCubic";
    // The position changes only when the mark has shrunk to 0.01, so the jump between tiles is not
    // seen. The target is captured by value because this runs after moveCheck has returned.
    shrink.onComplete = [x, y](const ObjectPtr& o) {
        o->x = x;
        o->y = y;
        platform::TransitionOptions grow;
        grow.timeMs = 150;
        grow.easing = "inOutCubic";
        platform::runtime().transitions.to(o, {{"xScale", 1}, {"yScale", 1}}, grow);
    };
    tr.to(check, {{"xScale", 0.01}, {"yScale", 0.01}}, shrink);
}

// Builds one long scrolling page of choices and keeps the settings as its state: a handler writes
// its setting first, then updates or rebuilds the pictures from it. The age is the exception: the
// typed text waits in shownAge_ until it is submitted or "next" is pressed. The face, job and
// hobby blocks are emptied and drawn again on a change, while the gender, birthplace and education
// tiles stay and only their check marks and greys change. onNext decides whether the age lets the
// player go on to "scenes.step2".
class Step1Scene : public platform::Scene {
  public:
    // The order matters: scroll_ must exist before the blocks are drawn, since their touch
    // handlers pass drags to it, and the blocks must exist before their entrance animations start.
    // The page is inserted into the scroll view once it is filled.
    void create(platform::SceneEvent&) override {
        bar_ = platform::display::newGroup(view());
        platform::SceneParams noBack;
        noBack.data["noBack"] = true;

        platform::widget::ScrollViewOptions o;
        o.parent = view();
        o.left = g().LEFT;
        o.top = onboarding::kPageTop;
        o.width = g().Xa;
        o.height = g().BOTTOM - onboarding::kPageTop;
        o.horizontalScrollDisabled = true;
        o.hideBackground = true;
        o.listener = [](const platform::widget::ScrollEvent& e) {
            if (e.phase == platform::Phase::Moved) platform::native::setKeyboardFocus(nullptr);
        };
        scroll_ = platform::widget::newScrollView(o);
        scroll_->view()->name = "step1Page";
        page_ = platform::display::newGroup();
        // Cancels the scroll view's own left offset, so x values on the page match those of the
        // screen: with LEFT at -20 the page sits at +20, and a block at 384 still shows at 384.
        page_->x = -g().LEFT;

        onboarding::drawBackground(view(), page_, kPageHeight);
        // The bar's group was made before the background, so it is raised above it again.
        bar_->toFront();
        drawBarInner(bar_, std::nullopt, noBack);

        // Touching the background closes the keyboard.
        auto backdrop = platform::display::newRect(page_, g().mX, kPageHeight / 2, g().W, kPageHeight);
        // Invisible but still hit-testable: it draws nothing and yet receives touches. Its
        // listener returns false, so the touch is not used up and can still scroll the page.
        backdrop->isVisible = false;
        backdrop->isHitTestable = true;
        backdrop->addEventListener(platform::EventKind::Touch, [](platform::Event& e) {
            if (e.phase == platform::Phase::Began) platform::native::setKeyboardFocus(nullptr);
            return false;
        });

        header_ = screens::stepHeader(page_, 1);
        header_->x = 384;
        header_->y = 40;
        drawBiography();
        drawEducation();
        drawJobAndHobby();
        warning_ = screens::warningBlock(page_, 740, 30, 34, false);
        warning_->x = 384;
        warning_->y = 1010;
        // The age starts over each time the scene is created, in step with the box, which shows
        // `na`. Zero lies outside the 7 to 99 that onNext accepts, so it stands for "not given".
        setSetting("age", 0);
        drawNext();
        scroll_->insert(page_);
        scroll_->setScrollHeight(kPageHeight);

        onboarding::dropIn(header_);
        // Each block starts 200 later than the one before, so they rise from top to bottom. The
        // array copies the group pointers, so it has to come after the draw calls that fill them.
        const std::pair<GroupPtr, double> rises[] = {
            {biography_, 200}, {education_, 400}, {jobs_, 600}, {warning_, 800}, {next_, 1000}};
        for (const auto& [block, delay] : rises) onboarding::riseIn(block, delay);

        // First hint of this step, with nothing highlighted. onNext shows number 2, with the age
        // box highlighted, when the age is lacking.
        tutorial::show("step1", platform::display::newGroup(view()), {}, 1);
    }

    void hide(platform::SceneEvent& e) override {
        if (e.phase != platform::ScenePhase::Will) return;
        platform::native::setKeyboardFocus(nullptr);
        g().killTimers();
    }

    // Both members are checked because they are empty until create has run. The text field is a
    // child of the view and not of the page, so removing the scroll view would not take it along.
    void destroy(platform::SceneEvent&) override {
        if (field_) field_->removeSelf();
        if (scroll_ && scroll_->view()) scroll_->view()->removeSelf();
    }

  private:
    // ---- biography ----

    void drawBiography() {
        biography_ = platform::display::newGroup(page_);
        biography_->name = "biographyBlock";
        onboarding::panel(biography_, 384, 300, 740, 420);
        onboarding::title(biography_, kit::tr("future_candidate"), 384, 125);

        // The face has a group of its own, so that drawFace can empty and refill it without
        // touching the rest of the block.
        faceGroup_ = platform::display::newGroup(biography_);
        drawFace();

        onboarding::smallTitle(biography_, kit::tr("sex"), 540, 175);
        long long gender = setting("gender") == 2 ? 2 : 1;
        maleTile_ = tile(biography_, "step1/male", 470, 228, 120, 70, "genderMale");
        femaleTile_ = tile(biography_, "step1/female", 610, 228, 120, 70, "genderFemale");
        genderCheck_ = check(gender == 2 ? femaleTile_ : maleTile_);
        // v is the value stored in the setting: 1 for male, 2 for female. It is captured by value,
        // so each tile keeps its own.
        for (int v = 1; v <= 2; ++v) {
            auto t = v == 1 ? maleTile_ : femaleTile_;
            onEnded(t, [this, v] { switchSex(v); });
        }

        onboarding::smallTitle(biography_, kit::tr("birth_place"), 540, 290);
        long long location = setting("location") == 2 ? 2 : 1;
        cityTile_ = tile(biography_, "step1/city", 470, 350, 120, 80, "birthCity");
        villageTile_ = tile(biography_, "step1/village", 610, 350, 120, 80, "birthVillage");
        tileCaption(biography_, kit::tr("city"), 470, 405);
        tileCaption(biography_, kit::tr("village"), 610, 405);
        locationCheck_ = check(location == 2 ? villageTile_ : cityTile_);
        setGrey(cityTile_, location == 2);
        setGrey(villageTile_, location != 2);
        for (int v = 1; v <= 2; ++v) {
            auto t = v == 1 ? cityTile_ : villageTile_;
            onEnded(t, [this, v] { switchLocation(v); });
        }

        onboarding::smallTitle(biography_, kit::tr("age"), 430, 470);
        drawAgeDropdown();
    }

    // x and y are the tile's centre. The frame is 10 larger than the picture both ways, which
    // leaves a border of 5 on each side.
    GroupPtr tile(const GroupPtr& parent, const std::string& picture, double x, double y, double w, double h,
                  const std::string& name) {
        auto t = platform::display::newGroup(parent);
        t->name = name;
        t->x = x;
        t->y = y;
        kit::image(t, "step1/tile", w + 10, h + 10);
        kit::image(t, picture, w, h);
        return t;
    }

    void tileCaption(const GroupPtr& parent, const std::string& text, double x, double y) {
        kit::LabelOptions l;
        l.parent = parent;
        l.text = text;
        l.size = 24;
        l.x = x;
        l.y = y;
        l.shadow = "#00000099";
        kit::label(l);
    }

    // The mark is a sibling of the tiles, not a child, so it can travel from one to the other. The
    // offset must equal the one in switchSex and switchLocation: the male tile at (470, 228) puts
    // it at (518, 246), the female one at (658, 246).
    ObjectPtr check(const GroupPtr& tile) {
        return kit::image(tile->parentPtr(), "step1/galko", 64, 56, tile->x + 48, tile->y + 18);
    }

    // Acts on release only, but returns true for every phase, so the object claims the whole
    // touch. Drags are handed to the scroll view separately, so that the page can still be
    // scrolled from a tile.
    void onEnded(const ObjectPtr& object, std::function<void()> action) {
        screens::passDragsTo(object, scroll_);
        object->addEventListener(platform::EventKind::Touch, [action](platform::Event& e) {
            if (e.phase == platform::Phase::Ended) {
                soundButtons();
                action();
            }
            return true;
        });
    }

    // Redraws the frame, face and arrows from the `gender` and `face_index` settings, so callers
    // must store both before calling it.
    void drawFace() {
        while (faceGroup_->numChildren() > 0) faceGroup_->child(0)->removeSelf();
        long long gender = setting("gender") == 2 ? 2 : 1;
        long long index = setting("face_index");
        long long count = gender == 2 ? mainGlobals().femalePhotos : mainGlobals().malePhotos;
        kit::image(faceGroup_, "step1/face-frame", 220, 220, 175, 270);
        auto face = kit::image(faceGroup_, screens::facePicture(gender, index), 200, 200, 175, 270);
        face->name = "step1Face";
        auto arrow = [&](double x, double side, const char* name, bool grey) {
            auto group = platform::display::newGroup(faceGroup_);
            group->name = name;
            group->x = x;
            group->y = 420;
            auto pic = kit::image(group, "step1/arrow", 70, 60);
            pic->xScale = side;
            setGrey(pic, grey);
            return group;
        };
        // An arrow turns grey at its end of the range but still takes presses; moveFace then holds
        // the index where it is. One picture serves both arrows, mirrored by an x scale of -1 for
        // the left.
        auto left = arrow(105, -1, "faceLeft", index <= 1);
        auto right = arrow(245, 1, "faceRight", index >= count);
        for (auto [arrow, delta] : {std::pair{left, -1}, std::pair{right, 1}}) {
            screens::passDragsTo(arrow, scroll_);
            // The init-capture makes a copy of delta, since C++17 does not let a lambda capture a
            // structured binding by its plain name.
            kit::onPress(arrow, [this, delta = delta] { moveFace(delta); });
        }
    }

    // Steps within 1 to the number of pictures for the current gender. With 12 pictures, a step
    // right from 12 gives 13 and is set back to 12.
    void moveFace(int delta) {
        long long gender = setting("gender") == 2 ? 2 : 1;
        long long count = gender == 2 ? mainGlobals().femalePhotos : mainGlobals().malePhotos;
        long long index = setting("face_index") + delta;
        if (index < 1) index = 1;
        if (index > count) index = count;
        setSetting("face_index", index);
        drawFace();
    }

    // The two genders have separate pictures and counts, so an index from one may not exist in the
    // other; the face goes back to 1. Both settings are written before drawFace reads them.
    void switchSex(int value) {
        setSetting("gender", value);
        setSetting("face_index", 1);
        auto t = value == 2 ? femaleTile_ : maleTile_;
        moveCheck(genderCheck_, t->x + 48, t->y + 18);
        drawFace();
    }

    void switchLocation(int value) {
        setSetting("location", value);
        auto t = value == 2 ? villageTile_ : cityTile_;
        moveCheck(locationCheck_, t->x + 48, t->y + 18);
        setGrey(cityTile_, value == 2);
        setGrey(villageTile_, value != 2);
    }

    // ---- age ----

    void drawAgeDropdown() {
        ageBox_ = platform::display::newGroup(biography_);
        ageBox_->name = "ageBox";
        ageBox_->x = 600;
        ageBox_->y = 470;
        kit::image(ageBox_, "step1/age-box", 190, 64);
        kit::LabelOptions n;
        n.parent = ageBox_;
        n.text = kit::tr("na");
        n.size = 30;
        n.color = "#9E9E9E";
        n.shadow = "#00000066";
        n.name = "ageNumber";
        ageNumber_ = kit::label(n);
        // Copies the number's options, so both labels share parent, size, colour and shadow; only
        // text and name differ.
        kit::LabelOptions y = n;
        y.text = kit::tr("years_old");
        y.name = "ageYears";
        ageYears_ = kit::label(y);
        layoutAge();

        // The real text field sits far off the screen and serves only to take keyboard input. What
        // the player sees are the two labels in the box, which textListener keeps in step with it.
        field_ = platform::native::newTextField(view(), -2000, -2000, 120, 50);
        field_->setInputType("number");
        field_->setHasBackground(false);
        field_->name = "ageField";
        field_->addEventListener(platform::EventKind::UserInput, [this](platform::Event& e) {
            textListener(e);
            return true;
        });
        // A tap starts a fresh entry: field, shownAge_ and label are emptied together, so a
        // refused first number has no old digits to fall back on. The grey of `na` gives way to
        // the typing colours.
        onEnded(ageBox_, [this] {
            field_->setText("");
            shownAge_.clear();
            ageNumber_->setText(std::string(" "));
            ageNumber_->setColor(dorv::ColorValue("FFCF4D"));
            ageYears_->setColor(dorv::ColorValue("FFFFFF"));
            layoutAge();
            platform::native::setKeyboardFocus(field_);
        });
    }

    // Number and `years_old` centred together in the box.
    void layoutAge() {
        // Must run after every text change, as the widths change with it. With widths 40 and 100
        // the total is 148, so the number is centred at -54 and the words at 24: they span -74 to
        // -34 and -26 to 74, with the gap of 8 between.
        double nw = ageNumber_->contentBounds().width(), yw = ageYears_->contentBounds().width();
        double total = nw + 8 + yw;
        ageNumber_->x = -total / 2 + nw / 2;
        ageYears_->x = total / 2 - yw / 2;
    }

    // Editing and Ended only update what is shown; the setting is written on Submitted, or by
    // onNext if the player never submits.
    void textListener(platform::Event& e) {
        std::string text = e.data.value("text", std::string());
        if (e.phase == platform::Phase::Editing || e.phase == platform::Phase::Ended) {
            if (text.empty()) {
                shownAge_.clear();
            } else {
                long long v = 0;
                try {
                    v = std::stoll(text);
                } catch (...) {
                    v = 100;  // not a number: refused like a too large one
                }
                // Only values below 100 replace the shown number; others put the last accepted
                // text back into the field. Typing 1, 2, 3 gives 1, then 12, then 123 is refused
                // and the field returns to "12". The lower limit of 7 is left to onNext, since a
                // first digit may be smaller.
                if (v < 100)
                    shownAge_ = std::to_string(v);
                else
                    field_->setText(shownAge_);
            }
            ageNumber_->setText(shownAge_.empty() ? std::string(" ") : shownAge_);
            // A new line takes the construction colours: the number typed is yellow.
            ageNumber_->setColor(dorv::ColorValue("FFCF4D"));
            layoutAge();
        }
        if (e.phase == platform::Phase::Submitted) {
            // An empty string would make stoll throw, hence the check. Any other content came from
            // to_string and parses.
            if (!shownAge_.empty()) setSetting("age", std::stoll(shownAge_));
            platform::native::setKeyboardFocus(nullptr);
        }
    }

    // ---- education ----

    void drawEducation() {
        education_ = platform::display::newGroup(page_);
        education_->name = "educationBlock";
        onboarding::panel(education_, 384, 650, 740, 230);
        onboarding::title(education_, kit::tr("education"), 384, 565);
        long long chosen = setting("education");
        // An odd stored value shows as 1 here but is not written back, unlike in switcher.
        if (chosen < 1 || chosen > 3) chosen = 1;
        const char* keys[] = {"no", "middle", "high"};
        for (int v = 1; v <= 3; ++v) {
            // Centres at 164, 384 and 604, so the middle tile lies on the page's centre line.
            double x = 164 + (v - 1) * 220.0;
            auto t = platform::display::newGroup(education_);
            t->name = "education" + std::to_string(v);
            t->x = x;
            t->y = 650;
            kit::image(t, "step1/tile", 190, 110);
            eduPics_[v - 1] = kit::image(t, "step1/edu" + std::to_string(v), 180, 100);
            setGrey(eduPics_[v - 1], v != chosen);
            eduTiles_[v - 1] = t;
            tileCaption(education_, kit::tr(keys[v - 1]), x, 725);
            onEnded(t, [this, v] { switchEducation(v); });
        }
        auto t = eduTiles_[chosen - 1];
        // The offset (70, -35) is repeated in switchEducation and must stay the same there, or the
        // mark would shift against the tile after the first tap.
        eduCheck_ = kit::image(education_, "step1/galko", 64, 56, t->x + 70, t->y - 35);
    }

    void switchEducation(int value) {
        setSetting("education", value);
        auto t = eduTiles_[value - 1];
        moveCheck(eduCheck_, t->x + 70, t->y - 35);
        for (int v = 1; v <= 3; ++v) setGrey(eduPics_[v - 1], v != value);
        dorv::setFocus(nullptr);
    }

    // ---- job and hobby ----

    void drawJobAndHobby() {
        jobs_ = platform::display::newGroup(page_);
        jobs_->name = "jobsBlock";
        // Separate groups let one block be rebuilt without the other, and let openList raise the
        // one whose list is open.
        workBlock_ = platform::display::newGroup(jobs_);
        hobbyBlock_ = platform::display::newGroup(jobs_);
        workSwitcher();
        hobbySwitcher();
    }

    // 200 and 568 lie 184 to either side of the centre 384; with panels 340 wide this leaves 28
    // between the two.
    void workSwitcher() { switcher(workBlock_, "work", kit::tr("job"), mainGlobals().dropDowns.work, 200); }
    void hobbySwitcher() { switcher(hobbyBlock_, "hobby", kit::tr("hobby"), mainGlobals().dropDowns.hobby, 568); }

    // Draws a closed drop-down from its setting, at first and again after each list closes.
    // Emptying the block also removes the open list, which openList adds as a child of the same
    // block.
    void switcher(const GroupPtr& block, const std::string& key, const std::string& titleText,
                  const std::vector<std::string>& items, double x) {
        while (block->numChildren() > 0) block->child(0)->removeSelf();
        block->name = key + "Block";
        long long chosen = setting(key.c_str());
        // The setting is 1-based. A value outside the list becomes 1 and is stored at once, so the
        // setting agrees with the item shown even if the player never opens the list.
        if (chosen < 1 || chosen > static_cast<long long>(items.size())) {
            chosen = 1;
            setSetting(key, 1);
        }
        onboarding::panel(block, x, 850, 340, 150);
        onboarding::title(block, titleText, x, 810);
        auto box = platform::display::newGroup(block);
        box->name = key + "Box";
        box->x = x;
        box->y = 870;
        kit::image(box, "step1/dropdown-box", 300, 60);
        kit::LabelOptions l;
        l.parent = box;
        // Choice 3 reads items[2]. With no items the choice is still 1, so the empty case is
        // tested before indexing.
        l.text = items.empty() ? "" : items[static_cast<size_t>(chosen - 1)];
        l.size = 22;
        l.x = -25;
        l.shadow = "#00000099";
        l.name = key + "Chosen";
        kit::label(l);
        auto open = kit::image(box, "step1/dropdown-btn", 56, 56, 122, 0);
        open->name = key + "Open";
        kit::onPress(open, [this, block, key, titleText, items, x] { openList(block, key, titleText, items, x); });
        onEnded(box, [open] {
            // The box acts as its open button.
            platform::Event e;
            e.kind = platform::EventKind::Touch;
            e.phase = platform::Phase::Ended;
            open->dispatchEvent(e);
        });
    }

    void openList(const GroupPtr& block, const std::string& key, const std::string& titleText,
                  const std::vector<std::string>& items, double x) {
        // Raising the block within jobs_ and then jobs_ within the page puts the list above the
        // neighbouring block, the warning and the "next" button.
        block->toFront();
        jobs_->toFront();
        auto list = platform::display::newGroup(block);
        list->name = key + "List";
        // The touch handlers inside the list hold rollUp, so a strong pointer there would keep the
        // list alive through its own children.
        std::weak_ptr<platform::Group> weakList = list;
        // Puts the page height back and rebuilds the block, which removes the list and shows the
        // newly stored choice.
        auto redraw = [this, block, key, titleText, items, x] {
            scroll_->setScrollHeight(kPageHeight);
            if (key == "work")
                workSwitcher();
            else
                hobbySwitcher();
        };
        auto rollUp = [weakList, this, redraw](double redrawMs) {
            auto l = weakList.lock();
            // Child 1 is the roll because the backdrop is added to the list first; swapping those
            // two would fold the wrong object.
            if (!l || l->numChildren() < 2) return;
            auto roll = l->child(1);
            platform::TransitionOptions t;
            t.timeMs = 500;
            platform::runtime().transitions.to(roll, {{"yScale", 0.01}}, t);
            // The roll-up takes 500 ms. The callers pass 600 or 700, so the rebuild comes after
            // the animation has ended.
            kit::after(view(), redrawMs, redraw);
        };
        // Reaches well past the page on both sides, so a tap beside the list closes it instead of
        // pressing a tile below.
        auto backdrop = platform::display::newRect(list, 384, 650, 2000, 3000);
        backdrop->isVisible = false;
        backdrop->isHitTestable = true;
        backdrop->name = key + "Backdrop";
        // Shared by the backdrop and all rows: the first release closes the list, and taps during
        // the roll-up neither change the setting nor start a second rebuild.
        auto closed = std::make_shared<bool>(false);
        // The page still scrolls while the list is open, so that a long list can be read to its end.
        screens::passDragsTo(backdrop, scroll_);
        backdrop->addEventListener(platform::EventKind::Touch, [rollUp, closed](platform::Event& e) {
            if (e.phase == platform::Phase::Ended && !*closed) {
                *closed = true;
                rollUp(600);
            }
            return true;
        });
        auto roll = platform::display::newGroup(list);
        roll->x = x;
        roll->y = 900;
        // 55 per row, plus 20 above and 19 below. Four items give 259, with row centres at 47.5,
        // 102.5, 157.5 and 212.5. The panel runs from 0 down to h, so scaling the roll in y
        // unfolds it downwards from its top edge.
        const double h = 55.0 * items.size() + 39;
        auto panel = platform::display::newRoundedRect(roll, 0, h / 2, 246, h, 15);
        panel->setFillColor(kit::color("50535F"));
        for (size_t i = 0; i < items.size(); ++i) {
            auto row = platform::display::newGroup(roll);
            row->name = key + "Item" + std::to_string(i + 1);
            row->y = 20 + 55.0 * i + 27.5;
            auto band = platform::display::newRect(row, 0, 0, 246, 55);
            band->setFillColor(kit::color("9CBB30"));
            // Fully transparent until the row is chosen, yet hit-testable, so the whole width of
            // the row takes the tap and not just its text.
            band->alpha = 0;
            band->isHitTestable = true;
            kit::LabelOptions l;
            l.parent = row;
            l.text = items[i];
            l.size = 20;
            l.shadow = "#00000099";
            kit::label(l);
            // 1-based, as switcher reads it back.
            int index = static_cast<int>(i) + 1;
            row->addEventListener(platform::EventKind::Touch, [this, key, index, band, rollUp, closed](platform::Event& e) {
                if (e.phase != platform::Phase::Ended || *closed) return true;
                *closed = true;
                platform::TransitionOptions t;
                t.timeMs = 300;
                platform::runtime().transitions.to(band, {{"alpha", 1}}, t);
                // Stored before the roll-up starts, because the delayed rebuild reads the setting
                // to pick the text it shows.
                setSetting(key, index);
                rollUp(700);
                return true;
            });
            screens::passDragsTo(row, scroll_);
        }
        // Makes room for the end of a long list plus 60. Four items need 900 + 259 + 60 = 1219, so
        // 1300 stays; ten need 900 + 589 + 60 = 1549.
        scroll_->setScrollHeight(std::max(kPageHeight, roll->y + h + 60));
        roll->yScale = 0.01;
        platform::TransitionOptions t;
        t.timeMs = 500;
        platform::runtime().transitions.to(roll, {{"yScale", 1}}, t);
    }

    // ---- next ----

    void drawNext() {
        next_ = onboarding::button(page_, "step1/next-btn", kit::tr("next") + " >", 384, 1190, "step1Next");
        screens::passDragsTo(next_, scroll_);
        kit::onPress(next_, [this] { onNext(); });
    }

    void onNext() {
        // An age typed and shown counts as given, submitted or not.
        if (!shownAge_.empty()) setSetting("age", std::stoll(shownAge_));
        long long age = setting("age");
        // The age typed above has just been stored, so this test covers both ways of giving it. A
        // 5 passes the field's own check but is stopped here.
        if (age >= 7 && age < 100) {
            goStep2();
            return;
        }
        // The first press without a valid age only points at the box; `warn_age` remembers that in
        // the settings. With it set, a further press goes on with a random age in the accepted
        // range, which also replaces a typed one such as 5.
        if (setting("warn_age") == 0) {
            setSetting("warn_age", 1);
            // The hint appears when the scroll to the top has finished, and the box could be gone
            // by then; the weak pointer lets the hint show without a highlight in that case.
            std::weak_ptr<platform::DisplayObject> box = ageBox_;
            scroll_->scrollTo("top", 200, [this, box] {
                std::vector<ObjectPtr> highlights;
                if (auto b = box.lock()) highlights.push_back(b);
                tutorial::show("step1", platform::display::newGroup(view()), highlights, 2);
            });
            return;
        }
        setSetting("age", ctx().random.between(7, 99));
        goStep2();
    }

    void goStep2() {
        // Moves the tutorial on only from exactly 2, so a player who is at another stage keeps it.
        if (setting("tutorial_step") == 2) setSetting("tutorial_step", 3);
        platform::native::setKeyboardFocus(nullptr);
        screens::enter("scenes.step2", 400);
    }

    GroupPtr bar_, page_, header_, biography_, education_, jobs_, warning_, next_, faceGroup_;
    GroupPtr maleTile_, femaleTile_, cityTile_, villageTile_, ageBox_, workBlock_, hobbyBlock_;
    ObjectPtr genderCheck_, locationCheck_, eduCheck_;
    // Index 0 holds the tile for setting value 1, and so on.
    std::array<GroupPtr, 3> eduTiles_;
    std::array<ObjectPtr, 3> eduPics_;
    std::shared_ptr<gui::TextShadowView> ageNumber_, ageYears_;
    platform::native::TextFieldPtr field_;
    // The last accepted age as text, empty when none is typed. It is what a refused input falls
    // back to and what onNext stores.
    std::string shownAge_;
    std::shared_ptr<platform::widget::ScrollView> scroll_;
};

}  // namespace

void registerStep1Scene(platform::SceneManager& scenes) {
    scenes.registerScene("scenes.step1", [] { return std::make_shared<Step1Scene>(); });
}

}  // namespace game
