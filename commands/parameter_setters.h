// The generic body of the parameter setters: constant names (a target and a parameter, or a
// parameter alone), then a value given as a table, a number or a value name.
//
// GL reads a fixed number of values from the array of a vector entry point, chosen by the
// parameter. Every vector entry point these setters call reads at most four values, for every
// parameter Mesa accepts on it (the OpenGL 1.1 ones and later ones such as TEXTURE_SWIZZLE_RGBA,
// and also where it refuses the parameter but reads the array first, as glTexEnvfv and
// glTexGendv do). So a table is read into a four-value array on the C stack, zero beyond the
// table: GL can never read past it, and later elements of a longer table could have no effect.
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "constants/constants.h"
#include "module/conventions.h"

namespace vantor {

// The most values any of the vector entry points reads, whatever the parameter.
inline constexpr std::size_t most_values_read = 4;

// How many values GL reads for one parameter the module knows by name.
struct ValuesRead {
    std::uint32_t parameter;
    std::size_t count;
};

// The count listed for `parameter`, or 0 where the list does not name it.
template <std::size_t N>
constexpr std::size_t values_read(const ValuesRead (&known)[N], std::uint32_t parameter) {
    for (const ValuesRead& row : known) {
        if (row.parameter == parameter) return row.count;
    }
    return 0;
}

template <std::size_t N>
constexpr bool fits_array(const ValuesRead (&known)[N]) {
    for (const ValuesRead& row : known) {
        if (row.count > most_values_read) return false;
    }
    return true;
}

// Marks a value form a setter does not have.
inline constexpr std::nullptr_t no_entry = nullptr;

template <auto Entry>
inline constexpr bool has_entry = !std::is_null_pointer_v<decltype(Entry)>;

// Arguments 1..Constants are constant names: all are checked, then all parsed; the last one is
// the parameter. The value that follows is tried as, in order:
//   a table: read as Element into the four-value array and handed to VectorEntry; a table
//     shorter than what `Known` lists for the parameter raises the argument error;
//   a number (numeric strings included), where NumberEntry exists: converted with to_float;
//   a string (numbers included where there is no number form), where NameEntry exists: parsed
//     and handed to GL unchecked, so a name that matches nothing reaches GL as -2.
// Anything else raises the argument error.
template <FunctionName Name, int Constants, typename Element, auto VectorEntry, auto NumberEntry,
          auto NameEntry, const auto& Known>
int parameter_setter(lua_State* L) {
    static_assert(fits_array(Known));
    // Each name is read once: checked and parsed together, the string-argument error raised
    // only once every name has passed its check.
    std::uint32_t constants[Constants];
    bool parsed = true;
    for (int i = 0; i < Constants; ++i) {
        if (!read_constant(L, i + 1, constants[i])) argument_error<Name>(L);
        parsed = parsed && constants[i] != CONSTANT_ERROR;
    }
    if (!parsed) string_argument_error<Name>(L);

    const auto call = [&constants]<typename Value>(auto entry, Value value) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            entry(constants[I]..., value);
        }
        (std::make_index_sequence<Constants>{});
    };
    constexpr int value = Constants + 1;
    if (is_table(L, value)) {
        const std::size_t length = lua_objlen(L, value);
        if (length < values_read(Known, constants[Constants - 1])) argument_error<Name>(L);
        typename Element::type values[most_values_read] = {};
        read_leading<Element>(L, value, values, std::min(length, most_values_read));
        call(VectorEntry, static_cast<const typename Element::type*>(values));
        return 0;
    }
    if constexpr (has_entry<NumberEntry>) {
        double number;
        if (read_number(L, value, number)) {
            call(NumberEntry, to_float(number));
            return 0;
        }
    }
    if constexpr (has_entry<NameEntry>) {
        std::uint32_t name;
        if (read_constant(L, value, name)) {
            call(NameEntry, static_cast<GLint>(name));
            return 0;
        }
    }
    argument_error<Name>(L);
}

}  // namespace vantor
