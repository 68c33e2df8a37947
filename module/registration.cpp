// The registration list of the gl table, shared by vantor.so and gl.so.
#include "module/registration.h"

#include <cstddef>

#include "constants/constant_cache.h"
#include "module/commands.h"
#include "module/context_hooks.h"
#include "module/conventions.h"

namespace vantor {

// The rows of gl_functions.def, in the order scripts see when they walk the list.
const luaL_Reg gl_functions[] = {
#define GL_FUNCTION(name, forms) {#name, gl::name},
#include "module/gl_functions.def"
#undef GL_FUNCTION
    {nullptr, nullptr},
};

namespace {

const luaL_Reg array_forms[] = {
    {"DrawPixels", gl::array_form::DrawPixels},
    {"ReadPixels", gl::array_form::ReadPixels},
    {"Bitmap", gl::array_form::Bitmap},
    {"TexImage", gl::array_form::TexImage},
    {"TexSubImage", gl::array_form::TexSubImage},
    {"GetTexImage", gl::array_form::GetTexImage},
    {nullptr, nullptr},
};

// Registers `list` into the table on top, each function with the name table below it as its
// environment.
void register_with_names(lua_State* L, const luaL_Reg* list) {
    for (const luaL_Reg* function = list; function->name != nullptr; ++function) {
        lua_pushcfunction(L, function->func);
        lua_pushvalue(L, -3);
        lua_setfenv(L, -2);
        lua_setfield(L, -2, function->name);
    }
}

}  // namespace

void open_gl_table(lua_State* L) {
    find_interpreter_extensions();
    lua_pushcfunction(L, contexts_closed);
    lua_setfield(L, LUA_REGISTRYINDEX, contexts_closed_key);
    // The table, made (or found) and registered as the module and the global; then each
    // function, with the name table as its environment.
    constexpr luaL_Reg no_functions[] = {{nullptr, nullptr}};
    luaL_openlib(L, "gl", no_functions, 0);
    push_constant_names(L);
    lua_pushvalue(L, -2);
    register_with_names(L, gl_functions);
    lua_pop(L, 1);
    // The array forms, where vantor.constants finds them for vantor.ffi.
    lua_newtable(L);
    register_with_names(L, array_forms);
    lua_setfield(L, LUA_REGISTRYINDEX, array_forms_key);
    lua_pop(L, 1);
}

}  // namespace vantor
