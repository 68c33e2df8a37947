// A window on the display with an OpenGL compatibility-profile context (SDL2), for --window.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace vantor::host {

class Window {
  public:
    // Opens a width x height window titled `title` with an RGBA8, depth 24, stencil 8,
    // double-buffered context and makes the context current. Returns null and sets *error if
    // there is no display or no such context.
    static std::unique_ptr<Window> open(int width, int height, const std::string& title,
                                        std::string* error);

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Handles the pending events; false once the window has been closed (its close button,
    // Escape, or SIGINT/SIGTERM).
    bool handle_events();
    // Shows the frame drawn, then waits out the rest of a 60th of a second since the last one.
    void present();
    // Seconds since the first call.
    double seconds();
    // Waits for events until the window is closed.
    void wait_until_closed();

  private:
    Window() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    unsigned long long start_ = 0;
    bool started_ = false;
    unsigned long long last_present_ = 0;
    bool closed_ = false;
};

}  // namespace vantor::host
