/*
 * Both functions raise a Lua error with a source position in front and do not return.
 */
#include "module/conventions.h"

namespace vantor {

void raise_error(lua_State* L, const char* message) {
    // Passing message through "%s" keeps its percent signs literal.
    luaL_error(L, "%s", message);
    __builtin_unreachable();
}

void raise_error_at(lua_State* L, int level, const char* message) {
    luaL_where(L, level);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    lua_error(L);
    __builtin_unreachable();
}

}  // namespace vantor
