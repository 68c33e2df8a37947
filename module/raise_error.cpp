/*
 * Raises Lua errors, passing the message through "%s" so percent signs stay text.
 */
#include "module/conventions.h"

namespace vantor {

void raise_error(lua_State* L, const char* message) {
    luaL_error(L, "%s", message);
    __builtin_unreachable();
}

}  // namespace vantor
