// The built library as a host sees it: its dynamic symbols and needed libraries, and what its
// three entry points do to a Lua state. Which functions the gl table holds is
// test_registration.cpp's subject.
#include <algorithm>
#include <set>
#include <string>

#include "module/host_lua.h"
#include "tests/elf_dynamic.h"
#include "tests/harness.h"

namespace {

using vantor::test::library_path;

// Comparing whole sets makes an extra exported name fail as surely as a missing one. The mangled
// entry is luaopen_opengl(Lua*): 14 is the length of the name and P3Lua a pointer to the
// three-letter type Lua. The other two names are unmangled, so they need C linkage.
TEST(LibraryFile, DefinesExactlyTheThreeEntryPoints) {
    vantor::test::DynamicSection dynamic;
    std::string error;
    ASSERT_TRUE(vantor::test::read_dynamic_section(library_path, &dynamic, &error)) << error;
    std::set<std::string> defined;
    for (const auto& symbol : dynamic.defined_symbols) {
        defined.insert(symbol.name);
        EXPECT_TRUE(symbol.is_function) << symbol.name << " is not a function";
    }
    EXPECT_EQ(defined,
              (std::set<std::string>{"init_plugin", "vantor_init", "_Z14luaopen_openglP3Lua"}));
}

TEST(LibraryFile, NeedsGlAndGluButNotLua) {
    vantor::test::DynamicSection dynamic;
    std::string error;
    ASSERT_TRUE(vantor::test::read_dynamic_section(library_path, &dynamic, &error)) << error;
    // Prefixes leave room for version suffixes such as libGL.so.1. The dot in "libGL.so" matters:
    // without it libGLU.so.1 would satisfy the GL check too. "liblua" has none, so names like
    // liblua5.1.so are caught.
    const auto needs = [&](const std::string& prefix) {
        return std::any_of(dynamic.needed.begin(), dynamic.needed.end(),
                           [&](const std::string& name) { return name.starts_with(prefix); });
    };
    EXPECT_TRUE(needs("libGL.so")) << testing::PrintToString(dynamic.needed);
    EXPECT_TRUE(needs("libGLU.so")) << testing::PrintToString(dynamic.needed);
    EXPECT_FALSE(needs("liblua")) << testing::PrintToString(dynamic.needed);
}

// A Lua state holding two values below whatever an entry point may leave.
class EntryPointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua.state = L;
        lua_pushinteger(L, 7);
        lua_pushstring(L, "below");
    }
    void TearDown() override { lua_close(L); }

    // A failed ASSERT_EQ returns from this helper only, and the calling test carries on.
    void expect_stack_untouched(const std::string& after) {
        ASSERT_EQ(lua_gettop(L), 2) << after;
        EXPECT_EQ(lua_tointeger(L, 1), 7) << after;
        EXPECT_STREQ(lua_tostring(L, 2), "below") << after;
    }
    // Pops what it pushed, so it can run between stack checks.
    bool global_gl_is_table() {
        lua_getglobal(L, "gl");
        const bool is_table = lua_istable(L, -1);
        lua_pop(L, 1);
        return is_table;
    }
    // Both references must go. A table left in package.loaded.gl would be filled again without a
    // global gl being made, and a repeated registration would then go unnoticed.
    void forget_gl() { luaL_dostring(L, "gl = nil package.loaded.gl = nil"); }
    lua_State* L = nullptr;
    Lua lua;
};

// Each case needs a library whose module_opened flag is still clear, so each loads its own copy.
TEST_F(EntryPointTest, FirstCallRegistersGlAndLaterCallsDoNothing) {
    struct Case {
        const char* order;
        // Points to a member of LoadedLibrary that is itself a function pointer, so a case picks
        // an entry point before any copy is loaded.
        void (*vantor::host::LoadedLibrary::*first)(Lua*);
        void (*vantor::host::LoadedLibrary::*second)(Lua*);
    };
    using vantor::host::LoadedLibrary;
    const Case cases[] = {
        {"init_plugin, init_plugin", &LoadedLibrary::init_plugin, &LoadedLibrary::init_plugin},
        {"init_plugin, vantor_init", &LoadedLibrary::init_plugin, &LoadedLibrary::vantor_init},
        {"vantor_init, init_plugin", &LoadedLibrary::vantor_init, &LoadedLibrary::init_plugin},
        {"vantor_init, vantor_init", &LoadedLibrary::vantor_init, &LoadedLibrary::vantor_init},
    };
    // All cases share one Lua state. Each ends with gl forgotten and a second call that should add
    // nothing, so the next starts without gl.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const LoadedLibrary copy = vantor::test::fresh_library_copy();
        ASSERT_NE(copy.handle, nullptr);
        (copy.*c.first)(&lua);
        expect_stack_untouched("after the first call");
        ASSERT_TRUE(global_gl_is_table());
        EXPECT_TRUE(luaL_dostring(L, "assert(package.loaded.gl == gl and gl.Viewport)") == 0)
            << lua_tostring(L, -1);

        forget_gl();
        (copy.*c.second)(&lua);
        expect_stack_untouched("after the second call");
        EXPECT_FALSE(global_gl_is_table()) << "the second call registered gl again";
    }
}

TEST_F(EntryPointTest, LuaopenOpenglNeitherReadsNorSetsTheOnceOnlyFlag) {
    const vantor::host::LoadedLibrary copy = vantor::test::fresh_library_copy();
    ASSERT_NE(copy.handle, nullptr);

    EXPECT_EQ(copy.luaopen_opengl(&lua), 1);
    ASSERT_EQ(lua_gettop(L), 3);
    lua_getglobal(L, "gl");
    // Index -1 is the global just pushed and -2 the value luaopen_opengl left.
    EXPECT_TRUE(lua_istable(L, -1) && lua_rawequal(L, -1, -2)) << "left value is not global gl";
    // Drops both tables, back to the two values from SetUp.
    lua_settop(L, 2);

    forget_gl();
    // Registers only if the flag is still clear, and sets it, which gives the luaopen_opengl call
    // below a set flag to ignore.
    copy.vantor_init(&lua);
    expect_stack_untouched("after vantor_init");
    EXPECT_TRUE(global_gl_is_table()) << "luaopen_opengl set the once-only flag";

    forget_gl();
    EXPECT_EQ(copy.luaopen_opengl(&lua), 1);
    EXPECT_EQ(lua_gettop(L), 3);
    EXPECT_TRUE(global_gl_is_table()) << "luaopen_opengl read the once-only flag";
}

TEST_F(EntryPointTest, LuaopenOpenglFillsATableAlreadyLoadedAsGl) {
    ASSERT_EQ(luaL_dostring(L, "loaded_gl = {kept = 1} package.loaded.gl = loaded_gl"), 0);
    // The shared library will do here, since luaopen_opengl does not depend on the flag.
    EXPECT_EQ(vantor::test::library().luaopen_opengl(&lua), 1);
    ASSERT_EQ(lua_gettop(L), 3);
    // Pops the returned table into a global so that the Lua chunk can compare it by identity.
    lua_setglobal(L, "left");
    EXPECT_EQ(luaL_dostring(L,
                            "assert(left == loaded_gl, 'another table was left')"
                            "assert(loaded_gl.kept == 1, 'existing field lost')"
                            "assert(type(loaded_gl.Viewport) == 'function', 'no functions added')"
                            "assert(gl == nil, 'a global gl was made')"),
              0)
        << lua_tostring(L, -1);
}

}  // namespace
