/*
 * Makes the embedded Lua modules and vantor.constants available to require, and calls the finish
 * and frame functions of vantor.modes. Each public function does its Lua work in a C function
 * under lua_cpcall, so an error raised there comes back as a status. Once preload_modules has run,
 * require finds the modules by name; check_script_end and mark_frame call nothing when
 * vantor.modes is not loaded.
 */
#include "host/modes.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "host/embedded_modules.h"

extern "C" int luaopen_vantor_constants(lua_State* L);

namespace vantor::host {

namespace {

// package.preload loader of an embedded module; upvalue 1 is its index in embedded_modules.
int load_embedded_module(lua_State* L) {
    const EmbeddedModule& module =
        embedded_modules[static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(1)))];
    if (luaL_loadbuffer(L, module.source, std::char_traits<char>::length(module.source),
                        module.chunkname) != 0) {
        lua_error(L);
    }
    // The module gets its name as its argument (...), as with require's own loaders; its one
    // result goes back to require.
    lua_pushstring(L, module.name);
    lua_call(L, 1, 1);
    return 1;
}

int set_preloads(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    if (!lua_istable(L, -1)) luaL_error(L, "no package.preload");
    for (std::size_t i = 0; i < std::size(embedded_modules); ++i) {
        // Only the index is stored; the source is compiled when the module is first required.
        lua_pushinteger(L, static_cast<lua_Integer>(i));
        lua_pushcclosure(L, load_embedded_module, 1);
        lua_setfield(L, -2, embedded_modules[i].name);
    }
    lua_pushcfunction(L, luaopen_vantor_constants);
    lua_setfield(L, -2, "vantor.constants");
    return 0;
}

int call_require(lua_State* L) {
    const char* name = static_cast<const char*>(lua_touserdata(L, 1));
    lua_getglobal(L, "require");
    // Copied into a Lua string inside the protected call, since that may run out of memory.
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
    return 0;
}

// Pushes vantor.modes' function `name` if the module is loaded, else nothing; returns whether
// it pushed one.
bool push_modes_function(lua_State* L, const char* name) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getfield(L, -1, "vantor.modes");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 3);
        return false;
    }
    lua_getfield(L, -1, name);
    // The stack holds package, loaded, the module and the function: the function takes the place
    // of package and the pop drops the two above it, leaving one value.
    lua_replace(L, -4);
    lua_pop(L, 2);
    return true;
}

int call_finish(lua_State* L) {
    if (push_modes_function(L, "finish")) lua_call(L, 0, 0);
    return 0;
}

struct FrameStart {
    int frame;
    double seconds;
};

int call_frame_marker(lua_State* L) {
    const auto* start = static_cast<const FrameStart*>(lua_touserdata(L, 1));
    if (push_modes_function(L, "frame")) {
        lua_pushinteger(L, start->frame);
        lua_pushnumber(L, start->seconds);
        lua_call(L, 2, 0);
    }
    return 0;
}

std::string pop_message(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    std::string message = text ? text : "(no message)";
    lua_pop(L, 1);
    return message;
}

}  // namespace

bool preload_modules(lua_State* L, std::string* error) {
    if (lua_cpcall(L, set_preloads, nullptr) == 0) return true;
    *error = pop_message(L);
    return false;
}

bool require_module(lua_State* L, const char* name, std::string* error) {
    if (lua_cpcall(L, call_require, const_cast<char*>(name)) == 0) return true;
    *error = pop_message(L);
    return false;
}

bool check_script_end(lua_State* L, std::string* message) {
    if (lua_cpcall(L, call_finish, nullptr) == 0) return true;
    *message = pop_message(L);
    return false;
}

void mark_frame(lua_State* L, int frame, double seconds) {
    FrameStart start{frame, seconds};
    // An error from the marker is dropped, so it does not stop the caller; the pop removes its
    // message.
    if (lua_cpcall(L, call_frame_marker, &start) != 0) lua_pop(L, 1);
}

}  // namespace vantor::host
