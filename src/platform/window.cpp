// The SDL2 window. Frames are drawn at the run's pixel size and shown scaled to fit the window
// with black bars, so content coordinates never change when the window is resized; mouse
// positions are mapped back through the same letterbox.
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/native/native.h"
#include "platform/renderer.h"

namespace platform {

// The texture's size doubles as the frame size for mouse mapping, so toFrame and the drawing in
// run() work from the same letterbox. The pointers stay null until the constructor gets that far,
// and the destructor relies on this.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texWidth = 0, texHeight = 0;
    bool vsync = false;
    bool mouseDown = false;
    bool uploaded = false;
    std::function<void(const std::string&)> sink;

    // A texture of the frame's size; true when it was (re)made.
    bool fitTexture(const Bitmap& f) {
        if (texture && texWidth == f.width && texHeight == f.height) return false;
        if (texture) SDL_DestroyTexture(texture);
        // A new texture holds no picture yet, so run() must upload the frame even if nothing in it
        // changed.
        uploaded = false;
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, f.width,
                                    f.height);
        texWidth = f.width;
        texHeight = f.height;
        return true;
    }

    // The frame scaled to fit w x h, centred: the letterbox.
    static SDL_FRect fit(double w, double h, int fw, int fh) {
        // The smaller ratio wins, so the whole frame stays visible. A 768x1024 frame in a 1000x512
        // window gets s = min(1.30, 0.5) = 0.5, so it is drawn 384x512 with bars of 308 on the
        // left and right.
        double s = std::min(w / fw, h / fh);
        double dw = fw * s, dh = fh * s;
        return {static_cast<float>((w - dw) / 2), static_cast<float>((h - dh) / 2), static_cast<float>(dw),
                static_cast<float>(dh)};
    }

    // Window coordinates (points) -> frame pixels.
    Point toFrame(int x, int y) const {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        // Without a texture or a window size there is no letterbox to undo, and the division below
        // would be by zero.
        if (texWidth <= 0 || texHeight <= 0 || ww <= 0 || wh <= 0) return {double(x), double(y)};
        SDL_FRect box = fit(ww, wh, texWidth, texHeight);
        // The inverse of fit(): with the 1000x512 window above, x = 500 gives (500 - 308) * 768 /
        // 384 = 384, the middle of the frame. Nothing is clamped, so a press on the bars lands
        // outside the frame, for example x = 300 gives -16.
        return {(x - box.x) * texWidth / box.w, (y - box.y) * texHeight / box.h};
    }
};

// Each failure is logged and returns early with ok_ still false, which makes run() return at once.
// The caller has to check ok().
Window::Window(Runtime& rt, const std::string& title, int width, int height) : impl_(new Impl), rt_(rt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logLine(std::string("window: SDL video init failed: ") + SDL_GetError());
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl_->window) {
        logLine(std::string("window: cannot create window: ") + SDL_GetError());
        return;
    }
    impl_->renderer =
        SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without an accelerated renderer the software one still gives a usable window, though vsync
    // is not requested for it.
    if (!impl_->renderer) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl_->renderer) {
        logLine(std::string("window: cannot create renderer: ") + SDL_GetError());
        return;
    }
    SDL_RendererInfo info;
    // Vsync is read back from the renderer that was really made, since run() must pace the frames
    // itself when it is absent.
    if (SDL_GetRendererInfo(impl_->renderer, &info) == 0)
        impl_->vsync = info.flags & SDL_RENDERER_PRESENTVSYNC;
    ok_ = true;
    // Sizing the texture now lets mouse positions be mapped from the first event, before any frame
    // has been shown.
    if (Renderer* r = rt_.renderer()) impl_->fitTexture(r->frame());
}

Window::~Window() {
    // The texture belongs to the renderer and the renderer to the window, so they go in the
    // reverse order of their making.
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->window || impl_->renderer) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    delete impl_;
}

void Window::setTextInputSink(std::function<void(const std::string& text)> sink) {
    impl_->sink = std::move(sink);
}

