// Viewport, scissor, depth range and the matrix commands, checked against GL's state.
#include <GL/glu.h>

#include <array>
#include <cmath>

#include "tests/harness.h"

namespace {

// Room for exactly four integers, which is what the viewport and the scissor box return. A name
// for which GL writes more would run past the array.
std::array<GLint, 4> integers4(GLenum name) {
    std::array<GLint, 4> values{};
    glGetIntegerv(name, values.data());
    return values;
}

// Reads the top of the stack that the name selects, whatever the current matrix mode. The sixteen
// values come in GL's column-major order.
std::array<GLdouble, 16> matrix(GLenum name) {
    std::array<GLdouble, 16> values{};
    glGetDoublev(name, values.data());
    return values;
}

// The modelview matrix that a C++ sequence of GL calls leaves, from the identity.
template <typename Calls>
std::array<GLdouble, 16> expected_matrix(GLenum mode, Calls calls) {
    // The mode must be set before the push, because push, load and pop all act on the current
    // mode's stack. The matrix under test lies below the pushed copy and is back after the pop, so
    // it does not matter which side of an EXPECT_EQ is evaluated first.
    glMatrixMode(mode);
    glPushMatrix();
    glLoadIdentity();
    calls();
    // Any mode but GL_MODELVIEW reads the projection matrix, so only these two modes give a
    // meaningful result.
    const auto result = matrix(mode == GL_MODELVIEW ? GL_MODELVIEW_MATRIX : GL_PROJECTION_MATRIX);
    glPopMatrix();
    // The mode is left at modelview, not at what it was before. Callers that go on with the
    // projection matrix have to select it again.
    glMatrixMode(GL_MODELVIEW);
    return result;
}

class TransformCommands : public GlTest {};

TEST_F(TransformCommands, ViewportAndScissorTruncate) {
    ok("gl.Viewport(0.9, 0, 639.7, 480.2)");
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 639, 480}));
    // Truncation goes toward zero: -1.5 becomes -1, where rounding down would give -2. A numeric
    // string counts as its number.
    ok("gl.Viewport(-1.5, '2', 10, 10)");
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{-1, 2, 10, 10}));
    // Out of range and NaN give the lowest 32-bit integer.
    ok("gl.Scissor(0/0, 1e300, 2.9, 3)");
    EXPECT_EQ(integers4(GL_SCISSOR_BOX), (std::array<GLint, 4>{INT32_MIN, INT32_MIN, 2, 3}));
    ok("gl.Scissor(-2.9, -1e300, 5, 6)");
    // Both overflow directions end at INT32_MIN: 1e300 above does not saturate to INT32_MAX.
    EXPECT_EQ(integers4(GL_SCISSOR_BOX), (std::array<GLint, 4>{-2, INT32_MIN, 5, 6}));
}

TEST_F(TransformCommands, ArgumentErrors) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"gl.Viewport(0, 0, 640)", "incorrect argument to function 'gl.Viewport'"},
        {"gl.Viewport(0, 0, 640, 'x')", "incorrect argument to function 'gl.Viewport'"},
        {"gl.Scissor({}, 0, 1, 1)", "incorrect argument to function 'gl.Scissor'"},
        {"gl.DepthRange(0)", "incorrect argument to function 'gl.DepthRange'"},
        {"gl.Translate(1, 2)", "incorrect argument to function 'gl.Translate'"},
        {"gl.Scale(1, nil, 1)", "incorrect argument to function 'gl.Scale'"},
        {"gl.Rotate(90, 0, 0)", "incorrect argument to function 'gl.Rotate'"},
        {"gl.Ortho(0, 1, 0, 1, -1, 'far')", "incorrect string argument to function 'gl.Ortho'"},
        {"gl.Ortho()", "incorrect string argument to function 'gl.Ortho'"},
        {"gl.Frustum(0, 1, 0, 1, 1)", "incorrect argument to function 'gl.Frustum'"},
        {"gl.Perspective(60, 1, 1, true)", "incorrect argument to function 'gl.Perspective'"},
        {"gl.LookAt(0, 0, 1, 0, 0, 0, 0, 1)", "incorrect argument to function 'gl.LookAt'"},
        {"gl.LoadMatrix({1,2,3,4,5,6,7,8,9,10,11,12,13,14,15})",
         "incorrect argument to function 'gl.LoadMatrix'"},
        {"gl.LoadMatrix()", "incorrect argument to function 'gl.LoadMatrix'"},
        {"gl.MultMatrix(5)", "incorrect argument to function 'gl.MultMatrix'"},
        {"gl.MultMatrix(string.rep('1', 16))", "incorrect argument to function 'gl.MultMatrix'"},
    };
    // Messages are compared whole, so the "string argument" wording of the two gl.Ortho rows
    // matters.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.message) << c.call;
    // A failed check leaves GL untouched.
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 64}));
    // With no calls to make, the expected matrix is the plain identity.
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), expected_matrix(GL_MODELVIEW, [] {}));
}

