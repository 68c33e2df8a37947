// gl.GetLight, gl.GetMaterial, gl.GetTexEnv, gl.GetTexGen, gl.GetTexParameter,
// gl.GetTexLevelParameter, gl.GetClipPlane and gl.GetPixelMap: initial state, what the setters
// leave in Mesa read back, values per parameter, names, messages and refused parameters.
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using ParameterQueries = GlTest;
using vantor::test::drain_gl_errors;

// One row of a table of checks. Neither pointer owns its text, so a string built at run time, such
// as resident_name in InitialState, must outlive the array that points to it.
struct Case {
    // An expression whose value is shown as text, or in Messages a call that must raise an error.
    const char* lua;
    // The text that show gives for the value: braces for a table, quotes for a name, a bare number
    // otherwise. In Messages it is the error message.
    const char* expected;
};

// The answers differ in shape. GetLight and GetMaterial give a table even for a single value, as
// in {180}, while GetTexParameter gives a single value bare, as a number or as a constant's name.
TEST_F(ParameterQueries, InitialState) {
    GLint resident = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &resident);
    // Whether the texture is resident is up to the driver, so GL is asked first. The query answers
    // with a constant's name even for this boolean: 1 is the value of GL_VERSION_1_1 and 0 that of
    // GL_POINTS.
    const std::string resident_name = resident ? "'VERSION_1_1'" : "'POINTS'";
    const Case cases[] = {
        {"gl.GetLight('LIGHT0', 'POSITION')", "{0, 0, 1, 0}"},
        {"gl.GetLight('LIGHT0', 'SPOT_DIRECTION')", "{0, 0, -1}"},
        {"gl.GetLight('LIGHT0', 'SPOT_CUTOFF')", "{180}"},
        {"gl.GetLight('LIGHT0', 'DIFFUSE')", "{1, 1, 1, 1}"},
        {"gl.GetLight('LIGHT1', 'AMBIENT')", "{0, 0, 0, 1}"},
        {"gl.GetLight('LIGHT0', 'CONSTANT_ATTENUATION')", "{1}"},
        {"gl.GetMaterial('FRONT', 'EMISSION')", "{0, 0, 0, 1}"},
        {"gl.GetMaterial('BACK', 'COLOR_INDEXES')", "{0, 1, 1}"},
        {"gl.GetMaterial('FRONT', 'SHININESS')", "{0}"},
        {"gl.GetTexEnv('TEXTURE_ENV_MODE')", "'MODULATE'"},
        {"gl.GetTexEnv('TEXTURE_ENV_COLOR')", "{0, 0, 0, 0}"},
        {"gl.GetTexGen('S', 'TEXTURE_GEN_MODE')", "'EYE_LINEAR'"},
        {"gl.GetTexGen('S', 'OBJECT_PLANE')", "{1, 0, 0, 0}"},
        {"gl.GetTexGen('T', 'EYE_PLANE')", "{0, 1, 0, 0}"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S')", "'REPEAT'"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER')", "'NEAREST_MIPMAP_LINEAR'"},
        {"gl.GetTexParameter('TEXTURE_1D', 'TEXTURE_MAG_FILTER')", "'LINEAR'"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR')", "{0, 0, 0, 0}"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY')", "1"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_RESIDENT')", resident_name.c_str()},
        {"gl.GetClipPlane('CLIP_PLANE0')", "{0, 0, 0, 0}"},
        {"gl.GetPixelMap('PIXEL_MAP_R_TO_R')", "{0}"},
        {"gl.GetPixelMap('PIXEL_MAP_I_TO_I')", "{0}"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.lua), c.expected) << c.lua;
    // Needed beside the values, because a query that GL refuses also gives zeros: {0} for
    // SHININESS would look the same either way.
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// Each value goes in through a Lua setter and comes back through the matching query, so a fault in
// either half shows. The fractions are sums of powers of two, which survive the trip through
// single precision and print unchanged.
TEST_F(ParameterQueries, SettersReadBack) {
    // The modelview matrix must be the identity here. GL transforms the light position, the spot
    // direction and the clip plane by it when they are set, and under another matrix they would
    // not read back as given. The index map has four entries because GL wants a power of two for
    // maps looked up by index.
    ok("gl.Light('LIGHT2', 'POSITION', {1, 2, 3, 1})\n"
       "gl.Light('LIGHT2', 'SPOT_DIRECTION', {0, -1, 0})\n"
       "gl.Light('LIGHT2', 'SPOT_EXPONENT', 12.5)\n"
       "gl.Light('LIGHT2', 'AMBIENT', {0.25, 0.5, 0.75, 1})\n"
       "gl.Material('FRONT_AND_BACK', 'SHININESS', '64')\n"
       "gl.Material('FRONT', 'DIFFUSE', {0.5, 0.25, 0.125, 1})\n"
       "gl.TexEnv('TEXTURE_ENV_MODE', 'REPLACE')\n"
       "gl.TexEnv('TEXTURE_ENV_COLOR', {1, 0.5, 0.25, 0})\n"
       "gl.TexGen('T', 'TEXTURE_GEN_MODE', 'SPHERE_MAP')\n"
       "gl.TexGen('Q', 'OBJECT_PLANE', {1, 2, 3, 4})\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'LINEAR')\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_WRAP_T', 'CLAMP')\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR', {0.25, 0.5, 0.75, 1})\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY', 0.5)\n"
       "gl.ClipPlane('CLIP_PLANE3', {0, 1, 0, -0.5})\n"
       "gl.PixelMap('PIXEL_MAP_I_TO_G', {0, 0.5, 1, 0.25})\n");
    const Case cases[] = {
        // The light position and spot direction are kept in eye coordinates.
        {"gl.GetLight('LIGHT2', 'POSITION')", "{1, 2, 3, 1}"},
        {"gl.GetLight('LIGHT2', 'SPOT_DIRECTION')", "{0, -1, 0}"},
        {"gl.GetLight('LIGHT2', 'SPOT_EXPONENT')", "{12.5}"},
        {"gl.GetLight('LIGHT2', 'AMBIENT')", "{0.25, 0.5, 0.75, 1}"},
        {"gl.GetMaterial('BACK', 'SHININESS')", "{64}"},
        {"gl.GetMaterial('FRONT', 'DIFFUSE')", "{0.5, 0.25, 0.125, 1}"},
        {"gl.GetTexEnv('TEXTURE_ENV_MODE')", "'REPLACE'"},
        {"gl.GetTexEnv('TEXTURE_ENV_COLOR')", "{1, 0.5, 0.25, 0}"},
        {"gl.GetTexGen('T', 'TEXTURE_GEN_MODE')", "'SPHERE_MAP'"},
        {"gl.GetTexGen('Q', 'OBJECT_PLANE')", "{1, 2, 3, 4}"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER')", "'LINEAR'"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_WRAP_T')", "'CLAMP'"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR')", "{0.25, 0.5, 0.75, 1}"},
        {"gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY')", "0.5"},
        {"gl.GetClipPlane('CLIP_PLANE3')", "{0, 1, 0, -0.5}"},
        {"gl.GetPixelMap('PIXEL_MAP_I_TO_G')", "{0, 0.5, 1, 0.25}"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.lua), c.expected) << c.lua;
    // Widened from single precision exactly.
    EXPECT_EQ(show("gl.GetLight('LIGHT2', 'SPOT_EXPONENT')[1] == 12.5"), "true");
    ok("gl.Light('LIGHT2', 'LINEAR_ATTENUATION', 0.1)");
    // 0.1 has no exact float, so what comes back is the nearest float widened to a double, about
    // 0.10000000149. Comparing with the double 0.1 would fail.
    EXPECT_EQ(number("gl.GetLight('LIGHT2', 'LINEAR_ATTENUATION')[1]"), static_cast<double>(0.1f));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// The length of the answer has to follow the map's current size in GL, so the test uses maps of
