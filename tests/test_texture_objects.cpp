// gl.GenTextures, DeleteTextures, BindTexture, IsTexture, AreTexturesResident and
// PrioritizeTextures against Mesa's texture objects.
#include <set>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using TextureObjects = GlTest;
using vantor::test::drain_gl_errors;

// A failing glGetIntegerv writes nothing, so the -1 survives and a refused query can't pass for 0,
// which is what an unbound texture target reports.
GLint integer(GLenum pname) {
    GLint value = -1;
    glGetIntegerv(pname, &value);
    return value;
}

// GL reads a priority only through the bound texture, so this binds the name first. It leaves
// GL_TEXTURE_2D at 0 instead of restoring the earlier binding. Priorities lie in 0 to 1, so a
// result of -1 means the query failed.
float priority_of(GLuint name) {
    GLfloat value = -1;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

struct MessageCase {
    const char* lua;
    const char* message;
};

TEST_F(TextureObjects, GenTexturesGivesDistinctUnusedNames) {
    const std::vector<double> names = array("gl.GenTextures(3)");
    ASSERT_EQ(names.size(), 3u);
    // The set merges equal names, so its size is 3 only if all three differ.
    EXPECT_EQ(std::set<double>(names.begin(), names.end()).size(), 3u);
    for (double name : names) {
        EXPECT_GT(name, 0);
        EXPECT_EQ(glIsTexture(static_cast<GLuint>(name)), GL_FALSE) << "not bound yet";
    }
    // A fractional count is cut, not rounded: 2.9 gives two names. A string that reads as a number
    // counts as that number.
    EXPECT_EQ(array("gl.GenTextures(2.9)").size(), 2u);
    EXPECT_EQ(array("gl.GenTextures('2')").size(), 2u);
    EXPECT_EQ(show("gl.GenTextures(0)"), "{}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(TextureObjects, NegativeCountsReachGl) {
    // 2^31 is outside the 32-bit range and so the most negative count, as -1 is negative.
    for (const char* count : {"-1", "2^31"}) {
        EXPECT_EQ(show(std::string("gl.GenTextures(") + count + ")"), "{}") << count;
        // Reading the error also clears it, so the second count can't pass on the error left by
        // the first.
        EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE}) << count;
    }
}

TEST_F(TextureObjects, CountsTooLargeForATableAreRefused) {
    // GL makes an object per name at once: more than 65536 are refused, like counts for which
    // no table of results can be made; nothing reaches GL.
    for (const char* count : {"65537", "2^31 - 1"}) {
        EXPECT_EQ(error_of(std::string("gl.GenTextures(") + count + ")"),
                  "incorrect argument to function 'gl.GenTextures'")
            << count;
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(top(), 0);
    // The refused call sits inside pcall and an accepted one follows it. A trace with exactly one
    // glGenTextures therefore shows that the first call never got to GL.
    const auto calls = vantor::test::traced_calls(
        "assert(not pcall(gl.GenTextures, 2^31 - 1)) gl.GenTextures(1)", "^glGenTextures");
    // A skip raised inside a helper ends only the helper, so the test has to return by itself
    // before it looks at the calls.
    if (IsSkipped()) return;
    ASSERT_EQ(calls.size(), 1u);
    // The 19 characters stop right after the count, because the generated name printed next is
    // GL's choice.
    EXPECT_EQ(calls[0].substr(0, 19), "glGenTextures(n = 1");
}

TEST_F(TextureObjects, BindingMakesATexture) {
    ok("t = gl.GenTextures(1)");
    const GLuint name = static_cast<GLuint>(number("t[1]"));
    EXPECT_FALSE(boolean("gl.IsTexture(t[1])"));
    ok("gl.BindTexture('TEXTURE_2D', t[1])");
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
    EXPECT_TRUE(boolean("gl.IsTexture(t[1])"));
    EXPECT_TRUE(boolean("gl.IsTexture(tostring(t[1]))"));
    EXPECT_FALSE(boolean("gl.IsTexture(0)"));
    ok("gl.BindTexture('TEXTURE_1D', 0)");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // A target GL refuses is GL's error, not the function's.
    ok("gl.BindTexture('DEPTH_TEST', t[1])");
    // DEPTH_TEST is a real GL constant, so it passes the name lookup and GL does the refusing. An
    // unknown name such as TEXTURE_9D raises a Lua error instead.
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
    ok("gl.DeleteTextures(t)");
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    // Deleting a texture that is bound puts its target back to 0, with no bind call needed.
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
}

TEST_F(TextureObjects, DeleteTexturesConvertsNames) {
    // GL silently ignores 0 and unused names when deleting, so only a trace can show the
    // conversion: -3 and 'x' become 0, 7.8 becomes 7, 1e12 stops at the largest 32-bit value and
    // '5' becomes 5. An empty table still makes a call, with n = 0.
    const auto calls = vantor::test::traced_calls(
        "gl.DeleteTextures({-3, 7.8, 1e12, 'x', '5'}) "
        "gl.DeleteTextures({}) gl.PrioritizeTextures({4, 5, 6}, {0.5})",
        "^gl(Delete|Prioritize)Textures");
    if (IsSkipped()) return;
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glDeleteTextures(n = 5, textures = {0, 7, 4294967295, 0, 5})",
                         "glDeleteTextures(n = 0, textures = {})",
                         "glPrioritizeTextures(n = 1, textures = &4, priorities = &0.5)",
                     }));
}

