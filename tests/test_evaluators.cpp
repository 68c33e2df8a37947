// Evaluator maps from control-point tables, grids, evaluation and reading maps back: the calls
// made, what GL evaluates (read back through feedback and pixels) and what GetMap returns.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// Used for object and for window coordinates alike. Expected points go through window() before
// they are compared with feedback, which is in window coordinates.
struct Point {
    double x, y, z;
};

// A cubic Bézier curve: the control points, as a flat Lua table and evaluated at u in [0, 1].
constexpr Point curve_points[4] = {
    {-0.75, -0.75, 0}, {-0.75, 0.75, 0.5}, {0.75, 0.75, -0.5}, {0.75, -0.75, 0}};
// Must hold the same twelve numbers as curve_points: GL evaluates this text and bezier() the
// array, so changing one alone breaks the comparisons.
constexpr const char* curve_table =
    "{-0.75, -0.75, 0,  -0.75, 0.75, 0.5,  0.75, 0.75, -0.5,  0.75, -0.75, 0}";

Point bezier(const Point (&p)[4], double u) {
    // The cubic Bernstein weights, which sum to 1 for every u. At u = 0.5 they are 1/8, 3/8, 3/8,
    // 1/8, which puts curve_points at (0, 0.375, 0).
    const double w[4] = {(1 - u) * (1 - u) * (1 - u), 3 * u * (1 - u) * (1 - u),
                         3 * u * u * (1 - u), u * u * u};
    Point at{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        at.x += w[i] * p[i].x;
        at.y += w[i] * p[i].y;
        at.z += w[i] * p[i].z;
    }
    return at;
}

// A bicubic patch whose x and y follow u and v linearly from -0.75 to 0.75, with the four inner
// control points raised to z = 0.5, so that z = 4.5 u (1 - u) v (1 - v). One row per v, the
// points of a row along u.
std::string surface_rows(const std::string& surplus = "") {
    std::string lua = "{";
    for (int j = 0; j < 4; ++j) {
        lua += "{";
        for (int i = 0; i < 4; ++i) {
            // Along one direction the two inner weights sum to 3u(1 - u), so the raised points
            // give 0.5 * 3u(1 - u) * 3v(1 - v), the 4.5 of the formula. At u = v = 0.5 z is
            // 0.28125. The even spacing of the points is what makes x and y linear.
            const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
            lua += std::to_string(-0.75 + 0.5 * i) + ", " + std::to_string(-0.75 + 0.5 * j) + ", " +
                   (inner ? "0.5" : "0") + ", ";
        }
        // The commas left after the last number and the last row are legal in a Lua table.
        lua += surplus + "},";
    }
    return lua + "}";
}

// Window coordinates of an object point under identity matrices and the 64 x 64 viewport.
Point window(const Point& p) {
    // Depth uses the default range 0 to 1. The point (-0.75, 0.75, 0) lands at (8, 56, 0.5).
    return {(p.x + 1) * vantor::test::context_width / 2,
            (p.y + 1) * vantor::test::context_height / 2, (p.z + 1) / 2};
}

// One entry of the feedback buffer. The kind stays a float as GL writes it; token constants are
// small integers, which a float holds exactly, so comparing with == works.
struct Token {
    GLfloat kind;
    std::vector<Point> vertices;
};