// 256 and of three entries, both unlike the initial size of one.
TEST_F(ParameterQueries, PixelMapIsSizedByGl) {
    ok("local entries = {}\n"
       "for i = 1, 256 do entries[i] = (i - 1) / 255 end\n"
       "gl.PixelMap('PIXEL_MAP_I_TO_A', entries)");
    GLint size = 0;
    glGetIntegerv(GL_PIXEL_MAP_I_TO_A_SIZE, &size);
    // An assertion, because glGetPixelMapfv below writes as many floats as the map has entries and
    // the vector has room for 256. Had GL refused the map, its size would still be the old one.
    ASSERT_EQ(size, 256);
    std::vector<GLfloat> expected(256);
    // The expected entries are read from GL and not computed again, so the loop below compares
    // exactly what GL stored, whatever rounding took place on the way in.
    glGetPixelMapfv(GL_PIXEL_MAP_I_TO_A, expected.data());
    const std::vector<double> entries = array("gl.GetPixelMap('PIXEL_MAP_I_TO_A')");
    ASSERT_EQ(entries.size(), 256u);
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i], expected[i]) << i;
    // Keys 1 to 256 and nothing else.
    EXPECT_EQ(show("(function(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n, "
                   "t[256] end)(gl.GetPixelMap('PIXEL_MAP_I_TO_A'))"),
              "256, 1");

    // A name that is no map: as many zeros as the R-to-R map has entries, and GL's error.
    ok("gl.PixelMap('PIXEL_MAP_R_TO_R', {0.5, 0.5, 0.5})");
    // POINTS is a known name with the value 0, so it passes the name check and it is GL that
    // refuses it. Three entries were set first so that the length shows which map gave the size.
    // R-to-R may have three, since only maps looked up by index need a power of two.
    EXPECT_EQ(show("gl.GetPixelMap('POINTS')"), "{0, 0, 0}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
}

