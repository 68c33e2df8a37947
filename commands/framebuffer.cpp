// Whole-framebuffer operations: the buffers drawn to and read from, the clear values, clearing
// and the accumulation buffer.
#include <GL/gl.h>

#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {

// Passed as the wording to each numbers_command below.
constexpr auto by_argument = Wording::argument;

}  // namespace

int DrawBuffer(lua_State* L) {
    return constants_command<"DrawBuffer", glDrawBuffer, 1>(L);
}
int ReadBuffer(lua_State* L) {
    return constants_command<"ReadBuffer", glReadBuffer, 1>(L);
}
int ClearColor(lua_State* L) {
    return numbers_command<"ClearColor", by_argument, glClearColor, AsFloat, AsFloat, AsFloat,
                           AsFloat>(L);
}
int ClearAccum(lua_State* L) {
    return numbers_command<"ClearAccum", by_argument, glClearAccum, AsFloat, AsFloat, AsFloat,
                           AsFloat>(L);
}
int ClearDepth(lua_State* L) {
    // The depth stays a double, the type glClearDepth takes, so no precision is lost on the way.
    return numbers_command<"ClearDepth", by_argument, glClearDepth, AsDouble>(L);
}
int ClearIndex(lua_State* L) {
    return numbers_command<"ClearIndex", by_argument, glClearIndex, AsFloat>(L);
}
int ClearStencil(lua_State* L) {
    // GL keeps as many low bits as the stencil buffer has: 257 clears an 8-bit buffer to 1.
    return numbers_command<"ClearStencil", by_argument, glClearStencil, AsInt>(L);
}
int Clear(lua_State* L) {
    // The one constant is glClear's mask, so several buffers take a combined value: colour 0x4000
    // with depth 0x100 is 0x4100.
    return constants_command<"Clear", glClear, 1>(L);
}
int Accum(lua_State* L) {
    return constant_and_float_command<"Accum", glAccum>(L);
}

}  // namespace vantor::gl
