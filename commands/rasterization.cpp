// Rasterization: point size, line width, which polygons are culled and how polygons are drawn.
#include <GL/gl.h>

#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {

// The wording is chosen per command: LineWidth passes this one, while PointSize and PolygonOffset
// pass the string form below.
constexpr auto by_argument = Wording::argument;
constexpr auto by_string_argument = Wording::string_argument;

}  // namespace

int PointSize(lua_State* L) {
    return numbers_command<"PointSize", by_string_argument, glPointSize, AsFloat>(L);
}
int LineWidth(lua_State* L) {
    return numbers_command<"LineWidth", by_argument, glLineWidth, AsFloat>(L);
}
// Selects the faces only; GL discards none until GL_CULL_FACE is enabled.
int CullFace(lua_State* L) {
    return constants_command<"CullFace", glCullFace, 1>(L);
}
int FrontFace(lua_State* L) {
    return constants_command<"FrontFace", glFrontFace, 1>(L);
}
// Two constants, in glPolygonMode's own order: the face, then the mode.
int PolygonMode(lua_State* L) {
    return constants_command<"PolygonMode", glPolygonMode, 2>(L);
}
int PolygonOffset(lua_State* L) {
    // One AsFloat per glPolygonOffset parameter: factor first, then units.
    return numbers_command<"PolygonOffset", by_string_argument, glPolygonOffset, AsFloat, AsFloat>(
        L);
}

}  // namespace vantor::gl
