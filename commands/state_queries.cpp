// Reading GL's global state back: Get (numbers, or a string of binary digits for the mask-like
// parameters), GetConst (names), GetArray (one table), GetString, GetError and IsEnabled.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "constants/constant_cache.h"
#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

// The most values Get, GetConst and GetArray return: a matrix.
constexpr std::size_t most_results = 16;

// How many values Get, GetConst and GetArray return for a parameter: the multi-valued state of
// OpenGL 1.1, one for every other value.
constexpr std::size_t state_value_count(std::uint32_t parameter) {
    switch (parameter) {
        case GL_MODELVIEW_MATRIX:
        case GL_PROJECTION_MATRIX:
        case GL_TEXTURE_MATRIX:
            return 16;
        case GL_CURRENT_COLOR:
        case GL_CURRENT_TEXTURE_COORDS:
        case GL_CURRENT_RASTER_COLOR:
        case GL_CURRENT_RASTER_TEXTURE_COORDS:
        case GL_CURRENT_RASTER_POSITION:
        case GL_LIGHT_MODEL_AMBIENT:
        case GL_FOG_COLOR:
        case GL_ACCUM_CLEAR_VALUE:
        case GL_VIEWPORT:
        case GL_SCISSOR_BOX:
        case GL_COLOR_CLEAR_VALUE:
        case GL_COLOR_WRITEMASK:
        case GL_MAP2_GRID_DOMAIN:
        case GL_TEXTURE_ENV_COLOR:
            return 4;
        case GL_CURRENT_NORMAL:
            return 3;
        case GL_POINT_SIZE_RANGE:
        case GL_LINE_WIDTH_RANGE:
        case GL_POLYGON_MODE:
        case GL_DEPTH_RANGE:
        case GL_MAX_VIEWPORT_DIMS:
        case GL_MAP1_GRID_DOMAIN:
        case GL_MAP2_GRID_SEGMENTS:
            return 2;
        default:
            return 1;
    }
}

// The parameters Get returns as a string of sixteen binary digits.
constexpr bool is_bit_string_parameter(std::uint32_t parameter) {
    return parameter == GL_LINE_STIPPLE_PATTERN || parameter == GL_STENCIL_VALUE_MASK ||
           parameter == GL_STENCIL_WRITEMASK || parameter == GL_INDEX_WRITEMASK;
}

// The low 16 bits of `value` as binary digits, bit 15 first, in the caller's buffer: pushing
// the string may run a finalizer whose own Get must not write into the same digits.
const char* format_bit_string(std::int32_t value, char (&digits)[17]) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 16; ++i) digits[i] = (bits >> (15 - i)) & 1u ? '1' : '0';
    digits[16] = '\0';
    return digits;
}

// Mesa's software drivers crash when asked for the device LUID or node mask
// (EXT_memory_object_win32), which they do not have; both values can be formed by joining
// names. They are asked as parameter 0 instead, which GL refuses like any value that is no
// state parameter (INVALID_ENUM, nothing written).
constexpr std::uint32_t askable_parameter(std::uint32_t parameter) {
    constexpr std::uint32_t device_luid = 0x9599;
    constexpr std::uint32_t device_node_mask = 0x959A;
    return parameter == device_luid || parameter == device_node_mask ? 0 : parameter;
}

// The parameters that need more than asking GL for at most a matrix: the lists whose length GL
// reports through another parameter, and the two askable_parameter replaces. All lie above every
// parameter of OpenGL 1.1, so one comparison clears the common ones.
constexpr std::uint32_t lowest_special_parameter = GL_COMPRESSED_TEXTURE_FORMATS;
static_assert(GL_PROGRAM_BINARY_FORMATS > lowest_special_parameter &&
              GL_SHADER_BINARY_FORMATS > lowest_special_parameter &&
              askable_parameter(0x9599) == 0 && 0x9599 > lowest_special_parameter);