class EvaluatorsTest : public GlTest {
  protected:
    // The feedback tokens (3-D vertices) of what the snippet draws.
    std::vector<Token> feedback(const std::string& lua, Where where = Where::current()) {
        // Kept for the process: GL holds on to the buffer after feedback mode ends.
        static std::array<GLfloat, 16384> buffer;
        // GL refuses to enter feedback mode without a buffer, so this has to come before
        // glRenderMode. GL_3D makes each vertex three values: x, y and depth.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        ok(lua, where);
        // Leaving feedback mode returns the number of values written, or a negative number if the
        // buffer overflowed. A negative count skips the loop, and the empty result then fails the
        // caller's size check. A point takes four values, so the buffer has room for 4096 of them.
        const GLint count = glRenderMode(GL_RENDER);
        std::vector<Token> tokens;
        const auto vertex = [&](GLint at) {
            return Point{buffer[at], buffer[at + 1], buffer[at + 2]};
        };
        // The buffer is a flat run of tokens of different lengths, so the position moves on by
        // what each kind holds. A triangle is the polygon token, the count 3 and nine coordinates,
        // 11 values in all. A kind not listed here counts as one value without vertices, so
        // snippets should draw points, lines or polygons only.
        for (GLint at = 0; at < count;) {
            Token token{buffer[at++], {}};
            int vertices = 0;
            if (token.kind == GL_POINT_TOKEN) vertices = 1;
            if (token.kind == GL_LINE_TOKEN || token.kind == GL_LINE_RESET_TOKEN) vertices = 2;
            if (token.kind == GL_POLYGON_TOKEN) vertices = static_cast<int>(buffer[at++]);
            for (int i = 0; i < vertices; ++i, at += 3) token.vertices.push_back(vertex(at));
            tokens.push_back(token);
        }
        return tokens;
    }

    // The count must be at least what GL writes for the name, or GL writes past the vector: 1 for
    // one-dimensional grid segments, 2 for their domain, and 2 and 4 for the two-dimensional ones.
    std::vector<double> doubles(GLenum name, int count) {
        std::vector<double> values(count);
        glGetDoublev(name, values.data());
        return values;
    }
};

// The x and y tolerance is a thousandth of a pixel. Depth runs only from 0 to 1, so it gets a
// tighter one.
void expect_near(const Point& got, const Point& expected, const std::string& what) {
    EXPECT_NEAR(got.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-4) << what;
}

TEST_F(EvaluatorsTest, BezierCurveIsEvaluatedAlongTheGrid) {
    // Domain 2..4, grid of four segments: mesh points at u = 0, 1/4, ..., 1 of the curve.
    const auto tokens = feedback(std::string("gl.Map('MAP1_VERTEX_3', 2, 4, ") + curve_table +
                                 ") gl.Enable('MAP1_VERTEX_3') gl.MapGrid(4, 2, 4)"
                                 " gl.EvalMesh('LINE', 0, 4)");
    // Fatal on a wrong size, because the loop indexes the tokens. Mesh points 0 to 4 make four
    // segments, one token each.
    ASSERT_EQ(tokens.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // GL uses the reset token for a line that restarts the stipple pattern, such as the first
        // of a strip, so both kinds are accepted.
        EXPECT_TRUE(tokens[i].kind == GL_LINE_TOKEN || tokens[i].kind == GL_LINE_RESET_TOKEN);
        ASSERT_EQ(tokens[i].vertices.size(), 2u);
        // Segment i runs from i/4 to (i + 1)/4 of the curve. For i = 1 GL evaluates at 2.5 and 3,
        // which the domain 2..4 maps to 0.25 and 0.5.
        expect_near(tokens[i].vertices[0], window(bezier(curve_points, i / 4.0)), "start");
        expect_near(tokens[i].vertices[1], window(bezier(curve_points, (i + 1) / 4.0)), "end");
    }

    // Part of the grid, as points.
    const auto points = feedback("gl.EvalMesh('POINT', 1, 2)");
    // The snippet defines nothing itself: the map, its enabling and the grid are GL state left by
    // the first snippet. Both ends of the range are drawn, so 1 to 2 gives two points.
    ASSERT_EQ(points.size(), 2u);
    expect_near(points[0].vertices.at(0), window(bezier(curve_points, 0.25)), "point 1");
    expect_near(points[1].vertices.at(0), window(bezier(curve_points, 0.5)), "point 2");
}