namespace {

// Frame pixels -> content units.
Point toContent(Runtime& rt, Point px) {
    // Touches are queued in content units, with the screen origin added after scaling: at scale 2
    // a pixel x of 100 becomes 50 plus the origin. A scale of zero or less counts as 1 to keep the
    // division valid.
    double s = rt.pixelScale();
    if (s <= 0) s = 1;
    return {px.x / s + rt.screenOriginX(), px.y / s + rt.screenOriginY()};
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
                case SDL_QUIT:
                    rt_.requestQuit();
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    // mouseDown keeps the touch sequence whole: one Began, then moves, then one
                    // Ended or Cancelled. Motion without a press queues nothing.
                    if (ev.button.button == SDL_BUTTON_LEFT && !w.mouseDown) {
                        w.mouseDown = true;
                        Point p = toContent(rt_, w.toFrame(ev.button.x, ev.button.y));
                        rt_.input.queueTouch(1, Phase::Began, p.x, p.y, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (w.mouseDown) {
                        Point p = toContent(rt_, w.toFrame(ev.motion.x, ev.motion.y));
                        rt_.input.queueTouch(1, Phase::Moved, p.x, p.y, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (ev.button.button == SDL_BUTTON_LEFT && w.mouseDown) {
                        w.mouseDown = false;
                        Point p = toContent(rt_, w.toFrame(ev.button.x, ev.button.y));
                        rt_.input.queueTouch(1, Phase::Ended, p.x, p.y, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_WINDOWEVENT:
                    // A finger cannot leave the screen while pressing; a mouse released over
                    // another window would leave the touch stuck, so cancel it.
                    if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && w.mouseDown) {
                        // Clearing the flag also makes a later button release do nothing, so the
                        // touch is not ended twice.
                        w.mouseDown = false;
                        rt_.input.queueTouch(1, Phase::Cancelled, 0, 0, rt_.clock.nowMsInt());
                    }
                    break;
                case SDL_KEYDOWN: {
                    // Holding a key down counts as one press.
                    if (ev.key.repeat) break;
                    SDL_Keycode k = ev.key.keysym.sym;
                    // The order of the tests matters. With Ctrl or the GUI key held, Backspace
                    // skips the text field and becomes "deleteBack"; Esc is "back" even while a
                    // field has the focus.
                    bool ctrl = (ev.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
                    // While a text field holds the keyboard, Backspace and Enter edit it.
                    if (native::keyboardFocus() && k == SDLK_BACKSPACE && !ctrl)
                        native::deleteBack();
                    else if (native::keyboardFocus() && (k == SDLK_RETURN || k == SDLK_KP_ENTER))
                        native::submit();
                    else if (k == SDLK_BACKSPACE && ctrl)
                        rt_.input.queueKey("deleteBack", Phase::Down, true);
                    else if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE)
                        rt_.input.queueKey("back", Phase::Down, false);
                    break;
                }
                case SDL_TEXTINPUT:
                    // A sink replaces the native text field as the receiver; the text never goes
                    // to both.
                    if (w.sink)
                        w.sink(ev.text.text);
                    else
                        native::typeText(ev.text.text);
                    break;
                default:
                    break;
            }
        }
        rt_.step();
        bool changed = rt_.draw();
        Renderer* r = rt_.renderer();
        if (r) {
            const Bitmap& f = r->frame();
            // A remade texture or an earlier upload that failed forces an upload, even when draw()
            // reported no change.
            if (w.fitTexture(f) || !w.uploaded) changed = true;
            if (changed && w.texture)
                w.uploaded = SDL_UpdateTexture(w.texture, nullptr, f.pixels.data(), f.stride) == 0;
        }
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        if (w.texture) {
            int ow = 0, oh = 0;
            // Drawing uses the output size in pixels, which on a high-DPI display can exceed the
            // window size in points that toFrame uses for the mouse.
            SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
            SDL_FRect box = Impl::fit(ow, oh, w.texWidth, w.texHeight);
            SDL_RenderCopyF(w.renderer, w.texture, nullptr, &box);
        }
        SDL_RenderPresent(w.renderer);
        // Without vsync, pace a real clock to 60 frames per second; a virtual clock (automation)
        // runs frames back to back.
        if (!w.vsync && !rt_.clock.isVirtual()) {
            // A frame that took 5 ms waits another 11; one that took 16 or more does not wait.
            uint64_t spent = SDL_GetTicks64() - frameStart;
            if (spent < 16) SDL_Delay(static_cast<uint32_t>(16 - spent));
        }
    }
}

}  // namespace platform
