// The registration list of the gl table, linked into both vantor.so and gl.so.
#pragma once

#include <lua.hpp>

namespace vantor {
extern const luaL_Reg gl_functions[];
}  // namespace vantor
