// The registration list of the gl table, shared by vantor.so and gl.so.
#include "module/registration.h"

#include <cstddef>

#include "constants/constant_cache.h"
#include "module/commands.h"
#include "module/context_hooks.h"
#include "module/conventions.h"

namespace vantor {

// In the order scripts see when they walk the list; rows are added as their functions are built.
const luaL_Reg gl_functions[] = {
    {"Accum", gl::Accum},
    {"AlphaFunc", gl::AlphaFunc},
    {"AreTexturesResident", gl::AreTexturesResident},
    {"ArrayElement", gl::ArrayElement},
    {"Begin", gl::Begin},
    {"BindTexture", gl::BindTexture},
    {"Bitmap", gl::Bitmap},
    {"BlendFunc", gl::BlendFunc},
    {"CallList", gl::CallList},
    {"CallLists", gl::CallLists},
    {"Clear", gl::Clear},
    {"ClearAccum", gl::ClearAccum},
    {"ClearColor", gl::ClearColor},
    {"ClearDepth", gl::ClearDepth},
    {"ClearIndex", gl::ClearIndex},
    {"ClearStencil", gl::ClearStencil},
    {"ClipPlane", gl::ClipPlane},
    {"Color", gl::Color},
    {"ColorMask", gl::ColorMask},
    {"ColorMaterial", gl::ColorMaterial},
    {"ColorPointer", gl::ColorPointer},
    {"CopyPixels", gl::CopyPixels},
    {"CopyTexImage", gl::CopyTexImage},
    {"CopyTexSubImage", gl::CopyTexSubImage},
    {"CullFace", gl::CullFace},
    {"DeleteLists", gl::DeleteLists},
    {"DeleteTextures", gl::DeleteTextures},
    {"DepthFunc", gl::DepthFunc},
    {"DepthMask", gl::DepthMask},
    {"DepthRange", gl::DepthRange},
    {"Disable", gl::Disable},
    {"DisableClientState", gl::DisableClientState},
    {"DrawArrays", gl::DrawArrays},
    {"DrawBuffer", gl::DrawBuffer},
    {"DrawElements", gl::DrawElements},
    {"DrawPixels", gl::DrawPixels},
    {"EdgeFlag", gl::EdgeFlag},
    {"EdgeFlagPointer", gl::EdgeFlagPointer},
    {"Enable", gl::Enable},
    {"EnableClientState", gl::EnableClientState},
    {"End", gl::End},
    {"EndList", gl::EndList},
    {"EvalCoord", gl::EvalCoord},
    {"EvalMesh", gl::EvalMesh},
    {"EvalPoint", gl::EvalPoint},
    {"FeedbackBuffer", gl::FeedbackBuffer},
    {"Finish", gl::Finish},
    {"Flush", gl::Flush},
    {"Fog", gl::Fog},
    {"FrontFace", gl::FrontFace},
    {"Frustum", gl::Frustum},
    {"GenLists", gl::GenLists},
    {"GenTextures", gl::GenTextures},
    {"Get", gl::Get},
    {"GetArray", gl::GetArray},
    {"GetConst", gl::GetConst},
    {"GetClipPlane", gl::GetClipPlane},
    {"GetError", gl::GetError},
    {"GetLight", gl::GetLight},
    {"GetMap", gl::GetMap},
    {"GetMaterial", gl::GetMaterial},
    {"GetPixelMap", gl::GetPixelMap},
    {"GetPointer", gl::GetPointer},
    {"GetPolygonStipple", gl::GetPolygonStipple},
    {"GetString", gl::GetString},
    {"GetTexEnv", gl::GetTexEnv},
    {"GetTexGen", gl::GetTexGen},
    {"GetTexImage", gl::GetTexImage},
    {"GetTexLevelParameter", gl::GetTexLevelParameter},
    {"GetTexParameter", gl::GetTexParameter},
    {"Hint", gl::Hint},
    {"Index", gl::Index},
    {"IndexMask", gl::IndexMask},
    {"IndexPointer", gl::IndexPointer},
    {"InitNames", gl::InitNames},
    {"IsEnabled", gl::IsEnabled},
    {"IsList", gl::IsList},
    {"IsTexture", gl::IsTexture},
    {"Light", gl::Light},
    {"LightModel", gl::LightModel},
    {"LineStipple", gl::LineStipple},
    {"LineWidth", gl::LineWidth},
    {"ListBase", gl::ListBase},
    {"LoadIdentity", gl::LoadIdentity},
    {"LoadMatrix", gl::LoadMatrix},
    {"LoadName", gl::LoadName},
    {"LogicOp", gl::LogicOp},
    {"Map", gl::Map},
    {"MapGrid", gl::MapGrid},
    {"Material", gl::Material},
    {"MatrixMode", gl::MatrixMode},
    {"MultMatrix", gl::MultMatrix},
    {"NewList", gl::NewList},
    {"Normal", gl::Normal},
    {"NormalPointer", gl::NormalPointer},
    {"Ortho", gl::Ortho},
    {"PassThrough", gl::PassThrough},
    {"PixelMap", gl::PixelMap},
    {"PixelStore", gl::PixelStore},
    {"PixelTransfer", gl::PixelTransfer},
    {"PixelZoom", gl::PixelZoom},
    {"PointSize", gl::PointSize},
    {"PolygonMode", gl::PolygonMode},
    {"PolygonOffset", gl::PolygonOffset},
    {"PolygonStipple", gl::PolygonStipple},
    {"PopAttrib", gl::PopAttrib},
    {"PopClientAttrib", gl::PopClientAttrib},
    {"PopMatrix", gl::PopMatrix},
    {"PopName", gl::PopName},
    {"PrioritizeTextures", gl::PrioritizeTextures},
    {"PushAttrib", gl::PushAttrib},
    {"PushClientAttrib", gl::PushClientAttrib},
    {"PushMatrix", gl::PushMatrix},
    {"PushName", gl::PushName},
    {"RasterPos", gl::RasterPos},
    {"ReadBuffer", gl::ReadBuffer},
    {"ReadPixels", gl::ReadPixels},
    {"Rect", gl::Rect},
    {"RenderMode", gl::RenderMode},
    {"Rotate", gl::Rotate},
    {"Scale", gl::Scale},
    {"Scissor", gl::Scissor},
    {"SelectBuffer", gl::SelectBuffer},
    {"ShadeModel", gl::ShadeModel},
    {"StencilFunc", gl::StencilFunc},
    {"StencilMask", gl::StencilMask},
    {"StencilOp", gl::StencilOp},
    {"TexCoord", gl::TexCoord},
    {"TexCoordPointer", gl::TexCoordPointer},
    {"TexEnv", gl::TexEnv},
    {"TexGen", gl::TexGen},
    {"TexImage", gl::TexImage},
    {"TexSubImage", gl::TexSubImage},
    {"TexParameter", gl::TexParameter},
    {"Translate", gl::Translate},
    {"Vertex", gl::Vertex},
    {"VertexPointer", gl::VertexPointer},
    {"Viewport", gl::Viewport},
    {"LookAt", gl::LookAt},
    {"Perspective", gl::Perspective},
    {nullptr, nullptr},
};

void open_gl_table(lua_State* L) {
    find_interpreter_extensions();
    lua_pushcfunction(L, contexts_closed);
    lua_setfield(L, LUA_REGISTRYINDEX, contexts_closed_key);
    // The table, made (or found) and registered as the module and the global; then each
    // function, with the name table as its environment.
    constexpr luaL_Reg no_functions[] = {{nullptr, nullptr}};
    luaL_openlib(L, "gl", no_functions, 0);
    push_constant_names(L);
    for (const luaL_Reg* function = gl_functions; function->name != nullptr; ++function) {
        lua_pushcfunction(L, function->func);
        lua_pushvalue(L, -2);
        lua_setfenv(L, -2);
        lua_setfield(L, -3, function->name);
    }
    lua_pop(L, 1);
}

}  // namespace vantor
