// The registration list of the gl table, linked into both vantor.so and gl.so.
#pragma once

#include <lua.hpp>

namespace vantor {
extern const luaL_Reg gl_functions[];

// luaL_openlib of gl_functions under "gl", each function with the state's table of constant
// names as its upvalue; leaves the table on the stack.
void open_gl_table(lua_State* L);
}  // namespace vantor
