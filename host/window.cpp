/*
 * Opens an SDL window with a GL context and turns SDL's events into the InputEvents the script's
 * callbacks get. open hands over a finished window, or null with an error. handle translates one
 * event; handle_events and wait_for_events feed it from SDL's queue, without and with blocking,
 * and return false once closed_ is set. The pointer position and modifiers are remembered between
 * events, because key, mouse and motion events carry both. present swaps the buffers after a frame
 * and limits the rate.
 */
#include "host/window.h"

#include <GL/gl.h>
#include <SDL.h>

namespace vantor::host {

namespace {

// Integer division gives 16, just under the 16.67 ms of a 60 Hz retrace, so a swap that already
// waited gets little or no delay on top.
constexpr Uint64 frame_milliseconds = 1000 / 60;

// Must run before another SDL call can replace the error text; in open it does, as the window is
// destroyed only after *error is set.
std::string sdl_failure(const char* what) {
    return std::string(what) + " failed: " + SDL_GetError();
}

bool closes(const SDL_Event& event, bool escape_closes) {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
           (escape_closes && event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
}

Modifiers modifiers_of(Uint16 state) {
    Modifiers modifiers;
    modifiers.shift = (state & KMOD_SHIFT) != 0;
    modifiers.ctrl = (state & KMOD_CTRL) != 0;
    modifiers.alt = (state & KMOD_ALT) != 0;
    return modifiers;
}

// The name of a key that is no character; null for keys the callbacks do not get.
const char* key_name(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return "LEFT";
        case SDLK_RIGHT:
            return "RIGHT";
        case SDLK_UP:
            return "UP";
        case SDLK_DOWN:
            return "DOWN";
        case SDLK_ESCAPE:
            return "ESCAPE";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "RETURN";
        case SDLK_TAB:
            return "TAB";
        case SDLK_BACKSPACE:
            return "BACKSPACE";
        case SDLK_DELETE:
            return "DELETE";
        case SDLK_HOME:
            return "HOME";
        case SDLK_END:
            return "END";
        case SDLK_PAGEUP:
            return "PAGE_UP";
        case SDLK_PAGEDOWN:
            return "PAGE_DOWN";
        case SDLK_INSERT:
            return "INSERT";
        default:
            break;
    }
    static const char* const function_keys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                "F7", "F8", "F9", "F10", "F11", "F12"};
    if (key >= SDLK_F1 && key <= SDLK_F12) return function_keys[key - SDLK_F1];
    return nullptr;
}

// The key as the callbacks get it: its character, shifted as on a US layout, or its name; empty
// for keys they do not get.
std::string key_text(const SDL_Keysym& keysym) {
    const SDL_Keycode key = keysym.sym;
    // Codes outside printable ASCII need a name. That takes in Tab and Escape below the space,
    // Delete above ~, and SDL's codes for arrows and function keys; the rest, such as accented
    // letters, keypad digits and Shift itself, give an empty text.
    if (key < ' ' || key > '~') {
        const char* name = key_name(key);
        return name ? name : "";
    }
    char c = static_cast<char>(key);
    const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
    if (c >= 'a' && c <= 'z') {
        // Shift and Caps Lock cancel out: either alone gives A, both give a. Caps Lock leaves
        // other characters alone.
        if (shift != ((keysym.mod & KMOD_CAPS) != 0)) c = static_cast<char>(c - 'a' + 'A');
    } else if (shift) {
        static const char plain[] = "`1234567890-=[]\\;',./";
        static const char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
        for (std::size_t i = 0; plain[i] != '\0'; ++i) {
            // The tables pair up by index, 2 with @. No shifted character occurs in plain, so a
            // replaced c is not matched again, and space, in neither, stays as it is.
            if (plain[i] == c) c = shifted[i];
        }
    }
    return std::string(1, c);
}

const char* button_name(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return "LEFT";
        case SDL_BUTTON_MIDDLE:
            return "MIDDLE";
        case SDL_BUTTON_RIGHT:
            return "RIGHT";
        default:
            return nullptr;
    }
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
    // Set before the window is created, because SDL picks the pixel format by them then.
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
                             height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        // A failed first try leads to a second without accumulation bits; only when both fail is
        // window_ null below.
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
    // Sets the size handle compares with, so only a real change gives a reshape event.
    SDL_GL_GetDrawableSize(window->window_, &window->width_, &window->height_);
    // Gives a key pressed before any mouse movement the pointer position SDL has.
    SDL_GetMouseState(&window->pointer_x_, &window->pointer_y_);
    window->modifiers_ = modifiers_of(static_cast<Uint16>(SDL_GetModState()));
    window->last_present_ = SDL_GetTicks64();
    return window;
}

