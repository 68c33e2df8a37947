// Result tables whose size comes from Lua (a count, a table's length, an image size). They are
// made in protected mode, so a size Lua cannot hold is reported by the caller as its own argument
// error instead of escaping as a memory error.
#pragma once

#include <cstddef>
#include <lua.hpp>

namespace vantor {

// Pushes a new table with room for n results at keys 1..n (fill it with fill_result_table).
// Returns false, with the stack as it was, when Lua cannot make it or n exceeds the keys Lua's
// C interface can address (a 32-bit int). Call it before making temporary arrays: when Lua is
// out of memory altogether it may raise its memory error.
bool try_new_result_table(lua_State* L, std::size_t n);

}  // namespace vantor
