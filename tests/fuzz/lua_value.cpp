/*
 * Holds a description of a Lua value that can be used in two ways: push_value builds it on a Lua
 * stack, and lua_source writes an expression for it, from which lua_call_source assembles a
 * printable gl call. The two paths have matching switches over kind and fill, so a change to one
 * needs the same change in the other, or a printed call no longer reproduces what ran. Tables
 * recurse through both; sequences are stored only as a count and a fill rule and are expanded when
 * used.
 */
#include "tests/fuzz/lua_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantor::fuzz {

Value Value::of_boolean(bool value) {
    Value v;
    v.kind = Kind::boolean;
    v.boolean = value;
    return v;
}

Value Value::of_number(double value) {
    Value v;
    v.kind = Kind::number;
    v.number = value;
    return v;
}

Value Value::of_string(std::string value) {
    Value v;
    v.kind = Kind::string;
    v.text = std::move(value);
    return v;
}

Value Value::of_table(std::vector<Value> elements) {
    Value v;
    v.kind = Kind::table;
    v.elements = std::move(elements);
    return v;
}

// Stores the rule, not the elements, so a very long sequence costs nothing until it is pushed, and
// its source stays one short loop. row_length matters only for the rows fill.
Value Value::of_sequence(std::size_t count, Fill fill, std::size_t row_length) {
    Value v;
    v.kind = Kind::sequence;
    v.count = count;
    v.fill = fill;
    v.row_length = row_length;
    return v;
}

// For kinds that need no data, such as nil, functions, coroutines and userdata.
Value Value::of_kind(Kind kind) {
    Value v;
    v.kind = kind;
    return v;
}

namespace {

int empty_function(lua_State*) {
    return 0;
}

// Leaves exactly one value on the stack for the caller to store. The index i counts from 1, as in
// Lua.
void push_sequence_element(lua_State* L, const Value& value, std::size_t i) {
    const auto index = static_cast<lua_Number>(i);
    switch (value.fill) {
        case Value::Fill::index:
            lua_pushnumber(L, index);
            return;
        case Value::Fill::zero:
            lua_pushnumber(L, 0);
            return;
        case Value::Fill::half:
            lua_pushnumber(L, 0.5);
            return;
        case Value::Fill::mixed:
            // The test for 7 comes first, so 77 gives the string; 22 gives true and 5 gives the
            // number 5. The source text in sequence_element_source tests in the same order.
            if (i % 7 == 0) {
                lua_pushliteral(L, "x");
            } else if (i % 11 == 0) {
                lua_pushboolean(L, 1);
            } else {
                lua_pushnumber(L, index);
            }
            return;
        case Value::Fill::rows:
            // Every entry of a row is the row's own index: row 3 with length 2 is {3, 3}.
            lua_createtable(L, static_cast<int>(value.row_length), 0);
            for (std::size_t j = 1; j <= value.row_length; ++j) {
                lua_pushnumber(L, index);
                lua_rawseti(L, -2, static_cast<int>(j));
            }
            return;
    }
}

// The standard-library values are looked up as a script would (print, io.stdout, ...).
void push_global_path(lua_State* L, const char* table, const char* field) {
    lua_getglobal(L, table);
    if (field != nullptr) {
        // Indexing a value that is not a table could raise a Lua error, so a script that overwrote
        // the global gets nil here instead.
        if (lua_type(L, -1) == LUA_TTABLE) {
            lua_getfield(L, -1, field);
        } else {
            lua_pushnil(L);
        }
        // Removes the table from beneath the field, so that one value is left, as in the case
        // without a field.
        lua_remove(L, -2);
    }
}

}  // namespace

