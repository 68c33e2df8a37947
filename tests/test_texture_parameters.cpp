// gl.TexParameter, gl.TexEnv, gl.TexGen and gl.ClipPlane: value forms, entry points, messages,
// and the state Mesa keeps afterwards.
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using TextureParameters = GlTest;
using Floats = std::vector<float>;
using Doubles = std::vector<double>;
using vantor::test::drain_gl_errors;

// Some parameters, such as the border colour, write four values, so the buffer holds four even
// though only the first is returned. The -9 fill stays visible if GL refuses the query.
GLint texture_parameter(GLenum target, GLenum pname) {
    GLint value[4] = {-9, -9, -9, -9};
    glGetTexParameteriv(target, pname, value);
    return value[0];
}

// The count says how many values the parameter has, 1 for a priority and 4 for a colour. It must
// not exceed 4, the size of the buffer.
Floats texture_parameters(GLenum target, GLenum pname, std::size_t count) {
    float values[4] = {-9, -9, -9, -9};
    glGetTexParameterfv(target, pname, values);
    return Floats(values, values + count);
}

GLint environment(GLenum pname) {
    GLint value[4] = {-9, -9, -9, -9};
    glGetTexEnviv(GL_TEXTURE_ENV, pname, value);
    return value[0];
}

Floats environment_colour() {
    float values[4] = {-9, -9, -9, -9};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, values);
    return Floats(values, values + 4);
}

// The generation mode is a single value, so one GLint is enough here, unlike for the planes.
GLint generation_mode(GLenum coordinate) {
    GLint mode = -9;
    glGetTexGeniv(coordinate, GL_TEXTURE_GEN_MODE, &mode);
    return mode;
}

// GL transforms an eye plane by the inverse modelview matrix when it is set, and returns the
// transformed plane. Comparing it with the coefficients given in Lua therefore needs an identity
// modelview matrix at the time of the call.
Doubles generation_plane(GLenum coordinate, GLenum pname) {
    double values[4] = {-9, -9, -9, -9};
    glGetTexGendv(coordinate, pname, values);
    return Doubles(values, values + 4);
}

// Clip planes are also stored in eye coordinates, so what comes back equals what was set only
// under an identity modelview matrix.
Doubles clip_plane(GLenum plane) {
    double values[4] = {-9, -9, -9, -9};
    glGetClipPlane(plane, values);
    return Doubles(values, values + 4);
}

// The member order matters: the loops below unpack each case by position as lua, then message.
struct MessageCase {
    const char* lua;
    const char* message;
};

// Each function has two messages. The plain one is for an argument that is missing or of the wrong
// Lua type, the "string" one for a name that matches no constant. A number in place of a name gets
// the second as well.
constexpr const char* parameter_error = "incorrect argument to function 'gl.TexParameter'";
constexpr const char* parameter_name_error =
    "incorrect string argument to function 'gl.TexParameter'";
constexpr const char* environment_error = "incorrect argument to function 'gl.TexEnv'";
constexpr const char* environment_name_error = "incorrect string argument to function 'gl.TexEnv'";
constexpr const char* generation_error = "incorrect argument to function 'gl.TexGen'";
constexpr const char* generation_name_error = "incorrect string argument to function 'gl.TexGen'";
constexpr const char* plane_error = "incorrect argument to function 'gl.ClipPlane'";
constexpr const char* plane_name_error = "incorrect string argument to function 'gl.ClipPlane'";

