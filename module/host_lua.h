// The host's Lua object as the library sees it: the interpreter state is its second field.
#pragma once

#include <lua.hpp>

class Lua {
  public:
    void* host_data = nullptr;  // owned by the host; never read by the library
    lua_State* state = nullptr;
};
