// vantor-run: runs a Lua script with the gl table in a headless GL context (or a window), then
// calls its frame(i, t) once or for each frame asked for, with its input callbacks called for
// the replayed events and the window's, optionally saving the colour buffer as PNGs.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <lua.hpp>
#include <string>
#include <vector>

#include "host/callbacks.h"
#include "host/frame_output.h"
#include "host/framebuffer.h"
#include "host/gl_context.h"
#include "host/image_module.h"
#include "host/library_loader.h"
#include "host/lua_script.h"
#include "host/modes.h"
#include "host/png_writer.h"
#include "host/progress.h"
#include "host/run_options.h"
#ifdef VANTOR_WITH_WINDOW
#include "host/window.h"
#endif

namespace {

constexpr int exit_script_error = 1;
constexpr int exit_setup_error = 2;
constexpr int exit_output_error = 3;

int fail(int status, const std::string& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "vantor-run: %s\n", line.c_str());
    return status;
}

// Where the frames are drawn: the headless pbuffer, or a window when one is open.
struct Surface {
    std::unique_ptr<vantor::host::GlContext> headless;
#ifdef VANTOR_WITH_WINDOW
    std::unique_ptr<vantor::host::Window> window;
#endif

    int width = 0;
    int height = 0;

    // Handles the window's pending events, adding those for the callbacks to *events; false once
    // it has been closed.
    bool still_open([[maybe_unused]] std::vector<vantor::host::InputEvent>* events) {
#ifdef VANTOR_WITH_WINDOW
        return window ? window->handle_events(events) : true;
#else
        return true;
#endif
    }
    // Waits for the window's next events; false once it has been closed, and headless.
    bool wait_for_events([[maybe_unused]] std::vector<vantor::host::InputEvent>* events) {
#ifdef VANTOR_WITH_WINDOW
        return window && window->wait_for_events(events);
#else
        return false;
#endif
    }
    void set_escape_closes([[maybe_unused]] bool closes) {
#ifdef VANTOR_WITH_WINDOW
        if (window) window->set_escape_closes(closes);
#endif
    }
    // The size of the frame: the window's, which can change, or the context's.
    void size(int* frame_width, int* frame_height) {
        *frame_width = width;
        *frame_height = height;
#ifdef VANTOR_WITH_WINDOW
        if (window) window->size(frame_width, frame_height);
#endif
    }
    void present() {
#ifdef VANTOR_WITH_WINDOW
        if (window) window->present();
#endif
    }
    // The t of frame i: seconds since the first frame, in a window, or headless as if at 60 a
    // second.
    double seconds(int frame) {
#ifdef VANTOR_WITH_WINDOW
        if (window) return window->seconds();
#endif
        return (frame - 1) / 60.0;
    }
};

bool is_file(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// vantor.so beside the runner (a build), else where the installed runner's plugin lies.
std::string default_library() {
    const std::string directory = vantor::host::executable_directory();
    const std::string beside = directory + "/vantor.so";
    const std::string installed = VANTOR_RUNNER_PLUGIN_PATH;
    if (is_file(beside) || installed.empty()) return beside;
    return installed[0] == '/' ? installed : directory + "/" + installed;
}

// The PNG of frame i: the plain --output name for a single image, else the pattern's name.
std::string output_path(const vantor::host::RunOptions& options, int frame) {
    const bool numbered = options.frames > 0 || options.window;
    return numbered ? vantor::host::frame_output_path(options.output, frame) : options.output;
}

// The frame of the runner's own context (of the window's, if none), whichever context the script
// left current.
bool write_frame(Surface& surface, const vantor::host::RunOptions& options, int frame,
                 std::string* error) {
    int width = 0, height = 0;
    surface.size(&width, &height);
    std::vector<std::uint8_t> pixels;
    if (surface.headless == nullptr) {
        pixels = vantor::host::read_rgba(0, 0, width, height);
    } else {
        const vantor::host::TemporarilyCurrent current(*surface.headless, error);
        if (!current.ok()) return false;
        pixels = vantor::host::read_rgba(0, 0, width, height);
    }
    if (!options.alpha) vantor::host::make_opaque(pixels);
    return vantor::host::write_png(output_path(options, frame), width, height, pixels, error);
}

// "frame 3 (t = 0.033333333333333)", t as Lua prints it.
std::string frame_label(int frame, double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "frame %d (t = %.14g)", frame, seconds);
    return text;
}

vantor::host::InputEvent reshape_event(Surface& surface) {
    vantor::host::InputEvent event;
    event.kind = vantor::host::InputEvent::Kind::reshape;
    surface.size(&event.x, &event.y);
    return event;
}

// Calls the callbacks for the events; on an error returns false with *message saying where.
bool deliver(vantor::host::Callbacks& callbacks,
             const std::vector<vantor::host::InputEvent>& events, const std::string& where,
             std::string* message) {
    for (const vantor::host::InputEvent& event : events) {
        if (!callbacks.deliver(event, message)) {
            *message = where + ", " + *message;
            return false;
        }
    }
    return true;
}

struct Outcome {
    int status = 0;  // the exit status; 0: go on
    std::string message;
};