TEST_F(TextureObjects, ResidencyIsOneFlagPerName) {
    ok("t = gl.GenTextures(2) gl.BindTexture('TEXTURE_2D', t[1]) "
       "gl.BindTexture('TEXTURE_2D', t[2]) gl.BindTexture('TEXTURE_2D', 0)");
    // When all textures are resident, GL returns GL_TRUE and leaves the flag array untouched, so
    // these 1s have to follow from the return value.
    EXPECT_EQ(show("gl.AreTexturesResident(t)"), "{1, 1}");
    EXPECT_EQ(show("gl.AreTexturesResident({})"), "{}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // Name 0 makes GL refuse the call and leave every flag at 0.
    EXPECT_EQ(show("gl.AreTexturesResident({t[1], 0, t[2]})"), "{0, 0, 0}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE});
    ok("gl.DeleteTextures(t)");
}

TEST_F(TextureObjects, PrioritiesPairWithLeadingNames) {
    ok("t = gl.GenTextures(3) for i = 1, 3 do gl.BindTexture('TEXTURE_2D', t[i]) end "
       "gl.BindTexture('TEXTURE_2D', 0)");
    const auto name = [&](int i) {
        return static_cast<GLuint>(number("t[" + std::to_string(i) + "]"));
    };
    // The shorter table sets the number of pairs: one priority for three names changes t[1] alone,
    // and t[2] keeps the initial 1.
    ok("gl.PrioritizeTextures(t, {0.5})");
    EXPECT_EQ(priority_of(name(1)), 0.5f);
    EXPECT_EQ(priority_of(name(2)), 1.0f);
    // Pairing goes by position, not by name: t[3] gets 0.25, t[2] gets 2, and 0.125 has no partner
    // and is dropped.
    ok("gl.PrioritizeTextures({t[3], t[2]}, {0.25, 2, 0.125})");
    EXPECT_EQ(priority_of(name(3)), 0.25f);
    EXPECT_EQ(priority_of(name(2)), 1.0f) << "GL clamps to 1";
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    ok("gl.DeleteTextures(t)");
}

TEST_F(TextureObjects, LongTablesUseLittleStack) {
    // A C function starts with LUA_MINSTACK (20) free stack slots, so a binding that left one
    // value there per element would overrun them long before 100000.
    ok("big = {} for i = 1, 100000 do big[i] = 1000000 + i end");
    // The gl table has to stay at index 1, where the lua_getfield calls below look for it.
    lua_getglobal(L, "gl");
    for (const char* function : {"DeleteTextures", "AreTexturesResident"}) {
        lua_getfield(L, 1, function);
        lua_getglobal(L, "big");
        // Asking for one result makes Lua push nil when the function returns nothing, so the
        // single pop suits both functions.
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_getfield(L, 1, "PrioritizeTextures");
    lua_getglobal(L, "big");
    lua_getglobal(L, "big");
    ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(top(), 1);
    lua_pop(L, 1);
    // The names in big belong to no texture, so GL may have recorded errors. They are discarded
    // because only the stack matters here.
    drain_gl_errors();
    EXPECT_EQ(array("gl.AreTexturesResident(big)").size(), 100000u);
    drain_gl_errors();
}

TEST_F(TextureObjects, WrongArgumentsAreRefusedBeforeGl) {
    // A missing or wrongly typed argument gets the plain message, and a string that names no
    // constant gets the "string" one. Where a number is expected, 'x' is a wrong type, although
    // inside a table of names it becomes 0.
    const MessageCase cases[] = {
        {"gl.GenTextures()", "incorrect argument to function 'gl.GenTextures'"},
        {"gl.GenTextures({})", "incorrect argument to function 'gl.GenTextures'"},
        {"gl.GenTextures('two')", "incorrect argument to function 'gl.GenTextures'"},
        {"gl.DeleteTextures(5)", "incorrect argument to function 'gl.DeleteTextures'"},
        {"gl.DeleteTextures()", "incorrect argument to function 'gl.DeleteTextures'"},
        {"gl.BindTexture('TEXTURE_2D')", "incorrect argument to function 'gl.BindTexture'"},
        {"gl.BindTexture({}, 1)", "incorrect argument to function 'gl.BindTexture'"},
        {"gl.BindTexture('TEXTURE_9D', 1)",
         "incorrect string argument to function 'gl.BindTexture'"},
        {"gl.IsTexture()", "incorrect argument to function 'gl.IsTexture'"},
        {"gl.IsTexture('x')", "incorrect argument to function 'gl.IsTexture'"},
        {"gl.AreTexturesResident(1)", "incorrect argument to function 'gl.AreTexturesResident'"},
        {"gl.PrioritizeTextures({1}, 0.5)",
         "incorrect argument to function 'gl.PrioritizeTextures'"},
        {"gl.PrioritizeTextures(1, {0.5})",
         "incorrect argument to function 'gl.PrioritizeTextures'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.lua), c.message) << c.lua;
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
}

}  // namespace