// Adds exactly one value to the stack in every case. Four slots are enough for one level, since a
// sequence of rows needs three: the table, the row and its entry. Each nested table asks again for
// its own level.
void push_value(lua_State* L, const Value& value) {
    lua_checkstack(L, 4);
    switch (value.kind) {
        case Value::Kind::nil:
            lua_pushnil(L);
            return;
        case Value::Kind::boolean:
            lua_pushboolean(L, value.boolean);
            return;
        case Value::Kind::number:
            lua_pushnumber(L, value.number);
            return;
        case Value::Kind::string:
            lua_pushlstring(L, value.text.data(), value.text.size());
            return;
        case Value::Kind::table:
            lua_createtable(L, static_cast<int>(value.elements.size()), 0);
            for (std::size_t i = 0; i < value.elements.size(); ++i) {
                // Skipping a nil leaves a hole at its position while later elements keep their
                // index: {1, nil, 3} stores at 1 and 3. The written source spells the nil out.
                if (value.elements[i].kind == Value::Kind::nil) continue;
                push_value(L, value.elements[i]);
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            return;
        case Value::Kind::sequence:
            lua_createtable(L, static_cast<int>(value.count), 0);
            for (std::size_t i = 1; i <= value.count; ++i) {
                push_sequence_element(L, value, i);
                lua_rawseti(L, -2, static_cast<int>(i));
            }
            return;
        case Value::Kind::lua_function:
            // A Lua closure, as `function() end` makes: load an empty chunk.
            if (luaL_loadstring(L, "") != 0) {
                // A failed load leaves an error message on the stack. It is replaced by an empty C
                // function, so the caller still finds one value, and a function.
                lua_pop(L, 1);
                lua_pushcfunction(L, empty_function);
            }
            return;
        case Value::Kind::c_function:
            push_global_path(L, "print", nullptr);
            return;
        case Value::Kind::coroutine:
            lua_newthread(L);
            return;
        case Value::Kind::userdata:
            push_global_path(L, "io", "stdout");
            return;
    }
}

namespace {

std::string number_source(double number) {
    // Lua has no literals for these values, so they are written as divisions. NaN must be caught
    // first, as it fails every comparison below.
    if (std::isnan(number)) return "(0/0)";
    if (std::isinf(number)) return number > 0 ? "(1/0)" : "(-1/0)";
    // Negative zero compares equal to 0, so only the sign bit tells it apart.
    if (number == 0 && std::signbit(number)) return "(-0)";
    char text[40];
    // Whole numbers below this bound are exact in a double and print in full, 1000000 rather than
    // 1e+06. At 1e15 and above the search below applies and gives 1e+15.
    if (number == std::floor(number) && std::fabs(number) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", number);
        return text;
    }
    std::snprintf(text, sizeof text, "%.17g", number);
    // Prefer the short form where it is exact ("2.9" rather than "2.8999999999999999").
    for (int digits = 1; digits < 17; ++digits) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, number);
        if (std::strtod(shorter, nullptr) == number) return shorter;
    }
    return text;
}

std::string string_source(const std::string& text) {
    std::string source = "'";
    for (const char c : text) {
        // Unsigned, so that bytes from 128 up do not turn negative and print as wrong escapes.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            source += '\\';
            source += c;
        } else if (byte >= 32 && byte < 127) {
            source += c;
        } else {
            char escape[8];
            // Lua reads up to three decimal digits after the backslash, so all three are written:
            // byte 1 followed by the character 2 becomes \0012, whereas \12 would be a newline.
            std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(byte));
            source += escape;
        }
    }
    return source + "'";
}

std::string sequence_element_source(const Value& value) {
    switch (value.fill) {
        case Value::Fill::index:
            return "i";
        case Value::Fill::zero:
            return "0";
        case Value::Fill::half:
            return "0.5";
        case Value::Fill::mixed:
            return "(i % 7 == 0 and 'x') or (i % 11 == 0) or i";
        case Value::Fill::rows:
            // r is the row that lua_source builds just before this assignment.
            return "r";
    }
    return "i";
}

}  // namespace

std::string lua_source(const Value& value) {
    switch (value.kind) {
        case Value::Kind::nil:
            return "nil";
        case Value::Kind::boolean:
            return value.boolean ? "true" : "false";
        case Value::Kind::number:
            return number_source(value.number);
        case Value::Kind::string:
            return string_source(value.text);
        case Value::Kind::table: {
            std::string source = "{";
            for (std::size_t i = 0; i < value.elements.size(); ++i) {
                if (i != 0) source += ", ";
                source += lua_source(value.elements[i]);
            }
            return source + "}";
        }
        case Value::Kind::sequence: {
            std::string body = "t[i] = " + sequence_element_source(value);
            if (value.fill == Value::Fill::rows) {
                // The row is built inside the outer loop, so each element gets a table of its own,
                // as in push_sequence_element.
                body = "local r = {} for j = 1, " + std::to_string(value.row_length) +
                       " do r[j] = i end " + body;
            }
            // Wrapped in a function called on the spot, because an argument must be an expression
            // and a loop is a statement. Three zeros become (function() local t = {} for i = 1, 3
            // do t[i] = 0 end return t end)().
            return "(function() local t = {} for i = 1, " + std::to_string(value.count) + " do " +
                   body + " end return t end)()";
        }
        case Value::Kind::lua_function:
            return "function() end";
        case Value::Kind::c_function:
            return "print";
        case Value::Kind::coroutine:
            return "coroutine.create(function() end)";
        case Value::Kind::userdata:
            return "io.stdout";
    }
    return "nil";
}

// The function name is inserted as it is; only the arguments are escaped. For StencilMask with the
// number 255 the result is gl.StencilMask(255).
std::string lua_call_source(const std::string& function, const std::vector<Value>& arguments) {
    std::string source = "gl." + function + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) source += ", ";
        source += lua_source(arguments[i]);
    }
    return source + ")";
}

}  // namespace vantor::fuzz
