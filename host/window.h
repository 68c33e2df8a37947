// A window on the display with an OpenGL compatibility-profile context (SDL2), for --window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/input_events.h"

struct SDL_Window;
union SDL_Event;

namespace vantor::host {

class Window {
  public:
    // Opens a resizable width x height window titled `title` with an RGBA8, depth 24, stencil 8,
    // double-buffered context and makes the context current. Returns null and sets *error if
    // there is no display or no such context.
    static std::unique_ptr<Window> open(int width, int height, const std::string& title,
                                        std::string* error);

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Handles the pending events, adding those a script's callbacks take to *events: keys
    // (characters as a US keyboard layout gives them), mouse buttons and the wheel, motion, and
    // a change of size. False once the window has been closed (its close button, Escape unless
    // it is a key for the script, or SIGINT/SIGTERM).
    bool handle_events(std::vector<InputEvent>* events);
    // Waits for events, then handles them as handle_events does.
    bool wait_for_events(std::vector<InputEvent>* events);
    // Whether Escape closes the window (at first it does) or is only a key.
    void set_escape_closes(bool closes) { escape_closes_ = closes; }
    // The size of the frame, in pixels.
    void size(int* width, int* height);
    // Shows the frame drawn, then waits out the rest of a 60th of a second since the last one.
    void present();
    // Seconds since the first call.
    double seconds();

  private:
    Window() = default;
    // An event of the kind where the pointer is, with the modifiers held.
    InputEvent input(InputEvent::Kind kind) const;
    // Handles one event as handle_events does.
    void handle(const SDL_Event& event, std::vector<InputEvent>* events);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    unsigned long long start_ = 0;
    bool started_ = false;
    unsigned long long last_present_ = 0;
    bool closed_ = false;
    bool escape_closes_ = true;
    int width_ = 0;  // the size last reported, to report only changes
    int height_ = 0;
    // Where the pointer is and the modifiers held as of the event being handled (SDL's own state
    // is that of the latest event it has read).
    int pointer_x_ = 0;
    int pointer_y_ = 0;
    Modifiers modifiers_;
};

}  // namespace vantor::host
