// The Lua values the fuzz driver passes as arguments, as a small tree that can be pushed onto a
// Lua stack and written out as Lua source (for reproducers).
#pragma once

#include <cstddef>
#include <lua.hpp>
#include <string>
#include <vector>

namespace vantor::fuzz {

struct Value {
    enum class Kind : unsigned char {
        nil,
        boolean,
        number,
        string,
        table,         // elements 1..n; a nil element is a hole
        sequence,      // a generated table of `count` elements, see Fill
        lua_function,  // function() end
        c_function,    // print
        coroutine,     // coroutine.create(function() end)
        userdata,      // io.stdout
    };
    // How a sequence's element i (1-based) is made.
    enum class Fill : unsigned char {
        index,  // i
        zero,   // 0
        half,   // 0.5
        mixed,  // i, with every 7th a string and every 11th a boolean
        rows,   // a table of row_length numbers, all i
    };

    Kind kind = Kind::nil;
    bool boolean = false;
    Fill fill = Fill::index;
    double number = 0;
    std::size_t count = 0;        // sequence
    std::size_t row_length = 0;   // sequence of rows
    std::string text;             // string (may hold NULs)
    std::vector<Value> elements;  // table

    static Value nil() { return Value{}; }
    static Value of_boolean(bool value);
    static Value of_number(double value);
    static Value of_string(std::string value);
    static Value of_table(std::vector<Value> elements);
    static Value of_sequence(std::size_t count, Fill fill, std::size_t row_length = 0);
    static Value of_kind(Kind kind);
};

// Pushes the value. May raise a Lua memory error: call it only where that is caught.
void push_value(lua_State* L, const Value& value);

// A Lua expression that makes the value.
std::string lua_source(const Value& value);

// The Lua source of one call: "gl.Name(a, b, c)".
std::string lua_call_source(const std::string& function, const std::vector<Value>& arguments);

}  // namespace vantor::fuzz
