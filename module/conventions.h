// What every gl function shares: the two error messages, number conversions, argument readers,
// temporary arrays, table readers and result tables.
//
// Lua errors leave a function by longjmp, so no object with a destructor may be alive when one
// is raised. The rule every function follows: check and parse all arguments first, then make
// temporary arrays, call GL, release the arrays, and only then push results. Where a result
// table is needed while a temporary array is alive, create it with new_result_table before
// making the array: filling a table made that way does not allocate and so cannot raise.
//
// Re-entry. Every Lua call that allocates (making a table or a string, pushing a function,
// lua_tolstring of a number, a store that grows a table) may run a garbage-collection step and
// with it a script's finalizers, which may call any gl function or close the GL context. So:
// - between reading the GL state that sizes an array and the GL call that reads or writes it
//   there is no such Lua call; a result that GL's state sizes is made after GL has written the
//   caller's own array, through reserve_result and make_result below;
// - a string from GL is copied before Lua sees it;
// - no scratch buffer is shared between calls: each lives in the frame of the call using it;
// - module state (held arrays, readings of GL state) looked at before such a Lua call is looked
//   at again after it.
#pragma once

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <lua.hpp>
#include <new>

#include "constants/constant_cache.h"

namespace vantor {

// ---------------------------------------------------------------------------------------------
// Messages

// A function's Lua name as a template argument: argument_error<"Viewport">(L).
template <std::size_t N>
struct FunctionName {
    char text[N];
    constexpr FunctionName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
};

template <std::size_t N>
struct MessageText {
    char text[N];
};

template <std::size_t P, std::size_t N, std::size_t S>
constexpr auto join_message(const char (&prefix)[P], const char (&name)[N],
                            const char (&suffix)[S]) {
    MessageText<P + N + S - 2> message{};
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < P; ++i) message.text[at++] = prefix[i];
    for (std::size_t i = 0; i + 1 < N; ++i) message.text[at++] = name[i];
    for (std::size_t i = 0; i < S; ++i) message.text[at++] = suffix[i];
    return message;
}

template <FunctionName Name>
inline constexpr auto argument_message = join_message("incorrect argument to function 'gl.",
                                                      Name.text, "'");

template <FunctionName Name>
inline constexpr auto string_argument_message =
    join_message("incorrect string argument to function 'gl.", Name.text, "'");

// Raises a Lua error with the message and Lua's position prefix; does not return.
[[noreturn]] void raise_error(lua_State* L, const char* message);
// The same with the position of the function `level` levels up (1: raise_error's).
[[noreturn]] void raise_error_at(lua_State* L, int level, const char* message);

template <FunctionName Name>
[[noreturn]] inline void argument_error(lua_State* L) {
    raise_error(L, argument_message<Name>.text);
}

template <FunctionName Name>
[[noreturn]] inline void string_argument_error(lua_State* L) {
    raise_error(L, string_argument_message<Name>.text);
}

// ---------------------------------------------------------------------------------------------
// Number conversions, defined for every double (NaN and infinities included)

// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN.
inline std::int32_t to_int(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<std::int32_t>(value);
    return std::numeric_limits<std::int32_t>::min();
}

// Clamped to 0..4294967295, then truncated. NaN gives 0.
inline std::uint32_t to_uint(double value) {
    if (value >= 4294967295.0) return 4294967295u;
    if (value > 0.0) return static_cast<std::uint32_t>(value);
    return 0;
}

// Nearest single-precision value; beyond the float range the IEEE result (FLT_MAX or infinity).
inline float to_float(double value) {
    // One comparison for every value in range; NaN and values beyond it go on.
    if (std::fabs(value) <= static_cast<double>(FLT_MAX)) return static_cast<float>(value);
    // Halfway between FLT_MAX and the next power of two: where rounding reaches infinity.
    constexpr double overflow = static_cast<double>(FLT_MAX) + 0x1p103;
    if (value > static_cast<double>(FLT_MAX)) {
        return value >= overflow ? std::numeric_limits<float>::infinity() : FLT_MAX;
    }
    if (value < -static_cast<double>(FLT_MAX)) {
        return value <= -overflow ? -std::numeric_limits<float>::infinity() : -FLT_MAX;
    }
    return static_cast<float>(value);
}

