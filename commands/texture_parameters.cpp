// Texture parameters, the texture environment, texture-coordinate generation and clip planes.
#include <GL/gl.h>

#include "commands/parameter_setters.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {

constexpr ValuesRead texture_parameters[] = {
    {GL_TEXTURE_MIN_FILTER, 1}, {GL_TEXTURE_MAG_FILTER, 1}, {GL_TEXTURE_WRAP_S, 1},
    {GL_TEXTURE_WRAP_T, 1},     {GL_TEXTURE_PRIORITY, 1},   {GL_TEXTURE_BORDER_COLOR, 4},
};

constexpr ValuesRead environment_parameters[] = {
    {GL_TEXTURE_ENV_MODE, 1},
    {GL_TEXTURE_ENV_COLOR, 4},
};

constexpr ValuesRead generation_parameters[] = {
    {GL_TEXTURE_GEN_MODE, 1},
    {GL_OBJECT_PLANE, 4},
    {GL_EYE_PLANE, 4},
};

// The script names only the parameter; the target is always the texture environment.
void environment_fv(GLenum pname, const GLfloat* values) {
    glTexEnvfv(GL_TEXTURE_ENV, pname, values);
}
void environment_f(GLenum pname, GLfloat value) {
    glTexEnvf(GL_TEXTURE_ENV, pname, value);
}
void environment_i(GLenum pname, GLint value) {
    glTexEnvi(GL_TEXTURE_ENV, pname, value);
}

// A plane equation has four coefficients, all of which GL reads.
constexpr std::size_t plane_coefficients = 4;

}  // namespace

int TexParameter(lua_State* L) {
    return parameter_setter<"TexParameter", 2, AsFloat, glTexParameterfv, glTexParameterf,
                            glTexParameteri, texture_parameters>(L);
}
int TexEnv(lua_State* L) {
    return parameter_setter<"TexEnv", 1, AsFloat, environment_fv, environment_f, environment_i,
                            environment_parameters>(L);
}
// No number form: a number value is parsed as a name and matches nothing.
int TexGen(lua_State* L) {
    return parameter_setter<"TexGen", 2, AsDouble, glTexGendv, no_entry, glTexGeni,
                            generation_parameters>(L);
}

int ClipPlane(lua_State* L) {
    std::uint32_t plane;
    if (!read_constant(L, 1, plane) || !is_table(L, 2)) argument_error<"ClipPlane">(L);
    if (plane == CONSTANT_ERROR) string_argument_error<"ClipPlane">(L);
    if (lua_objlen(L, 2) < plane_coefficients) argument_error<"ClipPlane">(L);
    // Only the coefficients GL reads are converted; later elements could have no effect.
    GLdouble equation[plane_coefficients];
    read_leading<AsDouble>(L, 2, equation, plane_coefficients);
    glClipPlane(plane, equation);
    return 0;
}

}  // namespace vantor::gl
