// Scripts the fuzz driver found crashing or hanging GL, each in its smallest form. The library
// keeps GL from being asked where Mesa would fail and GL itself would change nothing.
#include "tests/harness.h"

namespace {

class FuzzRegressions : public GlTest {};

TEST_F(FuzzRegressions, CopyTexImageFromNoReadBuffer) {
    // Mesa crashes copying from a read buffer of NONE.
    ok("gl.ReadBuffer('NONE') gl.CopyTexImage(0, 'RGB', 0, 9, 2, 16)"
       " gl.CopyTexImage(0, 'RGB', 0, 0, 0, 4, 4)");
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    // With a read buffer the copy is made.
    ok("gl.ReadBuffer('BACK') gl.CopyTexImage(0, 'RGB', 0, 0, 0, 4, 4)");
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);
}

TEST_F(FuzzRegressions, GenTexturesOfNoneAfterTheLastName) {
    // Once the name 2^32 - 1 exists, Mesa searches every name for a block of 0.
    ok("gl.BindTexture('TEXTURE_2D', 4294967295)");
    EXPECT_EQ(show("gl.GenTextures(0)"), "{}");
    EXPECT_EQ(show("#gl.GenTextures(2)"), "2");
    ok("gl.BindTexture('TEXTURE_2D', 0) gl.DeleteTextures({4294967295})");
}

TEST_F(FuzzRegressions, ReadPixelsPastTheLargestInteger) {
    // Mesa's clipping overflows on x + width and crashes; nothing of the window lies there.
    EXPECT_EQ(show("(function() local t = {7} gl.ReadPixels(2147483647, 7, 4, 64, 'RGBA', t)"
                   " return #t, t[1] end)()"),
              "1, 7");
    ok("gl.ReadPixels(2147483644, 0, 4, 64, 'DEPTH_COMPONENT', {})");
    EXPECT_EQ(show("#(function() local t = {} gl.ReadPixels(60, 0, 4, 4, 'RGB', t)"
                   " return t end)()"),
              "48");
}

TEST_F(FuzzRegressions, CopyPixelsOfRectanglesBeyondAnyWindow) {
    // Mesa's arithmetic overflows for 2^30 pixels across, or a far edge past the largest integer.
    ok("gl.Clear('COLOR_BUFFER_BIT') gl.CopyPixels(0, 0, 2147483647, 1, 'COLOR')"
       " gl.CopyPixels(8, -1, 1073741824, 32, 'COLOR') gl.CopyPixels(0, 2147483640, 4, 64, "
       "'COLOR')");
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
    // Ordinary copies are made, and negative sizes reach GL for its error.
    glColor3d(1, 0, 0);
    glRectd(-1, -1, -0.5, -0.5);
    ok("gl.RasterPos(0, 0) gl.CopyPixels(0, 0, 16, 16, 'COLOR')");
    EXPECT_EQ(pixel(40, 40), (Rgba{255, 0, 0, 255}));
    ok("gl.CopyPixels(0, 0, -1, 1, 'COLOR')");
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_INVALID_VALUE});
}

}  // namespace
