/*
 * Loads and calls a Lua script, sets up its arguments and calls its global functions, turning
 * errors caught by protected calls into a status and a message. Setup work goes through lua_cpcall
 * with a struct of parameters, while scripts and callbacks go through lua_pcall with add_traceback
 * as the handler. set_script_arguments has to come before run_script if the script is to see arg.
 * The public functions leave the stack at the height they found it.
 */
#include "host/lua_script.h"

#include "module/host_lua.h"

namespace vantor::host {

namespace {

struct ArgumentList {
    int argc;
    char** argv;
    int script_index;
};

// Runs under lua_cpcall, so running out of memory here ends in an error code rather than a panic.
// With argc 4 and script_index 1, argv fills arg[-1] to arg[2]: two array slots for 1 and 2, two
// hash slots for -1 and 0.
int push_arguments_table(lua_State* L) {
    const auto* list = static_cast<const ArgumentList*>(lua_touserdata(L, 1));
    lua_createtable(L, list->argc - list->script_index - 1, list->script_index + 1);
    for (int i = 0; i < list->argc; ++i) {
        lua_pushstring(L, list->argv[i]);
        lua_rawseti(L, -2, i - list->script_index);
    }
    lua_setglobal(L, "arg");
    return 0;
}

// Message handler: appends the traceback to a string message, as the lua interpreter does.
int add_traceback(lua_State* L) {
    // An error value that is neither a string nor a number passes unchanged, as does a message
    // when the script has removed debug or debug.traceback.
    if (!lua_isstring(L, 1)) return 1;
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    // Level 2 starts the trace past this handler, at what was running when the error arose.
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

std::string error_text(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    std::string message =
        text ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    // The pointer from lua_tostring holds only while the value is on the stack, so the text is
    // copied before the pop.
    lua_pop(L, 1);
    return message;
}

// lua_cpcall passes on a single pointer, so both values travel in this struct.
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

}  // namespace

bool open_library(lua_State* L, void (*vantor_init)(Lua*), std::string* error) {
    Lua host;
    host.state = L;
    InitCall init{vantor_init, &host};
    if (lua_cpcall(L, call_vantor_init, &init) == 0) return true;
    const char* message = lua_tostring(L, -1);
    *error = message != nullptr ? message : "(no message)";
    lua_pop(L, 1);
    return false;
}

bool set_script_arguments(lua_State* L, int argc, char** argv, int script_index,
                          std::string* error) {
    ArgumentList list{argc, argv, script_index};
    if (lua_cpcall(L, push_arguments_table, &list) != 0) {
        *error = error_text(L);
        return false;
    }
    return true;
}

ScriptStatus run_script(lua_State* L, int argc, char** argv, int script_index,
                        std::string* message) {
    const std::string script = argv[script_index];
    // The handler goes in below the chunk, so its absolute index stays valid while arguments are
    // pushed above it.
    lua_pushcfunction(L, add_traceback);
    const int handler = lua_gettop(L);
    const int status = luaL_loadfile(L, script == "-" ? nullptr : script.c_str());
    if (status != 0) {
        *message = error_text(L);
        // error_text has already popped the message; this pops the handler.
        lua_pop(L, 1);
        return status == LUA_ERRFILE ? ScriptStatus::cannot_open : ScriptStatus::failed;
    }
    const int script_arguments = argc - script_index - 1;
    if (!lua_checkstack(L, script_arguments)) {
        lua_pop(L, 2);
        *message = "too many arguments to script";
        return ScriptStatus::failed;
    }
    for (int i = script_index + 1; i < argc; ++i) lua_pushstring(L, argv[i]);
    const bool ran = lua_pcall(L, script_arguments, 0, handler) == 0;
    if (!ran) *message = error_text(L);
    lua_pop(L, 1);
    return ran ? ScriptStatus::ok : ScriptStatus::failed;
}

bool has_frame_function(lua_State* L) {
    return has_global_function(L, "frame");
}

bool has_global_function(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    const bool is_function = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return is_function;
}

bool call_global(lua_State* L, const char* name,
                 const std::vector<std::variant<double, std::string>>& arguments,
                 std::string* message) {
    const int count = static_cast<int>(arguments.size());
    // Two slots more than the arguments need, for the handler and the function.
    if (!lua_checkstack(L, count + 2)) {
        *message = "no room on the Lua stack to call " + std::string(name);
        return false;
    }
    lua_pushcfunction(L, add_traceback);
    const int handler = lua_gettop(L);
    // A missing global pushes nil, and lua_pcall then reports the failed call like any other
    // error.
    lua_getglobal(L, name);
    for (const auto& argument : arguments) {
        if (const double* number = std::get_if<double>(&argument)) {
            lua_pushnumber(L, *number);
        } else {
            const std::string& text = std::get<std::string>(argument);
            lua_pushlstring(L, text.data(), text.size());
        }
    }
    const bool ran = lua_pcall(L, count, 0, handler) == 0;
    if (!ran) *message = error_text(L);
    lua_pop(L, 1);
    return ran;
}

bool call_frame(lua_State* L, int frame, double seconds, std::string* message) {
    return call_global(L, "frame", {static_cast<double>(frame), seconds}, message);
}

}  // namespace vantor::host