// Calls frame(i, t) for each frame, the callbacks before it, and writes each PNG. `events` are
// the replayed ones, in the order of their frames.
Outcome run_frames(lua_State* L, Surface& surface, vantor::host::Callbacks& callbacks,
                   const vantor::host::RunOptions& options,
                   const std::vector<vantor::host::InputEvent>& events) {
    using vantor::host::InputEvent;
    // N frames with --frames N; in a window without it, until the window is closed; else one.
    const int last = options.frames > 0 ? options.frames : options.window ? 0 : 1;
    const bool counted = options.frames > 0 || options.window;
    vantor::host::Progress progress(counted && !options.trace && vantor::host::stderr_is_terminal(),
                                    options.frames);
    std::vector<InputEvent> window_events;
    std::size_t next_event = 0;
    std::string message;
    for (int i = 1; last == 0 || i <= last; ++i) {
        window_events.clear();
        if (!surface.still_open(&window_events)) break;
        const double seconds = surface.seconds(i);
        const std::string label = frame_label(i, seconds);
        std::vector<InputEvent> due;
        if (i == 1) due.push_back(reshape_event(surface));
        for (; next_event < events.size() && events[next_event].frame == i; ++next_event) {
            due.push_back(events[next_event]);
        }
        due.insert(due.end(), window_events.begin(), window_events.end());
        if (!deliver(callbacks, due, "before " + label, &message)) {
            progress.finish();
            return {exit_script_error, message};
        }
        vantor::host::mark_frame(L, i, seconds);
        if (!vantor::host::call_frame(L, i, seconds, &message)) {
            progress.finish();
            return {exit_script_error, label + ": " + message};
        }
        std::string error;
        if (!options.output.empty() && !write_frame(surface, options, i, &error)) {
            progress.finish();
            return {exit_output_error, error};
        }
        surface.present();
        progress.frame_done(i);
    }
    progress.finish();
    return {};
}

struct LuaState {
    lua_State* state = luaL_newstate();
    LuaState() = default;
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;
    ~LuaState() {
        if (state) lua_close(state);
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace vantor::host;

    RunOptions options;
    std::string error;
    switch (parse_run_options(argc, argv, &options, &error)) {
        case ParseResult::help:
            std::printf("%s\n", run_help);
            return 0;
        case ParseResult::version:
            std::printf("vantor-run %s\n", VANTOR_VERSION);
            return 0;
        case ParseResult::bad_usage:
            return fail(exit_setup_error, error + " (" + run_usage + ")");
        case ParseResult::run:
            break;
    }
    if (!options.output.empty() && !check_writable(output_path(options, 1), &error)) {
        return fail(exit_setup_error, error);
    }

    Surface surface;
    if (options.window) {
#ifdef VANTOR_WITH_WINDOW
        surface.window =
            Window::open(options.width, options.height,
                         std::string("vantor-run ") + argv[options.script_index], &error);
        if (!surface.window) return fail(exit_setup_error, "cannot open a window: " + error);
#endif
    } else {
        surface.headless = GlContext::create(options.width, options.height, &error);
        if (!surface.headless) return fail(exit_setup_error, "no GL context: " + error);
    }
    surface.width = options.width;
    surface.height = options.height;

    if (options.library.empty()) options.library = default_library();
    const std::optional<LoadedLibrary> library = load_library(options.library, &error);
    if (!library) return fail(exit_setup_error, error);

    // Before the Lua state, so that it outlives the script's modifiers(), which reads it.
    std::unique_ptr<Callbacks> callbacks;
    LuaState lua_state;
    lua_State* L = lua_state.state;
    if (L == nullptr) return fail(exit_setup_error, "cannot create a Lua state");
    luaL_openlibs(L);
    if (!set_script_arguments(L, argc, argv, options.script_index, &error)) {
        return fail(exit_setup_error, "cannot set arg: " + error);
    }
    if (!vantor::host::open_library(L, library->vantor_init, &error)) {
        return fail(exit_setup_error, "vantor_init failed: " + error);
    }
    if (!vantor::host::preload_image_module(L, &error)) {
        return fail(exit_setup_error, "cannot preload: " + error);
    }
    if (!preload_modules(L, &error)) return fail(exit_setup_error, "cannot preload: " + error);
    callbacks = Callbacks::install(L, &error);
    if (!callbacks) return fail(exit_setup_error, "cannot set modifiers: " + error);
    if ((options.strict && !require_module(L, "vantor.strict", &error)) ||
        (options.trace && !require_module(L, "vantor.trace", &error))) {
        return fail(exit_setup_error, "cannot set up the modes: " + error);
    }

    std::string message;
    switch (run_script(L, argc, argv, options.script_index, &message)) {
        case ScriptStatus::cannot_open:
            return fail(exit_setup_error, message);
        case ScriptStatus::failed:
            return fail(exit_script_error, message);
        case ScriptStatus::ok:
            break;
    }

    const bool has_frame = has_frame_function(L);
    if (options.frames > 0 && !has_frame) {
        return fail(exit_script_error,
                    "--frames: the script defines no global function frame(i, t)");
    }
    // A script that takes keys gets Escape as one; it ends the run with os.exit.
    surface.set_escape_closes(!has_global_function(L, "key"));
    std::vector<InputEvent> events = options.events;
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    if (has_frame) {
        const Outcome outcome = run_frames(L, surface, *callbacks, options, events);
        if (outcome.status != 0) return fail(outcome.status, outcome.message);
        if (!check_script_end(L, &message)) return fail(exit_script_error, message);
    } else {
        // The main chunk's picture, after the callbacks; in a window they go on being called.
        events.insert(events.begin(), reshape_event(surface));
        if (!deliver(*callbacks, events, "after the main chunk", &message)) {
            return fail(exit_script_error, message);
        }
        if (!check_script_end(L, &message)) return fail(exit_script_error, message);
        if (!options.output.empty() && !write_frame(surface, options, 1, &error)) {
            return fail(exit_output_error, error);
        }
        if (options.window) {
            surface.present();
            std::vector<InputEvent> window_events;
            while (surface.wait_for_events(&window_events)) {
                if (!deliver(*callbacks, window_events, "after the main chunk", &message)) {
                    return fail(exit_script_error, message);
                }
                window_events.clear();
            }
        }
    }
    std::fflush(stdout);
    return 0;
}
