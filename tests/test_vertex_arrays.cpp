// Client-side vertex arrays: the arrays GL is handed and draws from, what happens to the held
// arrays when one is replaced, refused or reachable only through the client-attribute stack,
// and the checks that keep every draw within the values the module holds.

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using vantor::test::gl_pointer;
using vantor::test::heap_in_use;
using vantor::test::heap_is_measured;

using vantor::test::drain_gl_errors;
using vantor::test::traced_calls;

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba black{0, 0, 0, 255};

// Two triangles, each covering half of the window: lower left and upper right.
const std::string lower_left = "{{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}";
const std::string upper_right = "{{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}}";
const std::vector<double> lower_left_values{-1, -1, 0, 1, -1, 0, -1, 1, 0};

std::string arg_error(const std::string& name) {
    return "incorrect argument to function 'gl." + name + "'";
}

GLint gl_integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

class VertexArrays : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ok("gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 0, 0)");
    }

    // Clears, draws the three vertices of the vertex array and says which halves are lit.
    std::string drawn_halves(Where where = Where::current()) {
        ok("gl.Clear('COLOR_BUFFER_BIT') gl.DrawArrays('TRIANGLES', 0, 3)", where);
        const bool low = pixel(8, 8) == red;
        const bool high = pixel(56, 56) == red;
        return std::string(low ? "lower" : "") + (low && high ? "+" : "") + (high ? "upper" : "");
    }
};