TEST_F(TransformCommands, MatrixCommandsMatchGl) {
    // Nothing loads the identity first, so this step relies on the test starting with an identity
    // modelview matrix.
    ok("gl.Translate('1', '2', '3')");
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX),
              expected_matrix(GL_MODELVIEW, [] { glTranslated(1, 2, 3); }));
    // LoadIdentity drops the translation left by the previous step. The surplus arguments must
    // have no effect.
    ok("gl.LoadIdentity(1, 2) gl.Rotate(90, 0, 0, 1, 'extra') gl.Scale(2, 3, 4)");
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), expected_matrix(GL_MODELVIEW, [] {
                  glRotated(90, 0, 0, 1);
                  glScaled(2, 3, 4);
              }));
    ok("gl.LoadIdentity() gl.LookAt(1, 2, 3, 0, 0, 0, 0, 1, 0)");
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX),
              expected_matrix(GL_MODELVIEW, [] { gluLookAt(1, 2, 3, 0, 0, 0, 0, 1, 0); }));

    ok("gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Perspective(60, 1.5, 0.1, 100)");
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX),
              expected_matrix(GL_PROJECTION, [] { gluPerspective(60, 1.5, 0.1, 100); }));
    // PROJECTION is selected again because expected_matrix switched to modelview; without it
    // Frustum would change the wrong stack.
    ok("gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Frustum(-1, 1, -2, 2, 1, 10)");
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX),
              expected_matrix(GL_PROJECTION, [] { glFrustum(-1, 1, -2, 2, 1, 10); }));
    // The string '64' passes as a number, while 'far' in ArgumentErrors is refused.
    ok("gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0, '64', 0, 64, -1, 1)");
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX),
              expected_matrix(GL_PROJECTION, [] { glOrtho(0, 64, 0, 64, -1, 1); }));
    ok("gl.MatrixMode('MODELVIEW')");
}

TEST_F(TransformCommands, LoadAndMultMatrixReadTheFirstSixteen) {
    // Twenty elements are given to show that 17 to 20 are ignored; a table of fifteen is an error.
    ok("local m = {} for i = 1, 20 do m[i] = i end gl.LoadMatrix(m)");
    std::array<GLdouble, 16> counted{};
    // Lua counts from 1 and the array from 0, so m[1] lands in counted[0] and m[16] in
    // counted[15].
    for (int i = 0; i < 16; ++i) counted[i] = i + 1;
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), counted);
    // A non-numeric element loads as 0, a numeric string as its value.
    ok("gl.LoadMatrix({2, 'x', 0, 0, 0, '2', 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})");
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX),
              (std::array<GLdouble, 16>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
    // Elements 13 to 15 hold the translation in column-major order, and the seventeenth, 99, must
    // not be read.
    ok("gl.MultMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1, 99})");
    // The loaded scale by 2 comes first and the translation is multiplied on its right, so the
    // last column holds 10, 12, 14. The opposite order would leave 5, 6, 7.
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), expected_matrix(GL_MODELVIEW, [] {
                  glScaled(2, 2, 2);
                  glTranslated(5, 6, 7);
              }));
}

TEST_F(TransformCommands, StackAndDepthRange) {
    GLint depth = 0;
    ok("gl.PushMatrix() gl.PushMatrix('ignored')");
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // The stack starts at depth 1, so two pushes give 3.
    EXPECT_EQ(depth, 3);
    ok("gl.PopMatrix() gl.PopMatrix() gl.PopMatrix()");
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // Two pops go from 3 to 1. The third finds only the last matrix, which GL keeps while
    // recording an underflow.
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));  // left to GL

    ok("gl.DepthRange(0.25, '0.75')");
    GLdouble range[2] = {};
    glGetDoublev(GL_DEPTH_RANGE, range);
    // 0.25 and 0.75 are exact in binary, so they compare equal even if GL stores them in single
    // precision.
    EXPECT_EQ(range[0], 0.25);
    EXPECT_EQ(range[1], 0.75);
}

}  // namespace
