// Where the image commands' values come from and go to. The gl functions read and write the
// Lua table at the image's argument. Each also has an array form, for vantor.ffi, whose compiled
// loops move the table's values to and from an array of floats: the form is handed an
// ArrayImage in the table's place, a cdata, which only LuaJIT makes (so no Lua 5.1 script can
// hand one an address), and does everything else as the gl function does: the same checks and
// errors, the same GL calls under the same guards.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "commands/image_layout.h"
#include "module/conventions.h"

namespace vantor {

// Laid out as vantor.ffi declares it; counts are doubles, which LuaJIT reads as plain numbers.
struct ArrayImage {
    float* values;
    double capacity;    // floats at `values`
    double count;       // read from the table; for a pack command, what GL may write (set)
    double rows;        // a row-table image's rows; 0 for a flat image
    double row_length;  // its first row's length
    double allocated;   // set to 1 where a pack command replaced `values` by an array of its
                        // own (std::malloc), larger, which the caller frees with std::free
    double complete;    // ReadPixels: set to 1 where GL wrote every value of the count
};

// The type LuaJIT's lua_type gives a cdata; Lua 5.1 has no value of it.
constexpr int lua_type_cdata = 10;

enum class ImageFrom { table, array };

// An array form is called by vantor.ffi's function of its name, whose caller is the script: its
// errors carry the position of that caller, two levels up, as the gl function's carry its own
// caller's.
template <ImageFrom From, FunctionName Name>
[[noreturn]] void image_argument_error(lua_State* L) {
    if constexpr (From == ImageFrom::table) {
        argument_error<Name>(L);
    } else {
        raise_error_at(L, 2, argument_message<Name>.text);
    }
}

template <ImageFrom From, FunctionName Name>
[[noreturn]] void image_string_argument_error(lua_State* L) {
    if constexpr (From == ImageFrom::table) {
        string_argument_error<Name>(L);
    } else {
        raise_error_at(L, 2, string_argument_message<Name>.text);
    }
}

// The ArrayImage at `index`, or null where there is none.
inline ArrayImage* array_image_at(lua_State* L, int index) {
    if (lua_type(L, index) != lua_type_cdata) return nullptr;
    return static_cast<ArrayImage*>(const_cast<void*>(lua_topointer(L, index)));
}

// A count vantor.ffi wrote: 0 for anything but a whole number from 0 to 2^53.
inline std::size_t array_count(double value) {
    if (!(value >= 0 && value <= 9007199254740992.0)) return 0;
    return static_cast<std::size_t>(value);
}

// A pack command's array for `count` floats: the one handed where it is large enough, else one
// allocated with std::malloc, which replaces it in the description. Null when that cannot be
// had.
inline float* pack_array(ArrayImage* image, std::size_t count) {
    if (count > array_count(image->capacity)) {
        std::size_t bytes = 0;
        if (!checked_bytes(count, sizeof(float), bytes)) return nullptr;
        auto* values = static_cast<float*>(std::malloc(bytes));
        if (values == nullptr) return nullptr;
        image->values = values;
        image->capacity = static_cast<double>(count);
        image->allocated = 1;
    }
    image->count = static_cast<double>(count);
    return image->values;
}

// Whether the argument at `index` holds an image of the form: a table, or an ArrayImage whose
// count lies within its capacity.
template <ImageFrom From>
bool is_image(lua_State* L, int index) {
    if constexpr (From == ImageFrom::table) {
        return is_table(L, index);
    } else {
        const ArrayImage* image = array_image_at(L, index);
        if (image == nullptr || image->values == nullptr) return false;
        const std::size_t count = array_count(image->count);
        std::size_t rows_values = 0;
        return count <= array_count(image->capacity) &&
               checked_multiply_add(array_count(image->rows), array_count(image->row_length), 0,
                                    rows_values) &&
               rows_values <= count;
    }
}

// The image's values as a flat image: the table's length, or the array's count.
template <ImageFrom From>
std::size_t flat_length(lua_State* L, int index) {
    if constexpr (From == ImageFrom::table) {
        return lua_objlen(L, index);
    } else {
        return array_count(array_image_at(L, index)->count);
    }
}

// Whether the image is a row-table image, and its shape: for a table as row_image_shape finds
// it, for an array as vantor.ffi found it.
template <ImageFrom From>
bool image_rows(lua_State* L, int index, std::size_t& rows, std::size_t& row_length) {
    if constexpr (From == ImageFrom::table) {
        return row_image_shape(L, index, rows, row_length);
    } else {
        const ArrayImage* image = array_image_at(L, index);
        if (array_count(image->rows) == 0) return false;
        rows = array_count(image->rows);
        row_length = array_count(image->row_length);
        return true;
    }
}

// Makes `out` hold `count` floats: the image's first min(available, count) values, zeros after
// them (`available` is at most the image's values). An array that holds them all is used as it
// is. False when the array cannot be had (nothing is then held).
template <ImageFrom From>
bool read_image_values(lua_State* L, int index, std::size_t available, std::size_t count,
                       ScratchArray<float, 1>& out) {
    if constexpr (From == ImageFrom::table) {
        return read_flat_image(L, index, available, count, out);
    } else {
        float* values = array_image_at(L, index)->values;
        if (available >= count) {
            out.borrow(values, count);
            return true;
        }
        if (!out.allocate_zeroed(count)) return false;
        std::memcpy(out.data, values, available * sizeof(float));
        return true;
    }
}

// For a row-table image of the given shape: its rows x row_length values (row 1 first, as
// read_row_image reads them), zeros after them up to `count`.
template <ImageFrom From>
bool read_image_rows(lua_State* L, int index, std::size_t rows, std::size_t row_length,
                     std::size_t count, ScratchArray<float, 1>& out) {
    const std::size_t supplied = rows * row_length;
    if constexpr (From == ImageFrom::table) {
        const std::size_t length = count > supplied ? count : supplied;
        if (!(length > supplied ? out.allocate_zeroed(length) : out.allocate(length))) {
            return false;
        }
        read_row_image<AsFloat>(L, index, rows, row_length, out.data);
        return true;
    } else {
        return read_image_values<From>(L, index, supplied, count > supplied ? count : supplied,
                                       out);
    }
}

}  // namespace vantor
