// window.cpp — the SDL2 window, its event handling and the paced frame loop.
#include "engine_sdl/window.h"

#include <SDL.h>

#include <thread>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/edit_box.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/software_renderer.h"
#include "engine/touch.h"
#include "engine_sdl/sdl_audio.h"
#include "engine_sdl/sdl_loaders.h"

namespace engine::sdl {
namespace {

// The mouse is one finger, always this touch id; real fingers take the ids after it.
constexpr int kMouseTouchId = 0;
// A frame this many intervals late restarts the pacing instead of rushing to catch up.
constexpr int kMaxLateFrames = 4;
// Frame sizes outside this are a mistake in the options, not a window.
constexpr int kMinSide = 1;
constexpr int kMaxSide = 8192;

bool gWindowOpen = false;

}  // namespace

Window::Window() = default;

Window::~Window() {
    close();
}

// Opening and closing

bool Window::open(const WindowOptions& options) {
    if (isOpen()) close();
    if (gWindowOpen) {
        ENGINE_LOGE("Window: another window is already open; this back end drives one");
        return false;
    }
    if (options.width < kMinSide || options.height < kMinSide || options.width > kMaxSide ||
        options.height > kMaxSide) {
        ENGINE_LOGE("Window: frame size %dx%d is out of range", options.width, options.height);
        return false;
    }
    // Mouse and fingers are told apart here, so SDL must not turn one into the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENGINE_LOGE("Window: cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    videoStarted_ = true;
    const int x = options.x >= 0 ? options.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = options.y >= 0 ? options.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(options.title.c_str(), x, y, options.width, options.height, SDL_WINDOW_SHOWN);
    if (!window_) {
        ENGINE_LOGE("Window: cannot open a %dx%d window: %s", options.width, options.height, SDL_GetError());
        close();
        return false;
    }
    const Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    if (!options.softwareRenderer)
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!sdlRenderer_) {
        if (!options.softwareRenderer) {
            ENGINE_LOGW("Window: no accelerated renderer (%s); using SDL's software renderer",
                        SDL_GetError());
        }
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | vsync);
    }
    if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!sdlRenderer_) {
        ENGINE_LOGE("Window: cannot create a renderer: %s", SDL_GetError());
        close();
        return false;
    }
    gWindowOpen = true;
    windowId_ = SDL_GetWindowID(window_);
    renderer_ = std::make_unique<SdlRenderer>(sdlRenderer_);
    // Text input (and the IME) runs only while a text field has focus.
    SDL_StopTextInput();
    textInputOn_ = false;
    quit_ = false;

    int pixelsWide = options.width, pixelsHigh = options.height;
    SDL_GetRendererOutputSize(sdlRenderer_, &pixelsWide, &pixelsHigh);
    Director* director = Director::getInstance();
    director->setFrameSize(Size(float(pixelsWide), float(pixelsHigh)));
    director->setRenderer(renderer_.get());
    // A window shows its last frame until something changes: an idle screen is not drawn again.
    director->setSkipsIdleFrames(true);
    SDL_RendererInfo info;
    SDL_GetRendererInfo(sdlRenderer_, &info);
    ENGINE_LOG("Window: %dx%d pixels on \"%s\", renderer \"%s\"", pixelsWide, pixelsHigh,
               SDL_GetCurrentVideoDriver(), info.name);
    nextFrame_ = std::chrono::steady_clock::now();
    return true;
}

void Window::close() {
    if (Director::exists() && renderer_ && Director::getInstance()->getRenderer() == renderer_.get()) {
        Director::getInstance()->setRenderer(nullptr);
        Director::getInstance()->setSkipsIdleFrames(false);
    }
    // Textures belong to the SDL renderer, so they go first.
    renderer_.reset();
    if (sdlRenderer_) {
        SDL_DestroyRenderer(sdlRenderer_);
        sdlRenderer_ = nullptr;
        gWindowOpen = false;
    }
    if (window_) {
        if (textInputOn_) SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    textInputOn_ = false;
    mouseDown_ = false;
    fingers_.clear();
    windowId_ = 0;
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted_ = false;
        // The last SDL user frees what SDL keeps beyond its subsystems (its D-Bus connection, hints).
        if (SDL_WasInit(0) == 0) SDL_Quit();
    }
}

// The frame loop

void Window::setTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

bool Window::runFrame() {
    if (!isOpen()) return false;
    if (!pumpEvents()) return false;
    syncTextInput();
    Director::getInstance()->mainLoop();
    pace();
    return !quit_;
}

uint64_t Window::run(uint64_t maxFrames) {
    uint64_t frames = 0;
    while ((maxFrames == 0 || frames < maxFrames) && runFrame()) ++frames;
    return frames;
}

void Window::pace() {
#ifdef __EMSCRIPTEN__
    // The browser paces the frames (requestAnimationFrame); a frame never sleeps there.
    return;
#endif
    using Clock = std::chrono::steady_clock;
    const double interval = Director::getInstance()->getAnimationInterval();
    if (!(interval > 0)) return;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    const auto now = Clock::now();
    nextFrame_ += step;
    // Deadlines advance by whole intervals so frames do not drift; after a long stall start over.
    if (now - nextFrame_ > step * kMaxLateFrames) nextFrame_ = now;
    if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
}

void Window::syncTextInput() {
    const bool wanted = EditBox::getFocused() != nullptr;
    if (wanted == textInputOn_) return;
    if (wanted) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
    textInputOn_ = wanted;
}

// Events

bool Window::pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
    return !quit_;
}

