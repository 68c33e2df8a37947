// Every Lua-callable function of the gl table, named as in Lua: the rows of gl_functions.def.
#pragma once

#include <lua.hpp>

namespace vantor::gl {

#define GL_FUNCTION(name, forms) int name(lua_State* L);
#include "module/gl_functions.def"
#undef GL_FUNCTION

}  // namespace vantor::gl