inline std::uint8_t to_ubyte(double value) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(to_int(value)));
}

inline std::uint16_t to_ushort(double value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(to_int(value)));
}

// ---------------------------------------------------------------------------------------------
// Argument readers, by absolute stack position: one per kind of argument, each the check and the
// read in one. A command reads each argument with the reader of its kind, before it makes any
// temporary array, and converts what it read (to_int, to_float, ...) afterwards.
//
//   number         read_number(L, i, double&)          numbers and numeric strings (lua_isnumber)
//   constant name  read_constant(L, i, std::uint32_t&) strings and numbers (lua_isstring); the
//                                                      value is CONSTANT_ERROR where it names
//                                                      nothing, and a number becomes a string
//   table          is_table(L, i)                      tables; read with the table readers below
//   boolean        read_boolean(L, i, bool&)           true and false only
//
// Masks and the line pattern tell a string of binary digits from a number by Lua type alone:
// is_string_exactly, is_number_exactly.

// The interpreter's lua_tonumberx where it has one beside the Lua 5.1 API (LuaJIT 2.1), else
// null: set by find_interpreter_extensions when a gl table is made.
using ToNumberX = lua_Number (*)(lua_State*, int, int*);
extern std::atomic<ToNumberX> interpreter_tonumberx;
void find_interpreter_extensions();

// Reads the number argument at `index` into `value` (0 where it is not a number); false when it
// fails the number check. lua_tonumberx answers both at once. lua_tonumber gives 0 for anything
// that is not a number, so without it only a 0 needs a second test: a number's type answers it at
// once, anything else (a string that reads as 0) lua_isnumber.
inline bool read_number(lua_State* L, int index, double& value) {
    if (const ToNumberX tonumberx = interpreter_tonumberx.load(std::memory_order_relaxed)) {
        int is_number;
        value = tonumberx(L, index, &is_number);
        return is_number != 0;
    }
    value = lua_tonumber(L, index);
    return value != 0 || lua_type(L, index) == LUA_TNUMBER || lua_isnumber(L, index);
}

// Reads the constant-name argument at `index` once, through the constant cache: the check and
// parse_constant in one read. False where it fails the check (lua_tolstring answers exactly where
// lua_isstring does), else `value` is its parse, CONSTANT_ERROR where it names nothing usable. A
// number argument becomes a string in place.
[[gnu::always_inline]] inline bool read_constant(lua_State* L, int index, std::uint32_t& value) {
    std::size_t length;  // set wherever a string is returned
    const char* text = lua_tolstring(L, index, &length);
    if (text == nullptr) return false;
    value = parse_argument_text(text, length);
    return true;
}

inline bool is_table(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TTABLE;
}

// Reads the boolean argument at `index`; false, with `value` untouched, for any other type.
inline bool read_boolean(lua_State* L, int index, bool& value) {
    if (lua_type(L, index) != LUA_TBOOLEAN) return false;
    value = lua_toboolean(L, index) != 0;
    return true;
}

inline bool is_string_exactly(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING;
}
inline bool is_number_exactly(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TNUMBER;
}

// Element conversions, one per element type: convert() from a Lua number, from() from the
// value at a stack position (lua_tonumber, so non-numbers give 0).
template <typename T, T (*Convert)(double)>
struct NumberConversion {
    using type = T;
    static T convert(double value) { return Convert(value); }
    static T from(lua_State* L, int index) { return Convert(lua_tonumber(L, index)); }
};
inline double unchanged(double value) {
    return value;
}
using AsDouble = NumberConversion<double, unchanged>;
using AsFloat = NumberConversion<float, to_float>;
using AsInt = NumberConversion<std::int32_t, to_int>;
using AsUint = NumberConversion<std::uint32_t, to_uint>;
using AsUbyte = NumberConversion<std::uint8_t, to_ubyte>;
using AsUshort = NumberConversion<std::uint16_t, to_ushort>;
// Booleans: 1 for any value but false and nil; holes give 0.
struct AsBoolean {
    using type = std::uint8_t;
    static std::uint8_t from(lua_State* L, int index) { return lua_toboolean(L, index) ? 1 : 0; }
};

