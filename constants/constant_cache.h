// A Lua state's cache of the constant strings its scripts pass and of the name strings queries
// return. The gl functions of a state share it as their two upvalues:
//   1. a userdata of slots, each the address of a string's bytes (as lua_tolstring gives them)
//      and the value parse_constant_text gives for them;
//   2. a table that anchors the string of each slot (keys 1..cache_slots), so that an address
//      in a slot is that string's for as long as the slot holds it and equal addresses mean the
//      same bytes, and the name string of each row of the constant table (keys after those).
// The cache is bounded, belongs to one Lua state (so states on other threads have their own),
// and changes no result: a hit gives what parsing the same bytes gives. A function called
// without the upvalues (by a C caller holding the bare function) parses every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lua.hpp>

#include "constants/constants.h"

namespace vantor {

inline constexpr std::size_t cache_slots = 256;

struct ConstantCache {
    struct Slot {
        const char* text;
        std::uint32_t value;
    };
    Slot slots[cache_slots];
};

inline ConstantCache* constant_cache(lua_State* L) {
    return static_cast<ConstantCache*>(lua_touserdata(L, lua_upvalueindex(1)));
}

inline std::size_t cache_slot(const char* text) {
    const auto address = reinterpret_cast<std::uintptr_t>(text) >> 4;
    return (address ^ (address >> 8)) & (cache_slots - 1);
}

// Parses the string at `index`, whose bytes lua_tolstring gave, and remembers it. The stores
// make no allocation (the anchor table is made with room for every key), so no finalizer runs.
std::uint32_t parse_and_remember(lua_State* L, ConstantCache* cache, int index, const char* text,
                                 std::size_t length);

// As parse_constant_text for the string at `index`, whose bytes lua_tolstring gave, through the
// cache of the running function (constant_cache(L), which may be null).
inline std::uint32_t parse_argument_text(lua_State* L, ConstantCache* cache, int index,
                                         const char* text, std::size_t length) {
    if (cache != nullptr) {
        const ConstantCache::Slot& slot = cache->slots[cache_slot(text)];
        if (slot.text == text) return slot.value;
    }
    return parse_and_remember(L, cache, index, text, length);
}

// Reads the constant-name argument at `index` once: false where it fails the check (lua_tolstring
// answers exactly where lua_isstring does), else `value` is its parse.
inline bool read_constant(lua_State* L, ConstantCache* cache, int index, std::uint32_t& value) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (text == nullptr) return false;
    value = parse_argument_text(L, cache, index, text, length);
    return true;
}

// Pushes the first name in table order that carries `value`, or nil.
void push_constant_name(lua_State* L, std::uint32_t value);

// Pushes the two upvalues of the gl functions of a new state; may raise a memory error.
void push_constant_cache(lua_State* L);

}  // namespace vantor
