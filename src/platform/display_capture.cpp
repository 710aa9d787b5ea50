// Screen and object captures: pixels from the renderer turned into image objects or PNG files.
#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/display.h"
#include "platform/log.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

namespace platform::display {

namespace {

// The runtime's renderer, or a temporary one for runtimes that draw nothing.
struct RendererRef {
    Renderer* renderer = nullptr;
    // Null when the renderer is borrowed from the runtime. Otherwise it owns what renderer points
    // to, so the RendererRef must stay alive as long as that pointer is used; moving the struct
    // leaves the pointer valid.
    std::unique_ptr<Renderer> owned;
};

RendererRef rendererOf(Runtime& rt) {
    RendererRef ref;
    ref.renderer = rt.renderer();
    if (!ref.renderer) {
        ref.owned = std::make_unique<Renderer>(&rt, rt.system.pixelWidth, rt.system.pixelHeight);
        ref.renderer = ref.owned.get();
    }
    return ref;
}

std::shared_ptr<ImageObject> newCaptureImage(Runtime& rt, std::shared_ptr<Bitmap> bmp, double cx, double cy,
                                             double w, double h) {
    auto img = ImageObject::create(&rt);
    img->bitmap = std::move(bmp);
    img->loaded = true;
    img->w = w;
    img->h = h;
    img->x = cx;
    img->y = cy;
    rt.stage()->insert(img);
    return img;
}

}  // namespace

std::shared_ptr<ImageObject> captureScreen() {
    Runtime& rt = runtime();
    RendererRef ref = rendererOf(rt);
    ref.renderer->render();
    // The image gets a Bitmap of its own, since a temporary renderer is gone when this function
    // returns.
    auto bmp = std::make_shared<Bitmap>(ref.renderer->frame());
    // Pixels per content unit: a frame 640 pixels wide over a content width of 320 gives s = 2, so
    // w is 320 again. Both sizes are read before bmp is moved away.
    double s = bmp->width / rt.contentWidth();
    double w = bmp->width / s, h = bmp->height / s;
    return newCaptureImage(rt, std::move(bmp), rt.screenOriginX() + w / 2, rt.screenOriginY() + h / 2, w, h);
}

std::shared_ptr<ImageObject> capture(const ObjectPtr& obj) {
    if (!obj) return nullptr;
    Runtime& rt = runtime();
    RendererRef ref = rendererOf(rt);
    std::shared_ptr<Bitmap> bmp = ref.renderer->renderObject(obj);
    if (!bmp) return nullptr;
    // The renderer crops to the content bounds rounded out to whole pixels; place the image on
    // exactly those pixels.
    double s = ref.renderer->frame().width / rt.contentWidth();
    double ox = rt.screenOriginX(), oy = rt.screenOriginY();
    Bounds cb = obj->contentBounds();
    // Left edge in whole pixels from the screen's left. With s = 2, ox = -10 and xMin = 5.3 this
    // is floor(10.6 + 20) = 30; a bitmap 41 pixels wide then has its centre at -10 + 15 + 10.25 =
    // 15.25.
    double px0 = cb.empty() ? 0 : std::floor(cb.xMin * s + (-ox * s));
    double py0 = cb.empty() ? 0 : std::floor(cb.yMin * s + (-oy * s));
    double w = bmp->width / s, h = bmp->height / s;
    return newCaptureImage(rt, std::move(bmp), ox + px0 / s + w / 2, oy + py0 / s + h / 2, w, h);
}

bool save(const ObjectPtr& obj, const std::string& fileName, BaseDir base) {
    if (!obj) return false;
    Runtime& rt = runtime();
    std::string path = rt.pathFor(fileName, base);
    if (path.empty()) {
        logLine("display.save: refused file name " + fileName);
        return false;
    }
    std::error_code ec;
    // An error here is not reported on its own; the result of savePng decides what the caller
    // sees.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    RendererRef ref = rendererOf(rt);
    std::shared_ptr<Bitmap> bmp = ref.renderer->renderObject(obj);
    return bmp && bmp->savePng(path);
}

}  // namespace platform::display