Window::~Window() {
    // The context goes before its window, and both before SDL_Quit; either is null if open failed
    // on the way.
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// Copies the remembered state, so handle must update the pointer and modifiers before calling
// this.
InputEvent Window::input(InputEvent::Kind kind) const {
    InputEvent event;
    event.kind = kind;
    event.x = pointer_x_;
    event.y = pointer_y_;
    event.modifiers = modifiers_;
    return event;
}

void Window::handle(const SDL_Event& event, std::vector<InputEvent>* events) {
    // Overwrites closed_ with each event, so handle must not be called again once it is true; both
    // callers check it first.
    closed_ = closes(event, escape_closes_);
    if (closed_) return;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Kept even for keys that send no event, so that Shift alone reaches the next mouse
            // event.
            modifiers_ = modifiers_of(event.key.keysym.mod);
            const std::string key = key_text(event.key.keysym);
            if (key.empty()) return;
            InputEvent key_event =
                input(event.type == SDL_KEYDOWN ? InputEvent::Kind::key : InputEvent::Kind::key_up);
            key_event.name = key;
            events->push_back(key_event);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const char* button = button_name(event.button.button);
            if (button == nullptr) return;
            pointer_x_ = event.button.x;
            pointer_y_ = event.button.y;
            InputEvent press = input(InputEvent::Kind::mouse);
            press.name = button;
            press.down = event.type == SDL_MOUSEBUTTONDOWN;
            events->push_back(press);
            return;
        }
        case SDL_MOUSEWHEEL: {
            // As GLUT gives it: a press and a release of a wheel button.
            const int steps =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            // A purely horizontal scroll has no y and is dropped. Beyond that only the sign
            // counts: steps of 3 give one press and one release.
            if (steps == 0) return;
            InputEvent press = input(InputEvent::Kind::mouse);
            press.name = steps > 0 ? "WHEEL_UP" : "WHEEL_DOWN";
            for (const bool down : {true, false}) {
                press.down = down;
                events->push_back(press);
            }
            return;
        }
        case SDL_MOUSEMOTION:
            pointer_x_ = event.motion.x;
            pointer_y_ = event.motion.y;
            // state is the mask of buttons held, so a drag is motion and a move without buttons
            // passive_motion.
            events->push_back(input(event.motion.state != 0 ? InputEvent::Kind::motion
                                                            : InputEvent::Kind::passive_motion));
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int width = 0, height = 0;
                SDL_GL_GetDrawableSize(window_, &width, &height);
                if (width == width_ && height == height_) return;
                width_ = width;
                height_ = height;
                // Hides the method input and starts from a blank event: x and y hold the new size
                // here, not the pointer.
                InputEvent input;
                input.kind = InputEvent::Kind::reshape;
                input.x = width;
                input.y = height;
                events->push_back(input);
            }
            return;
        default:
            return;
    }
}

// Empties SDL's queue up to a closing event. On false, *events may still hold the input that came
// before it.
bool Window::handle_events(std::vector<InputEvent>* events) {
    SDL_Event event;
    while (!closed_ && SDL_PollEvent(&event)) handle(event, events);
    return !closed_;
}

bool Window::wait_for_events(std::vector<InputEvent>* events) {
    SDL_Event event;
    // A failed wait also returns false, though closed_ stays false.
    if (closed_ || !SDL_WaitEvent(&event)) return false;
    handle(event, events);
    return handle_events(events);
}

void Window::size(int* width, int* height) {
    SDL_GL_GetDrawableSize(window_, width, height);
}

void Window::present() {
    SDL_GL_SwapWindow(window_);
    // Without a display that waits for the vertical retrace, keep to 60 frames a second.
    const Uint64 elapsed = SDL_GetTicks64() - last_present_;
    // The test keeps the unsigned difference from wrapping: 5 ms elapsed gives a delay of 11, 20
    // ms none.
    if (elapsed < frame_milliseconds) SDL_Delay(static_cast<Uint32>(frame_milliseconds - elapsed));
    last_present_ = SDL_GetTicks64();
}

double Window::seconds() {
    // The clock starts at the first call, which run_frames makes for frame 1, so loading and the
    // main chunk do not count and t starts at about 0.
    if (!started_) {
        start_ = SDL_GetTicks64();
        started_ = true;
    }
    return static_cast<double>(SDL_GetTicks64() - start_) / 1000.0;
}

}  // namespace vantor::host
