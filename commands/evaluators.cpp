// Evaluator maps from tables of control points, their grids and evaluation, and reading a map
// back. One- and two-dimensional forms are chosen by the number of arguments.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

// Values per control point of a map target; 1 for a value that is no map target (GL rejects it).
std::size_t map_components(std::uint32_t target) {
    switch (target) {
        case GL_MAP1_COLOR_4:
        case GL_MAP1_TEXTURE_COORD_4:
        case GL_MAP1_VERTEX_4:
        case GL_MAP2_COLOR_4:
        case GL_MAP2_TEXTURE_COORD_4:
        case GL_MAP2_VERTEX_4:
            return 4;
        case GL_MAP1_NORMAL:
        case GL_MAP1_TEXTURE_COORD_3:
        case GL_MAP1_VERTEX_3:
        case GL_MAP2_NORMAL:
        case GL_MAP2_TEXTURE_COORD_3:
        case GL_MAP2_VERTEX_3:
            return 3;
        case GL_MAP1_TEXTURE_COORD_2:
        case GL_MAP2_TEXTURE_COORD_2:
            return 2;
        default:
            return 1;
    }
}

// 1 for the MAP1 targets, 2 for the MAP2 targets, 0 for any other value.
std::size_t map_dimensions(std::uint32_t target) {
    if (target >= GL_MAP1_COLOR_4 && target <= GL_MAP1_VERTEX_4) return 1;
    if (target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4) return 2;
    return 0;
}

// Orders and strides beyond the GLint range saturate; GL refuses such orders before reading.
GLint saturated(std::size_t value) {
    return value > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<GLint>(value);
}

// Reads arguments first..last with the number reader; the first N are kept in `values`.
template <FunctionName Name, std::size_t N>
void read_numbers(lua_State* L, int first, int last, double (&values)[N]) {
    for (int i = first; i <= last; ++i) {
        double value;
        if (!read_number(L, i, value)) argument_error<Name>(L);
        if (static_cast<std::size_t>(i - first) < N) values[i - first] = value;
    }
}

}  // namespace

int Map(lua_State* L) {
    std::uint32_t target;
    double u[2];
    if (!read_constant(L, 1, target) || !read_number(L, 2, u[0]) || !read_number(L, 3, u[1])) {
        argument_error<"Map">(L);
    }
    if (target == CONSTANT_ERROR) string_argument_error<"Map">(L);
    const std::size_t k = map_components(target);
    ScratchArray<double, 64> points;
    if (lua_gettop(L) <= 5) {
        if (!is_table(L, 4)) argument_error<"Map">(L);
        const long count = read_array<AsDouble>(L, 4, points);
        if (count < 0) argument_error<"Map">(L);
        // GL reads order x k values; those beyond are not used.
        glMap1d(target, u[0], u[1], static_cast<GLint>(k),
                saturated(static_cast<std::size_t>(count) / k), points.data);
    } else {
        double v[2];
        if (!read_number(L, 4, v[0]) || !read_number(L, 5, v[1]) || !is_table(L, 6)) {
            argument_error<"Map">(L);
        }
        std::size_t row_length = 0;
        const long rows = read_rows<AsDouble>(L, 6, points, row_length);
        if (rows < 0) argument_error<"Map">(L);
        // The rows lie row_length values apart in the array, and that is the v stride GL gets:
        // where the row length is no multiple of k, GL skips the surplus values at the end of
        // each row instead of reading later rows' points out of place.
        glMap2d(target, u[0], u[1], static_cast<GLint>(k), saturated(row_length / k), v[0], v[1],
                saturated(row_length), saturated(static_cast<std::size_t>(rows)), points.data);
    }
    points.release();
    return 0;
}

int MapGrid(lua_State* L) {
    double values[6];
    if (lua_gettop(L) > 5) {
        read_numbers<"MapGrid">(L, 1, 6, values);
        glMapGrid2d(to_int(values[0]), values[1], values[2], to_int(values[3]), values[4],
                    values[5]);
        return 0;
    }
    read_numbers<"MapGrid">(L, 1, 3, values);
    glMapGrid1d(to_int(values[0]), values[1], values[2]);
    return 0;
}

