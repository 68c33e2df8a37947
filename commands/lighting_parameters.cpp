// Light sources, materials, the light model and fog.
#include <GL/gl.h>

#include "commands/parameter_setters.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {

constexpr ValuesRead light_parameters[] = {
    {GL_AMBIENT, 4},
    {GL_DIFFUSE, 4},
    {GL_SPECULAR, 4},
    {GL_POSITION, 4},
    {GL_SPOT_DIRECTION, 3},
    {GL_SPOT_EXPONENT, 1},
    {GL_SPOT_CUTOFF, 1},
    {GL_CONSTANT_ATTENUATION, 1},
    {GL_LINEAR_ATTENUATION, 1},
    {GL_QUADRATIC_ATTENUATION, 1},
};

constexpr ValuesRead material_parameters[] = {
    {GL_AMBIENT, 4},       {GL_DIFFUSE, 4},   {GL_SPECULAR, 4},
    {GL_EMISSION, 4},      {GL_SHININESS, 1}, {GL_AMBIENT_AND_DIFFUSE, 4},
    {GL_COLOR_INDEXES, 3},
};

constexpr ValuesRead light_model_parameters[] = {
    {GL_LIGHT_MODEL_AMBIENT, 4},
    {GL_LIGHT_MODEL_LOCAL_VIEWER, 1},
    {GL_LIGHT_MODEL_TWO_SIDE, 1},
};

constexpr ValuesRead fog_parameters[] = {
    {GL_FOG_MODE, 1}, {GL_FOG_DENSITY, 1}, {GL_FOG_START, 1},
    {GL_FOG_END, 1},  {GL_FOG_INDEX, 1},   {GL_FOG_COLOR, 4},
};

// Mesa's glMaterialf hands its one value to glMaterialfv, which reads as many as the parameter
// has: the rest come from Mesa's stack into the material. For those parameters the value goes
// through glMaterialfv with zeros after it, as Mesa's other single-value setters fill them.
void material_number(GLenum face, GLenum parameter, GLfloat value) {
    if (values_read(material_parameters, parameter) > 1) {
        const GLfloat values[most_values_read] = {value, 0, 0, 0};
        glMaterialfv(face, parameter, values);
        return;
    }
    glMaterialf(face, parameter, value);
}

}  // namespace

int Light(lua_State* L) {
    return parameter_setter<"Light", 2, AsFloat, glLightfv, glLightf, no_entry, light_parameters>(
        L);
}
int Material(lua_State* L) {
    return parameter_setter<"Material", 2, AsFloat, glMaterialfv, material_number, no_entry,
                            material_parameters>(L);
}
int LightModel(lua_State* L) {
    return parameter_setter<"LightModel", 1, AsFloat, glLightModelfv, glLightModelf, no_entry,
                            light_model_parameters>(L);
}
int Fog(lua_State* L) {
    return parameter_setter<"Fog", 1, AsFloat, glFogfv, glFogf, glFogi, fog_parameters>(L);
}

int ShadeModel(lua_State* L) {
    return constants_command<"ShadeModel", glShadeModel, 1>(L);
}
int ColorMaterial(lua_State* L) {
    return constants_command<"ColorMaterial", glColorMaterial, 2>(L);
}

}  // namespace vantor::gl
