#include <cstdint>

#include "module/conventions.h"

namespace vantor {
namespace {

int create_result_table(lua_State* L) {
    lua_createtable(L, static_cast<int>(lua_tonumber(L, 1)), 0);
    return 1;
}

}  // namespace

bool try_new_result_table(lua_State* L, std::size_t n) {
    // A small table fails only when Lua is out of memory altogether; its memory error then
    // stands, and the protected call is saved.
    constexpr std::size_t small = 256;
    if (n <= small) {
        lua_createtable(L, static_cast<int>(n), 0);
        return true;
    }
    if (n > static_cast<std::size_t>(INT32_MAX)) return false;
    lua_pushcfunction(L, create_result_table);
    lua_pushnumber(L, static_cast<lua_Number>(n));
    if (lua_pcall(L, 1, 1, 0) != 0) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool make_result(lua_State* L) {
    if (lua_pcall(L, 1, 1, 0) == 0) return true;
    lua_pop(L, 1);
    return false;
}

void make_string(lua_State* L, const PendingResult& pending) {
    lua_pushlstring(L, static_cast<const char*>(pending.data), pending.count);
}

}  // namespace vantor