// The two levels differ in width and height, so an answer taken from the wrong level cannot match.
// Level 1.9 must be cut to 1 and give width 2; rounded to 2 it would ask for a level that was
// never defined.
TEST_F(ParameterQueries, TextureLevels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // 4 x 2 texels of four bytes, 32 in all. Level 1 needs only 2 x 1 x 4 = 8 of them, so one
    // array serves both uploads.
    const GLubyte texels[4 * 2 * 4] = {};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The last row expects 32856, which is 0x8058, the value of the GL_RGBA8 passed to
    // glTexImage2D above.
    const Case cases[] = {
        {"gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH')", "4"},
        {"gl.GetTexLevelParameter('TEXTURE_2D', '0', 'TEXTURE_HEIGHT')", "2"},
        {"gl.GetTexLevelParameter('TEXTURE_2D', 1.9, 'TEXTURE_WIDTH')", "2"},
        {"gl.GetTexLevelParameter('TEXTURE_2D', 1, 'TEXTURE_HEIGHT')", "1"},
        {"gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_BORDER')", "0"},
        // An enumerant value comes back as its number.
        {"gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_INTERNAL_FORMAT')", "32856"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.lua), c.expected) << c.lua;
    // The checks above are expectations and not assertions, so a mismatch still reaches this
    // clean-up and the texture is not left bound.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// A parameter that only GL refuses raises no Lua error. The caller gets zeros in the shape the
// query would have used: a table of one or four, a bare 0, or 'POINTS' where the value 0 is turned
// into a name.
TEST_F(ParameterQueries, RefusedParametersGiveZerosAndInvalidEnum) {
    const Case cases[] = {
        {"gl.GetMaterial('FRONT', 'AMBIENT_AND_DIFFUSE')", "{0}"},
        {"gl.GetMaterial('FRONT', 'POSITION')", "{0}"},
        {"gl.GetLight('LIGHT0', 'SHININESS')", "{0}"},
        {"gl.GetTexGen('S', 'TEXTURE_ENV_MODE')", "{0, 0, 0, 0}"},
        {"gl.GetClipPlane('LIGHT0')", "{0, 0, 0, 0}"},
        // These two do not refuse names that match nothing: -2 goes to GL.
        {"gl.GetTexParameter('TEXTURE_2D', 'NO_SUCH_NAME')", "'POINTS'"},
        {"gl.GetTexParameter('NO_SUCH_NAME', 'TEXTURE_WRAP_S')", "'POINTS'"},
        {"gl.GetTexParameter('NO_SUCH_NAME', 'TEXTURE_BORDER_COLOR')", "{0, 0, 0, 0}"},
        {"gl.GetTexParameter(7, 'TEXTURE_PRIORITY')", "0"},
        {"gl.GetTexLevelParameter('NO_SUCH_NAME', 0, 'TEXTURE_WIDTH')", "0"},
        {"gl.GetTexLevelParameter('TEXTURE_2D', 0, 'NO_SUCH_NAME')", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(c.lua), c.expected) << c.lua;
        // Drained inside the loop, so each row has to cause its own GL_INVALID_ENUM and leaves no
        // error behind for the next.
        EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM}) << c.lua;
    }
}