TEST_F(EvaluatorsTest, EvalPointAndEvalCoordEvaluateOnePoint) {
    const auto tokens = feedback(std::string("gl.Map('MAP1_VERTEX_3', 0, 1, ") + curve_table +
                                 ") gl.Enable('MAP1_VERTEX_3') gl.MapGrid(10, 0, 1)"
                                 " gl.Begin('POINTS')"
                                 " gl.EvalPoint(3) gl.EvalPoint() gl.EvalCoord(0.5)"
                                 " gl.EvalCoord() gl.EvalCoord({}) gl.EvalCoord({0.9})"
                                 " gl.EvalCoord('0.25')"
                                 " gl.End()");
    // Seven calls give four points: EvalPoint(), EvalCoord() and EvalCoord({}) draw nothing.
    // EvalPoint(3) on a grid of ten segments is u = 0.3, and the string '0.25' counts as a number.
    const double expected[] = {0.3, 0.5, 0.9, 0.25};
    ASSERT_EQ(tokens.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        expect_near(tokens[i].vertices.at(0), window(bezier(curve_points, expected[i])),
                    "u = " + std::to_string(expected[i]));
    }
}

TEST_F(EvaluatorsTest, SurfaceIsEvaluatedOverTheGrid) {
    const std::string map =
        "gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, " + surface_rows() + ") gl.Enable('MAP2_VERTEX_3')";
    const auto tokens = feedback(map +
                                 " gl.MapGrid(4, 0, 1, 4, 0, 1)"
                                 " gl.EvalMesh('POINT', 0, 4, 0, 4)");
    // Indices 0 to 4 in both directions, ends included, make 5 * 5 points.
    ASSERT_EQ(tokens.size(), 25u);
    // Collects the mesh indices recovered from each point, so the test does not depend on the
    // order in which GL emits them.
    std::vector<std::pair<int, int>> grid;
    for (const Token& token : tokens) {
        ASSERT_EQ(token.kind, GL_POINT_TOKEN);
        const Point& p = token.vertices.at(0);
        // x and y follow u and v; z is the raised middle.
        const double u = (p.x / 32 - 1 + 0.75) / 1.5;
        const double v = (p.y / 32 - 1 + 0.75) / 1.5;
        grid.emplace_back(static_cast<int>(std::lround(u * 4)),
                          static_cast<int>(std::lround(v * 4)));
        // lround would turn a point lying between mesh lines into a valid index, so the distance
        // to the nearest line is checked separately.
        EXPECT_NEAR(u * 4, std::round(u * 4), 1e-3);
        EXPECT_NEAR(v * 4, std::round(v * 4), 1e-3);
        EXPECT_NEAR(p.z, (4.5 * u * (1 - u) * v * (1 - v) + 1) / 2, 1e-4);
    }
    std::sort(grid.begin(), grid.end());
    for (int i = 0; i < 25; ++i) {
        // Sorted pairs run through v within each u, so entry 7 must be (1, 2). A missing or
        // repeated mesh point shifts the sequence and fails.
        EXPECT_EQ(grid[i], std::make_pair(i / 5, i % 5));
    }

    // The grid has 4 segments in u but 8 in v, so EvalPoint(1, 2) is (0.25, 0.25) and swapped
    // indices would show. The surplus 9 and the surplus {} are ignored. The map is still the one
    // enabled above.
    const auto single = feedback(
        "gl.MapGrid(4, 0, 1, 8, 0, 1) gl.Begin('POINTS') gl.EvalPoint(1, 2)"
        " gl.EvalCoord({0.5, 0.75, 9}) gl.EvalCoord(0.125, '0.5', {}) gl.End()");
    ASSERT_EQ(single.size(), 3u);
    const auto on_surface = [](double u, double v) {
        return window({-0.75 + 1.5 * u, -0.75 + 1.5 * v, 4.5 * u * (1 - u) * v * (1 - v)});
    };
    expect_near(single[0].vertices.at(0), on_surface(0.25, 0.25), "grid point (1, 2)");
    expect_near(single[1].vertices.at(0), on_surface(0.5, 0.75), "{0.5, 0.75, 9}");
    expect_near(single[2].vertices.at(0), on_surface(0.125, 0.5), "(0.125, '0.5')");

    // Filled, the patch covers the window from 8 to 56 in x and y.
    ok("gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 1, 1) " + map +
       " gl.MapGrid(8, 0, 1, 8, 0, 1) gl.EvalMesh('FILL', 0, 8, 0, 8)");
    const Rgba white{255, 255, 255, 255};
    const Rgba black{0, 0, 0, 255};
    EXPECT_EQ(pixel(32, 32), white);
    EXPECT_EQ(pixel(10, 10), white);
    EXPECT_EQ(pixel(53, 12), white);
    // The patch's edges are at 8 and 56, so 4 and 60 lie outside while 10 and 53 above lie just
    // inside.
    EXPECT_EQ(pixel(4, 32), black);
    EXPECT_EQ(pixel(32, 60), black);
    EXPECT_EQ(pixel(60, 60), black);
    // Only part of the grid.
    ok("gl.Clear('COLOR_BUFFER_BIT') gl.EvalMesh('FILL', 0, 4, 0, 8)");
    // Mesh columns 0 to 4 of 8 cover u up to 0.5, which is x from 8 to 32. That the right half
    // stays black shows that the first index pair runs along u.
    EXPECT_EQ(pixel(20, 32), white);
    EXPECT_EQ(pixel(44, 32), black);
}