// How many values GL may write for `parameter`. The GL in use answers parameters beyond OpenGL
// 1.1 too; none writes more than a matrix, except the lists whose length GL reports through
// another parameter, which is asked first.
std::size_t values_written_at_most(std::uint32_t parameter) {
    GLenum length_parameter = 0;
    switch (parameter) {
        case GL_COMPRESSED_TEXTURE_FORMATS:
            length_parameter = GL_NUM_COMPRESSED_TEXTURE_FORMATS;
            break;
        case GL_PROGRAM_BINARY_FORMATS:
            length_parameter = GL_NUM_PROGRAM_BINARY_FORMATS;
            break;
        case GL_SHADER_BINARY_FORMATS:
            length_parameter = GL_NUM_SHADER_BINARY_FORMATS;
            break;
        default:
            return most_results;
    }
    GLint length = 0;
    glGetIntegerv(length_parameter, &length);
    return std::max<std::size_t>(most_results, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// fetch_state for the parameters at or above lowest_special_parameter.
template <typename T, auto Entry>
[[gnu::noinline]] bool fetch_special_state(std::uint32_t parameter, T (&values)[most_results],
                                           std::size_t count) {
    const std::size_t room = values_written_at_most(parameter);
    if (room <= most_results) {
        Entry(askable_parameter(parameter), values);
        return true;
    }
    ScratchArray<T, 1> buffer;
    if (!buffer.allocate_zeroed(room)) return false;
    Entry(askable_parameter(parameter), buffer.data);
    std::copy_n(buffer.data, count, values);
    buffer.release();
    return true;
}

// Fetches the first `count` (at most 16) values of `parameter` into `values`, zero where GL
// writes nothing. GL writes into `values` itself where it writes at most a matrix, else into a
// zeroed buffer with room for all it may write. False, with the parameter not asked of GL, when
// that buffer cannot be had (the caller raises its argument error).
template <typename T, auto Entry>
bool fetch_state(std::uint32_t parameter, T (&values)[most_results], std::size_t count) {
    // Stored one by one: as a memset of `count` values the zeroing became a string instruction,
    // whose start-up cost is most of a small query's own work.
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = T{0};
        asm("" : : "r"(&values[i]) : "memory");
    }
    if (parameter >= lowest_special_parameter) {
        return fetch_special_state<T, Entry>(parameter, values, count);
    }
    Entry(parameter, values);
    return true;
}

// Argument 1 as a parameter: a constant name that matches something.
template <FunctionName Name>
std::uint32_t state_parameter(lua_State* L) {
    std::uint32_t parameter = 0;
    if (!read_constant(L, 1, parameter)) argument_error<Name>(L);
    if (parameter == CONSTANT_ERROR) string_argument_error<Name>(L);
    return parameter;
}

}  // namespace

int Get(lua_State* L) {
    std::uint32_t parameter = 0;
    if (!read_constant(L, 1, parameter)) argument_error<"Get">(L);
    if (is_bit_string_parameter(parameter)) {
        GLint mask = 0;
        glGetIntegerv(parameter, &mask);
        char digits[17];
        lua_pushlstring(L, format_bit_string(mask, digits), 16);
        return 1;
    }
    if (parameter == CONSTANT_ERROR) string_argument_error<"Get">(L);
    const std::size_t count = state_value_count(parameter);
    double values[most_results];
    if (!fetch_state<GLdouble, glGetDoublev>(parameter, values, count)) {
        argument_error<"Get">(L);
    }
    for (std::size_t i = 0; i < count; ++i) lua_pushnumber(L, values[i]);
    return static_cast<int>(count);
}

int GetConst(lua_State* L) {
    const std::uint32_t parameter = state_parameter<"GetConst">(L);
    const std::size_t count = state_value_count(parameter);
    GLint values[most_results];
    if (!fetch_state<GLint, glGetIntegerv>(parameter, values, count)) {
        argument_error<"GetConst">(L);
    }
    for (std::size_t i = 0; i < count; ++i) {
        push_constant_name(L, static_cast<std::uint32_t>(values[i]));
    }
    return static_cast<int>(count);
}

int GetArray(lua_State* L) {
    const std::uint32_t parameter = state_parameter<"GetArray">(L);
    const std::size_t count = state_value_count(parameter);
    double values[most_results];
    if (!fetch_state<GLdouble, glGetDoublev>(parameter, values, count)) {
        argument_error<"GetArray">(L);
    }
    push_array(L, values, count);
    return 1;
}

// GL's string belongs to the context, which a finalizer run while Lua makes the string may
// close: Lua is handed a copy.
int GetString(lua_State* L) {
    const std::uint32_t name = state_parameter<"GetString">(L);
    PendingResult result;
    reserve_result<make_string>(L, result);
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    if (text == nullptr) {
        lua_pop(L, 2);
        lua_pushnil(L);
        return 1;
    }
    const std::size_t length = std::strlen(text);
    ScratchArray<char, 256> copy;
    if (!copy.allocate(length)) argument_error<"GetString">(L);
    std::memcpy(copy.data, text, length);
    result = {copy.data, length};
    const bool made = make_result(L);
    copy.release();
    if (!made) argument_error<"GetString">(L);
    return 1;
}

int GetError(lua_State* L) {
    push_error_name(L, glGetError());
    return 1;
}

int IsEnabled(lua_State* L) {
    const std::uint32_t capability = state_parameter<"IsEnabled">(L);
    lua_pushboolean(L, glIsEnabled(capability) != GL_FALSE);
    return 1;
}

}  // namespace vantor::gl
