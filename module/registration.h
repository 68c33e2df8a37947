// The registration list of the gl table, linked into both vantor.so and gl.so.
#pragma once

#include <lua.hpp>

namespace vantor {
extern const luaL_Reg gl_functions[];

// The gl table of gl_functions, registered as luaL_openlib registers "gl", each function with
// the state's table of constant names as its environment; leaves the table on the stack.
void open_gl_table(lua_State* L);
}  // namespace vantor
