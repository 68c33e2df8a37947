// What the vertex-array and the selection and feedback commands share: the selection and
// feedback buffers the module holds (read back by GetPointer), and result tables made in
// protected mode, so that a table too large to be had is reported as the function's argument
// error instead of Lua's memory error.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

#include "module/conventions.h"

namespace vantor {

// An array the module holds for GL, as GL's pointer to it and its number of values.
struct HeldValues {
    const void* data = nullptr;
    std::size_t count = 0;
};

// The selection buffer (32-bit unsigned values) and the feedback buffer (floats) GL was last
// handed and accepted; empty before the first accepted call.
HeldValues held_select_buffer();
HeldValues held_feedback_buffer();

// The GL calls of the gl functions that open and close a primitive or change which client arrays
// GL reads. Between Begin and End GL answers no query, so what the enabled arrays hold is read
// just before glBegin, for ArrayElement to check against; changing client-array state through
// the module makes that reading stale.
void begin_primitive(GLenum mode);
void end_primitive();
void enable_client_state(GLenum array);
void disable_client_state(GLenum array);
void pop_client_attrib();

namespace detail {

// Registry key under which the protected call leaves its table.
inline char result_table_key;

inline int make_result_table(lua_State* L) {
    const std::size_t count = *static_cast<const std::size_t*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, &result_table_key);
    new_result_table(L, count);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace detail

// Pushes a new table made for `count` results (fill it with fill_result_table), or returns false
// with nothing pushed when Lua cannot make it. Making the table may run a garbage-collection
// step and with it a script's finalizers, which may call gl functions: module state looked at
// before this call must be looked at again after it.
inline bool try_new_result_table(lua_State* L, std::size_t count) {
    if (count > static_cast<std::size_t>(INT32_MAX)) return false;
    if (lua_cpcall(L, detail::make_result_table, &count) != 0) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushlightuserdata(L, &detail::result_table_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // Clearing a key that is present does not allocate.
    lua_pushlightuserdata(L, &detail::result_table_key);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}

}  // namespace vantor