Vec2 Window::toDesign(float windowX, float windowY) const {
    Director* director = Director::getInstance();
    const Size frame = director->getFrameSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // Window coordinates are points; the frame is in pixels (they differ on a high-density display).
    const float x = w > 0 ? windowX * frame.width / float(w) : windowX;
    const float y = h > 0 ? windowY * frame.height / float(h) : windowY;
    return director->convertToGL(Vec2(x, y));
}

int Window::touchIdForFinger(int64_t finger, bool create) {
    auto it = fingers_.find(finger);
    if (it != fingers_.end()) return it->second;
    if (!create) return -1;
    // The lowest id no other finger holds, so ids stay small as fingers come and go.
    auto taken = [this](int id) {
        for (const auto& [key, used] : fingers_) {
            if (used == id) return true;
        }
        return false;
    };
    int id = kMouseTouchId + 1;
    while (taken(id)) ++id;
    fingers_[finger] = id;
    return id;
}

void Window::handleEvent(const SDL_Event& event) {
    TouchDispatcher* touches = Director::getInstance()->getTouchDispatcher();
    // Input and window events may change what shows (a button pressed, the window uncovered).
    Director::getInstance()->setNeedsRedraw();
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            if (Director::getInstance()->isAnimating()) {
                Director::getInstance()->stopAnimation();
                pausedByWindow_ = true;
            }
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (pausedByWindow_) Director::getInstance()->startAnimation();
            pausedByWindow_ = false;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (renderer_) renderer_->releaseTextures();
            break;
        case SDL_KEYDOWN:
            handleKey(event);
            break;
        case SDL_TEXTINPUT:
            if (EditBox* box = EditBox::getFocused()) box->insertText(event.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                mouseDown_)
                break;
            mouseDown_ = true;
            touches->touchBegan(kMouseTouchId, toDesign(float(event.button.x), float(event.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            touches->touchMoved(kMouseTouchId, toDesign(float(event.motion.x), float(event.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                !mouseDown_)
                break;
            mouseDown_ = false;
            touches->touchEnded(kMouseTouchId, toDesign(float(event.button.x), float(event.button.y)));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            const Vec2 at = toDesign(event.tfinger.x * float(w), event.tfinger.y * float(h));
            const int id = touchIdForFinger(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
            if (id < 0) break;
            if (event.type == SDL_FINGERDOWN) {
                touches->touchBegan(id, at);
            } else if (event.type == SDL_FINGERMOTION) {
                touches->touchMoved(id, at);
            } else {
                fingers_.erase(event.tfinger.fingerId);
                touches->touchEnded(id, at);
            }
            break;
        }
        default:
            break;
    }
}

void Window::handleKey(const SDL_Event& event) {
    const SDL_Keycode key = event.key.keysym.sym;
    const bool repeat = event.key.repeat != 0;
    if (EditBox* box = EditBox::getFocused()) {
        if (key == SDLK_BACKSPACE) {
            // Held down, it keeps deleting, as in any text field.
            box->deleteBackward();
            return;
        }
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
            // The box reads a line feed as its return key and ends editing.
            if (!repeat) box->insertText("\n");
            return;
        }
    }
    if (repeat) return;
    if (key == SDLK_ESCAPE || key == SDLK_AC_BACK || key == SDLK_BACKSPACE) {
        Director::getInstance()->getBackKeyDispatcher()->dispatchBackKey();
    }
}

void Window::handleWindowEvent(const SDL_Event& event) {
    Director* director = Director::getInstance();
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // Only undo on restore what the window itself stopped.
            if (director->isAnimating()) {
                director->stopAnimation();
                pausedByWindow_ = true;
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (pausedByWindow_) director->startAnimation();
            pausedByWindow_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A button held while the window loses the mouse would never see its end.
            if (mouseDown_) {
                mouseDown_ = false;
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                director->getTouchDispatcher()->touchCancelled(kMouseTouchId, toDesign(float(x), float(y)));
            }
            break;
        default:
            break;
    }
}

// Reading the frame back

bool Window::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!renderer_) {
        ENGINE_LOGW("Window: readPixels: no window is open");
        return false;
    }
    // The running scene drawn again, read before it is presented (after that the buffer is undefined).
    Director* director = Director::getInstance();
    renderer_->captureNextFrame();
    renderer_->beginFrame(director->getWinSize());
    if (Scene* scene = director->getRunningScene())
        scene->visit(renderer_.get(), AffineTransform::identity(), 255);
    renderer_->endFrame();
    if (renderer_->getCapturedPixels().empty()) return false;
    rgba = renderer_->getCapturedPixels();
    width = renderer_->getCapturedWidth();
    height = renderer_->getCapturedHeight();
    return true;
}

bool Window::screenshot(const std::string& path) {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!readPixels(rgba, width, height)) return false;
    return writeRgbaPng(path, width, height, rgba);
}

// The whole run

int runWindow(const WindowOptions& options) {
    installLoaders();
    installAudio();
    Window window;
    int result = 0;
    if (!window.open(options)) {
        result = 1;
    } else if (options.onStart && !options.onStart()) {
        ENGINE_LOGE("Window: the start-up failed; closing the window");
        result = 1;
    } else {
        window.run(options.maxFrames);
        if (!options.screenshotPath.empty() && !window.screenshot(options.screenshotPath)) {
            ENGINE_LOGE("Window: cannot write the screenshot %s", options.screenshotPath.c_str());
            result = 1;
        }
    }
    window.close();
    // The mixer closes with its back end; the silent one stays for whatever runs after.
    AudioEngine::getInstance()->setBackend(nullptr);
    return result;
}

}  // namespace engine::sdl
