// Immediate-mode vertices, colours, normals, texture coordinates, indices, edge flags, raster
// positions and rectangles, from numbers or a table. The entry point is chosen by how many
// values were given. GL reads at most four values of any of them, so only those are read from a
// table, into an array on the C stack; the others could have no effect.
#include <GL/gl.h>

#include <algorithm>

#include "commands/client_array_hooks.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {

using VectorEntry = void (*)(const GLdouble*);

// The entry point for `count` values: counts above four take the four-value one, counts below
// the first one given make no call (null).
template <VectorEntry One, VectorEntry Two, VectorEntry Three, VectorEntry Four>
VectorEntry vector_entry(std::size_t count) {
    switch (count) {
        case 0:
            return nullptr;
        case 1:
            return One;
        case 2:
            return Two;
        case 3:
            return Three;
        default:
            return Four;
    }
}

// The table at `index`: its length and its first min(length, 4) values.
std::size_t read_vector(lua_State* L, int index, double (&values)[4]) {
    const std::size_t length = lua_objlen(L, index);
    read_leading<AsDouble>(L, index, values, std::min<std::size_t>(length, 4));
    return length;
}

// Arguments 1..count must be numbers; the first four are kept.
template <FunctionName Name>
void read_numbers(lua_State* L, int count, double (&values)[4]) {
    double value;
    for (int i = 1; i <= count; ++i) {
        if (!read_number(L, i, value)) argument_error<Name>(L);
        if (i <= 4) values[i - 1] = value;
    }
}

void call(VectorEntry entry, const double* values) {
    if (entry != nullptr) entry(values);
}

}  // namespace

int Vertex(lua_State* L) {
    constexpr auto entry = vector_entry<nullptr, glVertex2dv, glVertex3dv, glVertex4dv>;
    const int n = lua_gettop(L);
    if (n == 0) argument_error<"Vertex">(L);
    double values[4];
    if (is_table(L, 1)) {
        call(entry(read_vector(L, 1, values)), values);
        return 0;
    }
    if (n == 1) argument_error<"Vertex">(L);
    read_numbers<"Vertex">(L, n, values);
    call(entry(static_cast<std::size_t>(n)), values);
    return 0;
}

int TexCoord(lua_State* L) {
    constexpr auto entry = vector_entry<glTexCoord1dv, glTexCoord2dv, glTexCoord3dv, glTexCoord4dv>;
    const int n = lua_gettop(L);
    if (n == 0) argument_error<"TexCoord">(L);
    double values[4];
    if (is_table(L, 1)) {
        // A table of more than four elements gives its first four, as the numbers form does.
        call(entry(read_vector(L, 1, values)), values);
        return 0;
    }
    const int m = std::min(n, 4);
    read_numbers<"TexCoord">(L, m, values);
    call(entry(static_cast<std::size_t>(m)), values);
    return 0;
}

int Color(lua_State* L) {
    double values[4];
    if (is_table(L, 1)) {
        call(vector_entry<nullptr, nullptr, glColor3dv, glColor4dv>(read_vector(L, 1, values)),
             values);
        return 0;
    }
    const int m = std::min(lua_gettop(L), 4);
    read_numbers<"Color">(L, m, values);
    if (m == 3) glColor3d(values[0], values[1], values[2]);
    if (m == 4) glColor4d(values[0], values[1], values[2], values[3]);
    return 0;
}

int Normal(lua_State* L) {
    double values[4];
    if (is_table(L, 1)) {
        if (read_vector(L, 1, values) < 3) argument_error<"Normal">(L);
        glNormal3dv(values);
        return 0;
    }
    read_numbers<"Normal">(L, 3, values);
    glNormal3d(values[0], values[1], values[2]);
    return 0;
}

int RasterPos(lua_State* L) {
    double values[4];
    if (is_table(L, 1)) {
        call(vector_entry<nullptr, glRasterPos2dv, glRasterPos3dv, glRasterPos4dv>(
                 read_vector(L, 1, values)),
             values);
        return 0;
    }
    const int m = std::min(lua_gettop(L), 4);
    read_numbers<"RasterPos">(L, m, values);
    if (m == 2) glRasterPos2d(values[0], values[1]);
    if (m == 3) glRasterPos3d(values[0], values[1], values[2]);
    if (m == 4) glRasterPos4d(values[0], values[1], values[2], values[3]);
    return 0;
}

int Index(lua_State* L) {
    if (is_table(L, 1)) {
        // An empty table makes no call: GL would read one element.
        double values[4];
        if (read_vector(L, 1, values) > 0) glIndexdv(values);
        return 0;
    }
    double value;
    if (!read_number(L, 1, value)) argument_error<"Index">(L);
    glIndexd(value);
    return 0;
}

int EdgeFlag(lua_State* L) {
    if (is_table(L, 1)) {
        // An empty table makes no call: GL would read one element.
        if (lua_objlen(L, 1) > 0) {
            GLboolean flag;
            read_leading<AsBoolean>(L, 1, &flag, 1);
            glEdgeFlagv(&flag);
        }
        return 0;
    }
    bool flag;
    if (!read_boolean(L, 1, flag)) argument_error<"EdgeFlag">(L);
    glEdgeFlag(flag ? GL_TRUE : GL_FALSE);
    return 0;
}

int Rect(lua_State* L) {
    if (is_table(L, 1) && is_table(L, 2)) {
        // GL reads two values of each table; a shorter table is refused.
        double first[4];
        double second[4];
        if (read_vector(L, 1, first) < 2 || read_vector(L, 2, second) < 2) {
            argument_error<"Rect">(L);
        }
        glRectdv(first, second);
        close_compiled_primitive();
        return 0;
    }
    double values[4];
    read_numbers<"Rect">(L, 4, values);
    glRectd(values[0], values[1], values[2], values[3]);
    close_compiled_primitive();
    return 0;
}

}  // namespace vantor::gl
