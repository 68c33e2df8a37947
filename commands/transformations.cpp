// The coordinate transformations: the viewport, the depth range, the matrix stack in use and the
// matrix commands, with gluPerspective and gluLookAt.
#include <GL/gl.h>
#include <GL/glu.h>

#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {

constexpr auto by_argument = Wording::argument;

// Argument 1 is a table of at least 16 numbers; GL reads the first 16 as a column-major matrix.
template <FunctionName Name, auto Entry>
int matrix_command(lua_State* L) {
    if (!is_table(L, 1) || lua_objlen(L, 1) <= 15) argument_error<Name>(L);
    // Only the 16 values GL reads are converted; later elements would have no effect.
    double matrix[16];
    read_leading<AsDouble>(L, 1, matrix, 16);
    Entry(matrix);
    return 0;
}

}  // namespace

int Viewport(lua_State* L) {
    return numbers_command<"Viewport", by_argument, glViewport, AsInt, AsInt, AsInt, AsInt>(L);
}
int DepthRange(lua_State* L) {
    return numbers_command<"DepthRange", by_argument, glDepthRange, AsDouble, AsDouble>(L);
}
int MatrixMode(lua_State* L) {
    return constants_command<"MatrixMode", glMatrixMode, 1>(L);
}
int Translate(lua_State* L) {
    return numbers_command<"Translate", by_argument, glTranslated, AsDouble, AsDouble, AsDouble>(L);
}
int Scale(lua_State* L) {
    return numbers_command<"Scale", by_argument, glScaled, AsDouble, AsDouble, AsDouble>(L);
}
int Rotate(lua_State* L) {
    return numbers_command<"Rotate", by_argument, glRotated, AsDouble, AsDouble, AsDouble,
                           AsDouble>(L);
}
int Ortho(lua_State* L) {
    return numbers_command<"Ortho", Wording::string_argument, glOrtho, AsDouble, AsDouble, AsDouble,
                           AsDouble, AsDouble, AsDouble>(L);
}
int Frustum(lua_State* L) {
    return numbers_command<"Frustum", by_argument, glFrustum, AsDouble, AsDouble, AsDouble,
                           AsDouble, AsDouble, AsDouble>(L);
}
int Perspective(lua_State* L) {
    return numbers_command<"Perspective", by_argument, gluPerspective, AsDouble, AsDouble, AsDouble,
                           AsDouble>(L);
}
int LookAt(lua_State* L) {
    return numbers_command<"LookAt", by_argument, gluLookAt, AsDouble, AsDouble, AsDouble, AsDouble,
                           AsDouble, AsDouble, AsDouble, AsDouble, AsDouble>(L);
}
int LoadMatrix(lua_State* L) {
    return matrix_command<"LoadMatrix", glLoadMatrixd>(L);
}
int MultMatrix(lua_State* L) {
    return matrix_command<"MultMatrix", glMultMatrixd>(L);
}
int PushMatrix(lua_State* L) {
    return parameterless_command<glPushMatrix>(L);
}
int PopMatrix(lua_State* L) {
    return parameterless_command<glPopMatrix>(L);
}
int LoadIdentity(lua_State* L) {
    return parameterless_command<glLoadIdentity>(L);
}

}  // namespace vantor::gl
