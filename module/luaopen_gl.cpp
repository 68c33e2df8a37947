// gl.so's one entry point, for require "gl" in a stand-alone interpreter whose process already
// has a GL context current. Like the host entry points it fills package.loaded.gl (or makes it)
// and sets the global gl, so scripts written for a host run unchanged.
#include <GL/gl.h>

#include <lua.hpp>

#include "module/registration.h"

namespace {

// Under require, package.loaded.gl holds require's marker while the module loads (a light
// userdata in Lua 5.1, a special number in LuaJIT). Cleared, a later require after opening a
// context loads the module again instead of reporting a previous error. A table is a gl table
// already there and stays.
void forget_loading(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "gl");
        const bool marker = !lua_isnil(L, -1) && !lua_istable(L, -1);
        lua_pop(L, 1);
        if (marker) {
            lua_pushnil(L);
            lua_setfield(L, -2, "gl");
        }
    }
    lua_pop(L, 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_gl(lua_State* L) {
    // With no context current, GL answers every query with nothing and ignores every command.
    if (glGetString(GL_VERSION) == nullptr) {
        forget_loading(L);
        return luaL_error(L,
                          "require 'gl': no GL context is current; open one first with "
                          "require('vantor.headless').open(width, height), or make a window's "
                          "GL context current");
    }
    vantor::open_gl_table(L);
    return 1;
}