// ---------------------------------------------------------------------------------------------
// Temporary arrays

// Element count times element size, or false where it does not fit in size_t.
inline bool checked_bytes(std::size_t count, std::size_t element_size, std::size_t& bytes) {
    if (element_size != 0 && count > std::numeric_limits<std::size_t>::max() / element_size) {
        return false;
    }
    bytes = count * element_size;
    return true;
}

// A temporary array of one call: up to Inline elements live in the object itself (on the C
// stack), larger ones on the heap. It has no destructor, so it may be alive when a Lua error
// is raised; the caller releases it on every path before raising or returning. Never copied.
template <typename T, std::size_t Inline = 16>
struct ScratchArray {
    T* data = nullptr;
    std::size_t size = 0;
    bool borrowed = false;
    T local[Inline];

    ScratchArray() = default;
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    // Makes room for count elements (at least one); false when it cannot be had.
    // The contents are unspecified.
    [[nodiscard]] bool allocate(std::size_t count) {
        borrowed = false;
        size = count;
        if (count <= Inline) {
            data = local;
            return true;
        }
        std::size_t bytes = 0;
        if (!checked_bytes(count, sizeof(T), bytes)) return fail();
        data = static_cast<T*>(std::malloc(bytes));
        return data != nullptr || fail();
    }

    // As allocate, with every element zero.
    [[nodiscard]] bool allocate_zeroed(std::size_t count) {
        borrowed = false;
        if (count <= Inline) {
            size = count;
            data = local;
            std::memset(local, 0, sizeof(local));
            return true;
        }
        size = count;
        data = static_cast<T*>(std::calloc(count, sizeof(T)));
        return data != nullptr || fail();
    }

    // Uses `count` elements of an array the caller keeps; release leaves it alone.
    void borrow(T* array, std::size_t count) {
        data = array;
        size = count;
        borrowed = true;
    }

    void release() {
        if (data != local && !borrowed) std::free(data);
        data = nullptr;
        size = 0;
        borrowed = false;
    }

  private:
    bool fail() {
        data = nullptr;
        size = 0;
        return false;
    }
};

// ---------------------------------------------------------------------------------------------
// Table readers. Each element is pushed with lua_rawgeti and popped again, so a table of any
// length is read in constant stack space; holes and non-numbers read as 0 (false for booleans).

// Reads the table at `index` (which must be a table; length n) into `out`, which holds max(n,
// min_count) elements, zero beyond the table. Returns n, or -1 when the array cannot be had
// (nothing is then held).
template <typename Conversion, std::size_t Inline>
long read_array(lua_State* L, int index, ScratchArray<typename Conversion::type, Inline>& out,
                std::size_t min_count = 0) {
    const std::size_t n = lua_objlen(L, index);
    const std::size_t count = n > min_count ? n : min_count;
    if (!(n < min_count ? out.allocate_zeroed(count) : out.allocate(count))) return -1;
    for (std::size_t i = 0; i < n; ++i) {
        lua_rawgeti(L, index, static_cast<int>(i + 1));
        out.data[i] = Conversion::from(L, -1);
        lua_pop(L, 1);
    }
    return static_cast<long>(n);
}

// Reads elements 1..count of the table at `index` into values[0..count); used where GL reads a
// fixed number of leading values (at most 16), so that nothing beyond them need be converted.
// The elements are pushed together and popped together: fewer Lua calls, bounded stack.
// `index` must be absolute: the pushed elements are read relative to the top.
template <typename Conversion>
[[gnu::always_inline]] inline void read_leading(lua_State* L, int index,
                                                typename Conversion::type* values,
                                                std::size_t count) {
    const int pushed = static_cast<int>(count);
    for (int i = 1; i <= pushed; ++i) lua_rawgeti(L, index, i);
    for (int i = 0; i < pushed; ++i) values[i] = Conversion::from(L, i - pushed);
    lua_pop(L, pushed);
}

// Result of read_rows when the outer table's first (or a later) element is not a table.
inline constexpr long not_rows = -1;
// Result of read_rows when the array for rows x row length cannot be had.
inline constexpr long rows_too_large = -2;

