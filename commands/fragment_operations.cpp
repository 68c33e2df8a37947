// The per-fragment operations: the scissor, alpha, stencil and depth tests, blending and the
// logic op.
#include <GL/gl.h>

#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {

int Scissor(lua_State* L) {
    return numbers_command<"Scissor", Wording::argument, glScissor, AsInt, AsInt, AsInt, AsInt>(L);
}
int AlphaFunc(lua_State* L) {
    return constant_and_float_command<"AlphaFunc", glAlphaFunc>(L);
}
int StencilOp(lua_State* L) {
    return constants_command<"StencilOp", glStencilOp, 3>(L);
}
int DepthFunc(lua_State* L) {
    return constants_command<"DepthFunc", glDepthFunc, 1>(L);
}
int BlendFunc(lua_State* L) {
    return constants_command<"BlendFunc", glBlendFunc, 2>(L);
}
int LogicOp(lua_State* L) {
    return constants_command<"LogicOp", glLogicOp, 1>(L);
}

}  // namespace vantor::gl
