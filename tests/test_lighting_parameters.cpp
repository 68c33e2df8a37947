// gl.Light, gl.Material, gl.LightModel and gl.Fog: value forms, entry points, messages, and the
// state Mesa keeps afterwards.
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using LightingParameters = GlTest;
using Floats = std::vector<float>;
using vantor::test::drain_gl_errors;

// Reads a light parameter back from GL. The -9 filling marks elements GL did not write, as when
// the query itself is refused, so a failed read does not pass for a zero. The count is the number
// of values the parameter has and may be at most 4, the size of the buffer.
Floats light(GLenum light, GLenum pname, std::size_t count) {
    float values[4] = {-9, -9, -9, -9};
    glGetLightfv(light, pname, values);
    return Floats(values, values + count);
}

// Works as light() does, for one face at a time: GL answers this query for GL_FRONT or GL_BACK but
// not for GL_FRONT_AND_BACK, so a test of both faces needs two calls.
Floats material(GLenum face, GLenum pname, std::size_t count) {
    float values[4] = {-9, -9, -9, -9};
    glGetMaterialfv(face, pname, values);
    return Floats(values, values + count);
}

// Reads general state; sixteen floats hold even a matrix. The buffer starts at zero here, so a
// refused query looks like zeros and shows only in the error check that ends a test.
Floats state(GLenum pname, std::size_t count) {
    float values[16] = {};
    glGetFloatv(pname, values);
    return Floats(values, values + count);
}

// One row of a table of failing calls: a snippet and the exact message it must raise. The snippet
// also labels the row when an expectation fails.
struct MessageCase {
    const char* lua;
    const char* message;
};

// Each function has two messages. The plain one is for an argument of the wrong type, or a value
// that is missing, unusable or too short; the "string argument" one is for a constant that has an
// acceptable type but matches no known name.
constexpr const char* light_error = "incorrect argument to function 'gl.Light'";
constexpr const char* light_name_error = "incorrect string argument to function 'gl.Light'";
constexpr const char* material_error = "incorrect argument to function 'gl.Material'";
constexpr const char* material_name_error = "incorrect string argument to function 'gl.Material'";
constexpr const char* light_model_error = "incorrect argument to function 'gl.LightModel'";
constexpr const char* light_model_name_error =
    "incorrect string argument to function 'gl.LightModel'";
constexpr const char* fog_error = "incorrect argument to function 'gl.Fog'";
constexpr const char* fog_name_error = "incorrect string argument to function 'gl.Fog'";