TEST_F(TextureParameters, TexParameterTakesNamesNumbersAndTables) {
    // The value may be a constant's name, a number, a string of digits or a table. Entries beyond
    // what the parameter reads are ignored, so the 7 after the four colour components has no
    // effect.
    ok("gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'LINEAR')\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S', 'CLAMP')\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_WRAP_T', 10496)\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MAG_FILTER', '9728')\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY', 0.5)\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR', {0.25, 0.5, 0.75, 1, 7})\n"
       "gl.TexParameter('TEXTURE_1D', 'TEXTURE_MIN_FILTER', {9728})\n");
    // The values set here differ from GL's initial ones (the minifying filter, for example, starts
    // as GL_NEAREST_MIPMAP_LINEAR), so a call that did nothing would fail its check.
    EXPECT_EQ(texture_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texture_parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(texture_parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(texture_parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texture_parameters(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 1), (Floats{0.5f}));
    EXPECT_EQ(texture_parameters(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 4),
              (Floats{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(texture_parameter(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(TextureParameters, TexEnvSetsTheTextureEnvironment) {
    // The Lua function takes no target, because the environment calls traced below all use
    // GL_TEXTURE_ENV.
    ok("gl.TexEnv('TEXTURE_ENV_MODE', 'BLEND')\n"
       "gl.TexEnv('TEXTURE_ENV_COLOR', {1, 0.5, 0.25, 0})");
    EXPECT_EQ(environment(GL_TEXTURE_ENV_MODE), GL_BLEND);
    EXPECT_EQ(environment_colour(), (Floats{1, 0.5f, 0.25f, 0}));
    // Each step picks a mode other than the one before (BLEND, REPLACE, DECAL), so a leftover
    // value can't satisfy the next check.
    ok("gl.TexEnv('TEXTURE_ENV_MODE', 7681)");
    EXPECT_EQ(environment(GL_TEXTURE_ENV_MODE), GL_REPLACE);
    ok("gl.TexEnv('TEXTURE_ENV_MODE', {8449})");
    EXPECT_EQ(environment(GL_TEXTURE_ENV_MODE), GL_DECAL);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(TextureParameters, TexGenTakesNamesAndTables) {
    // A mode can be given as a name or inside a table, but not as a bare number. The fifth entry
    // of the EYE_PLANE table is ignored.
    ok("gl.TexGen('S', 'TEXTURE_GEN_MODE', 'SPHERE_MAP')\n"
       "gl.TexGen('Q', 'TEXTURE_GEN_MODE', 'OBJECT_LINEAR')\n"
       "gl.TexGen('T', 'OBJECT_PLANE', {1, 2, 3, 4})\n"
       "gl.TexGen('R', 'EYE_PLANE', {0, 0.1, 1, 0, 5})\n"
       "gl.TexGen('T', 'TEXTURE_GEN_MODE', {9217})\n");
    EXPECT_EQ(generation_mode(GL_S), GL_SPHERE_MAP);
    EXPECT_EQ(generation_mode(GL_Q), GL_OBJECT_LINEAR);
    EXPECT_EQ(generation_mode(GL_T), GL_OBJECT_LINEAR);
    // Small whole numbers are exact as floats, so they compare equal as plain doubles, whereas 0.1
    // has to be written as 0.1f below.
    EXPECT_EQ(generation_plane(GL_T, GL_OBJECT_PLANE), (Doubles{1, 2, 3, 4}));
    // Doubles reach GL unchanged; Mesa keeps planes as floats.
    EXPECT_EQ(generation_plane(GL_R, GL_EYE_PLANE), (Doubles{0, 0.1f, 1, 0}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(TextureParameters, ClipPlaneTakesATableOfFourCoefficients) {
    // In the last table the nil and the 'x' each become 0 instead of raising an error, and the
    // table still counts as four long, so the result is {1, 0, 0, 0.5}.
    ok("gl.ClipPlane('CLIP_PLANE0', {0, 1, 0, 0})\n"
       "gl.ClipPlane('CLIP_PLANE3', {1, 2, 3, 4, 5})\n"
       "gl.ClipPlane('CLIP_PLANE5', {1, nil, 'x', 0.5})\n");
    EXPECT_EQ(clip_plane(GL_CLIP_PLANE0), (Doubles{0, 1, 0, 0}));
    EXPECT_EQ(clip_plane(GL_CLIP_PLANE3), (Doubles{1, 2, 3, 4}));
    EXPECT_EQ(clip_plane(GL_CLIP_PLANE5), (Doubles{1, 0, 0, 0.5}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

// A value name that matches nothing, and a number given to TexGen (which has no number form),
// reach GL as -2: GL records an invalid enumerant and keeps its state; no Lua error.
TEST_F(TextureParameters, UnknownValueNamesReachGlAsMinusTwo) {
    // The last case differs from TexParameter, where the digits '9728' are read as a number.
    // TexGen looks every string up as a name, so '9217' matches nothing, although {9217} in a
    // table sets the mode.
    const char* cases[] = {
        "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'SMOOTHEST')",
        "gl.TexEnv('TEXTURE_ENV_MODE', 'MIX')",
        "gl.TexGen('S', 'TEXTURE_GEN_MODE', 'SPHERICAL')",
        "gl.TexGen('S', 'TEXTURE_GEN_MODE', 9217)",
        "gl.TexGen('S', 'TEXTURE_GEN_MODE', '9217')",
    };
    for (const char* lua : cases) {
        EXPECT_EQ(run(lua), "") << lua;
        // Draining inside the loop clears the error, so each case has to cause its own.
        EXPECT_EQ(drain_gl_errors(), GL_INVALID_ENUM) << lua;
    }
    // These are GL's initial values, which shows that the refused calls changed nothing.
    EXPECT_EQ(texture_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(environment(GL_TEXTURE_ENV_MODE), GL_MODULATE);
    EXPECT_EQ(generation_mode(GL_S), GL_EYE_LINEAR);

    // GL reports the same error for any invalid enumerant, so only the trace can show that the
    // value sent was -2 and that it went through the integer entry points.
    const auto calls = vantor::test::traced_calls(
        "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'SMOOTHEST')\n"
        "gl.TexEnv('TEXTURE_ENV_MODE', 'MIX')\n"
        "gl.TexGen('S', 'TEXTURE_GEN_MODE', 1)\n",
        "^glTex");
    // The helper can mark the test as skipped but can't end it, and without this return the empty
    // result would be compared with the expected calls.
    if (IsSkipped()) return;
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MIN_FILTER, "
                         "param = -2)",
                         "glTexEnvi(target = GL_TEXTURE_ENV, pname = GL_TEXTURE_ENV_MODE, param = "
                         "-2)",
                         "glTexGeni(coord = GL_S, pname = GL_TEXTURE_GEN_MODE, param = -2)",
                     }));
}

TEST_F(TextureParameters, EachValueFormHasItsEntryPoint) {
    // The form of the value picks the entry point: a name goes to the integer call, a number or a
    // string of digits to the float call, and a table to the vector call, which takes floats for
    // TexParameter and TexEnv and doubles for TexGen and ClipPlane. The digits '8449' thus go
    // through glTexEnvf, and small whole numbers like this survive the change to float exactly.
    const auto calls = vantor::test::traced_calls(
        "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'LINEAR')\n"
        "gl.TexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S', 'REPEAT')\n"
        "gl.TexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY', 0.5)\n"
        "gl.TexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR', {0, 0, 0, 1})\n"
        "gl.TexEnv('TEXTURE_ENV_MODE', 'MODULATE')\n"
        "gl.TexEnv('TEXTURE_ENV_COLOR', {1, 1, 1, 1})\n"
        "gl.TexEnv('TEXTURE_ENV_MODE', '8449')\n"
        "gl.TexGen('S', 'TEXTURE_GEN_MODE', 'SPHERE_MAP')\n"
        "gl.TexGen('S', 'OBJECT_PLANE', {1, 0, 0, 0})\n"
        "gl.ClipPlane('CLIP_PLANE0', {0, 1, 0, 0})\n",
        "^gl(Tex|ClipPlane)");
    if (IsSkipped()) return;
    // apitrace names the value 0x3000 by its later name, GL_CLIP_DISTANCE0.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_MIN_FILTER, "
                         "param = GL_LINEAR)",
                         "glTexParameteri(target = GL_TEXTURE_2D, pname = GL_TEXTURE_WRAP_S, "
                         "param = GL_REPEAT)",
                         "glTexParameterf(target = GL_TEXTURE_2D, pname = GL_TEXTURE_PRIORITY, "
                         "param = 0.5)",
                         "glTexParameterfv(target = GL_TEXTURE_2D, pname = "
                         "GL_TEXTURE_BORDER_COLOR, params = {0, 0, 0, 1})",
                         "glTexEnvi(target = GL_TEXTURE_ENV, pname = GL_TEXTURE_ENV_MODE, param = "
                         "GL_MODULATE)",
                         "glTexEnvfv(target = GL_TEXTURE_ENV, pname = GL_TEXTURE_ENV_COLOR, "
                         "params = {1, 1, 1, 1})",
                         "glTexEnvf(target = GL_TEXTURE_ENV, pname = GL_TEXTURE_ENV_MODE, param = "
                         "GL_DECAL)",
                         "glTexGeni(coord = GL_S, pname = GL_TEXTURE_GEN_MODE, param = "
                         "GL_SPHERE_MAP)",
                         "glTexGendv(coord = GL_S, pname = GL_OBJECT_PLANE, params = {1, 0, 0, "
                         "0})",
                         "glClipPlane(plane = GL_CLIP_DISTANCE0, equation = {0, 1, 0, 0})",
                     }));
}

TEST_F(TextureParameters, WrongArgumentsRaiseTheirMessages) {
    // Several cases hold two mistakes to fix the order of the tests. With 'NO_TARGET' and {} the
    // plain message wins, so the types of both names are tested before either is looked up. With
    // 'NO_PARAMETER' and no value the name message wins, so the names are looked up before the
    // value is examined. ClipPlane differs by testing its table first. Its number 12288 is 0x3000,
    // the value of CLIP_PLANE0, and is still refused, because a plane has to be given by name.
    const MessageCase cases[] = {
        {"gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER')", parameter_error},
        {"gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', true)", parameter_error},
        {"gl.TexParameter('TEXTURE_2D', nil, 'LINEAR')", parameter_error},
        {"gl.TexParameter('NO_TARGET', {}, 'LINEAR')", parameter_error},
        {"gl.TexParameter('TEXTURE_3', 'TEXTURE_MIN_FILTER', 'LINEAR')", parameter_name_error},
        {"gl.TexParameter(3553, 'TEXTURE_MIN_FILTER', 'LINEAR')", parameter_name_error},
        {"gl.TexParameter('TEXTURE_2D', 'NO_PARAMETER')", parameter_name_error},
        {"gl.TexEnv('TEXTURE_ENV_MODE')", environment_error},
        {"gl.TexEnv('TEXTURE_ENV_MODE', false)", environment_error},
        {"gl.TexEnv(nil, 'MODULATE')", environment_error},
        {"gl.TexEnv('ENV_MODE', 'MODULATE')", environment_name_error},
        {"gl.TexEnv(8704, 'MODULATE')", environment_name_error},
        {"gl.TexGen('S', 'TEXTURE_GEN_MODE', true)", generation_error},
        {"gl.TexGen('S', 'TEXTURE_GEN_MODE')", generation_error},
        {"gl.TexGen('S', {}, 'SPHERE_MAP')", generation_error},
        {"gl.TexGen('U', 'TEXTURE_GEN_MODE', 'SPHERE_MAP')", generation_name_error},
        {"gl.TexGen('S', 'GEN_MODE')", generation_name_error},
        {"gl.ClipPlane('CLIP_PLANE0', 0, 1, 0, 0)", plane_error},
        {"gl.ClipPlane('CLIP_PLANE0')", plane_error},
        {"gl.ClipPlane({}, {0, 1, 0, 0})", plane_error},
        // Both type tests come before the parse.
        {"gl.ClipPlane('NO_PLANE')", plane_error},
        {"gl.ClipPlane('NO_PLANE', {0, 1, 0, 0})", plane_name_error},
        {"gl.ClipPlane(12288, {0, 1, 0, 0})", plane_name_error},
    };
    for (const auto& [lua, message] : cases) EXPECT_EQ(error_of(lua), message) << lua;
    // A clean error state after all the cases fits the rule that bad arguments are turned away
    // before any GL call.
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(TextureParameters, ATableShorterThanGlReadsIsRefused) {
    // GL's vector calls take no length and would read past the end of a short array, so the table
    // has to hold at least what the parameter reads: four values for colours and planes, one for
    // filters, modes and priorities. {1, 1, 1} is one short for a border colour, and {} is too
    // short for all of them.
    const MessageCase cases[] = {
        {"gl.TexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR', {1, 1, 1})", parameter_error},
        {"gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', {})", parameter_error},
        {"gl.TexParameter('TEXTURE_1D', 'TEXTURE_PRIORITY', {})", parameter_error},
        {"gl.TexEnv('TEXTURE_ENV_COLOR', {1, 1})", environment_error},
        {"gl.TexEnv('TEXTURE_ENV_MODE', {})", environment_error},
        {"gl.TexGen('S', 'OBJECT_PLANE', {1, 2, 3})", generation_error},
        {"gl.TexGen('T', 'EYE_PLANE', {})", generation_error},
        {"gl.TexGen('S', 'TEXTURE_GEN_MODE', {})", generation_error},
        {"gl.ClipPlane('CLIP_PLANE0', {0, 1, 0})", plane_error},
        {"gl.ClipPlane('CLIP_PLANE0', {})", plane_error},
    };
    for (const auto& [lua, message] : cases) EXPECT_EQ(error_of(lua), message) << lua;
    // Nothing reached GL.
    EXPECT_EQ(texture_parameters(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 4), (Floats{0, 0, 0, 0}));
    EXPECT_EQ(texture_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(environment_colour(), (Floats{0, 0, 0, 0}));
    // GL starts the S plane as {1, 0, 0, 0} and the T plane as {0, 1, 0, 0}. The refused {1, 2, 3}
    // would have left different numbers.
    EXPECT_EQ(generation_plane(GL_S, GL_OBJECT_PLANE), (Doubles{1, 0, 0, 0}));
    EXPECT_EQ(generation_plane(GL_T, GL_EYE_PLANE), (Doubles{0, 1, 0, 0}));
    EXPECT_EQ(clip_plane(GL_CLIP_PLANE0), (Doubles{0, 0, 0, 0}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

// A parameter the module has no count for reaches GL with the table padded by zeros to the most
// any parameter reads; GL decides.
TEST_F(TextureParameters, ParametersItHasNoCountForGetAZeroPaddedArray) {
    // glTexEnvfv and glTexGendv read the array before refusing the parameter.
    EXPECT_EQ(run("gl.TexEnv('TEXTURE_ENV', {})"), "");
    // TEXTURE_ENV is a known constant but a target, not a parameter, so it passes the name lookup
    // and GL refuses it. The empty table is no Lua error here, unlike for TEXTURE_ENV_MODE, whose
    // count is known.
    EXPECT_EQ(drain_gl_errors(), GL_INVALID_ENUM);
    // The same holds for TexGen: TEXTURE_ENV_MODE is a valid name that belongs to another
    // function, so the refusal comes from GL.
    EXPECT_EQ(run("gl.TexGen('S', 'TEXTURE_ENV_MODE', {})"), "");
    EXPECT_EQ(drain_gl_errors(), GL_INVALID_ENUM);

    // TEXTURE_SWIZZLE_RGBA (0x8E46, beyond OpenGL 1.1), spelled as names OR-ed together: GL
    // reads four values, the two given (RED, GREEN) and two zeros (ZERO).
    ok("gl.TexParameter('TEXTURE_2D', 'HINT_BIT,VIEWPORT_BIT,STENCIL_BUFFER_BIT,"
       "ACCUM_BUFFER_BIT,LIGHTING_BIT,LINE_BIT,POINT_BIT', {6403, 6404})");
    // The seven names add up to the parameter: 0x8000 + 0x800 + 0x400 + 0x200 + 0x40 + 0x4 + 0x2 =
    // 0x8E46.
    GLint swizzle[4] = {-9, -9, -9, -9};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // GL_ZERO is 0, so the padding is itself a legal swizzle and GL accepts the call. Blue and
    // alpha start as GL_BLUE and GL_ALPHA, so the two zeros can only come from the padded array.
    EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4),
              (std::vector<GLint>{GL_RED, GL_GREEN, GL_ZERO, GL_ZERO}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
    // This puts GL's initial swizzle back on the bound texture, which would otherwise keep reading
    // blue and alpha as 0.
    const GLint identity[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, identity);
}

}  // namespace
