// libvantor-host: vantor_open for host programs. It loads the plugin vantor.so from its own
// directory (they are installed side by side) and opens gl through luaopen_opengl, so a process has
// one copy of the gl functions however it reaches them. The Lua modules are embedded as in the
// runner; vantor.constants is built in too rather than preloaded from an installed constants.so:
// a module compiled into the library needs no path, so the install tree can move.
#include <dlfcn.h>
#include <vantor/vantor.h>

#include <cstddef>
#include <lua.hpp>
#include <string>

#include "host/modes.h"
#include "module/host_lua.h"

namespace {

static_assert(sizeof(vantor_lua) == sizeof(Lua) && offsetof(vantor_lua, state) == sizeof(void*),
              "vantor_lua has the layout of the plugin's Lua");

struct Plugin {
    vantor_luaopen_opengl_function luaopen_opengl = nullptr;
    std::string error;
};

// The directory of this library, from the address of one of its functions.
std::string own_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&vantor_open), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

Plugin load_plugin() {
    Plugin plugin;
    const std::string path = own_directory() + "/" VANTOR_PLUGIN_FILE;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        plugin.error = "vantor_open: cannot load " + path + ": " + (reason ? reason : "?");
        return plugin;
    }
    void* address = dlsym(handle, VANTOR_LUAOPEN_OPENGL_SYMBOL);
    if (address == nullptr) {
        plugin.error = "vantor_open: " + path + " has no luaopen_opengl";
        return plugin;
    }
    plugin.luaopen_opengl = reinterpret_cast<vantor_luaopen_opengl_function>(address);
    return plugin;
}

const Plugin& plugin() {
    static const Plugin loaded = load_plugin();  // once per process; the handle stays open
    return loaded;
}

// Whether package.loaded.gl is a gl table opened before (strict and trace may have wrapped its
// functions: opening it again would undo them).
bool gl_opened(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "gl");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "Viewport");
    const bool opened = lua_isfunction(L, -1);
    lua_settop(L, 0);
    return opened;
}

// Under lua_cpcall: raises the message in the light userdata, leaving it pushed.
int raise_message(lua_State* L) {
    lua_pushstring(L, static_cast<const char*>(lua_touserdata(L, 1)));
    return lua_error(L);
}

int fail(lua_State* L, const std::string& message) {
    return lua_cpcall(L, raise_message, const_cast<char*>(message.c_str()));
}

// Under lua_cpcall.
int open_gl(lua_State* L) {
    if (gl_opened(L)) {
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_getfield(L, -1, "gl");
    } else {
        vantor_lua lua{nullptr, L};
        plugin().luaopen_opengl(&lua);
    }
    // luaopen_opengl fills a table already in package.loaded.gl but makes no global of it.
    lua_setglobal(L, "gl");
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vantor_open(lua_State* L) {
    const Plugin& loaded = plugin();
    if (loaded.luaopen_opengl == nullptr) return fail(L, loaded.error);
    std::string error;
    if (!vantor::host::preload_modules(L, &error)) return fail(L, "vantor_open: " + error);
    const int top = lua_gettop(L);
    const int status = lua_cpcall(L, open_gl, nullptr);
    if (status == 0) lua_settop(L, top);
    return status;
}