// Covers the accepted forms of a value: a table, a number, a numeric string, and a one-element
// table for a parameter with a single value. Each is read back from GL, so the test sees what was
// stored and not just that the call succeeded.
TEST_F(LightingParameters, LightTakesTablesAndNumbers) {
    ok("gl.Light('LIGHT1', 'DIFFUSE', {0.25, 0.5, 0.75, 1})\n"
       "gl.Light('LIGHT1', 'POSITION', {1, 2, 3, 1})\n"
       "gl.Light('LIGHT1', 'SPOT_DIRECTION', {0, -1, 0})\n"
       "gl.Light('LIGHT1', 'SPOT_CUTOFF', 45)\n"
       "gl.Light('LIGHT1', 'SPOT_EXPONENT', '12.5')\n"
       "gl.Light('LIGHT1', 'LINEAR_ATTENUATION', {0.5})\n"
       "gl.Light('LIGHT1', 'SPECULAR', {0.1, 0.2, 0.3, 0.4, 9, 9})\n"
       "gl.Light('LIGHT1', 'AMBIENT', {'0.5', 'x', nil, 1})\n");
    EXPECT_EQ(light(GL_LIGHT1, GL_DIFFUSE, 4), (Floats{0.25f, 0.5f, 0.75f, 1}));
    // GL transforms a position by the modelview matrix when it is set, and a spot direction by its
    // upper 3x3 part. Both come back unchanged only while that matrix is the identity.
    EXPECT_EQ(light(GL_LIGHT1, GL_POSITION, 4), (Floats{1, 2, 3, 1}));
    EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_DIRECTION, 3), (Floats{0, -1, 0}));
    EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_CUTOFF, 1), (Floats{45}));
    EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_EXPONENT, 1), (Floats{12.5f}));
    EXPECT_EQ(light(GL_LIGHT1, GL_LINEAR_ATTENUATION, 1), (Floats{0.5f}));
    // The table has six elements but the parameter takes four, so the two trailing nines are
    // ignored without an error.
    EXPECT_EQ(light(GL_LIGHT1, GL_SPECULAR, 4), (Floats{0.1f, 0.2f, 0.3f, 0.4f}));
    // A numeric string element is its number; a non-number and a hole are 0.
    EXPECT_EQ(light(GL_LIGHT1, GL_AMBIENT, 4), (Floats{0.5f, 0, 0, 1}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

// The faces get different values so that a call reaching the wrong face is noticed. FRONT_AND_BACK
// must change both, while a call naming one face must leave the other at GL's initial value.
TEST_F(LightingParameters, MaterialSetsTheNamedFaces) {
    ok("gl.Material('FRONT_AND_BACK', 'SHININESS', '64')\n"
       "gl.Material('FRONT', 'AMBIENT_AND_DIFFUSE', {0.1, 0.2, 0.3, 1})\n"
       "gl.Material('BACK', 'EMISSION', {0.5, 0.5, 0, 1})\n"
       "gl.Material('FRONT', 'SPECULAR', {1, 1, 1, 1})\n"
       "gl.Material('FRONT', 'COLOR_INDEXES', {1, 2, 3})\n");
    EXPECT_EQ(material(GL_FRONT, GL_SHININESS, 1), (Floats{64}));
    EXPECT_EQ(material(GL_BACK, GL_SHININESS, 1), (Floats{64}));
    // AMBIENT_AND_DIFFUSE sets two parameters at once and cannot be queried itself, so each of the
    // two is read separately.
    EXPECT_EQ(material(GL_FRONT, GL_AMBIENT, 4), (Floats{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE, 4), (Floats{0.1f, 0.2f, 0.3f, 1}));
    // The back face was not named in the ambient call, so it keeps the initial 0.2, 0.2, 0.2, 1;
    // the front emission below keeps its initial black in the same way.
    EXPECT_EQ(material(GL_BACK, GL_AMBIENT, 4), (Floats{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(material(GL_BACK, GL_EMISSION, 4), (Floats{0.5f, 0.5f, 0, 1}));
    EXPECT_EQ(material(GL_FRONT, GL_EMISSION, 4), (Floats{0, 0, 0, 1}));
    EXPECT_EQ(material(GL_FRONT, GL_SPECULAR, 4), (Floats{1, 1, 1, 1}));
    EXPECT_EQ(material(GL_FRONT, GL_COLOR_INDEXES, 3), (Floats{1, 2, 3}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(LightingParameters, LightModelTakesTablesAndNumbers) {
    ok("gl.LightModel('LIGHT_MODEL_TWO_SIDE', 1)\n"
       "gl.LightModel('LIGHT_MODEL_LOCAL_VIEWER', '1')\n"
       "gl.LightModel('LIGHT_MODEL_AMBIENT', {0.3, 0.4, 0.5, 0.6})\n");
    // Both flags start as GL_FALSE, here and in GL, so the expectations hold only if the calls
    // switched them on. GL takes any nonzero number as true.
    GLboolean two_side = GL_FALSE;
    GLboolean local_viewer = GL_FALSE;
    glGetBooleanv(GL_LIGHT_MODEL_TWO_SIDE, &two_side);
    glGetBooleanv(GL_LIGHT_MODEL_LOCAL_VIEWER, &local_viewer);
    EXPECT_EQ(two_side, GL_TRUE);
    EXPECT_EQ(local_viewer, GL_TRUE);
    EXPECT_EQ(state(GL_LIGHT_MODEL_AMBIENT, 4), (Floats{0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(LightingParameters, FogTakesNamesNumbersAndTables) {
    ok("gl.Fog('FOG_MODE', 'LINEAR')\n"
       "gl.Fog('FOG_DENSITY', 0.35)\n"
       "gl.Fog('FOG_START', '2')\n"
       "gl.Fog('FOG_END', {10})\n"
       "gl.Fog('FOG_INDEX', 3)\n"
       "gl.Fog('FOG_COLOR', {0.5, 0.25, 0.125, 1})\n");
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_LINEAR);
    EXPECT_EQ(state(GL_FOG_DENSITY, 1), (Floats{0.35f}));
    EXPECT_EQ(state(GL_FOG_START, 1), (Floats{2}));
    EXPECT_EQ(state(GL_FOG_END, 1), (Floats{10}));
    EXPECT_EQ(state(GL_FOG_INDEX, 1), (Floats{3}));
    EXPECT_EQ(state(GL_FOG_COLOR, 4), (Floats{0.5f, 0.25f, 0.125f, 1}));

    // A mode given by its value is a number, not a name.
    ok("gl.Fog('FOG_MODE', '2049')");
    // LINEAR was set above, so the mode must really change here: the string '2049' converts to the
    // number 2049, which is the value of GL_EXP2.
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_EXP2);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

// Unlike an unknown parameter name, an unknown value name raises no Lua error. The call goes
// through, GL records GL_INVALID_ENUM, and the mode stays at its initial GL_EXP.
TEST_F(LightingParameters, FogHandsAValueNameThatMatchesNothingToGl) {
    EXPECT_EQ(run("gl.Fog('FOG_MODE', 'SMOOTHLY')"), "");
    EXPECT_EQ(drain_gl_errors(), GL_INVALID_ENUM);
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_EXP);
}

// State read back cannot tell which GL function set it, so this test compares the calls
// themselves. A number or numeric string goes to the f form and a table to the fv form; for Fog, a
// value given as a name goes to the i form.
TEST_F(LightingParameters, EachValueFormHasItsEntryPoint) {
    const auto calls = vantor::test::traced_calls(
        "gl.Light('LIGHT0', 'POSITION', {0, 0, 1, 0})\n"
        "gl.Light('LIGHT0', 'SPOT_CUTOFF', 45)\n"
        "gl.Light('LIGHT2', 'SPOT_EXPONENT', '7')\n"
        "gl.Light('LIGHT0', 'SPOT_DIRECTION', {1, 2, 3, 4, 5})\n"
        "gl.Material('FRONT_AND_BACK', 'SHININESS', '64')\n"
        "gl.Material('FRONT', 'DIFFUSE', {1, 0.5, 0, 1})\n"
        "gl.LightModel('LIGHT_MODEL_TWO_SIDE', 1)\n"
        "gl.LightModel('LIGHT_MODEL_AMBIENT', {0, 0, 0, 1})\n"
        "gl.Fog('FOG_MODE', 'LINEAR')\n"
        "gl.Fog('FOG_DENSITY', 0.35)\n"
        "gl.Fog('FOG_COLOR', {0.5, 0.5, 0.5, 1})\n"
        "gl.Fog('FOG_MODE', 'NO_SUCH_MODE')\n"
        "gl.Fog('FOG_START', '1.5')\n",
        "^gl(Light|Material|Fog)");
    if (IsSkipped()) return;
    // The list is in the order of the snippet's lines. Three entries show a conversion: the
    // five-element SPOT_DIRECTION is cut to {1, 2, 3}, NO_SUCH_MODE arrives as -2, which GL then
    // refuses, and '1.5' takes glFogf because a numeric string counts as a number before it is
    // tried as a name.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glLightfv(light = GL_LIGHT0, pname = GL_POSITION, params = {0, 0, 1, 0})",
                         "glLightf(light = GL_LIGHT0, pname = GL_SPOT_CUTOFF, param = 45)",
                         "glLightf(light = GL_LIGHT2, pname = GL_SPOT_EXPONENT, param = 7)",
                         "glLightfv(light = GL_LIGHT0, pname = GL_SPOT_DIRECTION, params = {1, 2, "
                         "3})",
                         "glMaterialf(face = GL_FRONT_AND_BACK, pname = GL_SHININESS, param = 64)",
                         "glMaterialfv(face = GL_FRONT, pname = GL_DIFFUSE, params = {1, 0.5, 0, "
                         "1})",
                         "glLightModelf(pname = GL_LIGHT_MODEL_TWO_SIDE, param = 1)",
                         "glLightModelfv(pname = GL_LIGHT_MODEL_AMBIENT, params = {0, 0, 0, 1})",
                         "glFogi(pname = GL_FOG_MODE, param = GL_LINEAR)",
                         "glFogf(pname = GL_FOG_DENSITY, param = 0.35)",
                         "glFogfv(pname = GL_FOG_COLOR, params = {0.5, 0.5, 0.5, 1})",
                         "glFogi(pname = GL_FOG_MODE, param = -2)",
                         "glFogf(pname = GL_FOG_START, param = 1.5)",
                     }));
}

TEST_F(LightingParameters, WrongArgumentsRaiseTheirMessages) {
    // The rows pin down the order of the checks as well as the messages: first the types of the
    // constants, then their names, then the value. A number in place of a constant passes the type
    // check but matches no name, so it gets the name message.
    const MessageCase cases[] = {
        {"gl.Light('LIGHT0', 'POSITION')", light_error},
        {"gl.Light('LIGHT0', 'POSITION', true)", light_error},
        {"gl.Light('LIGHT0', 'SPOT_CUTOFF', 'wide')", light_error},
        {"gl.Light('LIGHT0', nil, 1)", light_error},
        {"gl.Light({}, 'SPOT_CUTOFF', 1)", light_error},
        // Both constants are checked before either is parsed.
        {"gl.Light('NO_LIGHT', {}, 1)", light_error},
        {"gl.Light('LIGHT9', 'SPOT_CUTOFF', 1)", light_name_error},
        {"gl.Light(16384, 'SPOT_CUTOFF', 1)", light_name_error},
        // The constants are parsed before the value is looked at.
        {"gl.Light('LIGHT0', 'NO_PARAMETER')", light_name_error},
        {"gl.Material('FRONT', 'SHININESS', false)", material_error},
        {"gl.Material('FRONT', 'SHININESS', 'shiny')", material_error},
        {"gl.Material('FRONT', 'SHININESS')", material_error},
        {"gl.Material('FRONTS', 'SHININESS', 1)", material_name_error},
        {"gl.Material('FRONT', 5633, 1)", material_name_error},
        {"gl.LightModel('LIGHT_MODEL_TWO_SIDE', true)", light_model_error},
        {"gl.LightModel('LIGHT_MODEL_TWO_SIDE')", light_model_error},
        {"gl.LightModel(nil, 1)", light_model_error},
        {"gl.LightModel('TWO_SIDE', 1)", light_model_name_error},
        {"gl.Fog('FOG_MODE')", fog_error},
        {"gl.Fog('FOG_MODE', true)", fog_error},
        {"gl.Fog('FOG_MODE', print)", fog_error},
        {"gl.Fog(nil, 'LINEAR')", fog_error},
        {"gl.Fog('FOG_MOD', 'LINEAR')", fog_name_error},
        {"gl.Fog(2917, 'LINEAR')", fog_name_error},
    };
    for (const auto& [lua, message] : cases) EXPECT_EQ(error_of(lua), message) << lua;
    // Every call was stopped before it could upset GL, so no error may be pending either.
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

// The fv functions take a bare pointer and read as many floats as the parameter has, so a short
// array would be read past its end. The table's length is therefore compared with the parameter's
// count first: POSITION needs 4, and {1, 2, 3, nil} has length 3.
TEST_F(LightingParameters, ATableShorterThanGlReadsIsRefused) {
    const MessageCase cases[] = {
        {"gl.Light('LIGHT0', 'AMBIENT', {0.5, 0.5, 0.5})", light_error},
        {"gl.Light('LIGHT0', 'POSITION', {1, 2, 3})", light_error},
        {"gl.Light('LIGHT0', 'POSITION', {1, 2, 3, nil})", light_error},
        {"gl.Light('LIGHT0', 'SPOT_DIRECTION', {1, 2})", light_error},
        {"gl.Light('LIGHT0', 'SPOT_CUTOFF', {})", light_error},
        {"gl.Light('LIGHT0', 'QUADRATIC_ATTENUATION', {})", light_error},
        {"gl.Material('FRONT', 'DIFFUSE', {1, 0, 0})", material_error},
        {"gl.Material('FRONT', 'AMBIENT_AND_DIFFUSE', {1})", material_error},
        {"gl.Material('FRONT', 'COLOR_INDEXES', {1, 2})", material_error},
        {"gl.Material('FRONT', 'SHININESS', {})", material_error},
        {"gl.LightModel('LIGHT_MODEL_AMBIENT', {1, 1, 1})", light_model_error},
        {"gl.LightModel('LIGHT_MODEL_TWO_SIDE', {})", light_model_error},
        {"gl.Fog('FOG_COLOR', {1, 1, 1})", fog_error},
        {"gl.Fog('FOG_DENSITY', {})", fog_error},
        {"gl.Fog('FOG_MODE', {})", fog_error},
    };
    for (const auto& [lua, message] : cases) EXPECT_EQ(error_of(lua), message) << lua;
    // Nothing reached GL.
    EXPECT_EQ(light(GL_LIGHT0, GL_AMBIENT, 4), (Floats{0, 0, 0, 1}));
    // These are GL's initial values. Had the short {1, 2, 3} been padded and passed on, the
    // position would now read 1, 2, 3, 0.
    EXPECT_EQ(light(GL_LIGHT0, GL_POSITION, 4), (Floats{0, 0, 1, 0}));
    EXPECT_EQ(light(GL_LIGHT0, GL_SPOT_DIRECTION, 3), (Floats{0, 0, -1}));
    EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE, 4), (Floats{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(material(GL_FRONT, GL_COLOR_INDEXES, 3), (Floats{0, 1, 1}));
    EXPECT_EQ(state(GL_LIGHT_MODEL_AMBIENT, 4), (Floats{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(state(GL_FOG_COLOR, 4), (Floats{0, 0, 0, 0}));
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);

    // A hole inside the table's length is 0, not a short table.
    ok("gl.Light('LIGHT0', 'POSITION', {1, nil, 3, 1})");
    // Lua may give a table with a hole more than one valid length. The constructor leaves a value
    // in the fourth slot of {1, nil, 3, 1}, and the test counts on a length of 4.
    EXPECT_EQ(light(GL_LIGHT0, GL_POSITION, 4), (Floats{1, 0, 3, 1}));
}

// A parameter the module has no count for reaches GL with the table padded by zeros to the most
// any parameter reads; GL decides.
TEST_F(LightingParameters, ParametersItHasNoCountForGetAZeroPaddedArray) {
    // FOG_COLOR is a known name, so it passes the name check although it is no light parameter.
    // The empty table is not refused as too short, since there is no count to hold it against, and
    // the error comes from GL.
    EXPECT_EQ(run("gl.Light('LIGHT0', 'FOG_COLOR', {})"), "");
    EXPECT_EQ(drain_gl_errors(), GL_INVALID_ENUM);
    EXPECT_EQ(run("gl.Fog('FOG_BIT', {1})"), "");
    EXPECT_EQ(drain_gl_errors(), GL_INVALID_ENUM);

    // LIGHT_MODEL_COLOR_CONTROL (0x81F8, beyond OpenGL 1.1), spelled as names OR-ed together,
    // set to SEPARATE_SPECULAR_COLOR (0x81FA).
    ok("gl.LightModel('HINT_BIT,DEPTH_BUFFER_BIT,FOG_BIT,LIGHTING_BIT,PIXEL_MODE_BIT,"
       "POLYGON_STIPPLE_BIT,POLYGON_BIT', {33274})");
    // The seven names are 0x8000, 0x100, 0x80, 0x40, 0x20, 0x10 and 0x8, which together make
    // 0x81F8. The value 33274 is 0x81FA and survives the trip through a float exactly.
    GLint control = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    EXPECT_EQ(control, GL_SEPARATE_SPECULAR_COLOR);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
    // Puts GL's initial value back, so the changed setting does not outlive this test.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
}

}  // namespace
