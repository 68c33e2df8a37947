// libvantor-host as a host links it: its dynamic symbols and needed libraries, and what
// vantor_open does to a Lua state. The install-tree builds of a host are tests/lua/host_test.sh.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/elf_dynamic.h"
#include "tests/harness.h"

namespace {

using OpenFunction = int (*)(lua_State*);

// Returns null if either the load or the symbol lookup fails, with the reason left for dlerror().
// The handle is not closed, so the returned pointer stays callable for the rest of the process.
OpenFunction load_vantor_open(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<OpenFunction>(dlsym(handle, "vantor_open"));
}

TEST(HostLibraryFile, DefinesOnlyVantorOpenAndNeedsNoLua) {
    vantor::test::DynamicSection dynamic;
    std::string error;
    ASSERT_TRUE(vantor::test::read_dynamic_section(VANTOR_HOST_LIBRARY_PATH, &dynamic, &error))
        << error;
    std::set<std::string> defined;
    for (const auto& symbol : dynamic.defined_symbols) defined.insert(symbol.name);
    // Comparing whole sets fails on an extra exported symbol as well as on a missing vantor_open.
    EXPECT_EQ(defined, std::set<std::string>{"vantor_open"});
    // The host brings its own Lua. The prefix also catches LuaJIT, whose library name starts with
    // libluajit.
    for (const std::string& name : dynamic.needed) EXPECT_FALSE(name.starts_with("liblua")) << name;
}

// A state whose package.path and package.cpath find nothing, holding two values.
class VantorOpenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor::test::gl_context();
        vantor_open = load_vantor_open(VANTOR_HOST_LIBRARY_PATH);
        ASSERT_NE(vantor_open, nullptr) << dlerror();
        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_EQ(luaL_dostring(L, "package.path = '' package.cpath = ''"), 0);
        // These two values are markers at stack indexes 1 and 2. The tests check that vantor_open
        // leaves them in place, and run() relies on them being there.
        lua_pushinteger(L, 7);
        lua_pushstring(L, "below");
    }
    void TearDown() override { lua_close(L); }

    // luaL_dostring leaves either the chunk's results or an error message on the stack. Cutting
    // back to two values drops both, so the next check of the stack height starts from the same
    // point.
    void run(const char* code) {
        EXPECT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 2);
    }
    OpenFunction vantor_open = nullptr;
    lua_State* L = nullptr;
};

TEST_F(VantorOpenTest, OpensGlAndTheModulesWithNoPathLeavingTheStack) {
    ASSERT_EQ(vantor_open(L), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tointeger(L, 1), 7);
    // With the search paths finding nothing, each require here can succeed only through what
    // vantor_open registered in the state. Replacing write silences the modes' output, and the
    // plain find takes the dots in the message literally.
    run("assert(type(gl) == 'table' and package.loaded.gl == gl and gl.Viewport)\n"
        "assert(require('vantor.strict') == gl and require('vantor.trace') == gl)\n"
        "assert(require('vantor.constants').value('DEPTH_TEST') == 0x0B71)\n"
        "local glu = require 'vantor.glu'\n"
        "assert(type(glu.Sphere) == 'function' and type(glu.SolidCube) == 'function')\n"
        "require('vantor.modes').write = function() end\n"
        "local ok, message = pcall(gl.Enable, 'TEXTURE_ENV')\n"
        "assert(not ok and message:find('gl.Enable: INVALID_ENUM', 1, true), message)");
}

TEST_F(VantorOpenTest, AgainKeepsTheGlOfTheStateAndItsModes) {
    ASSERT_EQ(vantor_open(L), 0) << lua_tostring(L, -1);
    // Setting gl to nil clears only the global; package.loaded.gl still holds the table. The
    // second open has to put that same table back, with the wrapped Enable still in it.
    run("require 'vantor.strict' wrapped_enable = gl.Enable gl = nil");
    ASSERT_EQ(vantor_open(L), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_gettop(L), 2);
    run("assert(gl == package.loaded.gl and gl.Enable == wrapped_enable)");
}

TEST_F(VantorOpenTest, OpensGlInEveryState) {
    lua_State* other = luaL_newstate();
    luaL_openlibs(other);
    ASSERT_EQ(vantor_open(L), 0) << lua_tostring(L, -1);
    ASSERT_EQ(vantor_open(other), 0) << lua_tostring(other, -1);
    EXPECT_EQ(luaL_dostring(other, "gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT')"), 0)
        << lua_tostring(other, -1);
    lua_close(other);
    // The pixel is read after the other state is closed, so what it drew must outlive it.
    EXPECT_EQ(vantor::test::pixel(0, 0), (vantor::test::Rgba{0, 255, 0, 255}));
    run("assert(type(gl.Clear) == 'function')");
}

TEST_F(VantorOpenTest, FailsWithAMessageWithoutThePluginBesideIt) {
    // The process id keeps concurrent runs out of each other's directory.
    const std::filesystem::path directory =
        testing::TempDir() + "vantor_host_alone_" + std::to_string(getpid());
    std::filesystem::create_directories(directory);
    const std::filesystem::path copy = directory / "libvantor-host.so";
    std::filesystem::copy_file(VANTOR_HOST_LIBRARY_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    // The copy has its own path, so it is loaded as a separate library and looks for vantor.so in
    // its own directory.
    const OpenFunction alone = load_vantor_open(copy.string());
    ASSERT_NE(alone, nullptr) << dlerror();
    EXPECT_NE(alone(L), 0);
    // A failed open pushes just its message: two markers and one string make three.
    ASSERT_EQ(lua_gettop(L), 3);
    const std::string message = lua_tostring(L, -1);
    EXPECT_NE(message.find("vantor_open: cannot load " + (directory / "vantor.so").string()),
              std::string::npos)
        << message;
    lua_settop(L, 2);
    run("assert(gl == nil and package.preload['vantor.strict'] == nil)");
    std::filesystem::remove_all(directory);
}

}  // namespace
