// The SDL2 window. Frames are drawn at the run's pixel size and shown scaled to fit the window
// with black bars (SDL's logical size), so content coordinates never change when the window is
// resized and mouse positions arrive already in frame pixels.
#include "platform/window.h"

#include <SDL.h>

#include "platform/log.h"
#include "platform/renderer.h"

namespace platform {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texWidth = 0, texHeight = 0;
    bool vsync = false;
    bool mouseDown = false;
    std::function<void(const std::string&)> sink;
};

Window::Window(Runtime& rt, const std::string& title, int width, int height) : impl_(new Impl), rt_(rt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logLine(std::string("window: SDL video init failed: ") + SDL_GetError());
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl_->window) {
        logLine(std::string("window: cannot create window: ") + SDL_GetError());
        return;
    }
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!impl_->renderer) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl_->renderer) {
        logLine(std::string("window: cannot create renderer: ") + SDL_GetError());
        return;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(impl_->renderer, &info) == 0) impl_->vsync = info.flags & SDL_RENDERER_PRESENTVSYNC;
    ok_ = true;
}

Window::~Window() {
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->window || impl_->renderer) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    delete impl_;
}

void Window::setTextInputSink(std::function<void(const std::string& text)> sink) { impl_->sink = std::move(sink); }

namespace {

// Frame pixels -> content units.
Point toContent(Runtime& rt, int px, int py) {
    double s = rt.pixelScale();
    if (s <= 0) s = 1;
    return {px / s + rt.screenOriginX(), py / s + rt.screenOriginY()};
}

}  // namespace

void Window::run() {
    if (!ok_) return;
    Impl& w = *impl_;
    while (!rt_.quitRequested()) {
        uint64_t frameStart = SDL_GetTicks64();
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
                case SDL_QUIT: rt_.requestQuit(); break;
                case SDL_MOUSEBUTTONDOWN:
                    if (ev.button.button == SDL_BUTTON_LEFT && !w.mouseDown) {
                        w.mouseDown = true;
                        Point p = toContent(rt_, ev.button.x, ev.button.y);
                        rt_.input.queueTouch(1, "began", p.x, p.y, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (w.mouseDown) {
                        Point p = toContent(rt_, ev.motion.x, ev.motion.y);
                        rt_.input.queueTouch(1, "moved", p.x, p.y, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (ev.button.button == SDL_BUTTON_LEFT && w.mouseDown) {
                        w.mouseDown = false;
                        Point p = toContent(rt_, ev.button.x, ev.button.y);
                        rt_.input.queueTouch(1, "ended", p.x, p.y, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_WINDOWEVENT:
                    // A finger cannot leave the screen while pressing; a mouse released over
                    // another window would leave the touch stuck, so cancel it.
                    if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && w.mouseDown) {
                        w.mouseDown = false;
                        rt_.input.queueTouch(1, "cancelled", 0, 0, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_KEYDOWN: {
                    if (ev.key.repeat) break;
                    SDL_Keycode k = ev.key.keysym.sym;
                    bool ctrl = (ev.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
                    if (k == SDLK_BACKSPACE && ctrl) rt_.input.queueKey("deleteBack", "down", true);
                    else if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE) rt_.input.queueKey("back", "down", false);
                    break;
                }
                case SDL_TEXTINPUT:
                    if (w.sink) w.sink(ev.text.text);
                    break;
                default: break;
            }
        }
        rt_.step();
        bool changed = rt_.draw();
        Renderer* r = rt_.renderer();
        if (r) {
            const Bitmap& f = r->frame();
            if (!w.texture || w.texWidth != f.width || w.texHeight != f.height) {
                if (w.texture) SDL_DestroyTexture(w.texture);
                w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                              f.width, f.height);
                w.texWidth = f.width;
                w.texHeight = f.height;
                SDL_RenderSetLogicalSize(w.renderer, f.width, f.height);
                changed = true;
            }
            if (changed && w.texture) SDL_UpdateTexture(w.texture, nullptr, f.pixels.data(), f.stride);
        }
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        if (w.texture) SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
        SDL_RenderPresent(w.renderer);
        if (!w.vsync) {
            uint64_t spent = SDL_GetTicks64() - frameStart;
            if (spent < 16) SDL_Delay(static_cast<uint32_t>(16 - spent));
        }
    }
}

}  // namespace platform
