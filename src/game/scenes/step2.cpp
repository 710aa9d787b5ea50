// Onboarding step 2, "scenes.step2": the seven political views, each written to the settings
// the moment it is tapped; step 3 sends them with the rest of the profile.
#include <memory>

#include "game/globals.h"
#include "game/modules/back_handlers.h"
#include "game/modules/onboarding.h"
#include "game/modules/screen_common.h"
#include "game/modules/screen_kit.h"
#include "game/modules/tutorial.h"
#include "game/modules/view_slider.h"
#include "game/topbar.h"
#include "platform/runtime.h"
#include "platform/widget/scroll_view.h"

namespace game {

namespace {

using platform::GroupPtr;

// The page is laid out in fixed coordinates and then put in a scroll view, while the bar and the
// tutorial sit outside it. A tap on a button only changes the scene, because by then the sliders
// have already stored their values.
class Step2Scene : public platform::Scene {
  public:
    void create(platform::SceneEvent&) override {
        // Runs before anything is built, so it cannot cancel a transition started further down in
        // create.
        platform::runtime().transitions.cancelAll();
        bar_ = platform::display::newGroup(view());

        platform::widget::ScrollViewOptions o;
        o.parent = view();
        o.left = g().LEFT;
        o.top = onboarding::kPageTop;
        o.width = g().Xa;
        o.height = g().BOTTOM - onboarding::kPageTop;
        o.horizontalScrollDisabled = true;
        o.hideBackground = true;
        scroll_ = platform::widget::newScrollView(o);
        scroll_->view()->name = "step2Page";
        page_ = platform::display::newGroup();
        // The scroll view starts at LEFT, so the page is shifted back by the same amount and its x
        // values match the screen's. With LEFT at -50 the page sits at 50 inside the view, and a
        // block at x 384 still lands on 384.
        page_->x = -g().LEFT;
        onboarding::drawBackground(view(), page_, 0);
        // The bar group was created before the scroll view and the background, so it has to be
        // raised above them.
        bar_->toFront();
        drawBarInner(bar_, std::string("scenes.step1"));

        auto header = screens::stepHeader(page_, 2);
        header->x = 384;
        header->y = 40;
        kit::LabelOptions sub;
        sub.parent = page_;
        sub.text = kit::tr("political_setup");
        sub.size = 34;
        sub.color = "#053347";
        sub.shadow = "#ffffff";
        sub.x = 384;
        sub.y = 100;
        sub.name = "politicalSetup";
        kit::label(sub);

        const double firstY = 100 + 112;
        const double gap = 168;
        auto rows = platform::display::newGroup(page_);
        rows->x = 384;
        sliders_ = view_slider::Block::draw(rows, firstY, gap, scroll_);
        // Seven rows have six gaps between them: 212 + 6 * 168 = 1220. The warning, the buttons
        // and the page height are measured from here, so a change in the number of rows must
        // change the 6 too.
        const double lastY = firstY + 6 * gap;

        auto warning = screens::warningBlock(page_, 740, 30, 34, false);
        warning->x = 384;
        warning->y = lastY + 170;

        auto back = onboarding::button(page_, "step1/next-btn", "< " + kit::tr("back"), 214, lastY + 320,
                                       "step2Back");
        // Both buttons use one picture, and the grayscale on the first child sets this one apart.
        // It depends on the order in which onboarding::button adds its children.
        back->child(0)->fill.effect = platform::FillEffect::named("filter.grayscale");
        kit::onPress(back, [] { screens::enter("scenes.step1", 400); });
        auto next = onboarding::button(page_, "step1/next-btn", kit::tr("next") + " >", 554, lastY + 320,
                                       "step2Next");
        kit::onPress(next, [] { screens::enter("scenes.step3", 400); });
        for (auto& b : {back, next}) screens::passDragsTo(b, scroll_);

        const double pageHeight = lastY + 420;
        scroll_->insert(page_);
        scroll_->setScrollHeight(pageHeight);

        onboarding::dropIn(header);
        // Rows start one after another, at 200, 400 and so on up to 1400 ms for the seventh.
        for (size_t k = 0; k < sliders_->rows().size(); ++k)
            onboarding::riseIn(sliders_->rows()[k].group, 200.0 * (k + 1), "inOutCubic");

        tutorial::show("step2", platform::display::newGroup(view()), {}, 3);

        back_ = dorv::makeBackHandler([this](dorv::BackEvent&) {
            // The handler stays registered until destroy, so it must decline when another scene is
            // current.
            if (platform::runtime().scenes().currentName() != "scenes.step2") return false;
            screens::enter("scenes.step1", 400);
            return true;
        });
        dorv::addBackHandler(back_);
    }

    void hide(platform::SceneEvent& e) override {
        if (e.phase == platform::ScenePhase::Will) g().killTimers();
    }

    void destroy(platform::SceneEvent&) override {
        if (back_) dorv::removeBackHandler(back_);
        back_.reset();
        if (scroll_ && scroll_->view()) scroll_->view()->removeSelf();
    }

  private:
    GroupPtr bar_, page_;
    std::shared_ptr<platform::widget::ScrollView> scroll_;
    std::shared_ptr<view_slider::Block> sliders_;
    dorv::BackFunctionPtr back_;
};

}  // namespace

void registerStep2Scene(platform::SceneManager& scenes) {
    scenes.registerScene("scenes.step2", [] { return std::make_shared<Step2Scene>(); });
}

}  // namespace game
