// The library's three exported entry points and its registration list.
#pragma once

#include <lua.hpp>

class Lua;

namespace vantor {
extern const luaL_Reg gl_functions[];
extern bool module_opened;
}  // namespace vantor

__attribute__((visibility("default"))) int luaopen_opengl(Lua* lua);
extern "C" __attribute__((visibility("default"))) void init_plugin(Lua* lua);
extern "C" __attribute__((visibility("default"))) void vantor_init(Lua* lua);