// Names joined by commas are combined bit by bit: 0x8046 | 0x0406 | 0x0A02 = 0x8E46, which is
// GL_TEXTURE_SWIZZLE_RGBA. A buffer sized for one integer would be overrun by the four GL writes.
// The initial swizzle starts with GL_RED, hence the answer.
TEST_F(ParameterQueries, LargerAnswersStayInsideTheBuffer) {
    // TEXTURE_SWIZZLE_RGBA, formed by joining names, makes GL write four integers; the query
    // names the first.
    EXPECT_EQ(show("gl.GetTexParameter('TEXTURE_2D', 'LUMINANCE12_ALPHA4,LEFT,DOMAIN')"), "'RED'");
    // No error means that GL accepted the joined value and did answer the query.
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// There are two wordings. "incorrect argument" is for a missing argument or one of the wrong type,
// "incorrect string argument" for one that passes that test but is not an accepted name.
TEST_F(ParameterQueries, Messages) {
    constexpr const char* light = "incorrect argument to function 'gl.GetLight'";
    constexpr const char* light_name = "incorrect string argument to function 'gl.GetLight'";
    constexpr const char* material = "incorrect argument to function 'gl.GetMaterial'";
    constexpr const char* material_name = "incorrect string argument to function 'gl.GetMaterial'";
    constexpr const char* env = "incorrect argument to function 'gl.GetTexEnv'";
    constexpr const char* env_name = "incorrect string argument to function 'gl.GetTexEnv'";
    constexpr const char* gen = "incorrect argument to function 'gl.GetTexGen'";
    constexpr const char* gen_name = "incorrect string argument to function 'gl.GetTexGen'";
    // This query and the next have no second wording, since they pass unmatched names on to GL, as
    // RefusedParametersGiveZerosAndInvalidEnum shows.
    constexpr const char* parameter = "incorrect argument to function 'gl.GetTexParameter'";
    constexpr const char* level = "incorrect argument to function 'gl.GetTexLevelParameter'";
    constexpr const char* plane = "incorrect argument to function 'gl.GetClipPlane'";
    constexpr const char* plane_name = "incorrect string argument to function 'gl.GetClipPlane'";
    constexpr const char* map = "incorrect argument to function 'gl.GetPixelMap'";
    constexpr const char* map_name = "incorrect string argument to function 'gl.GetPixelMap'";
    // The row with 16384 uses the value of GL_LIGHT0: a number passes the type test but is still
    // not accepted in place of a name.
    const Case cases[] = {
        {"gl.GetLight('LIGHT0')", light},
        {"gl.GetLight({}, 'POSITION')", light},
        // Both arguments are tested before either is parsed.
        {"gl.GetLight('NO_SUCH_NAME', true)", light},
        {"gl.GetLight('LIGHT0', 'NO_SUCH_NAME')", light_name},
        {"gl.GetLight(16384, 'POSITION')", light_name},
        {"gl.GetMaterial('FRONT')", material},
        {"gl.GetMaterial('NO_SUCH_NAME', 'SHININESS')", material_name},
        {"gl.GetTexEnv()", env},
        {"gl.GetTexEnv({})", env},
        {"gl.GetTexEnv('NO_SUCH_NAME')", env_name},
        // Every parameter but the mode and the colour is refused.
        {"gl.GetTexEnv('TEXTURE_ENV')", env_name},
        {"gl.GetTexEnv('TEXTURE_GEN_MODE')", env_name},
        {"gl.GetTexGen('S')", gen},
        {"gl.GetTexGen('S', 'NO_SUCH_NAME')", gen_name},
        {"gl.GetTexParameter('TEXTURE_2D')", parameter},
        {"gl.GetTexParameter({}, 'TEXTURE_WRAP_S')", parameter},
        {"gl.GetTexLevelParameter('TEXTURE_2D', 0)", level},
        {"gl.GetTexLevelParameter('TEXTURE_2D', 'one', 'TEXTURE_WIDTH')", level},
        {"gl.GetTexLevelParameter(nil, 0, 'TEXTURE_WIDTH')", level},
        {"gl.GetClipPlane()", plane},
        {"gl.GetClipPlane('NO_SUCH_NAME')", plane_name},
        {"gl.GetPixelMap({})", map},
        {"gl.GetPixelMap('NO_SUCH_NAME')", map_name},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.lua), c.expected) << c.lua;
    // The refusals must come before GL is called. TEXTURE_GEN_MODE handed to glGetTexEnv, for one,
    // would have left GL_INVALID_ENUM here.
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// Each of the 200 rounds takes the successful path of three queries and, through pcall, the
// failing path of one, so a value or buffer kept on either path would add up. The map has 64
// entries, a power of two as GL requires.
TEST_F(ParameterQueries, RepeatedQueriesKeepTheStackAndMemory) {
    // Under memcheck this also shows that no call keeps memory.
    ok("local entries = {}\n"
       "for i = 1, 64 do entries[i] = i / 64 end\n"
       "gl.PixelMap('PIXEL_MAP_I_TO_R', entries)\n"
       "for i = 1, 200 do\n"
       "  assert(#gl.GetPixelMap('PIXEL_MAP_I_TO_R') == 64)\n"
       "  assert(#gl.GetLight('LIGHT0', 'AMBIENT') == 4)\n"
       "  assert(gl.GetTexEnv('TEXTURE_ENV_MODE') == 'MODULATE')\n"
       "  pcall(gl.GetPixelMap, 'NO_SUCH_NAME')\n"
       "end");
    EXPECT_EQ(top(), 0);
}

// Pins which GL function each query picks: the mode queries use the integer form, colours and
// priority the float form, and the texture generation planes the double form. The values alone
// would not show this.
TEST_F(ParameterQueries, TracedCalls) {
    const auto calls = vantor::test::traced_calls(
        "gl.GetLight('LIGHT1', 'SPOT_DIRECTION') gl.GetMaterial('BACK', 'SHININESS')\n"
        "gl.GetTexEnv('TEXTURE_ENV_MODE') gl.GetTexEnv('TEXTURE_ENV_COLOR')\n"
        "gl.GetTexGen('S', 'TEXTURE_GEN_MODE') gl.GetTexGen('T', 'EYE_PLANE')\n"
        "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR')\n"
        "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY')\n"
        "gl.GetTexParameter('TEXTURE_1D', 'TEXTURE_WRAP_S')\n"
        "gl.GetTexParameter('TEXTURE_1D', 'NO_SUCH_NAME')\n"
        "gl.GetTexLevelParameter('TEXTURE_2D', 1.9, 'TEXTURE_WIDTH')\n"
        "gl.GetClipPlane('CLIP_PLANE2') gl.GetPixelMap('PIXEL_MAP_I_TO_B') "
        "gl.GetPixelMap('POINTS')");
    // The helper can mark the test as skipped, but that does not leave this function, so without
    // the return the comparison below would still run.
    if (IsSkipped()) return;
    // The parameters show the conversions: level 1.9 arrives as 1, and the -2 for an unmatched
    // name appears as the unsigned 4294967294, which is 2^32 - 2. The values are those
    // InitialState sees as names: 8448 is MODULATE, 9216 EYE_LINEAR and 10497 REPEAT. For pixel
    // maps the size is asked before the map is read, so that the buffer can be made large enough.
    const std::vector<std::string> expected = {
        "glGetLightfv(light = GL_LIGHT1, pname = GL_SPOT_DIRECTION, params = {0, 0, -1})",
        "glGetMaterialfv(face = GL_BACK, pname = GL_SHININESS, params = &0)",
        "glGetTexEnviv(target = GL_TEXTURE_ENV, pname = GL_TEXTURE_ENV_MODE, params = &8448)",
        "glGetTexEnvfv(target = GL_TEXTURE_ENV, pname = GL_TEXTURE_ENV_COLOR, params = {0, 0, 0, "
        "0})",
        "glGetTexGeniv(coord = GL_S, pname = GL_TEXTURE_GEN_MODE, params = &9216)",
        "glGetTexGendv(coord = GL_T, pname = GL_EYE_PLANE, params = {0, 1, 0, 0})",
        "glGetTexParameterfv(target = GL_TEXTURE_2D, pname = GL_TEXTURE_BORDER_COLOR, params = {0, "
        "0, 0, 0})",
        "glGetTexParameterfv(target = GL_TEXTURE_2D, pname = GL_TEXTURE_PRIORITY, params = &1)",
        "glGetTexParameteriv(target = GL_TEXTURE_1D, pname = GL_TEXTURE_WRAP_S, params = &10497)",
        "glGetTexParameteriv(target = GL_TEXTURE_1D, pname = 4294967294, params = &0)",
        "glGetTexLevelParameteriv(target = GL_TEXTURE_2D, level = 1, pname = GL_TEXTURE_WIDTH, "
        "params = &0)",
        // GL_CLIP_DISTANCE2 is apitrace's name for the value of CLIP_PLANE2.
        "glGetClipPlane(plane = GL_CLIP_DISTANCE2, equation = {0, 0, 0, 0})",
        "glGetIntegerv(pname = GL_PIXEL_MAP_I_TO_B_SIZE, params = &1)",
        "glGetPixelMapfv(map = GL_PIXEL_MAP_I_TO_B, values = &0)",
        // A name that is no map is sized by the R-to-R map.
        "glGetIntegerv(pname = GL_PIXEL_MAP_R_TO_R_SIZE, params = &1)",
        "glGetPixelMapfv(map = GL_ZERO, values = &0)",
    };
    // The whole list is compared, so a missing, additional or reordered call fails as well as a
    // wrong parameter.
    EXPECT_EQ(calls, expected);
}

}  // namespace