TEST_F(EvaluatorsTest, GetMapReturnsWhatMapDefined) {
    // The target fixes three values a point, so twelve values make order 4. No order is passed; it
    // follows from the table's length.
    ok("gl.Map('MAP1_VERTEX_3', 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})");
    EXPECT_EQ(show("gl.GetMap('MAP1_VERTEX_3', 'COEFF')"),
              "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}");
    EXPECT_EQ(show("gl.GetMap('MAP1_VERTEX_3', 'ORDER')"), "{4}");
    EXPECT_EQ(show("gl.GetMap('MAP1_VERTEX_3', 'DOMAIN')"), "{0, 1}");

    // Ten values: order 3, the tenth unused; a fifth argument keeps the one-dimensional form.
    ok("gl.Map('MAP1_VERTEX_3', -1, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5)");
    EXPECT_EQ(show("gl.GetMap('MAP1_VERTEX_3', 'COEFF')"), "{1, 2, 3, 4, 5, 6, 7, 8, 9}");
    EXPECT_EQ(show("gl.GetMap('MAP1_VERTEX_3', 'ORDER')"), "{3}");
    EXPECT_EQ(show("gl.GetMap('MAP1_VERTEX_3', 'DOMAIN')"), "{-1, 3}");

    // Fractions with exact binary forms, so they print unchanged even if GL stores the
    // coefficients as floats.
    ok("gl.Map('MAP1_COLOR_4', 0, 1, {0.5, 0.25, 0, 1, 1, 1, 1, 1})");
    EXPECT_EQ(show("gl.GetMap('MAP1_COLOR_4', 'COEFF')"), "{0.5, 0.25, 0, 1, 1, 1, 1, 1}");
    ok("gl.Map('MAP1_TEXTURE_COORD_2', 0, 1, {1, 2, 3, 4, 5})");
    // Two values a point: five values make order 2 and the fifth is dropped.
    EXPECT_EQ(show("gl.GetMap('MAP1_TEXTURE_COORD_2', 'COEFF')"), "{1, 2, 3, 4}");
}

TEST_F(EvaluatorsTest, GetMapOfTwoDimensionalMaps) {
    // Two rows (v) of three points (u); GL gives the points u by u, each with its v row.
    ok("gl.Map('MAP2_TEXTURE_COORD_2', 0, 2, -1, 1, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})");
    // The u order comes from the row length, 6 values / 2 a point = 3, and the v order from the
    // number of rows, 2.
    EXPECT_EQ(show("gl.GetMap('MAP2_TEXTURE_COORD_2', 'ORDER')"), "{3, 2}");
    EXPECT_EQ(show("gl.GetMap('MAP2_TEXTURE_COORD_2', 'DOMAIN')"), "{0, 2, -1, 1}");
    EXPECT_EQ(show("gl.GetMap('MAP2_TEXTURE_COORD_2', 'COEFF')"),
              "{1, 2, 7, 8, 3, 4, 9, 10, 5, 6, 11, 12}");

    // Rows of 7 values for 3 values a point: the seventh of each row is skipped, later rows
    // keep their points.
    ok("gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {{1, 2, 3, 4, 5, 6, 99}, {7, 8, 9, 10, 11, 12, 99}})");
    EXPECT_EQ(show("gl.GetMap('MAP2_VERTEX_3', 'ORDER')"), "{2, 2}");
    // The second row starts at the eighth value of the array, not the seventh, so the distance
    // between rows has to be the full row length of 7 and not uorder * 3 = 6.
    EXPECT_EQ(show("gl.GetMap('MAP2_VERTEX_3', 'COEFF')"),
              "{1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12}");

    // A shorter later row is padded with 0, a longer one cut.
    ok("gl.Map('MAP2_NORMAL', 0, 1, 0, 1, {{1, 2, 3}, {4}, {5, 6, 7, 8}})");
    // The first row sets the width, 3 values or one point, so {4} becomes 4, 0, 0 and the 8 is
    // cut.
    EXPECT_EQ(show("gl.GetMap('MAP2_NORMAL', 'COEFF')"), "{1, 2, 3, 4, 0, 0, 5, 6, 7}");
}