int EvalMesh(lua_State* L) {
    std::uint32_t mode;
    if (!read_constant(L, 1, mode)) argument_error<"EvalMesh">(L);
    const int count = lua_gettop(L);
    if (count < 3) argument_error<"EvalMesh">(L);
    // Every argument after the mode is tested, also those the chosen form does not use.
    double values[4];
    read_numbers<"EvalMesh">(L, 2, count, values);
    if (mode == CONSTANT_ERROR) string_argument_error<"EvalMesh">(L);
    if (count > 4) {
        glEvalMesh2(mode, to_int(values[0]), to_int(values[1]), to_int(values[2]),
                    to_int(values[3]));
    } else {
        glEvalMesh1(mode, to_int(values[0]), to_int(values[1]));
    }
    return 0;
}

int EvalPoint(lua_State* L) {
    const int count = std::min(lua_gettop(L), 2);
    double values[2];
    read_numbers<"EvalPoint">(L, 1, count, values);
    // No argument makes no call, as with EvalCoord.
    if (count == 1) glEvalPoint1(to_int(values[0]));
    if (count == 2) glEvalPoint2(to_int(values[0]), to_int(values[1]));
    return 0;
}

int EvalCoord(lua_State* L) {
    if (is_table(L, 1)) {
        const std::size_t length = lua_objlen(L, 1);
        double values[2];
        read_leading<AsDouble>(L, 1, values, std::min<std::size_t>(length, 2));
        // An empty table makes no call: GL would read two values.
        if (length == 1) glEvalCoord1dv(values);
        if (length >= 2) glEvalCoord2dv(values);
        return 0;
    }
    const int count = std::min(lua_gettop(L), 2);
    double values[2];
    read_numbers<"EvalCoord">(L, 1, count, values);
    if (count == 1) glEvalCoord1d(values[0]);
    if (count == 2) glEvalCoord2d(values[0], values[1]);
    return 0;
}

int GetMap(lua_State* L) {
    std::uint32_t target, query;
    if (!read_constant(L, 1, target) || !read_constant(L, 2, query)) argument_error<"GetMap">(L);
    if (target == CONSTANT_ERROR || query == CONSTANT_ERROR) string_argument_error<"GetMap">(L);
    PendingResult result;
    reserve_result<make_number_table<GLdouble>>(L, result);
    const std::size_t k = map_components(target);
    GLint orders[2] = {1, 1};
    glGetMapiv(target, GL_ORDER, orders);
    const auto order = [](GLint value) { return static_cast<std::size_t>(std::max(value, 0)); };
    std::size_t points = 0;
    std::size_t coefficients = 0;
    if (!checked_bytes(order(orders[0]), order(orders[1]), points) ||
        !checked_bytes(points, k, coefficients)) {
        argument_error<"GetMap">(L);
    }
    // ORDER and DOMAIN give exactly the values GL writes (none for a value that is no map
    // target); any other query the coefficient count, 0 where GL writes nothing.
    const std::size_t dimensions = map_dimensions(target);
    std::size_t length = coefficients;
    if (query == GL_ORDER) length = dimensions;
    if (query == GL_DOMAIN) length = 2 * dimensions;
    if (length > static_cast<std::size_t>(INT32_MAX)) argument_error<"GetMap">(L);
    // Room for the coefficients and for the up to four values ORDER and DOMAIN write.
    ScratchArray<double, 64> values;
    if (!values.allocate_zeroed(std::max<std::size_t>(coefficients, 4))) {
        argument_error<"GetMap">(L);
    }
    glGetMapdv(target, query, values.data);
    result = {values.data, length};
    const bool made = make_result(L);
    values.release();
    if (!made) argument_error<"GetMap">(L);
    return 1;
}

}  // namespace vantor::gl
