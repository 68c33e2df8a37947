// gl.Get, gl.GetConst, gl.GetArray, gl.GetString, gl.GetError and gl.IsEnabled: values per
// parameter, binary-digit strings, names, messages, GL's errors, and parameters the GL in use
// answers with more values than the query returns.
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using StateQueries = GlTest;
using vantor::test::drain_gl_errors;

// One row of a table-driven test. The lua field is an expression whose printed values are compared
// with expected, but GetErrorNamesEachError runs it as a statement and expects the error name it
// leaves, and Messages expects the text of the Lua error it raises.
struct Case {
    const char* lua;
    const char* expected;
};

// Names whose values OR to parameters beyond OpenGL 1.1 that Mesa answers with many values.
constexpr const char* transpose_modelview_matrix = "'COLOR_INDEX2_EXT,BACK_RIGHT'";  // 16
// The three values are 0x0603, 0x8083 and 0x0020, which OR to 0x86A3,
// GL_COMPRESSED_TEXTURE_FORMATS. The order of the names does not matter, but a changed name must
// keep the same bits.
constexpr const char* compressed_texture_formats =
    "'3D_COLOR_TEXTURE,COLOR_ARRAY_STRIDE,PIXEL_MODE_BIT'";  // a GL-sized list
// 0x803E, 0x808E and 0x1206 OR to 0x92BE, GL_PRIMITIVE_BOUNDING_BOX.
constexpr const char* primitive_bounding_box = "'ALPHA16,VERTEX_ARRAY_POINTER,SPOT_CUTOFF'";  // 8
// 0x1509 and 0x8091 OR to 0x9599, GL_DEVICE_LUID_EXT.
constexpr const char* device_luid = "'EQUIV,INDEX_ARRAY_POINTER'";
// 0x150A and 0x8092 OR to 0x959A, GL_DEVICE_NODE_MASK_EXT.
constexpr const char* device_node_mask = "'INVERT,TEXTURE_COORD_ARRAY_POINTER'";

