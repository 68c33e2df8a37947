// vantor-run: runs a Lua script with the gl table in a headless GL context (or a window), then
// calls its frame(i, t) once or for each frame asked for, optionally saving the colour buffer as
// PNGs.
#include <sys/stat.h>

#include <cstdio>
#include <lua.hpp>
#include <string>
#include <vector>

#include "host/frame_output.h"
#include "host/framebuffer.h"
#include "host/gl_context.h"
#include "host/image_module.h"
#include "host/library_loader.h"
#include "host/lua_script.h"
#include "host/modes.h"
#include "host/png_writer.h"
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

    bool still_open() {
#ifdef VANTOR_WITH_WINDOW
        return window ? window->handle_events() : true;
#else
        return true;
#endif
    }
    void present() {
#ifdef VANTOR_WITH_WINDOW
        if (window) window->present();
#endif
    }
    void wait_until_closed() {
#ifdef VANTOR_WITH_WINDOW
        if (window) window->wait_until_closed();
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
bool write_frame(vantor::host::GlContext* own, const vantor::host::RunOptions& options, int frame,
                 std::string* error) {
    std::vector<std::uint8_t> pixels;
    if (own == nullptr) {
        pixels = vantor::host::read_rgba(0, 0, options.width, options.height);
    } else {
        const vantor::host::TemporarilyCurrent current(*own, error);
        if (!current.ok()) return false;
        pixels = vantor::host::read_rgba(0, 0, options.width, options.height);
    }
    if (!options.alpha) vantor::host::make_opaque(pixels);
    return vantor::host::write_png(output_path(options, frame), options.width, options.height,
                                   pixels, error);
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

    if (options.library.empty()) options.library = default_library();
    const std::optional<LoadedLibrary> library = load_library(options.library, &error);
    if (!library) return fail(exit_setup_error, error);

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
    if (has_frame) {
        // N frames with --frames N; in a window without it, until the window is closed; else one.
        const int last = options.frames > 0 ? options.frames : options.window ? 0 : 1;
        for (int i = 1; (last == 0 || i <= last) && surface.still_open(); ++i) {
            const double seconds = surface.seconds(i);
            mark_frame(L, i, seconds);
            if (!call_frame(L, i, seconds, &message)) {
                return fail(exit_script_error, message);
            }
            if (!options.output.empty() &&
                !write_frame(surface.headless.get(), options, i, &error)) {
                return fail(exit_output_error, error);
            }
            surface.present();
        }
        if (!check_script_end(L, &message)) return fail(exit_script_error, message);
    } else {
        if (!check_script_end(L, &message)) return fail(exit_script_error, message);
        if (!options.output.empty() && !write_frame(surface.headless.get(), options, 1, &error)) {
            return fail(exit_output_error, error);
        }
        if (options.window) {
            surface.present();
            surface.wait_until_closed();
        }
    }
    std::fflush(stdout);
    return 0;
}