// First-order maps of one value a point: GL writes more for DOMAIN (and for a 2-D map ORDER)
// than for COEFF.
TEST_F(EvaluatorsTest, GetMapGivesExactlyTheOrdersAndDomain) {
    // One coefficient but two domain values: a result sized by the coefficients alone would be too
    // small for DOMAIN.
    ok("gl.Map('MAP1_INDEX', 3, 5, {7})");
    EXPECT_EQ(show("gl.GetMap('MAP1_INDEX', 'COEFF')"), "{7}");
    EXPECT_EQ(show("gl.GetMap('MAP1_INDEX', 'ORDER')"), "{1}");
    EXPECT_EQ(show("gl.GetMap('MAP1_INDEX', 'DOMAIN')"), "{3, 5}");
    // The two-dimensional case is tighter still: one coefficient, two orders and four domain
    // values.
    ok("gl.Map('MAP2_TEXTURE_COORD_1', 1, 2, 3, 4, {{7}})");
    EXPECT_EQ(show("gl.GetMap('MAP2_TEXTURE_COORD_1', 'COEFF')"), "{7}");
    EXPECT_EQ(show("gl.GetMap('MAP2_TEXTURE_COORD_1', 'ORDER')"), "{1, 1}");
    EXPECT_EQ(show("gl.GetMap('MAP2_TEXTURE_COORD_1', 'DOMAIN')"), "{1, 2, 3, 4}");
    // Clears the flag as well, so that each error below belongs to the call just before it.
    EXPECT_EQ(vantor::test::drain_gl_errors(), static_cast<GLenum>(GL_NO_ERROR));

    // GL judges targets and queries: nothing written, GL's error recorded.
    EXPECT_EQ(show("gl.GetMap('DEPTH_TEST', 'ORDER')"), "{}");
    EXPECT_EQ(vantor::test::drain_gl_errors(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(show("gl.GetMap('DEPTH_TEST', 'DOMAIN')"), "{}");
    EXPECT_EQ(vantor::test::drain_gl_errors(), static_cast<GLenum>(GL_INVALID_ENUM));
    // A valid target with a wrong query gives one 0, whereas a wrong target above gives an empty
    // table. Both leave the same GL error.
    EXPECT_EQ(show("gl.GetMap('MAP1_INDEX', 'FILL')"), "{0}");
    EXPECT_EQ(vantor::test::drain_gl_errors(), static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST_F(EvaluatorsTest, GetMapChecksBothNamesBeforeParsing) {
    const std::string argument = "incorrect argument to function 'gl.GetMap'";
    const std::string string_argument = "incorrect string argument to function 'gl.GetMap'";
    EXPECT_EQ(error_of("gl.GetMap('MAP1_VERTEX_3')"), argument);
    EXPECT_EQ(error_of("gl.GetMap({}, 'COEFF')"), argument);
    // The second argument's type is tested before the first name is parsed, so the table is
    // reported and not the unknown name. In the last row 3 passes as a string and then fails as a
    // name.
    EXPECT_EQ(error_of("gl.GetMap('NO_SUCH', {})"), argument);
    EXPECT_EQ(error_of("gl.GetMap('NO_SUCH', 'COEFF')"), string_argument);
    EXPECT_EQ(error_of("gl.GetMap('MAP1_VERTEX_3', 'NO_SUCH')"), string_argument);
    EXPECT_EQ(error_of("gl.GetMap('MAP1_VERTEX_3', 3)"), string_argument);
}

TEST_F(EvaluatorsTest, MapRefusesArgumentsWithoutCallingGl) {
    // Maps of known orders, 2 and 1 by 1, read back after the loop to show that no refused call
    // replaced them.
    ok("gl.Map('MAP1_VERTEX_3', 0, 1, {1, 2, 3, 4, 5, 6})"
       " gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {{1, 2, 3}})");
    const std::string argument = "incorrect argument to function 'gl.Map'";
    const std::string string_argument = "incorrect string argument to function 'gl.Map'";
    struct Case {
        const char* call;
        // Refers to one of the two strings above, which outlive the table.
        const std::string& message;
    };
    // Six arguments select the two-dimensional form, which needs a table of rows: a flat table, an
    // empty one and a later row that is not a table are all refused. A first row that is itself
    // empty is accepted here and left to GL, as the next test shows.
    const Case cases[] = {
        {"gl.Map('MAP1_VERTEX_3', 0, 1, 5)", argument},
        {"gl.Map('MAP1_VERTEX_3', 0, 1)", argument},
        {"gl.Map('MAP1_VERTEX_3', 0, 'x', {1, 2, 3})", argument},
        {"gl.Map('MAP1_VERTEX_3', nil, 1, {1, 2, 3})", argument},
        {"gl.Map({}, 0, 1, {1, 2, 3})", argument},
        {"gl.Map('NO_SUCH', 0, 1, {1, 2, 3})", string_argument},
        // the name is parsed before the table is looked at
        {"gl.Map('NO_SUCH', 0, 1, 5)", string_argument},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {1, 2, 3})", argument},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {})", argument},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {{1, 2, 3}, 5})", argument},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, 5)", argument},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 'y', {{1, 2, 3}})", argument},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, {}, 1, {{1, 2, 3}})", argument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.call), c.message) << c.call;
    }
    EXPECT_EQ(show("gl.GetMap('MAP1_VERTEX_3', 'ORDER')"), "{2}");
    EXPECT_EQ(show("gl.GetMap('MAP2_VERTEX_3', 'ORDER')"), "{1, 1}");
    EXPECT_EQ(vantor::test::drain_gl_errors(), static_cast<GLenum>(GL_NO_ERROR));
}

