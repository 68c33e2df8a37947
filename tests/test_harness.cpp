// The fixture itself: what every other test relies on.
#include "tests/harness.h"

namespace {

using HarnessTest = GlTest;

// Clearing obeys the scissor box, so two clears paint the halves with no geometry or matrix
// involved. The probes sit in opposite corners: a reader counting rows from the top would find the
// two colours swapped.
TEST_F(HarnessTest, PixelsAreReadInWindowCoordinates) {
    // Lower half red, upper half blue: pixel() has its origin at the lower left.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, vantor::test::context_width, vantor::test::context_height / 2);
    ok("gl.ClearColor(1, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')");
    glScissor(0, vantor::test::context_height / 2, vantor::test::context_width,
              vantor::test::context_height / 2);
    ok("gl.ClearColor(0, 0, 1, 1) gl.Clear('COLOR_BUFFER_BIT')");
    EXPECT_EQ(pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(vantor::test::context_width - 1, vantor::test::context_height - 1),
              (Rgba{0, 0, 255, 255}));
}

// Both settings alter what glReadPixels delivers: with a red scale of 0 the white pixel would come
// back as (0, 255, 255, 255). So pixel() has to set them aside while it reads and put them back
// afterwards.
TEST_F(HarnessTest, ReadingPixelsKeepsPackState) {
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelTransferf(GL_RED_SCALE, 0);
    ok("gl.ClearColor(1, 1, 1, 1) gl.Clear('COLOR_BUFFER_BIT')");
    EXPECT_EQ(pixel(3, 3), (Rgba{255, 255, 255, 255}));
    GLint alignment = 0;
    GLfloat red_scale = 1;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetFloatv(GL_RED_SCALE, &red_scale);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(red_scale, 0);
}

TEST_F(HarnessTest, StateLeftByATestIsReset) {
    ok("gl.MatrixMode('PROJECTION') gl.PushMatrix() gl.Translate(1, 2, 3) gl.Enable('DEPTH_TEST')"
       " gl.Begin('TRIANGLES')");
    // The snippet leaves a glBegin open, and until glEnd GL refuses nearly every other command, so
    // the reset has to end the primitive before it can restore anything else.
    vantor::test::reset_gl_state();
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    GLint depth = 0, mode = 0;
    GLdouble projection[16];
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // GL matrices are column-major, so element 12 is the x translation; it would be 1 if the
    // snippet's Translate had survived.
    EXPECT_EQ(projection[12], 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(HarnessTest, SnippetResultsAndMessages) {
    EXPECT_EQ(run("local x = 1"), "");
    EXPECT_EQ(run("error('boom')"), "boom");
    EXPECT_EQ(run_raw("error('boom')"), "snippet:1: boom");
    // The leading newline puts the failing call on the second line, and the expected message still
    // carries no position.
    EXPECT_EQ(error_of("\n gl.Viewport()"), "incorrect argument to function 'gl.Viewport'");
    EXPECT_EQ(run("error({})"), "(error object is a table value)");
    EXPECT_EQ(number("1 + 0.5"), 1.5);
    EXPECT_EQ(str("'a' .. 'b'"), "ab");
    EXPECT_TRUE(boolean("type(gl) == 'table'"));
    EXPECT_EQ(numbers("1, 2, 3"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(array("{4, 5}"), (std::vector<double>{4, 5}));
    EXPECT_EQ(show("nil, true, 0.25, 'X', {1, {2}, k = 3}, print"),
              "nil, true, 0.25, 'X', {1, {2}, k=3}, function");
    EXPECT_EQ(top(), 0);
}

TEST_F(HarnessTest, TracedCallsComeFromTheScriptOnly) {
    const auto calls = vantor::test::traced_calls(
        "gl.Enable('DEPTH_TEST') gl.Translate(1, 2, 3) gl.Disable('DEPTH_TEST')");
    // A skip raised inside a called function does not end this one, so the test has to return by
    // itself before it compares an empty list.
    if (IsSkipped()) return;
    EXPECT_EQ(calls, (std::vector<std::string>{"glEnable(cap = GL_DEPTH_TEST)",
                                               "glTranslated(x = 1, y = 2, z = 3)",
                                               "glDisable(cap = GL_DEPTH_TEST)"}));
    // The second argument is a pattern that selects calls by their text, which is why the
    // Translate is absent here.
    EXPECT_EQ(vantor::test::traced_calls("gl.Translate(1, 2, 3) gl.Scale(2, 2, 2)", "^glScale"),
              (std::vector<std::string>{"glScaled(x = 2, y = 2, z = 2)"}));
}

}  // namespace
