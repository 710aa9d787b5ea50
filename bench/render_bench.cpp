// Renderer costs at 768 x 1024 on a busy screen: a full redraw, an unchanged frame, and a frame
// where one 200 x 100 button scales (the press animation). Each also checks what it drew (every
// object of the screen in a full redraw, the button's pixels changed by its frame, an incremental
// frame equal to a full redraw of the same scene): a renderer that skipped drawing fails here
// (exit status 1) instead of reading as fast.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "checked.h"
#include "platform/display.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

using namespace platform;

namespace {

using bench::fail;

// Objects a full redraw of the subtree must draw: visible leaves under visible groups.
int visibleLeaves(const DisplayObject& o) {
    if (!o.isVisible || o.alpha <= 0) return 0;
    if (!o.isGroup()) return 1;
    int n = 0;
    for (const auto& c : static_cast<const Group&>(o).children()) n += visibleLeaves(*c);
    return n;
}

size_t changedPixels(const Bitmap& a, const Bitmap& b) {
    if (a.pixels.size() != b.pixels.size()) return a.pixels.size() / 4;
    const auto* pa = reinterpret_cast<const uint32_t*>(a.pixels.data());
    const auto* pb = reinterpret_cast<const uint32_t*>(b.pixels.data());
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size() / 4; ++i) n += pa[i] != pb[i];
    return n;
}

// The frame as it stands against a full redraw of the same scene.
void expectSameAsFullRedraw(benchmark::State& state, Renderer& r) {
    Bitmap incremental = r.frame();
    r.invalidate();
    r.render();
    if (size_t n = changedPixels(incremental, r.frame()); n > 0)
        fail(state, std::to_string(n) + " pixels differ from a full redraw");
}

std::shared_ptr<Bitmap> gradient(int w, int h, int seed) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->stride = w * 4;
    b->pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t r = (x * 255 / w + seed * 40) & 255, g = (y * 255 / h + seed * 17) & 255,
                     bl = (seed * 91) & 255;
            // Rounded corners give the images some transparency, like real artwork.
            bool corner = (x < 8 || x >= w - 8) && (y < 8 || y >= h - 8);
            uint32_t a = corner ? 0 : 255;
            reinterpret_cast<uint32_t*>(b->pixels.data())[y * w + x] =
                (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (bl * a / 255);
        }
    return b;
}

std::shared_ptr<ImageObject> image(const GroupPtr& parent, std::shared_ptr<Bitmap> bmp, double x, double y,
                                   double w, double h) {
    auto img = ImageObject::create(&runtime());
    img->bitmap = std::move(bmp);
    img->loaded = true;
    img->w = w, img->h = h, img->x = x, img->y = y;
    (parent ? parent : runtime().stage())->insert(img);
    return img;
}

struct BusyScreen {
    std::unique_ptr<Runtime> rt;
    GroupPtr button;
    std::string dataDir;

