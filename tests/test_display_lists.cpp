// Display lists: recording and replaying them (checked by pixels), the order and base of
// CallLists and its float names, the name conversions GL receives, and the argument errors.
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using vantor::test::drain_gl_errors;
using vantor::test::traced_calls;

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba green{0, 255, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba white{255, 255, 255, 255};
constexpr Rgba black{0, 0, 0, 255};

class DisplayLists : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ok("gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')");
    }

    // Records lists base, base + 1, ... each filling the window with one colour, and sets the
    // global `base`.
    void record_colour_lists(const std::vector<std::string>& colours) {
        ok("base = gl.GenLists(" + std::to_string(colours.size()) + ")");
        for (std::size_t i = 0; i < colours.size(); ++i) {
            ok("gl.NewList(base + " + std::to_string(i) + ", 'COMPILE') gl.Color(" + colours[i] +
               ") gl.Rect(-1, -1, 1, 1) gl.EndList()");
        }
    }
};

TEST_F(DisplayLists, RecordCallAndDelete) {
    const double base = number("gl.GenLists(3)");
    EXPECT_GT(base, 0);
    ok("base = " + std::to_string(base) +
       " gl.NewList(base, 'COMPILE') gl.Color(1, 0, 0) gl.Rect(-1, -1, 0, 0) gl.EndList()");
    EXPECT_EQ(pixel(8, 8), black);  // recorded, not drawn
    EXPECT_TRUE(boolean("gl.IsList(base)"));
    EXPECT_FALSE(boolean("gl.IsList(4000000000)"));
    ok("gl.CallList(base)");
    EXPECT_EQ(pixel(8, 8), red);
    EXPECT_EQ(pixel(56, 56), black);

    // COMPILE_AND_EXECUTE draws while recording.
    ok("gl.NewList(base + 2, 'COMPILE_AND_EXECUTE') gl.Color(0, 1, 0) gl.Rect(0, 0, 1, 1)"
       " gl.EndList()");
    EXPECT_EQ(pixel(56, 56), green);
    EXPECT_TRUE(boolean("gl.IsList(base + 2)"));

    ok("gl.DeleteLists(base, 3)");
    EXPECT_FALSE(boolean("gl.IsList(base)"));
    EXPECT_FALSE(boolean("gl.IsList(base + 2)"));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});

    // GL's own refusals are left to GL.
    EXPECT_EQ(number("gl.GenLists(-1)"), 0);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE});
}