// Orders GL cannot take are GL's to refuse; the arrays are on the heap, so memcheck sees a read
// beyond them.
TEST_F(EvaluatorsTest, OrdersAreJudgedByGl) {
    GLint max_order = 0;
    glGetIntegerv(GL_MAX_EVAL_ORDER, &max_order);
    // Enough values for one order more than the limit at three values a point. With a limit of 8
    // that is 27 values, order 9.
    const std::string too_many = std::to_string((max_order + 1) * 3);
    struct Case {
        std::string call;
        GLenum error;
    };
    // Two values for a three-value point divide to order 0, which GL refuses with
    // GL_INVALID_VALUE, as it does an order above the limit. FOG is a known name but no map
    // target, hence GL_INVALID_ENUM. The last row has two surplus values in each table row, so the
    // stride differs from the points' own size at the largest order.
    const Case cases[] = {
        {"gl.Map('MAP1_VERTEX_3', 0, 1, {1, 2})", GL_INVALID_VALUE},
        {"gl.Map('MAP1_VERTEX_3', 0, 1, {})", GL_INVALID_VALUE},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {{}})", GL_INVALID_VALUE},
        {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {{1, 2}, {3, 4}})", GL_INVALID_VALUE},
        {"gl.Map('FOG', 0, 1, {1, 2, 3})", GL_INVALID_ENUM},
        {"local t = {} for i = 1, " + too_many +
             " do t[i] = i end gl.Map('MAP1_VERTEX_3', 0, 1, t)",
         GL_INVALID_VALUE},
        {"local t = {} for i = 1, " + too_many +
             " do t[i] = i end gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {t, t})",
         GL_INVALID_VALUE},
        // the largest orders GL takes, read to the last value
        {"local t = {} for i = 1, " + std::to_string(max_order * 4) +
             " do t[i] = i end gl.Map('MAP1_VERTEX_4', 0, 1, t)",
         GL_NO_ERROR},
        {"local t = {} for i = 1, " + std::to_string(max_order * 3 + 2) +
             " do t[i] = i end local rows = {} for r = 1, " + std::to_string(max_order) +
             " do rows[r] = t end gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, rows)",
         GL_NO_ERROR},
    };
    // The row order matters: the last case leaves the map that the checks below read back.
    for (const Case& c : cases) {
        ok(c.call);
        EXPECT_EQ(vantor::test::drain_gl_errors(), c.error) << c.call;
    }
    EXPECT_EQ(
        numbers("unpack(gl.GetMap('MAP2_VERTEX_3', 'ORDER'))"),
        (std::vector<double>{static_cast<double>(max_order), static_cast<double>(max_order)}));
    const std::vector<double> coefficients = array("gl.GetMap('MAP2_VERTEX_3', 'COEFF')");
    ASSERT_EQ(coefficients.size(), static_cast<std::size_t>(max_order * max_order * 3));
    // Each row holds 1, 2, 3, ..., so the last coefficient equals its position in the row. With a
    // limit of 8 that is 24; 25 or 26 would mean that the surplus values had been read as points.
    EXPECT_EQ(coefficients.back(), max_order * 3);
}