// Reads a table of row tables into one row-major array; the row length is the first row's.
// A shorter later row yields 0 for its missing elements, a longer one has its extra ones
// ignored. Returns the row count, not_rows or rows_too_large; on those nothing is held and
// `row_length` is written only once the first row is known to be a table.
template <typename Conversion, std::size_t Inline>
long read_rows(lua_State* L, int index, ScratchArray<typename Conversion::type, Inline>& out,
               std::size_t& row_length) {
    if (lua_type(L, index) != LUA_TTABLE) return not_rows;
    const std::size_t n = lua_objlen(L, index);
    lua_rawgeti(L, index, 1);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        return not_rows;
    }
    const std::size_t m = lua_objlen(L, -1);
    row_length = m;
    lua_pop(L, 1);
    std::size_t count = 0;
    if (!checked_bytes(n, m, count) || !out.allocate(count)) return rows_too_large;
    for (std::size_t r = 0; r < n; ++r) {
        lua_rawgeti(L, index, static_cast<int>(r + 1));
        if (lua_type(L, -1) != LUA_TTABLE) {
            lua_pop(L, 1);
            out.release();
            return not_rows;
        }
        auto* row = out.data + r * m;
        for (std::size_t c = 0; c < m; ++c) {
            lua_rawgeti(L, -1, static_cast<int>(c + 1));
            row[c] = Conversion::from(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return static_cast<long>(n);
}

// ---------------------------------------------------------------------------------------------
// Results

inline void push_uint(lua_State* L, std::uint32_t value) {
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

// Creates the table for n results (keys 1..n) and leaves it on the stack. Raises
// "not enough memory" when Lua cannot make it, so call it before making temporary arrays.
inline void new_result_table(lua_State* L, std::size_t n) {
    lua_createtable(L, n <= static_cast<std::size_t>(INT32_MAX) ? static_cast<int>(n) : 0, 0);
}

// As new_result_table for a size that comes from Lua (a count, a table's length, an image
// size): the table is made in protected mode, so that a size Lua cannot hold is reported by the
// caller as its own argument error instead of escaping as a memory error. Returns false, with
// the stack as it was, when Lua cannot make it or n exceeds what Lua's C interface can address.
// Making a table may run a garbage-collection step and with it a script's finalizers, which may
// call gl functions: module state looked at before this call must be looked at again after it.
bool try_new_result_table(lua_State* L, std::size_t n);

// Stores values[0..n) at keys 1..n of the table on top of the stack, which new_result_table
// made for at least n results; never allocates.
template <typename T>
void fill_result_table(lua_State* L, const T* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(values[i]));
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// Pushes one new table holding values[0..n) at keys 1..n.
template <typename T>
void push_array(lua_State* L, const T* values, std::size_t n) {
    new_result_table(L, n);
    fill_result_table(L, values, n);
}

// A result made after GL has written into the caller's own array. reserve_result pushes the
// maker and its source (two slots), before any GL state that sizes the array is read; the caller
// then reads that state, makes its array, calls GL, points the source at what GL wrote, and
// make_result has Lua make the value in protected mode: a finalizer that runs while Lua
// allocates finds GL done with the array, and a memory error reaches the caller, which releases
// its array and raises its own error.
struct PendingResult {
    const void* data = nullptr;
    std::size_t count = 0;  // at most INT32_MAX for a table
};

template <void (*Make)(lua_State*, const PendingResult&)>
int make_pending_result(lua_State* L) {
    Make(L, *static_cast<const PendingResult*>(lua_touserdata(L, 1)));
    return 1;
}

template <void (*Make)(lua_State*, const PendingResult&)>
void reserve_result(lua_State* L, PendingResult& pending) {
    lua_pushcfunction(L, make_pending_result<Make>);
    lua_pushlightuserdata(L, &pending);
}

// Replaces the two reserved slots by the value made; false, with both removed, when Lua could
// not make it.
bool make_result(lua_State* L);

// Makers: a table of count numbers of type T at keys 1..count, and a string of count bytes.
template <typename T>
void make_number_table(lua_State* L, const PendingResult& pending) {
    lua_createtable(L, static_cast<int>(pending.count), 0);
    fill_result_table(L, static_cast<const T*>(pending.data), pending.count);
}
void make_string(lua_State* L, const PendingResult& pending);

}  // namespace vantor
