// Constant names: parsing script strings into GL values and naming values for query results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lua.hpp>

namespace vantor {

// What parse_constant gives when an argument names nothing usable (-2 as a GLint).
inline constexpr std::uint32_t CONSTANT_ERROR = 0xFFFFFFFEu;

// The value of the constant-name argument at `index`: its comma-separated names OR-ed, through
// the constant cache. Reads the argument with lua_tolstring, so a number argument becomes a
// string in place. Commands read their arguments with read_constant (module/conventions.h), the
// check and this parse in one read.
std::uint32_t parse_constant(lua_State* L, int index);

// The value of a string of `length` bytes, read up to its first NUL.
std::uint32_t parse_constant_text(const char* text, std::size_t length);

// Whether a token of the text (read as parse_constant_text reads it) names nothing; if so, the
// first such token is bytes [*start, *start + *token_length).
bool find_unknown_name(const char* text, std::size_t length, std::size_t* start,
                       std::size_t* token_length);

// The first name in table order that carries `value`, or null; and the row of that name, or -1.
const char* constant_name(std::uint32_t value);
int constant_row(std::uint32_t value);

}  // namespace vantor