TEST_F(VertexArrays, TrianglesFromVertexAndColourArrays) {
    ok("gl.VertexPointer(" + lower_left +
       ")"
       " gl.ColorPointer({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}, 4)"
       " gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')"
       " gl.ShadeModel('FLAT') gl.DrawArrays('TRIANGLES', 0, 3)");
    // Flat shading takes the colour of the last vertex: blue.
    EXPECT_EQ(pixel(8, 8), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(56, 56), black);

    // The other half from the same arrays, through indices.
    ok("gl.VertexPointer({-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}, 3)"
       " gl.ColorPointer({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}})"
       " gl.Clear('COLOR_BUFFER_BIT') gl.DrawElements('TRIANGLES', {1, 2, 3})");
    EXPECT_EQ(pixel(8, 8), black);
    EXPECT_EQ(pixel(56, 56), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(VertexArrays, ArraysHoldTheTableValuesInEitherForm) {
    const struct {
        std::string set;
        const char* pointer;
        GLenum size_name;  // 0 where GL fixes the size
        GLint size;
        std::vector<double> values;
    } cases[] = {
        {"gl.VertexPointer({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3)",
         "VERTEX_ARRAY_POINTER",
         GL_VERTEX_ARRAY_SIZE,
         3,
         {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"gl.VertexPointer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})",
         "VERTEX_ARRAY_POINTER",
         GL_VERTEX_ARRAY_SIZE,
         3,
         {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"gl.VertexPointer({{0, 0}, {1, 0}, {1, 1}})",
         "VERTEX_ARRAY_POINTER",
         GL_VERTEX_ARRAY_SIZE,
         2,
         {0, 0, 1, 0, 1, 1}},
        {"gl.VertexPointer({{0, 0, 0}, {1, 0}})",
         "VERTEX_ARRAY_POINTER",
         GL_VERTEX_ARRAY_SIZE,
         3,
         {0, 0, 0, 1, 0, 0}},
        {"gl.VertexPointer({{1, 2}, {3, 4, 5}})",
         "VERTEX_ARRAY_POINTER",
         GL_VERTEX_ARRAY_SIZE,
         2,
         {1, 2, 3, 4}},
        {"gl.VertexPointer({1, '2', 'x', {}}, '2')",
         "VERTEX_ARRAY_POINTER",
         GL_VERTEX_ARRAY_SIZE,
         2,
         {1, 2, 0, 0}},
        {"gl.ColorPointer({1, 0, 0, 1, 0, 1, 0, 1}, 4)",
         "COLOR_ARRAY_POINTER",
         GL_COLOR_ARRAY_SIZE,
         4,
         {1, 0, 0, 1, 0, 1, 0, 1}},
        {"gl.TexCoordPointer({0, 0.5, 1}, 1)",
         "TEXTURE_COORD_ARRAY_POINTER",
         GL_TEXTURE_COORD_ARRAY_SIZE,
         1,
         {0, 0.5, 1}},
        {"gl.TexCoordPointer({{0.5, 1}, {2, 3}})",
         "TEXTURE_COORD_ARRAY_POINTER_EXT",
         GL_TEXTURE_COORD_ARRAY_SIZE,
         2,
         {0.5, 1, 2, 3}},
        {"gl.NormalPointer({0, 0, 1, 0, 1, 0})", "NORMAL_ARRAY_POINTER", 0, 0, {0, 0, 1, 0, 1, 0}},
        {"gl.NormalPointer({{0, 0, 1}, {0, 1, 0}})",
         "NORMAL_ARRAY_POINTER",
         0,
         0,
         {0, 0, 1, 0, 1, 0}},
        // Not a row table throughout: read flat, the row counting as 0.
        {"gl.NormalPointer({{0, 0, 1}, 5})", "NORMAL_ARRAY_POINTER", 0, 0, {0, 5}},
        {"gl.IndexPointer({3, 'x', '4'})", "INDEX_ARRAY_POINTER", 0, 0, {3, 0, 4}},
        {"gl.EdgeFlagPointer({true, false, 0, 'x'})",
         "EDGE_FLAG_ARRAY_POINTER",
         0,
         0,
         {1, 0, 1, 1}},
        {"gl.EdgeFlagPointer({true, false})", "EDGE_FLAG_ARRAY_POINTER_EXT", 0, 0, {1, 0}},
        {"gl.VertexPointer({}, 3)", "VERTEX_ARRAY_POINTER", GL_VERTEX_ARRAY_SIZE, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ok(c.set);
        const std::string get = "gl.GetPointer('" + std::string(c.pointer) + "', " +
                                std::to_string(c.values.size()) + ")";
        EXPECT_EQ(array(get), c.values);
        if (c.size_name != 0) {
            EXPECT_EQ(gl_integer(c.size_name), c.size);
        }
    }
    EXPECT_EQ(gl_integer(GL_VERTEX_ARRAY_TYPE), GL_DOUBLE);
    EXPECT_EQ(gl_integer(GL_VERTEX_ARRAY_STRIDE), 0);
    EXPECT_EQ(gl_integer(GL_NORMAL_ARRAY_TYPE), GL_DOUBLE);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});

    EXPECT_EQ(show("gl.GetPointer('VERTEX_ARRAY_POINTER', 0)"), "{}");
    EXPECT_EQ(show("gl.GetPointer('VERTEX_ARRAY_POINTER', -3)"), "{}");
    ok("gl.VertexPointer({{1, 2, 3}, {4, 5, 6}})");
    EXPECT_EQ(array("gl.GetPointer('VERTEX_ARRAY_POINTER', 3)"), (std::vector<double>{1, 2, 3}));
}

TEST_F(VertexArrays, GetPointerReadsNothingThatIsNotHeld) {
    // A null pointer gives no result; a count beyond the held values is refused.
    EXPECT_EQ(show("gl.GetPointer('NORMAL_ARRAY_POINTER', 3)"), "");
    ok("gl.VertexPointer({{1, 2, 3}, {4, 5, 6}})");
    EXPECT_EQ(error_of("gl.GetPointer('VERTEX_ARRAY_POINTER', 7)"), arg_error("GetPointer"));
    EXPECT_EQ(show("gl.GetPointer('VERTEX_ARRAY_POINTER', 1e10)"), "{}");  // to_int: negative
    // A pointer the module did not set holds nothing.
    static const GLfloat foreign[3] = {7, 8, 9};
    glNormalPointer(GL_FLOAT, 0, foreign);
    EXPECT_EQ(error_of("gl.GetPointer('NORMAL_ARRAY_POINTER', 1)"), arg_error("GetPointer"));
    EXPECT_EQ(show("gl.GetPointer('NORMAL_ARRAY_POINTER', 0)"), "{}");
    // A name that is no pointer: GL records its error and gives none.
    EXPECT_EQ(show("gl.GetPointer('DEPTH_TEST', 1)"), "");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
}

TEST_F(VertexArrays, FailedCallsChangeNothing) {
    ok("gl.VertexPointer(" + lower_left + ") gl.EnableClientState('VERTEX_ARRAY')");
    void* const held = gl_pointer(GL_VERTEX_ARRAY_POINTER);
    const struct {
        std::string lua;
        std::string message;
    } cases[] = {
        {"gl.VertexPointer(5)", arg_error("VertexPointer")},
        {"gl.VertexPointer({1, 2, 3})", arg_error("VertexPointer")},
        {"gl.VertexPointer({})", arg_error("VertexPointer")},
        {"gl.VertexPointer({{1, 2, 3}, 4})", arg_error("VertexPointer")},
        {"gl.ColorPointer('x', 3)", arg_error("ColorPointer")},
        {"gl.TexCoordPointer({1, 2})", arg_error("TexCoordPointer")},
        {"gl.NormalPointer()", arg_error("NormalPointer")},
        {"gl.IndexPointer(1)", arg_error("IndexPointer")},
        {"gl.EdgeFlagPointer(true)", arg_error("EdgeFlagPointer")},
        {"gl.DrawArrays('TRIANGLES', 0)", arg_error("DrawArrays")},
        {"gl.DrawArrays({}, 0, 3)", arg_error("DrawArrays")},
        {"gl.DrawArrays('NO_SUCH_MODE', 0, 3)",
         "incorrect string argument to function 'gl.DrawArrays'"},
        {"gl.DrawElements('TRIANGLES', 5)", arg_error("DrawElements")},
        {"gl.DrawElements('NO_SUCH_MODE', 5)", arg_error("DrawElements")},
        {"gl.DrawElements('NO_SUCH_MODE', {0})",
         "incorrect string argument to function 'gl.DrawElements'"},
        {"gl.ArrayElement('x')", arg_error("ArrayElement")},
        {"gl.GetPointer('VERTEX_ARRAY_POINTER')", arg_error("GetPointer")},
        {"gl.GetPointer({}, 1)", arg_error("GetPointer")},
        {"gl.GetPointer('NO_SUCH_POINTER', 1)",
         "incorrect string argument to function 'gl.GetPointer'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(error_of(c.lua), c.message);
        EXPECT_EQ(gl_pointer(GL_VERTEX_ARRAY_POINTER), held);
    }
    EXPECT_EQ(drawn_halves(), "lower");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(VertexArrays, ReplacedAndRefusedArrays) {
    ok("gl.VertexPointer(" + lower_left + ") gl.EnableClientState('VERTEX_ARRAY')");
    EXPECT_EQ(drawn_halves(), "lower");
    ok("gl.VertexPointer(" + upper_right + ")");
    EXPECT_EQ(drawn_halves(), "upper");

    // Size 5 is refused by GL: the previous array stays, held and drawable.
    void* const held = gl_pointer(GL_VERTEX_ARRAY_POINTER);
    ok("gl.VertexPointer({{1, 2, 3, 4, 5}})");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE});
    EXPECT_EQ(gl_pointer(GL_VERTEX_ARRAY_POINTER), held);
    EXPECT_EQ(gl_integer(GL_VERTEX_ARRAY_SIZE), 3);
    EXPECT_EQ(drawn_halves(), "upper");
    EXPECT_EQ(array("gl.GetPointer('VERTEX_ARRAY_POINTER', 3)"), (std::vector<double>{1, 1, 0}));

    // Refused between Begin and End as well.
    ok("gl.Begin('POINTS') gl.VertexPointer(" + lower_left + ") gl.End()");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(gl_pointer(GL_VERTEX_ARRAY_POINTER), held);
    EXPECT_EQ(drawn_halves(), "upper");

    // Replacing again and again, drawing after each.
    for (int i = 0; i < 4; ++i) {
        ok("gl.VertexPointer(" + std::string(i % 2 == 0 ? lower_left : upper_right) + ")");
        EXPECT_EQ(drawn_halves(), i % 2 == 0 ? "lower" : "upper");
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(VertexArrays, DrawsStayWithinTheHeldValues) {
    const struct {
        std::string setup;
        std::string draw;
        bool refused;
    } cases[] = {
        {"", "gl.DrawArrays('TRIANGLES', 0, 3)", false},
        {"", "gl.DrawArrays('TRIANGLES', 0, 4)", true},
        {"", "gl.DrawArrays('POINTS', 1, 2)", false},
        {"", "gl.DrawArrays('POINTS', 2, 2)", true},
        {"", "gl.DrawArrays('POINTS', -1, 2)", true},
        {"", "gl.DrawArrays('POINTS', 2147483647, 2147483647)", true},
        {"", "gl.DrawArrays('POINTS', 7, 0)", false},
        {"", "gl.DrawArrays('POINTS', 7, -1)", false},  // GL's invalid value; nothing read
        {"", "gl.DrawElements('POINTS', {0, 2, 1})", false},
        {"", "gl.DrawElements('POINTS', {0, 3})", true},
        {"", "gl.DrawElements('POINTS', {-1, 1e12})", true},
        {"", "gl.DrawElements('POINTS', {-1})", false},
        {"", "gl.DrawElements('POINTS', {})", false},
        {"", "gl.ArrayElement(2.7)", false},
        {"", "gl.ArrayElement(3)", true},
        {"", "gl.ArrayElement(-1)", true},
        // Only enabled arrays count, each with its own element size.
        {"gl.ColorPointer({1, 0, 0, 1, 0, 0}, 3)", "gl.DrawArrays('POINTS', 0, 3)", false},
        {"gl.ColorPointer({1, 0, 0, 1, 0, 0}, 3) gl.EnableClientState('COLOR_ARRAY')",
         "gl.DrawArrays('POINTS', 0, 3)", true},
        {"gl.ColorPointer({1, 0, 0, 1, 0, 0}, 3) gl.EnableClientState('COLOR_ARRAY')",
         "gl.DrawArrays('POINTS', 0, 2)", false},
        {"gl.TexCoordPointer({1, 2, 3, 4, 5, 6, 7, 8, 9}, 4)"
         " gl.EnableClientState('TEXTURE_COORD_ARRAY')",
         "gl.DrawElements('POINTS', {2})", true},
        {"gl.TexCoordPointer({1, 2, 3, 4, 5, 6, 7, 8, 9}, 4)"
         " gl.EnableClientState('TEXTURE_COORD_ARRAY')",
         "gl.DrawElements('POINTS', {1})", false},
        {"gl.NormalPointer({0, 0, 1, 0, 0, 1, 0, 0})"
         " gl.EnableClientState('NORMAL_ARRAY')",
         "gl.ArrayElement(2)", true},
        {"gl.IndexPointer({1, 2, 3}) gl.EnableClientState('INDEX_ARRAY')",
         "gl.DrawArrays('POINTS', 0, 3)", false},
        {"gl.EdgeFlagPointer({true, true}) gl.EnableClientState('EDGE_FLAG_ARRAY')",
         "gl.DrawArrays('TRIANGLES', 0, 3)", true},
        // An enabled array never set holds nothing.
        {"gl.EnableClientState('NORMAL_ARRAY')", "gl.DrawArrays('POINTS', 0, 1)", true},
        {"gl.EnableClientState('NORMAL_ARRAY')", "gl.DrawArrays('POINTS', 0, 0)", false},
        // A comma-joined name for the secondary colour array, which no gl function sets, enables
        // nothing.
        {"gl.EnableClientState('TEXTURE_BLUE_SIZE,AUX3')", "gl.DrawArrays('POINTS', 0, 1)", false},
        // With no array enabled nothing is read.
        {"gl.DisableClientState('VERTEX_ARRAY')", "gl.DrawArrays('POINTS', 5, 10)", false},
        // The whole table, read by GL while compiling a list.
        {"gl.NewList(gl.GenLists(1), 'COMPILE')", "gl.DrawArrays('POINTS', 0, 4)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup + " | " + c.draw);
        vantor::test::reset_gl_state();
        ok("gl.VertexPointer(" + lower_left + ") gl.EnableClientState('VERTEX_ARRAY') " + c.setup);
        EXPECT_EQ(run(c.draw), c.refused ? arg_error(c.draw.substr(3, c.draw.find('(') - 3)) : "");
    }
    // A vertex pointer the module did not set holds nothing.
    vantor::test::reset_gl_state();
    static const GLfloat foreign[9] = {};
    glVertexPointer(3, GL_FLOAT, 0, foreign);
    glEnableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(error_of("gl.DrawArrays('POINTS', 0, 1)"), arg_error("DrawArrays"));
}

TEST_F(VertexArrays, ArrayElementInLists) {
    ok("gl.VertexPointer(" + lower_left + ") gl.EnableClientState('VERTEX_ARRAY')");
    // Between Begin and End the calls are checked against the arrays read before Begin.
    EXPECT_EQ(error_of("gl.Begin('TRIANGLES') gl.ArrayElement(0) gl.ArrayElement(1e9)"),
              arg_error("ArrayElement"));
    ok("gl.ArrayElement(1) gl.End()");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    ok("gl.Begin('TRIANGLES') for i = 0, 2 do gl.ArrayElement(i) end gl.End()");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(pixel(8, 8), red);
    // Client-array state changed after Begin (which GL refuses there) leaves nothing known:
    // the call is not made, and GL reports the misuse.
    glClear(GL_COLOR_BUFFER_BIT);
    ok("gl.Begin('TRIANGLES') gl.EnableClientState('NORMAL_ARRAY')"
       " for i = 0, 2 do gl.ArrayElement(i) end gl.End()");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(pixel(8, 8), black);
    // Recorded into a list the calls are checked and made, and the list draws.
    ok("local list = gl.GenLists(1) gl.NewList(list, 'COMPILE') gl.Begin('TRIANGLES')"
       " for i = 0, 2 do gl.ArrayElement(i) end gl.End() gl.EndList()"
       " gl.VertexPointer(" +
       upper_right + ") gl.CallList(list) gl.DeleteLists(list, 1)");
    EXPECT_EQ(pixel(8, 8), red);
    EXPECT_EQ(pixel(56, 56), black);
    // Draw calls between Begin and End: GL's own refusal, nothing read.
    ok("gl.Begin('POINTS') gl.DrawArrays('POINTS', 0, 1e6) gl.DrawElements('POINTS', {1e6})"
       " gl.End()");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(error_of("gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('TRIANGLES')"
                       " gl.ArrayElement(3)"),
              arg_error("ArrayElement"));
}

// Arrays enabled after the reading ArrayElement checks against was taken, by routes other than
// EnableClientState: the next Begin reads them again, so an element past the one held vertex is
// refused instead of read.
TEST_F(VertexArrays, ArrayElementSeesArraysEnabledByAnyRoute) {
    struct Case {
        const char* setup;  // before the primitive whose Begin takes the reading
        const char* route;  // after it
    };
    const Case cases[] = {
        {"", "gl.Enable('VERTEX_ARRAY')"},
        {"", "gl.Enable('VERTEX_ARRAY,VERTEX_ARRAY')"},
        {"list = gl.GenLists(1) gl.NewList(list, 'COMPILE') gl.Enable('VERTEX_ARRAY') gl.EndList()",
         "gl.CallList(list)"},
        {"list = gl.GenLists(1) gl.NewList(list, 'COMPILE') gl.Enable('VERTEX_ARRAY') gl.EndList()",
         "gl.CallLists({list})"},
        {"gl.EnableClientState('VERTEX_ARRAY') gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')"
         " gl.DisableClientState('VERTEX_ARRAY')",
         "gl.PopClientAttrib()"},
    };
    // A reading is taken anew, not added to the last: an array that held too little at one
    // Begin does not refuse its replacement's elements at the next.
    ok("gl.EnableClientState('VERTEX_ARRAY') gl.Begin('POINTS') gl.End()"
       " gl.VertexPointer({{0, 0, 0}, {1, 1, 1}}) gl.Begin('POINTS') gl.ArrayElement(1) gl.End()");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        vantor::test::reset_gl_state();
        ok(std::string("gl.VertexPointer({{0, 0, 0}}) ") + c.setup +
           " gl.Begin('POINTS') gl.End() " + c.route);
        ASSERT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_TRUE);
        ok("gl.Begin('POINTS')");
        EXPECT_EQ(error_of("gl.ArrayElement(1e8)"), arg_error("ArrayElement"));
        EXPECT_EQ(error_of("gl.ArrayElement(1)"), arg_error("ArrayElement"));
        ok("gl.ArrayElement(0) gl.End()");
        EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    }
}

// The client-attribute stack restores pointers the module does not see being restored; every
// array it may restore stays held, and draws after each step read intact arrays.
TEST_F(VertexArrays, ClientAttributeStack) {
    ok("gl.VertexPointer(" + lower_left + ") gl.EnableClientState('VERTEX_ARRAY')");
    void* const first = gl_pointer(GL_VERTEX_ARRAY_POINTER);
    ok("gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')");
    ok("gl.VertexPointer(" + upper_right + ")");
    EXPECT_EQ(drawn_halves(), "upper");
    ok("gl.VertexPointer({{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}})");
    ok("gl.VertexPointer(" + upper_right + ")");
    EXPECT_EQ(drawn_halves(), "upper");
    ok("gl.PopClientAttrib()");
    EXPECT_EQ(gl_pointer(GL_VERTEX_ARRAY_POINTER), first);
    EXPECT_EQ(drawn_halves(), "lower");
    EXPECT_EQ(array("gl.GetPointer('VERTEX_ARRAY_POINTER', 9)"), lower_left_values);

    // Nested: the outer state pointed at the array that is replaced in between.
    ok("gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') gl.VertexPointer(" + upper_right +
       ")"
       " gl.PushClientAttrib('CLIENT_ALL_ATTRIB_BITS') gl.VertexPointer(" +
       lower_left + ")");
    EXPECT_EQ(drawn_halves(), "lower");
    ok("gl.PopClientAttrib()");
    EXPECT_EQ(drawn_halves(), "upper");
    ok("gl.PopClientAttrib()");
    EXPECT_EQ(gl_pointer(GL_VERTEX_ARRAY_POINTER), first);
    EXPECT_EQ(drawn_halves(), "lower");
    EXPECT_EQ(array("gl.GetPointer('VERTEX_ARRAY_POINTER', 9)"), lower_left_values);

    // With the stack empty again a new array replaces the restored one.
    ok("gl.VertexPointer(" + upper_right + ")");
    EXPECT_EQ(drawn_halves(), "upper");
    ok("gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') gl.PopClientAttrib()");
    EXPECT_EQ(drawn_halves(), "upper");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(VertexArrays, HeldMemoryStaysFlat) {
    // Where memory cannot be measured the calls still run, for valgrind's sake. vantor.ffi's
    // arrays are LuaJIT's, counted by its collector once the garbage is collected.
    const bool ffi = vantor::test::testing_ffi_table();
    const bool measured = ffi || heap_is_measured();
    const auto in_use = [&] {
        if (!ffi) return heap_in_use();
        return static_cast<std::size_t>(number(
            "(function() collectgarbage() collectgarbage() return collectgarbage('count') end)()"
            " * 1024"));
    };
    ok("values = {} for i = 1, 3000 do values[i] = i end"
       " flags = {} for i = 1, 3000 do flags[i] = true end");
    const std::string round =
        "  gl.VertexPointer(values, 3) gl.NormalPointer(values) gl.ColorPointer(values, 4)"
        "  gl.IndexPointer(values) gl.TexCoordPointer(values, 2) gl.EdgeFlagPointer(flags)"
        "  gl.VertexPointer(values, 5)"  // refused
        "  gl.DrawArrays('POINTS', 0, 1000)";
    // One round first, so that what Mesa keeps from its first draws is not counted.
    ok("gl.EnableClientState('VERTEX_ARRAY')" + round + " collectgarbage('collect')");
    const std::size_t array_bytes = 3000 * sizeof(double);
    const std::size_t start = in_use();
    ok("for i = 1, 200 do" + round + " end");
    if (measured) {
        EXPECT_LT(in_use(), start + 7 * array_bytes);
    }

    // While client state is pushed replaced arrays are kept; once the stack is empty again the
    // next call releases those no pointer reaches.
    ok("gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')"
       " for i = 1, 50 do gl.VertexPointer(values, 3) gl.DrawArrays('POINTS', 0, 1000) end");
    if (measured) {
        EXPECT_GT(in_use(), start + 40 * array_bytes);
    }
    ok("gl.PopClientAttrib() gl.DrawArrays('POINTS', 0, 1000)");
    if (measured) {
        EXPECT_LT(in_use(), start + 7 * array_bytes);
    }
    // A pop that empties the stack releases what the pushed state pointed at, whatever comes
    // between the pushes.
    ok("for i = 1, 200 do gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')"
       " gl.VertexPointer(values, 3) gl.PopClientAttrib() end");
    if (measured) {
        EXPECT_LT(in_use(), start + 7 * array_bytes);
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE});  // size 5
}

// Making GetPointer's result table can run a garbage-collection step, and with it a finalizer
// that replaces the array being read. With the collector made eager, some of these finalizers run
// inside GetPointer; every result must still come from an array the module holds (valgrind sees
// a read of a released one).
TEST_F(VertexArrays, FinalizersRunWhileGetPointerMakesItsTable) {
    ok(R"(
        local values = {} for i = 1, 300 do values[i] = i end
        collectgarbage('setpause', 1) collectgarbage('setstepmul', 100000)
        wrong = 0
        for i = 1, 500 do
            gl.VertexPointer(values, 3)
            local proxy = newproxy(true)
            getmetatable(proxy).__gc = function() gl.VertexPointer({1, 2, 3}, 3) end
            proxy = nil
            local garbage = {} for k = 1, i % 37 do garbage[k] = {} end
            local ok, t = pcall(gl.GetPointer, 'VERTEX_ARRAY_POINTER', 300)
            if ok and (#t ~= 300 or t[300] ~= 300) then wrong = wrong + 1 end
        end
        collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)
    )");
    EXPECT_EQ(number("wrong"), 0);
}

// Tables whose length (Lua's border) is 2^29 although they hold only 30 keys.
void set_long_tables(lua_State* L) {
    lua_createtable(L, 0, 32);
    for (int k = 0; k <= 29; ++k) {
        lua_pushnumber(L, 0);
        lua_rawseti(L, -2, 1 << k);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, "long_row");
    lua_createtable(L, 0, 32);
    for (int k = 0; k <= 29; ++k) {
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, 1 << k);
    }
    lua_setglobal(L, "long_rows");
    lua_pop(L, 1);
}

TEST_F(VertexArrays, ArraysThatCannotBeHadAreRefused) {
    set_long_tables(L);
    ASSERT_EQ(number("#long_rows"), 536870912);
    ok("gl.VertexPointer(" + lower_left + ") gl.EnableClientState('VERTEX_ARRAY')");
    void* const held = gl_pointer(GL_VERTEX_ARRAY_POINTER);
    // 2^29 rows of 2^29 values.
    EXPECT_EQ(error_of("gl.VertexPointer(long_rows)"), arg_error("VertexPointer"));
    EXPECT_EQ(error_of("gl.NormalPointer(long_rows)"), arg_error("NormalPointer"));
    EXPECT_EQ(error_of("gl.TexCoordPointer(long_rows)"), arg_error("TexCoordPointer"));
    EXPECT_EQ(gl_pointer(GL_VERTEX_ARRAY_POINTER), held);
    EXPECT_EQ(gl_pointer(GL_NORMAL_ARRAY_POINTER), nullptr);
    EXPECT_EQ(drawn_halves(), "lower");
}

TEST_F(VertexArrays, CallsReachGl) {
    const auto calls = traced_calls(
        "gl.VertexPointer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) gl.EnableClientState('VERTEX_ARRAY')"
        " gl.DrawElements('TRIANGLES', {0, 1, 2}) gl.DrawElements('POINTS', {})"
        " gl.DrawElements('POINTS', {-1}) gl.ArrayElement(2.7)"
        " gl.DisableClientState('VERTEX_ARRAY') gl.DrawArrays('POINTS', 0, 10)",
        "^gl(Draw|ArrayElement)");
    if (IsSkipped()) return;
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glDrawElements(mode = GL_TRIANGLES, count = 3, type = GL_UNSIGNED_INT, "
                         "indices = blob(12))",
                         "glDrawElements(mode = GL_POINTS, count = 0, type = GL_UNSIGNED_INT, "
                         "indices = blob(0))",
                         "glDrawElements(mode = GL_POINTS, count = 1, type = GL_UNSIGNED_INT, "
                         "indices = blob(4))",
                         "glArrayElement(i = 2)",
                         "glDrawArrays(mode = GL_POINTS, first = 0, count = 10)",
                     }));
}

}  // namespace
