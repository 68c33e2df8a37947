// Reading back the state the parameter setters write: lights, materials, the texture
// environment, coordinate generation, texture parameters, clip planes and pixel maps.
//
// Every query but GetPixelMap fetches into a zeroed array of four values on the C stack: no
// parameter of these entry points makes GL write more than four (the OpenGL 1.1 ones and later
// ones such as TEXTURE_SWIZZLE_RGBA), so GL can never write past it whatever the parameter, and
// the function returns as many of them as the parameter has.
#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "constants/constant_cache.h"
#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

constexpr std::size_t most_values_written = 4;

// Arguments 1..Count are constant names, each checked and parsed in one read; the
// string-argument error comes only once every name has passed its check. With Checked, a name
// that matches nothing raises it; without, CONSTANT_ERROR goes to GL.
template <FunctionName Name, std::size_t Count, bool Checked = true>
std::array<std::uint32_t, Count> constant_arguments(lua_State* L) {
    std::array<std::uint32_t, Count> values{};
    bool parsed = true;
    for (std::size_t i = 0; i < Count; ++i) {
        if (!read_constant(L, static_cast<int>(i + 1), values[i])) argument_error<Name>(L);
        parsed = parsed && values[i] != CONSTANT_ERROR;
    }
    if (Checked && !parsed) string_argument_error<Name>(L);
    return values;
}

// An enumerant result: its name, or nil where no name has the value.
void push_name(lua_State* L, GLint value) {
    push_constant_name(L, static_cast<std::uint32_t>(value));
}

constexpr std::size_t light_value_count(std::uint32_t parameter) {
    switch (parameter) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_POSITION:
            return 4;
        case GL_SPOT_DIRECTION:
            return 3;
        default:
            return 1;
    }
}

constexpr std::size_t material_value_count(std::uint32_t parameter) {
    switch (parameter) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_EMISSION:
            return 4;
        case GL_COLOR_INDEXES:
            return 3;
        default:
            return 1;
    }
}

// An object (a light, a face) and a parameter; a table of as many floats as the parameter has.
template <FunctionName Name, auto Entry, std::size_t (*Count)(std::uint32_t)>
int object_vector_query(lua_State* L) {
    const auto [object, parameter] = constant_arguments<Name, 2>(L);
    GLfloat values[most_values_written] = {};
    Entry(object, parameter, values);
    push_array(L, values, Count(parameter));
    return 1;
}

// The size parameter that tells how many entries a pixel map holds; R_TO_R's for a value that
// is no map, which GL then refuses.
constexpr GLenum pixel_map_size_parameter(std::uint32_t map) {
    if (map >= GL_PIXEL_MAP_I_TO_I && map <= GL_PIXEL_MAP_A_TO_A) {
        return static_cast<GLenum>(map + (GL_PIXEL_MAP_I_TO_I_SIZE - GL_PIXEL_MAP_I_TO_I));
    }
    return GL_PIXEL_MAP_R_TO_R_SIZE;
}

}  // namespace

int GetLight(lua_State* L) {
    return object_vector_query<"GetLight", glGetLightfv, light_value_count>(L);
}

int GetMaterial(lua_State* L) {
    return object_vector_query<"GetMaterial", glGetMaterialfv, material_value_count>(L);
}

int GetClipPlane(lua_State* L) {
    const auto [plane] = constant_arguments<"GetClipPlane", 1>(L);
    GLdouble equation[4] = {};
    glGetClipPlane(plane, equation);
    push_array(L, equation, 4);
    return 1;
}

int GetTexGen(lua_State* L) {
    const auto [coordinate, parameter] = constant_arguments<"GetTexGen", 2>(L);
    if (parameter == GL_TEXTURE_GEN_MODE) {
        GLint mode[most_values_written] = {};
        glGetTexGeniv(coordinate, GL_TEXTURE_GEN_MODE, mode);
        push_name(L, mode[0]);
        return 1;
    }
    GLdouble plane[most_values_written] = {};
    glGetTexGendv(coordinate, parameter, plane);
    push_array(L, plane, 4);
    return 1;
}

int GetTexEnv(lua_State* L) {
    const auto [parameter] = constant_arguments<"GetTexEnv", 1>(L);
    if (parameter == GL_TEXTURE_ENV_MODE) {
        GLint mode[most_values_written] = {};
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
        push_name(L, mode[0]);
        return 1;
    }
    if (parameter != GL_TEXTURE_ENV_COLOR) string_argument_error<"GetTexEnv">(L);
    GLfloat colour[most_values_written] = {};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    push_array(L, colour, 4);
    return 1;
}

int GetTexParameter(lua_State* L) {
    const auto [target, parameter] = constant_arguments<"GetTexParameter", 2, false>(L);
    if (parameter == GL_TEXTURE_BORDER_COLOR || parameter == GL_TEXTURE_PRIORITY) {
        GLfloat values[most_values_written] = {};
        glGetTexParameterfv(target, parameter, values);
        if (parameter == GL_TEXTURE_PRIORITY) {
            lua_pushnumber(L, values[0]);
        } else {
            push_array(L, values, 4);
        }
        return 1;
    }
    GLint value[most_values_written] = {};
    glGetTexParameteriv(target, parameter, value);
    push_name(L, value[0]);
    return 1;
}

int GetTexLevelParameter(lua_State* L) {
    std::uint32_t target, parameter;
    double level;
    if (!read_constant(L, 1, target) || !read_number(L, 2, level) ||
        !read_constant(L, 3, parameter)) {
        argument_error<"GetTexLevelParameter">(L);
    }
    // Every level parameter is an integer. The integer query leaves the zero in place where GL
    // refuses the target or parameter; Mesa's float query would convert an integer it never set.
    GLint value[most_values_written] = {};
    glGetTexLevelParameteriv(target, to_int(level), parameter, value);
    lua_pushnumber(L, value[0]);
    return 1;
}

int GetPixelMap(lua_State* L) {
    const auto [map] = constant_arguments<"GetPixelMap", 1>(L);
    PendingResult result;
    reserve_result<make_number_table<GLfloat>>(L, result);
    GLint size = 0;
    glGetIntegerv(pixel_map_size_parameter(map), &size);
    // GL keeps at least one entry in every map; a size of 0 or less asks nothing of GL, which
    // would write its own count of entries.
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) : 0;
    ScratchArray<GLfloat> entries;
    if (!entries.allocate_zeroed(count)) argument_error<"GetPixelMap">(L);
    if (count != 0) glGetPixelMapfv(map, entries.data);
    result = {entries.data, count};
    const bool made = make_result(L);
    entries.release();
    if (!made) argument_error<"GetPixelMap">(L);
    return 1;
}

}  // namespace vantor::gl
