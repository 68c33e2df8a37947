// vantor-run: runs a Lua script with the gl table in a headless GL context, optionally saving the
// colour buffer as a PNG.
#include <cstdio>
#include <lua.hpp>
#include <string>

#include "host/framebuffer.h"
#include "host/gl_context.h"
#include "host/library_loader.h"
#include "host/lua_script.h"
#include "host/png_writer.h"
#include "host/run_options.h"
#include "module/host_lua.h"

namespace {

constexpr int exit_script_error = 1;
constexpr int exit_setup_error = 2;

int fail(int status, const std::string& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "vantor-run: %s\n", line.c_str());
    return status;
}

struct InitCall {
    void (*vantor_init)(Lua*);
    Lua* lua;
};

int call_vantor_init(lua_State* L) {
    auto* call = static_cast<InitCall*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    call->vantor_init(call->lua);
    return 0;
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
            std::printf("%s\n", run_usage);
            return 0;
        case ParseResult::bad_usage:
            return fail(exit_setup_error, error + " (" + run_usage + ")");
        case ParseResult::run:
            break;
    }

    const std::unique_ptr<GlContext> context =
        GlContext::create(options.width, options.height, &error);
    if (!context) return fail(exit_setup_error, "no GL context: " + error);

    if (options.library.empty()) options.library = executable_directory() + "/vantor.so";
    const std::optional<LoadedLibrary> library = load_library(options.library, &error);
    if (!library) return fail(exit_setup_error, error);

    LuaState lua_state;
    lua_State* L = lua_state.state;
    if (L == nullptr) return fail(exit_setup_error, "cannot create a Lua state");
    luaL_openlibs(L);
    if (!set_script_arguments(L, argc, argv, options.script_index, &error)) {
        return fail(exit_setup_error, "cannot set arg: " + error);
    }
    Lua host;
    host.state = L;
    InitCall init{library->vantor_init, &host};
    if (lua_cpcall(L, call_vantor_init, &init) != 0) {
        const char* message = lua_tostring(L, -1);
        return fail(exit_setup_error,
                    std::string("vantor_init failed: ") + (message ? message : "(no message)"));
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

    if (!options.output.empty()) {
        const auto pixels = read_rgba(0, 0, options.width, options.height);
        if (!write_png(options.output, options.width, options.height, pixels, &error)) {
            return fail(exit_setup_error, error);
        }
    }
    std::fflush(stdout);
    return 0;
}
