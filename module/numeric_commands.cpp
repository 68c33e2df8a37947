// Clear values, point and line sizes, polygon offset, pixel zoom and the parameterless commands.
#include <GL/gl.h>

#include "commands/module_arrays.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {
// The wording picks which of the two error messages in conventions.h a function uses. PointSize,
// PolygonOffset and PixelZoom take the string wording although their arguments are numbers, so
// swapping the two changes the text a script sees.
constexpr auto by_argument = Wording::argument;
constexpr auto by_string_argument = Wording::string_argument;
}  // namespace

int ClearColor(lua_State* L) {
    return numbers_command<"ClearColor", by_argument, glClearColor, AsFloat, AsFloat, AsFloat,
                           AsFloat>(L);
}
int ClearAccum(lua_State* L) {
    return numbers_command<"ClearAccum", by_argument, glClearAccum, AsFloat, AsFloat, AsFloat,
                           AsFloat>(L);
}
// Depth stays a double from Lua to GL, with no rounding to single precision on the way.
int ClearDepth(lua_State* L) {
    return numbers_command<"ClearDepth", by_argument, glClearDepth, AsDouble>(L);
}
// GL takes the clear index as a float, so a fraction such as 2.5 reaches it intact.
int ClearIndex(lua_State* L) {
    return numbers_command<"ClearIndex", by_argument, glClearIndex, AsFloat>(L);
}
// AsInt truncates toward zero: 2.9 gives 2 and -1.5 gives -1, while NaN gives INT32_MIN.
int ClearStencil(lua_State* L) {
    return numbers_command<"ClearStencil", by_argument, glClearStencil, AsInt>(L);
}
int LineWidth(lua_State* L) {
    return numbers_command<"LineWidth", by_argument, glLineWidth, AsFloat>(L);
}
int PointSize(lua_State* L) {
    return numbers_command<"PointSize", by_string_argument, glPointSize, AsFloat>(L);
}
int PolygonOffset(lua_State* L) {
    return numbers_command<"PolygonOffset", by_string_argument, glPolygonOffset, AsFloat, AsFloat>(
        L);
}
int PixelZoom(lua_State* L) {
    return numbers_command<"PixelZoom", by_string_argument, glPixelZoom, AsFloat, AsFloat>(L);
}
// Goes through end_primitive, not glEnd itself; passing glEnd here would skip whatever that
// function does besides.
int End(lua_State* L) {
    return parameterless_command<end_primitive>(L);
}
int Finish(lua_State* L) {
    return parameterless_command<glFinish>(L);
}
int Flush(lua_State* L) {
    return parameterless_command<glFlush>(L);
}
int PopAttrib(lua_State* L) {
    return parameterless_command<pop_attrib>(L);
}
int PopClientAttrib(lua_State* L) {
    return parameterless_command<pop_client_attrib>(L);
}

}  // namespace vantor::gl