// The state is set through GL directly, so a wrong answer points at the query and not at one of
// the module's setters.
TEST_F(StateQueries, GetReturnsEachParametersValues) {
    glViewport(1, 2, 30, 40);
    glColor4d(0.25, 0.5, 0.75, 1);
    glTranslated(1, 2, 3);
    glMapGrid1d(7, 0.5, 1.5);
    glMapGrid2d(3, 0, 1, 5, 0.25, 0.75);
    // Only the front mode changes, so the two values differ and their order is checked: 6913 is
    // GL_LINE for the front, 6914 is GL_FILL for the back.
    glPolygonMode(GL_FRONT, GL_LINE);
    // These ranges depend on the GL in use, so the expected values are read from it instead of
    // being written into the table.
    GLdouble line_widths[2], point_sizes[2];
    glGetDoublev(GL_LINE_WIDTH_RANGE, line_widths);
    glGetDoublev(GL_POINT_SIZE_RANGE, point_sizes);
    // Get gives enum values as plain numbers, such as 5888 for GL_MODELVIEW. Matrices come in GL's
    // column-major order, so the translation by 1, 2, 3 stands in elements 13 to 15.
    const Case cases[] = {
        {"gl.Get('VIEWPORT')", "1, 2, 30, 40"},
        {"gl.Get('MODELVIEW_MATRIX')", "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1"},
        {"gl.Get('PROJECTION_MATRIX')", "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1"},
        {"gl.Get('CURRENT_COLOR')", "0.25, 0.5, 0.75, 1"},
        {"gl.Get('CURRENT_NORMAL')", "0, 0, 1"},
        {"gl.Get('POLYGON_MODE')", "6913, 6914"},
        {"gl.Get('DEPTH_RANGE')", "0, 1"},
        {"gl.Get('MAP1_GRID_DOMAIN')", "0.5, 1.5"},
        {"gl.Get('MAP1_GRID_SEGMENTS')", "7"},
        {"gl.Get('MAP2_GRID_DOMAIN')", "0, 1, 0.25, 0.75"},
        {"gl.Get('MAP2_GRID_SEGMENTS')", "3, 5"},
        {"gl.Get('LINE_WIDTH')", "1"},
        {"gl.Get('MATRIX_MODE')", "5888"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.lua), c.expected) << c.lua;
    EXPECT_EQ(numbers("gl.Get('LINE_WIDTH_RANGE')"),
              (std::vector<double>{line_widths[0], line_widths[1]}));
    EXPECT_EQ(numbers("gl.Get('POINT_SIZE_RANGE')"),
              (std::vector<double>{point_sizes[0], point_sizes[1]}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// The digits run from bit 15 down to bit 0 and keep leading zeros: 0x1234 gives 0001 0010 0011
// 0100.
TEST_F(StateQueries, MaskParametersAreSixteenBinaryDigits) {
    // The two halves of this pattern differ, so reversed digits or dropped leading zeros would
    // show.
    glLineStipple(1, 0x00FF);
    glStencilMask(0xFFFFFFFF);
    glStencilFunc(GL_ALWAYS, 0, 0x1234);
    EXPECT_EQ(str("gl.Get('LINE_STIPPLE_PATTERN')"), "0000000011111111");
    EXPECT_EQ(str("gl.Get('STENCIL_WRITEMASK')"), "1111111111111111");
    EXPECT_EQ(str("gl.Get('STENCIL_VALUE_MASK')"), "0001001000110100");
    // The index mask is left as GL has it, so the expected digits are worked out from GL's own
    // answer, highest bit first.
    GLint index_mask = 0;
    glGetIntegerv(GL_INDEX_WRITEMASK, &index_mask);
    std::string digits;
    for (int bit = 15; bit >= 0; --bit) digits += (index_mask >> bit) & 1 ? '1' : '0';
    EXPECT_EQ(str("gl.Get('INDEX_WRITEMASK')"), digits);

    // Only Get makes digits: GetConst and GetArray read one value.
    glStencilMask(0xFF);
    // 255 is the value of no name in the table, so the answer is nil and not an error.
    EXPECT_EQ(show("gl.GetConst('STENCIL_WRITEMASK')"), "nil");
    EXPECT_EQ(show("gl.GetArray('STENCIL_WRITEMASK')"), "{255}");
    EXPECT_EQ(show("gl.GetArray('LINE_STIPPLE_PATTERN')"), "{255}");
}

// The lookup goes from a value back to a name and knows nothing of the parameter's meaning. Where
// names share a value, the table yields one of them: 1 (GL_ONE for BLEND_SRC, GL_TRUE for
// DEPTH_WRITEMASK) comes out as VERSION_1_1, and 0 (GL_FALSE) as POINTS.
TEST_F(StateQueries, GetConstNamesEachValue) {
    EXPECT_EQ(show("gl.GetConst('MATRIX_MODE')"), "'MODELVIEW'");
    EXPECT_EQ(show("gl.GetConst('POLYGON_MODE')"), "'FILL', 'FILL'");
    EXPECT_EQ(show("gl.GetConst('BLEND_SRC')"), "'VERSION_1_1'");
    EXPECT_EQ(show("gl.GetConst('DEPTH_WRITEMASK')"), "'VERSION_1_1'");
    ok("gl.MatrixMode('TEXTURE') gl.PolygonMode('BACK', 'POINT')");
    glDepthMask(GL_FALSE);
    EXPECT_EQ(show("gl.GetConst('MATRIX_MODE')"), "'TEXTURE'");
    EXPECT_EQ(show("gl.GetConst('POLYGON_MODE')"), "'FILL', 'POINT'");
    EXPECT_EQ(show("gl.GetConst('DEPTH_WRITEMASK')"), "'POINTS'");
}

// The names are the functions' environment, which the debug library can replace only by
// another table: the query then answers from that table, raw, and nothing else changes.
TEST_F(StateQueries, NamesComeFromTheFunctionsEnvironment) {
    // This test rests on the environment of C functions, so it does not apply when the FFI table
    // is under test.
    if (vantor::test::testing_ffi_table()) GTEST_SKIP() << "the C functions' own environment";
    // The name table is not an upvalue either, so the debug library cannot reach it that way.
    EXPECT_EQ(show("select('#', debug.getupvalue(gl.GetConst, 1))"), "0");
    EXPECT_EQ(show("debug.getfenv(gl.GetConst) == debug.getfenv(gl.GetTexEnv)"), "true");
    // The new table is empty and its __index raises an error. Getting nil below therefore shows
    // that the lookup bypasses metamethods.
    ok("debug.setfenv(gl.GetConst, setmetatable({}, {__index = function() error('read') end}))");
    EXPECT_EQ(show("gl.GetConst('MATRIX_MODE')"), "nil");
    // The number of results comes from the parameter, not from the names found: two unnamed values
    // still give two nils.
    EXPECT_EQ(show("gl.GetConst('POLYGON_MODE')"), "nil, nil");
    EXPECT_EQ(show("gl.GetError()"), "'NO_ERROR'");
}

// A parameter with a single value, such as LINE_WIDTH, still comes back in a table.
TEST_F(StateQueries, GetArrayReturnsOneTable) {
    ok("gl.Color(0.25, 0.5, 0.75, 1) gl.Viewport(0, 0, 16, 8)");
    EXPECT_EQ(show("gl.GetArray('CURRENT_COLOR')"), "{0.25, 0.5, 0.75, 1}");
    EXPECT_EQ(show("gl.GetArray('VIEWPORT')"), "{0, 0, 16, 8}");
    EXPECT_EQ(show("gl.GetArray('LINE_WIDTH')"), "{1}");
    EXPECT_EQ(array("gl.GetArray('TEXTURE_MATRIX')"),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

// TEXTURE_ENV_COLOR is a name the module knows with four values, but glGet does not accept it. GL
// writes nothing when it refuses, so the zeros come from the query's side, and GetConst turns each
// of them into POINTS.
TEST_F(StateQueries, RefusedParametersGiveZerosAndInvalidEnum) {
    const Case cases[] = {
        {"gl.Get('TEXTURE_ENV_COLOR')", "0, 0, 0, 0"},
        {"gl.GetArray('TEXTURE_ENV_COLOR')", "{0, 0, 0, 0}"},
        {"gl.GetConst('TEXTURE_ENV_COLOR')", "'POINTS', 'POINTS', 'POINTS', 'POINTS'"},
        {"gl.Get('POINTS')", "0"},
        {"gl.GetString('POINTS')", "nil"},
        {"gl.IsEnabled('POINTS')", "false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(c.lua), c.expected) << c.lua;
        // The first GetError reads and clears the error; the second shows that the query left just
        // one behind.
        EXPECT_EQ(show("gl.GetError()"), "'INVALID_ENUM'") << c.lua;
        EXPECT_EQ(show("gl.GetError()"), "'NO_ERROR'") << c.lua;
    }
}

TEST_F(StateQueries, LargerAnswersStayInsideTheBuffer) {
    // GL writes all the values of these parameters; the query returns the first. Under memcheck
    // a heap buffer sized by the returned count shows as an invalid write.
    glMatrixMode(GL_MODELVIEW);
    // The transposed matrix now begins 1, 0, 0, 5. The query must return the leading 1 alone,
    // although GL writes all sixteen values.
    glTranslated(5, 6, 7);
    const std::string transpose = transpose_modelview_matrix;
    EXPECT_EQ(show("gl.Get(" + transpose + ")"), "1");
    EXPECT_EQ(show("gl.GetArray(" + transpose + ")"), "{1}");
    EXPECT_EQ(number("select('#', gl.GetConst(" + transpose + "))"), 1);
    // The box's initial minimum corner is -1, -1, -1, 1, so the first of its eight values is -1.
    EXPECT_EQ(show("gl.Get(" + std::string(primitive_bounding_box) + ")"), "-1");

    GLint format_count = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &format_count);
    // The extra zeroed element keeps formats[0] valid when GL reports no compressed formats; the
    // expected value is then 0.
    std::vector<GLint> formats(static_cast<std::size_t>(format_count) + 1, 0);
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    EXPECT_EQ(numbers("gl.Get(" + std::string(compressed_texture_formats) + ")"),
              (std::vector<double>{static_cast<double>(formats[0])}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// The error comes from GL itself: as TracedCalls shows for the LUID, the query passes parameter 0
// in its place, which GL refuses.
TEST_F(StateQueries, DeviceIdentityIsNotAskedOfGl) {
    // Mesa's software drivers crash on these two; they are refused like unknown parameters.
    for (const char* parameter : {device_luid, device_node_mask}) {
        const std::string name = parameter;
        EXPECT_EQ(show("gl.Get(" + name + ")"), "0") << name;
        EXPECT_EQ(show("gl.GetError()"), "'INVALID_ENUM'") << name;
        EXPECT_EQ(show("gl.GetArray(" + name + ")"), "{0}") << name;
        EXPECT_EQ(show("gl.GetConst(" + name + ")"), "'POINTS'") << name;
    }
}

// Each statement uses names and argument types the module accepts, so the error is raised by GL
// and not as a Lua error. For the overflow, a stack of 32 entries takes 31 pushes and refuses the
// other nine, yet they set one flag, which a single GetError clears.
TEST_F(StateQueries, GetErrorNamesEachError) {
    EXPECT_EQ(show("gl.GetError()"), "'NO_ERROR'");
    const Case cases[] = {
        {"gl.Enable('MODELVIEW')", "'INVALID_ENUM'"},
        {"gl.LineWidth(-1)", "'INVALID_VALUE'"},
        {"gl.End()", "'INVALID_OPERATION'"},
        {"gl.PopMatrix()", "'STACK_UNDERFLOW'"},
        {"for i = 1, 40 do gl.PushMatrix() end", "'STACK_OVERFLOW'"},
    };
    for (const Case& c : cases) {
        ok(c.lua);
        // Arguments are not examined.
        EXPECT_EQ(show("gl.GetError({}, 'x')"), c.expected) << c.lua;
        EXPECT_EQ(show("gl.GetError()"), "'NO_ERROR'") << c.lua;
        // Without this, the matrices pushed by one row would still be on the stack for rows added
        // after it.
        vantor::test::reset_gl_state();
    }
}

TEST_F(StateQueries, GetStringAndIsEnabled) {
    // These strings vary with the GL in use, so they are compared with what GL returns directly.
    EXPECT_EQ(str("gl.GetString('VENDOR')"), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(str("gl.GetString('VERSION')"),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_EQ(show("gl.IsEnabled('DEPTH_TEST')"), "false");
    ok("gl.Enable('DEPTH_TEST')");
    EXPECT_EQ(show("gl.IsEnabled('DEPTH_TEST')"), "true");
    // LIGHT3 is enabled behind the module's back, so IsEnabled has to ask GL; LIGHT2 shows that
    // the neighbouring light stays off.
    glEnable(GL_LIGHT3);
    EXPECT_EQ(show("gl.IsEnabled('LIGHT3'), gl.IsEnabled('LIGHT2')"), "true, false");
}

// A missing argument or one of the wrong type gives "incorrect argument"; a string that matches no
// name gives "incorrect string argument". The number 2978 is GL_VIEWPORT's own value, so accepting
// raw enum values would make those two rows succeed.
TEST_F(StateQueries, Messages) {
    const Case cases[] = {
        {"gl.Get()", "incorrect argument to function 'gl.Get'"},
        {"gl.Get({})", "incorrect argument to function 'gl.Get'"},
        {"gl.Get('NO_SUCH_NAME')", "incorrect string argument to function 'gl.Get'"},
        // A number, or a numeric string, is read as a name and matches none.
        {"gl.Get(2978)", "incorrect string argument to function 'gl.Get'"},
        {"gl.Get('2978')", "incorrect string argument to function 'gl.Get'"},
        {"gl.GetConst(nil)", "incorrect argument to function 'gl.GetConst'"},
        {"gl.GetConst('NO_SUCH_NAME')", "incorrect string argument to function 'gl.GetConst'"},
        {"gl.GetArray(true)", "incorrect argument to function 'gl.GetArray'"},
        {"gl.GetArray('NO_SUCH_NAME')", "incorrect string argument to function 'gl.GetArray'"},
        {"gl.GetString()", "incorrect argument to function 'gl.GetString'"},
        {"gl.GetString('NO_SUCH_NAME')", "incorrect string argument to function 'gl.GetString'"},
        {"gl.IsEnabled({})", "incorrect argument to function 'gl.IsEnabled'"},
        {"gl.IsEnabled('NO_SUCH_NAME')", "incorrect string argument to function 'gl.IsEnabled'"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.lua), c.expected) << c.lua;
    // The arguments are refused before they can cause an error in GL.
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(StateQueries, JoinedNamesAreOneValue) {
    // A joined value outside the table counts as one value; names of which only some match
    // are no error.
    EXPECT_EQ(show("gl.GetConst('MATRIX_MODE,NO_SUCH_NAME')"), "'MODELVIEW'");
    // The unknown name adds no bits, so the value stays GL_VIEWPORT and still gives four numbers.
    EXPECT_EQ(show("gl.Get('VIEWPORT,NO_SUCH_NAME')"), show("gl.Get('VIEWPORT')"));
}

TEST_F(StateQueries, RepeatedQueriesKeepTheStackAndMemory) {
    // Under memcheck this also shows that no call keeps memory.
    ok("for i = 1, 200 do\n"
       "  local t = {gl.Get('MODELVIEW_MATRIX')}\n"
       "  assert(#t == 16)\n"
       "  assert(select('#', gl.GetConst('POLYGON_MODE')) == 2)\n"
       "  assert(#gl.GetArray(" +
       std::string(compressed_texture_formats) +
       ") == 1)\n"
       "  assert(gl.Get('STENCIL_WRITEMASK') == '1111111111111111')\n"
       "end");
    // Two hundred rounds leave nothing on the Lua stack.
    EXPECT_EQ(top(), 0);
}

TEST_F(StateQueries, TracedCalls) {
    // The entry point of each path; a GL-sized list is sized first; the device LUID is asked
    // as parameter 0.
    const auto calls = vantor::test::traced_calls(
        std::string("gl.Get('VIEWPORT') gl.Get('STENCIL_WRITEMASK') gl.GetConst('MATRIX_MODE')\n"
                    "gl.GetArray('CURRENT_COLOR') gl.Get(") +
        compressed_texture_formats + ") gl.Get(" + device_luid + ")");
    // A skip raised inside traced_calls returns only from that helper, so the test has to stop
    // here itself.
    if (IsSkipped()) return;
    // Six queries make seven calls, because the format list is preceded by a call for its length.
    // The assertion also guards the indexing below.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "glGetDoublev(pname = GL_VIEWPORT, params = {0, 0, 16, 16})");
    EXPECT_EQ(calls[1], "glGetIntegerv(pname = GL_STENCIL_WRITEMASK, params = &255)");
    EXPECT_EQ(calls[2], "glGetIntegerv(pname = GL_MATRIX_MODE, params = &5888)");
    EXPECT_EQ(calls[3], "glGetDoublev(pname = GL_CURRENT_COLOR, params = {1, 1, 1, 1})");
    // Finding the prefix at position 0 means the line starts with it. The rest is not compared,
    // since the count and the list depend on the GL in use.
    EXPECT_EQ(calls[4].rfind("glGetIntegerv(pname = GL_NUM_COMPRESSED_TEXTURE_FORMATS, ", 0), 0u);
    EXPECT_EQ(calls[5].rfind("glGetDoublev(pname = GL_COMPRESSED_TEXTURE_FORMATS, ", 0), 0u);
    EXPECT_EQ(calls[6], "glGetDoublev(pname = GL_ZERO, params = &0)");
}

}  // namespace
