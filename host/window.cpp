#include "host/window.h"

#include <GL/gl.h>
#include <SDL.h>

namespace vantor::host {

namespace {

constexpr Uint64 frame_milliseconds = 1000 / 60;

std::string sdl_failure(const char* what) {
    return std::string(what) + " failed: " + SDL_GetError();
}

bool closes(const SDL_Event& event) {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
           (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
}

}  // namespace

std::unique_ptr<Window> Window::open(int width, int height, const std::string& title,
                                     std::string* error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = sdl_failure("SDL_Init");
        return nullptr;
    }
    // From here the destructor quits SDL on every failure path.
    std::unique_ptr<Window> window(new Window());
    // Without a display SDL falls back to drivers that show nothing; use them only when asked.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        *error = "no display to show a window on (SDL found only its " + driver + " driver)";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // An accumulation buffer for gl.Accum where the display offers one; else none.
    for (const int accum_bits : {16, 0}) {
        for (const SDL_GLattr channel : {SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE,
                                         SDL_GL_ACCUM_BLUE_SIZE, SDL_GL_ACCUM_ALPHA_SIZE}) {
            SDL_GL_SetAttribute(channel, accum_bits);
        }
        window->window_ =
            SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                             height, SDL_WINDOW_OPENGL);
        if (window->window_ != nullptr) break;
    }
    if (window->window_ == nullptr) {
        *error = sdl_failure("SDL_CreateWindow");
        return nullptr;
    }
    window->context_ = SDL_GL_CreateContext(window->window_);
    if (window->context_ == nullptr) {
        *error = sdl_failure("SDL_GL_CreateContext");
        return nullptr;
    }
    // The new buffers hold whatever memory they were given. Both are cleared with GL's initial
    // clear values, masks and scissor, which this leaves as they are, as it does the draw buffer.
    GLint draw_buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    glDrawBuffer(GL_FRONT_AND_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
            GL_ACCUM_BUFFER_BIT);
    glDrawBuffer(static_cast<GLenum>(draw_buffer));
    SDL_GL_SetSwapInterval(1);
    window->last_present_ = SDL_GetTicks64();
    return window;
}

Window::~Window() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool Window::handle_events() {
    SDL_Event event;
    while (!closed_ && SDL_PollEvent(&event)) closed_ = closes(event);
    return !closed_;
}

void Window::present() {
    SDL_GL_SwapWindow(window_);
    // Without a display that waits for the vertical retrace, keep to 60 frames a second.
    const Uint64 elapsed = SDL_GetTicks64() - last_present_;
    if (elapsed < frame_milliseconds) SDL_Delay(static_cast<Uint32>(frame_milliseconds - elapsed));
    last_present_ = SDL_GetTicks64();
}

double Window::seconds() {
    if (!started_) {
        start_ = SDL_GetTicks64();
        started_ = true;
    }
    return static_cast<double>(SDL_GetTicks64() - start_) / 1000.0;
}

void Window::wait_until_closed() {
    SDL_Event event;
    while (!closed_ && SDL_WaitEvent(&event)) closed_ = closes(event);
}

}  // namespace vantor::host