TEST_F(EvaluatorsTest, GridsFromNumbers) {
    // Segment counts lose their fraction: 10.9 becomes 10, and 5.5 below becomes 5.
    ok("gl.MapGrid(10.9, 2, 3)");
    EXPECT_EQ(doubles(GL_MAP1_GRID_SEGMENTS, 1), (std::vector<double>{10}));
    EXPECT_EQ(doubles(GL_MAP1_GRID_DOMAIN, 2), (std::vector<double>{2, 3}));
    // Four or five arguments: the one-dimensional grid, the fourth and fifth not examined.
    ok("gl.MapGrid(6, 0, 1, {}, {})");
    EXPECT_EQ(doubles(GL_MAP1_GRID_SEGMENTS, 1), (std::vector<double>{6}));
    ok("gl.MapGrid(10, 0, 1, 5.5, -1, 1)");
    EXPECT_EQ(doubles(GL_MAP2_GRID_SEGMENTS, 2), (std::vector<double>{10, 5}));
    EXPECT_EQ(doubles(GL_MAP2_GRID_DOMAIN, 4), (std::vector<double>{0, 1, -1, 1}));

    // With six arguments the fourth is examined, so the {} that passed above is refused here.
    for (const char* call :
         {"gl.MapGrid(10, 0)", "gl.MapGrid()", "gl.MapGrid('x', 0, 1)",
          "gl.MapGrid(10, 0, 1, 5, -1, 'y')", "gl.MapGrid(10, 0, 1, {}, 0, 1)"}) {
        EXPECT_EQ(error_of(call), "incorrect argument to function 'gl.MapGrid'") << call;
    }
    // GL keeps the one- and two-dimensional grids apart, so the first still has the 6 of its last
    // own call, and the refused calls changed neither.
    EXPECT_EQ(doubles(GL_MAP1_GRID_SEGMENTS, 1), (std::vector<double>{6}));
    EXPECT_EQ(doubles(GL_MAP2_GRID_SEGMENTS, 2), (std::vector<double>{10, 5}));
}

