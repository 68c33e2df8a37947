// require "vantor.constants": the library's own reading of constant strings, for Lua tools that
// check or explain them (strict mode, vantor.glu).
//
//   local constants = require "vantor.constants"
//   constants.value('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')  --> 16640, as the gl functions read it
//   constants.value('FOO')                                 --> nil: no name in it
//   constants.name(0x0B71)                                 --> 'DEPTH_TEST', as queries name it
//   constants.unknown('COLOR_BUFFER_BIT,FOO')              --> 'FOO', the first token naming
//   nothing
#include <cmath>
#include <cstdint>
#include <lua.hpp>

#include "constants/constants.h"

namespace {

int constant_value(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const std::uint32_t value = vantor::parse_constant_text(text, length);
    if (value == vantor::CONSTANT_ERROR) {
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, value);
    }
    return 1;
}

int constant_name(lua_State* L) {
    const lua_Number value = luaL_checknumber(L, 1);
    const char* name = nullptr;
    // Only whole values of 32 bits carry a name.
    if (value >= 0 && value <= 4294967295.0 && value == std::floor(value)) {
        name = vantor::constant_name(static_cast<std::uint32_t>(value));
    }
    if (name == nullptr) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, name);
    }
    return 1;
}

int unknown_name(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::size_t start = 0;
    std::size_t token_length = 0;
    if (vantor::find_unknown_name(text, length, &start, &token_length)) {
        lua_pushlstring(L, text + start, token_length);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

const luaL_Reg constant_functions[] = {
    {"value", constant_value},
    {"name", constant_name},
    {"unknown", unknown_name},
    {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_vantor_constants(lua_State* L) {
    lua_newtable(L);
    luaL_register(L, nullptr, constant_functions);
    return 1;
}
