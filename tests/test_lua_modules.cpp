// The Lua C modules beside the plugin: gl.so (require "gl"), vantor/headless.so and
// vantor/image.so. Each exports only its luaopen function and links no liblua; gl.so registers
// what the plugin registers. What they do in an interpreter is tested by tests/lua.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "module/gl_functions.h"
#include "module/host_lua.h"
#include "tests/elf_dynamic.h"
#include "tests/harness.h"

namespace {

// build/lua/, where the build puts its Lua modules, beside the plugin.
std::string module_path(const std::string& name) {
    return (std::filesystem::path(vantor::test::library_path).parent_path() / "lua" / name)
        .string();
}

struct ModuleCase {
    const char* file;
    const char* export_name;
    const char* needed;  // a library it must link
};

TEST(LuaModuleFiles, ExportOnlyTheirLuaopenAndLinkNoLua) {
    const ModuleCase cases[] = {
        {"gl.so", "luaopen_gl", "libGL.so"},
        {"vantor/headless.so", "luaopen_vantor_headless", "libEGL.so"},
        {"vantor/image.so", "luaopen_vantor_image", "libpng"},
    };
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.file);
        vantor::test::DynamicSection dynamic;
        std::string error;
        ASSERT_TRUE(vantor::test::read_dynamic_section(module_path(c.file), &dynamic, &error))
            << error;
        std::set<std::string> defined;
        for (const auto& symbol : dynamic.defined_symbols) defined.insert(symbol.name);
        EXPECT_EQ(defined, std::set<std::string>{c.export_name});
        const auto needs = [&](const std::string& prefix) {
            return std::any_of(dynamic.needed.begin(), dynamic.needed.end(),
                               [&](const std::string& name) { return name.starts_with(prefix); });
        };
        EXPECT_TRUE(needs(c.needed)) << testing::PrintToString(dynamic.needed);
        EXPECT_FALSE(needs("liblua")) << testing::PrintToString(dynamic.needed);
    }
}

// The names of the functions in the table on top of the stack.
std::set<std::string> function_names(lua_State* L) {
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
            names.insert(lua_tostring(L, -2));
        }
        lua_pop(L, 1);
    }
    return names;
}

TEST(LuaModuleFiles, LuaopenGlRegistersThePluginsFunctionsAsGl) {
    vantor::test::gl_context();  // luaopen_gl refuses to open with no context current
    void* handle = dlopen(module_path("gl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto luaopen_gl = reinterpret_cast<lua_CFunction>(dlsym(handle, "luaopen_gl"));
    ASSERT_NE(luaopen_gl, nullptr);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_gl);
    lua_pushstring(L, "gl");
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    const std::set<std::string> from_module = function_names(L);
    lua_getglobal(L, "gl");
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "the table returned is not the global gl";
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getfield(L, -1, "gl");
    EXPECT_TRUE(lua_rawequal(L, -1, -4)) << "the table returned is not package.loaded.gl";
    lua_close(L);

    L = luaL_newstate();
    luaL_openlibs(L);
    Lua host;
    host.state = L;
    vantor::test::library().luaopen_opengl(&host);
    const std::set<std::string> from_plugin = function_names(L);
    lua_close(L);

    EXPECT_EQ(from_module.size(), vantor::gl_function_count);
    EXPECT_EQ(from_module, from_plugin);
}

}  // namespace