TEST_F(EvaluatorsTest, EvaluationChecksItsArguments) {
    const std::string mesh = "incorrect argument to function 'gl.EvalMesh'";
    const std::string mesh_name = "incorrect string argument to function 'gl.EvalMesh'";
    const std::string point = "incorrect argument to function 'gl.EvalPoint'";
    const std::string coord = "incorrect argument to function 'gl.EvalCoord'";
    struct Case {
        const char* call;
        const std::string& message;
    };
    // An explicit nil counts as an argument, so EvalCoord(nil) is refused although EvalCoord()
    // does nothing. EvalMesh tests every argument after the mode, but the evaluation test above
    // shows EvalPoint and EvalCoord ignoring a third.
    const Case cases[] = {
        {"gl.EvalMesh('FILL', 0)", mesh},
        {"gl.EvalMesh('FILL')", mesh},
        {"gl.EvalMesh({}, 0, 10)", mesh},
        {"gl.EvalMesh('FILL', {}, 10)", mesh},
        // every argument after the mode, also those not used
        {"gl.EvalMesh('FILL', 0, 10, {})", mesh},
        {"gl.EvalMesh('FILL', 0, 10, 0, 10, 'x')", mesh},
        // numbers are tested before the mode is parsed
        {"gl.EvalMesh('NO_SUCH', 0, {})", mesh},
        {"gl.EvalMesh('NO_SUCH', 0, 10)", mesh_name},
        {"gl.EvalPoint('x')", point},
        {"gl.EvalPoint(1, {})", point},
        {"gl.EvalCoord('x')", coord},
        {"gl.EvalCoord(0.5, true)", coord},
        {"gl.EvalCoord(nil)", coord},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.call), c.message) << c.call;
    }
}

TEST_F(EvaluatorsTest, CallsAsGlSeesThem) {
    // The number of arguments picks the GL function: three for EvalMesh give glEvalMesh1, five
    // glEvalMesh2. EvalCoord with numbers uses the scalar forms and with a table the vector ones,
    // by the table's length up to two. The empty calls leave no line in the trace.
    const auto calls = vantor::test::traced_calls(
        "local rows = {{11, 12, 13, 14, 15, 16, 17}, {21, 22, 23, 24, 25, 26, 27}}\n"
        "gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, rows)\n"
        "gl.MapGrid(10, 0, 1) gl.MapGrid(-2.5, 0, 1) gl.MapGrid(10, 0, 1, 10, 0, 1)\n"
        "gl.EvalMesh('FILL', 0, 10) gl.EvalMesh('LINE', 0, 10, 0, 10)\n"
        "gl.EvalPoint(3) gl.EvalPoint(3, 4, {}) gl.EvalPoint()\n"
        "gl.EvalCoord() gl.EvalCoord(0.5) gl.EvalCoord({0.5, 0.25, 9}) gl.EvalCoord({})\n"
        "gl.EvalCoord({0.75}) gl.EvalCoord(0.5, '0.25', {})\n",
        "^gl(Map|Eval)");
    // The trace may be unavailable and the test marked as skipped; without this return the
    // comparison would still run.
    if (IsSkipped()) return;
    // The points end at 26, not 27: GL reads one stride of 7 and then two points of 3, so 13
    // values, and the surplus of the last row is never reached. The grid's -2.5 is cut towards
    // zero to -2 and passed on for GL to judge.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glMap2d(target = GL_MAP2_VERTEX_3, u1 = 0, u2 = 1, ustride = 3, "
                         "uorder = 2, v1 = 0, v2 = 1, vstride = 7, vorder = 2, points = {11, "
                         "12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26})",
                         "glMapGrid1d(un = 10, u1 = 0, u2 = 1)",
                         "glMapGrid1d(un = -2, u1 = 0, u2 = 1)",
                         "glMapGrid2d(un = 10, u1 = 0, u2 = 1, vn = 10, v1 = 0, v2 = 1)",
                         "glEvalMesh1(mode = GL_FILL, i1 = 0, i2 = 10)",
                         "glEvalMesh2(mode = GL_LINE, i1 = 0, i2 = 10, j1 = 0, j2 = 10)",
                         "glEvalPoint1(i = 3)",
                         "glEvalPoint2(i = 3, j = 4)",
                         "glEvalCoord1d(u = 0.5)",
                         "glEvalCoord2dv(u = {0.5, 0.25})",
                         "glEvalCoord1dv(u = &0.75)",
                         "glEvalCoord2d(u = 0.5, v = 0.25)",
                     }));
}

}  // namespace
