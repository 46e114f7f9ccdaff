// window.h — the desktop window: an SDL2 window and renderer, input, and the frame loop.
//
// What it does: opens a window of a fixed frame size (pixels, not resizable), gives the director that
// frame size and an SdlRenderer, and runs frames: poll events, one Director::mainLoop(), sleep out the
// rest of the director's animation interval.
//
// Input: the left mouse button is touch 0; fingers are touches 1, 2, … (the lowest id free when the
// finger lands); window pixels become design points through Director::convertToGL. Escape and AC_Back
// are the back key, and so is Backspace while no edit box has focus. While one has focus (EditBox::
// getFocused), SDL text input and the IME run, and typed text, Backspace and Return go to that box.
// Closing the window quits; minimising stops the director's animation and restoring starts it again.
//
// Limitations: one window per process; main thread only. Only a failed platform start (SDL video, the
// window, the renderer) is an error; everything after it degrades with a warning.
//
// Configuration: SDL's own environment variables apply (SDL_VIDEODRIVER, SDL_RENDER_DRIVER,
// SDL_AUDIODRIVER …).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine_sdl/sdl_renderer.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine::sdl {

struct WindowOptions {
    int width = 480;  // frame size in pixels
    int height = 320;
    // The top-left corner on the desktop; -1 centres the window.
    int x = -1;
    int y = -1;
    std::string title = "Quindál";
    bool vsync = true;
    // SDL's software renderer even when an accelerated one exists.
    bool softwareRenderer = false;
    // Frames to run before run() returns; 0 runs until the window is closed.
    uint64_t maxFrames = 0;
    // When set, the last frame is written there as PNG before the window closes (runWindow only).
    std::string screenshotPath;
    // Called once the window is open and the director has its frame size and renderer: the place to
    // set the design resolution and run the first scene. Answering false closes the window.
    std::function<bool()> onStart;
};

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL video, opens the window and its renderer, and attaches them to the director. False
    // (with an error line) when any of these fails.
    bool open(const WindowOptions& options);
    // Detaches from the director and closes everything open() opened. Safe to call twice.
    void close();
    bool isOpen() const { return window_ != nullptr; }

    // One frame: events, the director's frame, pacing. False once the window should close.
    bool runFrame();
    // Frames until the window closes or maxFrames have run (0: no limit); returns the frames run.
    uint64_t run(uint64_t maxFrames = 0);
    // Handles every pending event without running a frame. False once the window should close.
    bool pumpEvents();
    void requestQuit() { quit_ = true; }
    void setTitle(const std::string& title);
    bool isQuitRequested() const { return quit_; }

    // The window's current frame (the running scene drawn again and read back before it is shown),
    // RGBA rows from the top. False when nothing could be read.
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    // The same, written as PNG.
    bool screenshot(const std::string& path);

    SdlRenderer* getRenderer() const { return renderer_.get(); }
    SDL_Window* getSdlWindow() const { return window_; }
    SDL_Renderer* getSdlRenderer() const { return sdlRenderer_; }
    uint32_t getWindowId() const { return windowId_; }

private:
    void handleEvent(const SDL_Event& event);
    void handleKey(const SDL_Event& event);
    void handleWindowEvent(const SDL_Event& event);
    Vec2 toDesign(float windowX, float windowY) const;
    int touchIdForFinger(int64_t finger, bool create);
    void syncTextInput();
    void pace();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    uint32_t windowId_ = 0;
    bool videoStarted_ = false;
    bool quit_ = false;
    bool mouseDown_ = false;
    bool pausedByWindow_ = false;
    bool textInputOn_ = false;
    std::map<int64_t, int> fingers_;  // SDL finger id → touch id
    std::chrono::steady_clock::time_point nextFrame_{};
};

// The whole desktop run: installs the SDL image and font loaders and the SDL2_mixer audio back end,
// opens the window, calls options.onStart, runs until the window closes (or maxFrames), writes
// options.screenshotPath if set, and closes. Returns 0, or 1 when the window could not be opened or
// onStart answered false.
int runWindow(const WindowOptions& options);

}  // namespace engine::sdl
