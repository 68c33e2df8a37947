// Every Lua-callable function of the gl table, named as in Lua: the rows of gl_functions.def.
#pragma once

#include <lua.hpp>

namespace vantor::gl {

#define GL_FUNCTION(name, forms) int name(lua_State* L);
#include "module/gl_functions.def"
#undef GL_FUNCTION

// The image commands' array forms, for vantor.ffi (commands/image_sources.h), in the registry
// table at vantor::array_forms_key by these names.
namespace array_form {
int DrawPixels(lua_State* L);
int ReadPixels(lua_State* L);
int Bitmap(lua_State* L);
int TexImage(lua_State* L);
int TexSubImage(lua_State* L);
int GetTexImage(lua_State* L);
}  // namespace array_form

}  // namespace vantor::gl
