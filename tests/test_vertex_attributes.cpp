// Immediate-mode attribute commands: which entry point each form reaches, the values GL keeps,
// and the argument errors.
#include <array>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using vantor::test::traced_calls;

// The array starts zeroed because GL writes only as many values as the queried state has:
// GL_CURRENT_NORMAL fills three and leaves the fourth at 0.
std::array<GLfloat, 4> floats4(GLenum name) {
    std::array<GLfloat, 4> values{};
    glGetFloatv(name, values.data());
    return values;
}

class VertexAttributes : public GlTest {};

TEST_F(VertexAttributes, CurrentValuesReachGl) {
    ok("gl.Color(1, 0, 0.5)");
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{1, 0, 0.5f, 1}));
    // Inside a table a numeric string converts, a string that is no number reads as 0 and a fifth
    // element is ignored. As a plain argument such a string is an error instead, as 'red' is in
    // ArgumentErrors.
    ok("gl.Color({0.25, '0.5', 'x', 0.75, 9})");
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{0.25f, 0.5f, 0, 0.75f}));
    ok("gl.Color(1, 1) gl.Color({1, 1})");  // fewer than three values: no call
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{0.25f, 0.5f, 0, 0.75f}));
    // A table as first argument decides the form, so the 5 after it is not taken as alpha. Three
    // values put alpha back to 1, where 0.75 was current before.
    ok("gl.Color({0, 1, 0}, 5)");
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{0, 1, 0, 1}));
    ok("gl.Color(0.25, 0.5, 0.75, 0.125)");
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 0.125f}));
    ok("gl.Color({0.5, 0.25, 1, 0})");
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{0.5f, 0.25f, 1, 0}));

    ok("gl.Normal(0, '1', 0)");
    EXPECT_EQ(floats4(GL_CURRENT_NORMAL)[1], 1.0f);
    ok("gl.Normal({1, 0, 0, 7})");
    EXPECT_EQ(floats4(GL_CURRENT_NORMAL)[0], 1.0f);

    // GL itself fills in what a one-value call leaves out: t and r become 0 and q becomes 1.
    ok("gl.TexCoord(0.5)");
    EXPECT_EQ(floats4(GL_CURRENT_TEXTURE_COORDS), (std::array<GLfloat, 4>{0.5f, 0, 0, 1}));
    ok("gl.TexCoord(1, 2, 3, 4, 5)");
    EXPECT_EQ(floats4(GL_CURRENT_TEXTURE_COORDS), (std::array<GLfloat, 4>{1, 2, 3, 4}));
    ok("gl.TexCoord({5, 6, 7, 8, 9})");  // more than four: the first four
    EXPECT_EQ(floats4(GL_CURRENT_TEXTURE_COORDS), (std::array<GLfloat, 4>{5, 6, 7, 8}));
    // An empty table is accepted and changes nothing, whereas gl.TexCoord() without arguments is
    // an error.
    ok("gl.TexCoord({})");
    EXPECT_EQ(floats4(GL_CURRENT_TEXTURE_COORDS), (std::array<GLfloat, 4>{5, 6, 7, 8}));

    ok("gl.Index(7) gl.EdgeFlag(false)");
    GLboolean flag = GL_TRUE;
    glGetBooleanv(GL_EDGE_FLAG, &flag);
    EXPECT_EQ(flag, GL_FALSE);
    ok("gl.EdgeFlag({0})");  // 0 is true in Lua
    glGetBooleanv(GL_EDGE_FLAG, &flag);
    EXPECT_EQ(flag, GL_TRUE);
    // The flag is true before this line, so the false read below has to come from these calls.
    ok("gl.EdgeFlag({false}) gl.EdgeFlag({})");
    glGetBooleanv(GL_EDGE_FLAG, &flag);
    EXPECT_EQ(flag, GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexAttributes, RasterPositionAndRectangles) {
    glMatrixMode(GL_PROJECTION);
    // One unit equals one pixel here, so raster position 5 reads back as window x 5. With z at 0
    // halfway between -1 and 1, the window depth is 0.5.
    glOrtho(0, 64, 0, 64, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // Set directly through GL, this gives a known x of 1 that would change if the one-value call
    // below reached GL.
    glRasterPos2d(1, 2);
    ok("gl.RasterPos(5)");  // no call
    EXPECT_EQ(floats4(GL_CURRENT_RASTER_POSITION)[0], 1.0f);
    ok("gl.RasterPos(5, 6)");
    EXPECT_EQ(floats4(GL_CURRENT_RASTER_POSITION), (std::array<GLfloat, 4>{5, 6, 0.5f, 1}));
    ok("gl.RasterPos({7, 8, 0, 1, 99})");
    EXPECT_EQ(floats4(GL_CURRENT_RASTER_POSITION), (std::array<GLfloat, 4>{7, 8, 0.5f, 1}));

    // The two rectangles split the screen at x = 32, one given as two corner tables and the other
    // as four numbers, so each sampled pixel checks one form.
    ok("gl.Color(0, 1, 0) gl.Rect({0, 0}, {32, 64})");
    ok("gl.Color(0, 0, 1) gl.Rect(32, 0, '64', 64)");
    EXPECT_EQ(pixel(10, 10), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(50, 10), (Rgba{0, 0, 255, 255}));
}

TEST_F(VertexAttributes, DrawsATriangle) {
    glClear(GL_COLOR_BUFFER_BIT);
    // Each vertex uses a different form. The triangle fills the lower left half of clip space, so
    // pixel (5, 5) is red and (60, 60), beyond the diagonal, keeps the clear colour.
    ok("gl.Color(1, 0, 0) gl.Begin('TRIANGLES')"
       " gl.Vertex(-1, -1) gl.Vertex({1, -1, 0}) gl.Vertex(-1, 1, 0, 1) gl.End()");
    EXPECT_EQ(pixel(5, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(60, 60), (Rgba{0, 0, 0, 0}));
}

TEST_F(VertexAttributes, ArgumentErrors) {
    // Strictness differs between commands. A table as fifth argument fails for gl.Vertex but
    // passes for gl.Color in EntryPointChosenByCount, and a table of two fails for gl.Normal but
    // is silently ignored by gl.Color. gl.Rect takes two tables or four numbers, never a mixture.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"gl.Vertex()", "incorrect argument to function 'gl.Vertex'"},
        {"gl.Vertex(1)", "incorrect argument to function 'gl.Vertex'"},
        {"gl.Vertex(1, 2, 3, 4, {})", "incorrect argument to function 'gl.Vertex'"},
        {"gl.Vertex(1, 'y')", "incorrect argument to function 'gl.Vertex'"},
        {"gl.Color(1, 0, 'red')", "incorrect argument to function 'gl.Color'"},
        {"gl.Normal(0, 0)", "incorrect argument to function 'gl.Normal'"},
        {"gl.Normal({0, 0})", "incorrect argument to function 'gl.Normal'"},
        {"gl.TexCoord()", "incorrect argument to function 'gl.TexCoord'"},
        {"gl.TexCoord(1, nil, 3)", "incorrect argument to function 'gl.TexCoord'"},
        {"gl.RasterPos(1, {})", "incorrect argument to function 'gl.RasterPos'"},
        {"gl.Index()", "incorrect argument to function 'gl.Index'"},
        {"gl.Index('i')", "incorrect argument to function 'gl.Index'"},
        {"gl.EdgeFlag(1)", "incorrect argument to function 'gl.EdgeFlag'"},
        {"gl.EdgeFlag()", "incorrect argument to function 'gl.EdgeFlag'"},
        {"gl.Rect({0, 0}, 1, 1)", "incorrect argument to function 'gl.Rect'"},
        {"gl.Rect(0, 0, 1)", "incorrect argument to function 'gl.Rect'"},
        {"gl.Rect({0}, {1, 1})", "incorrect argument to function 'gl.Rect'"},
        {"gl.Rect({0, 0}, {})", "incorrect argument to function 'gl.Rect'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.message) << c.call;
}

TEST_F(VertexAttributes, LargeTablesReadInConstantStackSpace) {
    // Pushing a whole table before counting would need 100000 Lua stack slots, while no command
    // here uses more than four values from one table.
    ok("local t = {} for i = 1, 100000 do t[i] = 0.5 end"
       " gl.Vertex(t) gl.Color(t) gl.Normal(t) gl.TexCoord(t) gl.RasterPos(t) gl.Index(t)"
       " gl.EdgeFlag(t) gl.Rect(t, t)");
    EXPECT_EQ(floats4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(VertexAttributes, EntryPointChosenByCount) {
    // Three calls must leave no trace: gl.Vertex with one or no element, and gl.Index({}). The
    // pattern matches only the start of a name, so a call with an unexpected suffix is still
    // recorded and breaks the comparison.
    const auto calls = traced_calls(
        "gl.Vertex({1}) gl.Vertex({})\n"
        "gl.Vertex(1, 2) gl.Vertex(1, 2, 3) gl.Vertex(1, 2, 3, 4, 5) gl.Vertex({1, 2, 3})\n"
        "gl.Color(1, 0, 0) gl.Color(1, 0, 0, 1, {}) gl.Color({1, 0, 0, 1, 9}) gl.Color({0, 1, 0})\n"
        "gl.Normal(0, 0, 1) gl.Normal({0, 1, 0})\n"
        "gl.TexCoord(0.5) gl.TexCoord({1, 2})\n"
        "gl.RasterPos(5, 6) gl.RasterPos({1, 2, 3})\n"
        "gl.Index(2) gl.Index({3}) gl.Index({})\n"
        "gl.EdgeFlag(true) gl.EdgeFlag({0})\n"
        "gl.Rect({0, 0}, {1, 1}) gl.Rect(0, 0, 1, 1)\n",
        "^gl(Vertex|Color|Normal|TexCoord|RasterPos|Index|EdgeFlag|Rect)");
    // The skip inside traced_calls leaves only that helper, which then returns an empty list;
    // without this return the comparison would fail as well.
    if (IsSkipped()) return;
    // Plain numbers reach the scalar entry points for most commands, but gl.Vertex and gl.TexCoord
    // use the array ones for both forms. Order counts, since whole lists are compared.
    const std::vector<std::string> expected = {
        "glVertex2dv(v = {1, 2})",
        "glVertex3dv(v = {1, 2, 3})",
        "glVertex4dv(v = {1, 2, 3, 4})",
        "glVertex3dv(v = {1, 2, 3})",
        "glColor3d(red = 1, green = 0, blue = 0)",
        "glColor4d(red = 1, green = 0, blue = 0, alpha = 1)",
        "glColor4dv(v = {1, 0, 0, 1})",
        "glColor3dv(v = {0, 1, 0})",
        "glNormal3d(nx = 0, ny = 0, nz = 1)",
        "glNormal3dv(v = {0, 1, 0})",
        "glTexCoord1dv(v = &0.5)",
        "glTexCoord2dv(v = {1, 2})",
        "glRasterPos2d(x = 5, y = 6)",
        "glRasterPos3dv(v = {1, 2, 3})",
        "glIndexd(c = 2)",
        "glIndexdv(c = &3)",
        "glEdgeFlag(flag = GL_TRUE)",
        "glEdgeFlagv(flag = &GL_TRUE)",
        "glRectdv(v1 = {0, 0}, v2 = {1, 1})",
        "glRectd(x1 = 0, y1 = 0, x2 = 1, y2 = 1)",
    };
    EXPECT_EQ(calls, expected);
}

}  // namespace