TEST_F(DisplayLists, LargeRangesGetNoNames) {
    // GL makes an object per name at once; beyond 65536 names the answer is 0, with GL not
    // asked (the next range starts where the last one given ended).
    const double first = number("gl.GenLists(65536)");
    EXPECT_GT(first, 0);
    for (const char* range : {"65537", "2^31 - 1"}) {
        EXPECT_EQ(number(std::string("gl.GenLists(") + range + ")"), 0) << range;
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(number("gl.GenLists(1)"), first + 65536);
    ok("gl.DeleteLists(" + std::to_string(first) + ", 65537)");
}

TEST_F(DisplayLists, CallListsRunsInTableOrderAfterTheBase) {
    record_colour_lists({"1, 1, 1", "1, 0, 0", "0, 1, 0", "0, 0, 1"});
    ok("gl.ListBase(base)");
    // Each list covers the window: the last one called shows.
    ok("gl.CallLists({1, 2, 3})");
    EXPECT_EQ(pixel(30, 30), blue);
    ok("gl.CallLists({3, 2, 1})");
    EXPECT_EQ(pixel(30, 30), red);
    ok("gl.CallLists({2, 'x'})");  // 'x' names list 0 after the base: the white one
    EXPECT_EQ(pixel(30, 30), white);
    // The holes and the boolean are 0 as well. (Two holes: with one, LuaJIT's # stops at it.)
    ok("gl.CallLists({'2', nil, nil, true})");
    EXPECT_EQ(pixel(30, 30), white);
    ok("gl.Clear('COLOR_BUFFER_BIT') gl.CallLists({})");
    EXPECT_EQ(pixel(30, 30), black);

    // A thousand names; the stack is left as it was.
    ok("local names = {} for i = 1, 1000 do names[i] = i % 2 + 1 end gl.CallLists(names)");
    EXPECT_EQ(pixel(30, 30), red);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(DisplayLists, CallListsNamesAreFloats) {
    // 2^24 + 1 has no float: it arrives as 2^24, which with this base (wrapping around at 2^32)
    // names the red list rather than the green one after it.
    record_colour_lists({"1, 0, 0", "0, 1, 0"});
    ok("gl.ListBase(base + 2^32 - 2^24) gl.CallLists({2^24 + 1})");
    EXPECT_EQ(pixel(30, 30), red);
    ok("gl.ListBase(base) gl.CallLists({1})");
    EXPECT_EQ(pixel(30, 30), green);
}

TEST_F(DisplayLists, NamesAndCountsReachGlConverted) {
    const auto calls = traced_calls(
        "gl.NewList(-1, 'COMPILE') gl.EndList() gl.NewList(2^31 + 5, 'COMPILE') gl.EndList()"
        " gl.NewList(-2^31 - 10, 'COMPILE') gl.EndList() gl.NewList('7.9', 'COMPILE_AND_EXECUTE')"
        " gl.EndList() gl.CallList(-1) gl.CallList(7.9) gl.CallList(1e12) gl.IsList('7')"
        " gl.DeleteLists(-3, 2.5) gl.ListBase(-1) gl.ListBase(2^32 + 1) gl.GenLists(2.9)"
        " gl.CallLists({})",
        "List");
    if (IsSkipped()) return;
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glNewList(list = 4294967295, mode = GL_COMPILE)",
                         "glEndList()",
                         "glNewList(list = 2147483648, mode = GL_COMPILE)",
                         "glEndList()",
                         "glNewList(list = 2147483648, mode = GL_COMPILE)",
                         "glEndList()",
                         "glNewList(list = 7, mode = GL_COMPILE_AND_EXECUTE)",
                         "glEndList()",
                         "glCallList(list = 0)",
                         "glCallList(list = 7)",
                         "glCallList(list = 4294967295)",
                         "glDeleteLists(list = 0, range = 2)",
                         "glListBase(base = 0)",
                         "glListBase(base = 4294967295)",
                         "glGenLists(range = 2) = 1",
                         "glCallLists(n = 0, type = GL_FLOAT, lists = blob(0))",
                     }));
}

TEST_F(DisplayLists, ArgumentErrors) {
    const struct {
        const char* lua;
        const char* message;
    } cases[] = {
        {"gl.NewList('COMPILE', 1)", "incorrect argument to function 'gl.NewList'"},
        {"gl.NewList(1)", "incorrect argument to function 'gl.NewList'"},
        {"gl.NewList(1, 'NO_SUCH_MODE')", "incorrect string argument to function 'gl.NewList'"},
        {"gl.NewList(1, 5)", "incorrect string argument to function 'gl.NewList'"},
        {"gl.CallList()", "incorrect argument to function 'gl.CallList'"},
        {"gl.CallList('x')", "incorrect argument to function 'gl.CallList'"},
        {"gl.CallLists(5)", "incorrect argument to function 'gl.CallLists'"},
        {"gl.CallLists('1')", "incorrect argument to function 'gl.CallLists'"},
        {"gl.GenLists({})", "incorrect argument to function 'gl.GenLists'"},
        {"gl.DeleteLists(1)", "incorrect argument to function 'gl.DeleteLists'"},
        {"gl.DeleteLists(nil, 1)", "incorrect argument to function 'gl.DeleteLists'"},
        {"gl.IsList(true)", "incorrect argument to function 'gl.IsList'"},
        {"gl.ListBase()", "incorrect argument to function 'gl.ListBase'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(error_of(c.lua), c.message);
    }
    GLint list = -1;
    glGetIntegerv(GL_LIST_INDEX, &list);
    EXPECT_EQ(list, 0);  // no list was opened
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

}  // namespace
