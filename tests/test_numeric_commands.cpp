// Clear values, sizes, offsets, zoom and the parameterless commands, checked against GL's state.
#include <array>
#include <cfloat>
#include <cmath>

#include "tests/harness.h"

namespace {

// Has room for one float, so a state of several components, such as the clear colour, needs an
// array of its own. A name GL refuses leaves the 0 in place.
GLfloat float_state(GLenum name) {
    GLfloat value = 0;
    glGetFloatv(name, &value);
    return value;
}

// Same limits as float_state: one value, and 0 when GL refuses the name.
GLint int_state(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

class NumericCommands : public GlTest {};

TEST_F(NumericCommands, ValuesReachGlConverted) {
    ok("gl.ClearColor(0.1, 0.2, '0.5', 1)");
    std::array<GLfloat, 4> colour{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour.data());
    // Exact equality works because Lua's double 0.1 narrows to the same float as the literal 0.1f.
    EXPECT_EQ(colour, (std::array<GLfloat, 4>{0.1f, 0.2f, 0.5f, 1.0f}));
    ok("gl.ClearAccum(0.25, 0.5, 0.75, 1)");
    glGetFloatv(GL_ACCUM_CLEAR_VALUE, colour.data());
    EXPECT_EQ(colour, (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    ok("gl.ClearDepth(0.75)");
    GLdouble depth = 0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 0.75);
    ok("gl.ClearIndex(3.75)");
    EXPECT_EQ(float_state(GL_INDEX_CLEAR_VALUE), 3.0f);  // Mesa keeps the index as an integer
    ok("gl.ClearStencil(2.7)");
    EXPECT_EQ(int_state(GL_STENCIL_CLEAR_VALUE), 2);
    ok("gl.ClearStencil(-2.7)");
    // -2.7 is cut towards zero to -2, whose low eight bits are 0xFE; rounding down would give -3
    // and 0xFD. The mask keeps the check independent of the higher bits GL returns.
    EXPECT_EQ(int_state(GL_STENCIL_CLEAR_VALUE) & 0xFF, 0xFE);
    ok("gl.LineWidth(2.5) gl.PointSize('3')");
    EXPECT_EQ(float_state(GL_LINE_WIDTH), 2.5f);
    EXPECT_EQ(float_state(GL_POINT_SIZE), 3.0f);
    ok("gl.PixelZoom(2, -0.5)");
    EXPECT_EQ(float_state(GL_ZOOM_X), 2.0f);
    EXPECT_EQ(float_state(GL_ZOOM_Y), -0.5f);
    // Zeros pass the number check whatever form they take; the check differs for them.
    ok("gl.PixelZoom(-0, ' 0x0 ')");
    // The zooms were 2 and -0.5 before, so zeros here show that both arguments arrived. -0
    // compares equal to 0, so its sign does not matter.
    EXPECT_EQ(float_state(GL_ZOOM_X), 0.0f);
    EXPECT_EQ(float_state(GL_ZOOM_Y), 0.0f);
}

TEST_F(NumericCommands, FloatsOutsideTheirRangeBecomeInfinityOrTheLargestFloat) {
    ok("gl.PolygonOffset(1e300, -1e300)");
    EXPECT_EQ(float_state(GL_POLYGON_OFFSET_FACTOR), INFINITY);
    EXPECT_EQ(float_state(GL_POLYGON_OFFSET_UNITS), -INFINITY);
    // The literal is FLT_MAX. Floats of that size lie about 2e31 apart, so adding 5e30 stays under
    // half a step and rounds back to FLT_MAX instead of overflowing. 0/0 is NaN in Lua.
    ok("gl.PolygonOffset(3.4028234663852886e38 + 5e30, 0/0)");
    EXPECT_EQ(float_state(GL_POLYGON_OFFSET_FACTOR), FLT_MAX);
    EXPECT_TRUE(std::isnan(float_state(GL_POLYGON_OFFSET_UNITS)));
}

TEST_F(NumericCommands, ArgumentErrors) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"gl.ClearColor(0, 0, 0)", "incorrect argument to function 'gl.ClearColor'"},
        {"gl.ClearAccum(0, 0, {}, 0)", "incorrect argument to function 'gl.ClearAccum'"},
        {"gl.ClearDepth()", "incorrect argument to function 'gl.ClearDepth'"},
        {"gl.ClearIndex(false)", "incorrect argument to function 'gl.ClearIndex'"},
        {"gl.ClearStencil('s')", "incorrect argument to function 'gl.ClearStencil'"},
        {"gl.LineWidth('big')", "incorrect argument to function 'gl.LineWidth'"},
        {"gl.PointSize('big')", "incorrect string argument to function 'gl.PointSize'"},
        {"gl.PolygonOffset(1)", "incorrect string argument to function 'gl.PolygonOffset'"},
        {"gl.PixelZoom(1, nil)", "incorrect string argument to function 'gl.PixelZoom'"},
        {"gl.PixelZoom('0', '0 0')", "incorrect string argument to function 'gl.PixelZoom'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.message) << c.call;
    std::array<GLfloat, 4> colour{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour.data());
    // All zeros is GL's initial clear colour, which the refused call must leave alone.
    EXPECT_EQ(colour, (std::array<GLfloat, 4>{0, 0, 0, 0}));
}

TEST_F(NumericCommands, ParameterlessCommandsIgnoreTheirArguments) {
    ok("gl.Begin('POINTS') gl.End(1, 2, 3)");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ok("gl.Flush('x') gl.Finish({})");
    // One entry is pushed on each stack directly in GL, so a depth of 0 below means the Lua calls
    // popped them despite their arguments.
    glPushAttrib(GL_ENABLE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    ok("gl.PopAttrib(1) gl.PopClientAttrib(true)");
    EXPECT_EQ(int_state(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(int_state(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
    ok("gl.End()");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));  // recorded by GL only
}

}  // namespace