    BusyScreen() {
        dataDir = (std::filesystem::temp_directory_path() / "quorvane-render-bench").string();
        RuntimeOptions opts;
        opts.loadConfig = false;
        opts.system.pixelWidth = 768;
        opts.system.pixelHeight = 1024;
        opts.folders = Folders::make(dataDir, dataDir + "/resources");
        rt = std::make_unique<Runtime>(opts);
        rt->makeCurrent();
        image(nullptr, gradient(768, 1024, 0), 384, 512, 768, 1024);
        // 60 images of 140 x 140 from PNG files (about 1.5 screens); five rotated, five scaled.
        std::filesystem::create_directories(dataDir + "/resources/images");
        for (int i = 0; i < 60; ++i) {
            std::string name = "images/bench-" + std::to_string(i % 20) + ".png";
            if (i < 20) gradient(140, 140, i + 1)->savePng(dataDir + "/resources/" + name);
            auto img = display::newImageRect(nullptr, name, 140, 140);
            img->x = 70 + (i % 6) * 125;
            img->y = 70 + (i / 6) * 100;
            if (i % 12 == 3) img->rotation = 15 + i;
            if (i % 12 == 9) img->xScale = img->yScale = 1.2;
        }
        // The blurred backdrop of a popup (a capture with a live blur effect) at half opacity
        // during its fade-in, so everything beneath it is still drawn.
        auto shot = display::captureScreen();
        shot->fill.effect.kind = FillEffect::Kind::GaussianBlur;
        shot->fill.effect.horizontalBlurSize = shot->fill.effect.verticalBlurSize = 25;
        shot->fill.effect.horizontalSigma = shot->fill.effect.verticalSigma = 140;
        shot->alpha = 0.5;
        for (int i = 0; i < 10; ++i) {
            auto rr = display::newRoundedRect(nullptr, 120 + (i % 5) * 130, 900 + (i / 5) * 60, 110, 44, 12);
            rr->setFillColor(0.1 * i, 0.5, 0.8, 0.9);
            rr->setStrokeColor(1, 1, 1);
            rr->strokeWidth = 3;
        }
        for (int i = 0; i < 80; ++i) {
            display::TextOptions o;
            o.text = (i % 2 ? "Игрок " : "Player ") + std::to_string(i * 37);
            o.x = 60 + (i % 8) * 90;
            o.y = 30 + (i / 8) * 95;
            o.fontSize = 18 + i % 3 * 4;
            o.font = i % 3 ? "CoreMellowCpBold" : "CoreMellowCpRegular";
            display::newText(o)->setFillColor(1, 1, 0.9);
        }
        button = display::newGroup();
        button->x = 384, button->y = 700;
        image(button, gradient(200, 100, 9), 0, 0, 200, 100);
        display::TextOptions label;
        label.parent = button;
        label.text = "Голосовать";
        label.fontSize = 28;
        display::newText(label);
        rt->renderer()->render();
    }
    ~BusyScreen() {
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
};

void BM_FullRedraw(benchmark::State& state) {
    BusyScreen s;
    Renderer& r = *s.rt->renderer();
    for (auto _ : state) {
        r.invalidate();
        benchmark::DoNotOptimize(r.render());
    }
    int expected = visibleLeaves(*s.rt->stage());
    auto st = r.lastStats();
    if (!st.fullRedraw || st.objectsDrawn != expected)
        fail(state, "drew " + std::to_string(st.objectsDrawn) + " of " + std::to_string(expected) + " objects");
    state.counters["objects"] = st.objectsDrawn;
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_UnchangedFrame(benchmark::State& state) {
    BusyScreen s;
    Renderer& r = *s.rt->renderer();
    for (auto _ : state) benchmark::DoNotOptimize(r.render());
    if (r.render() || r.lastStats().objectsDrawn != 0) fail(state, "an unchanged frame drew");
    expectSameAsFullRedraw(state, r);
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ButtonScale(benchmark::State& state) {
    BusyScreen s;
    Renderer& r = *s.rt->renderer();
    int step = 0;
    for (auto _ : state) {
        double k = 0.9 + 0.2 * ((step++ % 20) / 19.0);
        s.button->xScale = s.button->yScale = k;
        benchmark::DoNotOptimize(r.render());
    }
    // One step of the press from 0.95 to 1: at least the ring between the two boxes changes, and
    // nothing outside the larger one (200 x 100, with a pixel of antialiasing around).
    s.button->xScale = s.button->yScale = 0.95;
    r.render();
    Bitmap before = r.frame();
    s.button->xScale = s.button->yScale = 1.0;
    r.render();
    size_t changed = changedPixels(before, r.frame());
    if (changed < 200 * 100 - 190 * 95 || changed > 202 * 102)
        fail(state, "the button's frame changed " + std::to_string(changed) + " pixels");
    expectSameAsFullRedraw(state, r);
    state.counters["changed_px"] = static_cast<double>(changed);
}
BENCHMARK(BM_ButtonScale)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The blur of a full-screen capture, recomputed: the popup backdrop (25, sigma 140) and the
// wait overlay (512, sigma 512).
void BM_BlurCapture(benchmark::State& state) {
    BusyScreen s;
    auto shot = display::captureScreen();
    shot->fill.effect.kind = FillEffect::Kind::GaussianBlur;
    double size = static_cast<double>(state.range(0));
    shot->fill.effect.horizontalBlurSize = shot->fill.effect.verticalBlurSize = size;
    Renderer& r = *s.rt->renderer();
    int step = 0;
    for (auto _ : state) {
        // A different sigma each time defeats the texture cache.
        double sigma = (size > 100 ? 512 : 140) + (step++ % 2);
        shot->fill.effect.horizontalSigma = shot->fill.effect.verticalSigma = sigma;
        benchmark::DoNotOptimize(r.render());
    }
}
BENCHMARK(BM_BlurCapture)->Arg(25)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runChecked(argc, argv);
}
