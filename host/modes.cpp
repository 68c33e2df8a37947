#include "host/modes.h"

#include <cstdio>

#include "constants/constants.h"
#include "host/modes_source.h"

namespace vantor::host {

namespace {

struct ModeFlags {
    bool strict;
    bool trace;
};

int write_line(lua_State* L) {
    std::size_t length = 0;
    const char* line = luaL_checklstring(L, 1, &length);
    std::fwrite(line, 1, length, stderr);
    std::fputc('\n', stderr);
    return 0;
}

// The value the library reads from a constant string, or nil where it reads none.
int constant_value(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const std::uint32_t value = parse_constant_text(text, length);
    if (value == CONSTANT_ERROR) {
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, value);
    }
    return 1;
}

int run_modes_chunk(lua_State* L) {
    const auto* flags = static_cast<const ModeFlags*>(lua_touserdata(L, 1));
    if (luaL_loadbuffer(L, modes_source, sizeof modes_source - 1, "=vantor-run modes") != 0) {
        lua_error(L);
    }
    lua_getglobal(L, "gl");
    if (!lua_istable(L, -1)) luaL_error(L, "no gl table to wrap");
    lua_pushboolean(L, flags->strict);
    lua_pushboolean(L, flags->trace);
    lua_pushcfunction(L, write_line);
    lua_pushcfunction(L, constant_value);
    lua_call(L, 5, 0);
    return 0;
}

}  // namespace

bool install_modes(lua_State* L, bool strict, bool trace, std::string* error) {
    ModeFlags flags{strict, trace};
    if (lua_cpcall(L, run_modes_chunk, &flags) == 0) return true;
    const char* message = lua_tostring(L, -1);
    *error = message ? message : "(no message)";
    lua_pop(L, 1);
    return false;
}

}  // namespace vantor::host
