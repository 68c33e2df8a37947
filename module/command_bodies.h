// Generic bodies of the alike command families. A command is one row: its Lua name, its GL entry
// point and its argument conversions; the body keeps the family's check order and messages.
#pragma once

#include <utility>

#include "constants/constants.h"
#include "module/conventions.h"

namespace vantor {

// Which message a failed number check raises.
enum class Wording { argument, string_argument };

template <FunctionName Name, Wording W>
[[noreturn]] inline void number_check_error(lua_State* L) {
    if constexpr (W == Wording::string_argument) {
        string_argument_error<Name>(L);
    } else {
        argument_error<Name>(L);
    }
}

// Arguments 1..k must pass the number check, in order; each is converted by its Conversion and
// the entry point is called once with them in Lua order.
// The bodies are inlined into each command, whose registered function is then the body itself.
template <FunctionName Name, Wording W, auto Entry, typename... Conversions>
[[gnu::always_inline]] inline int numbers_command(lua_State* L) {
    constexpr int count = static_cast<int>(sizeof...(Conversions));
    double values[count];
    for (int i = 0; i < count; ++i) {
        if (!read_number(L, i + 1, values[i])) number_check_error<Name, W>(L);
    }
    [&values]<std::size_t... I>(std::index_sequence<I...>) {
        Entry(Conversions::convert(values[I])...);
    }
    (std::index_sequence_for<Conversions...>{});
    return 0;
}

// Examines no argument.
template <auto Entry>
[[gnu::always_inline]] inline int parameterless_command(lua_State*) {
    Entry();
    return 0;
}

// Arguments 1..k are constant names, each checked and parsed in one read (read_constant); the
// string-argument error comes only once every name has passed its check. The entry point is
// then called with the parsed values.
template <FunctionName Name, auto Entry, int Count>
[[gnu::always_inline]] inline int constants_command(lua_State* L) {
    std::uint32_t values[Count];
    bool parsed = true;
    for (int i = 0; i < Count; ++i) {
        if (!read_constant(L, i + 1, values[i])) argument_error<Name>(L);
        parsed = parsed && values[i] != CONSTANT_ERROR;
    }
    if (!parsed) string_argument_error<Name>(L);
    [&values]<std::size_t... I>(std::index_sequence<I...>) {
        Entry(values[I]...);
    }
    (std::make_index_sequence<Count>{});
    return 0;
}

// A constant name, parsed before the number that follows it is checked.
template <FunctionName Name, auto Entry>
[[gnu::always_inline]] inline int constant_and_float_command(lua_State* L) {
    std::uint32_t value;
    if (!read_constant(L, 1, value)) argument_error<Name>(L);
    if (value == CONSTANT_ERROR) string_argument_error<Name>(L);
    double number;
    if (!read_number(L, 2, number)) argument_error<Name>(L);
    Entry(value, to_float(number));
    return 0;
}

}  // namespace vantor
