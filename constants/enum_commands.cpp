// Commands whose arguments are constant names (and AlphaFunc and Accum, a name and a number).
#include <GL/gl.h>

#include "commands/module_arrays.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {

// The name string and the GL function are separate template arguments that nothing here ties
// together, so a copied wrapper needs both changed.
int Accum(lua_State* L) {
    return constant_and_float_command<"Accum", glAccum>(L);
}
int AlphaFunc(lua_State* L) {
    return constant_and_float_command<"AlphaFunc", glAlphaFunc>(L);
}
// Goes through begin_primitive, not glBegin itself; naming the GL function here would bypass
// whatever the module does around it. Enable, Disable and the two client-state commands go through
// module functions in the same way.
int Begin(lua_State* L) {
    return constants_command<"Begin", begin_primitive, 1>(L);
}
int BlendFunc(lua_State* L) {
    return constants_command<"BlendFunc", glBlendFunc, 2>(L);
}
// The count is 1 because a mask is one argument however many names it holds:
// 'COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT' is 0x4000 | 0x100 = 0x4100. PushAttrib and PushClientAttrib
// take masks likewise.
int Clear(lua_State* L) {
    return constants_command<"Clear", glClear, 1>(L);
}
int ColorMaterial(lua_State* L) {
    return constants_command<"ColorMaterial", glColorMaterial, 2>(L);
}
int CullFace(lua_State* L) {
    return constants_command<"CullFace", glCullFace, 1>(L);
}
int DepthFunc(lua_State* L) {
    return constants_command<"DepthFunc", glDepthFunc, 1>(L);
}
int Disable(lua_State* L) {
    return constants_command<"Disable", disable_capability, 1>(L);
}
int DisableClientState(lua_State* L) {
    return constants_command<"DisableClientState", disable_client_state, 1>(L);
}
int DrawBuffer(lua_State* L) {
    return constants_command<"DrawBuffer", glDrawBuffer, 1>(L);
}
int Enable(lua_State* L) {
    return constants_command<"Enable", enable_capability, 1>(L);
}
int EnableClientState(lua_State* L) {
    return constants_command<"EnableClientState", enable_client_state, 1>(L);
}
int FrontFace(lua_State* L) {
    return constants_command<"FrontFace", glFrontFace, 1>(L);
}
int Hint(lua_State* L) {
    return constants_command<"Hint", glHint, 2>(L);
}
int LogicOp(lua_State* L) {
    return constants_command<"LogicOp", glLogicOp, 1>(L);
}
int MatrixMode(lua_State* L) {
    return constants_command<"MatrixMode", glMatrixMode, 1>(L);
}
int PolygonMode(lua_State* L) {
    return constants_command<"PolygonMode", glPolygonMode, 2>(L);
}
int PushAttrib(lua_State* L) {
    return constants_command<"PushAttrib", glPushAttrib, 1>(L);
}
int PushClientAttrib(lua_State* L) {
    return constants_command<"PushClientAttrib", glPushClientAttrib, 1>(L);
}
int ReadBuffer(lua_State* L) {
    return constants_command<"ReadBuffer", glReadBuffer, 1>(L);
}
int ShadeModel(lua_State* L) {
    return constants_command<"ShadeModel", glShadeModel, 1>(L);
}
// The three constants go to GL in order: the action when the stencil test fails, when it passes
// but the depth test fails, and when both pass. All are GLenum, so the compiler would not notice a
// swap.
int StencilOp(lua_State* L) {
    return constants_command<"StencilOp", glStencilOp, 3>(L);
}

}  // namespace vantor::gl
