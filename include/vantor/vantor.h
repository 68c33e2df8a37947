/* vantor for host programs, in C or C++.
 *
 * vantor_open (libvantor-host, installed beside the plugin vantor.so) is all most hosts need:
 *
 *     lua_State *L = luaL_newstate();
 *     luaL_openlibs(L);
 *     // ... make a GL context current ...
 *     if (vantor_open(L) != 0) { fprintf(stderr, "%s\n", lua_tostring(L, -1)); ... }
 *     luaL_dostring(L, "require 'vantor.strict' gl.Clear('COLOR_BUFFER_BIT')");
 *
 * The rest declares the plugin's own entry points, for hosts that load vantor.so with dlopen.
 * Neither library links liblua: the process's interpreter (PUC Lua 5.1 or LuaJIT) supplies the
 * Lua API, so a host linking Lua statically exports its symbols (-Wl,--export-dynamic).
 */
#ifndef VANTOR_VANTOR_H
#define VANTOR_VANTOR_H

struct lua_State;

#ifdef __cplusplus
extern "C" {
#endif

/* In the Lua state L (with the standard libraries open), with a GL context current: opens gl
 * as the global gl and package.loaded.gl, and puts into package.preload the modules
 * vantor.strict, vantor.trace, vantor.glu, vantor.constants and the ones they use, so that
 * require finds them with no package.path or package.cpath set. Returns 0 with the stack left
 * as found; otherwise non-zero with one value, the error message, pushed. May be called again
 * for the same state or another. */
int vantor_open(struct lua_State* L);

/* The host object the plugin's entry points take: only its layout matters, the lua_State* is
 * its second field. */
typedef struct vantor_lua {
    void* host_data; /* the host's own; never read by vantor */
    struct lua_State* state;
} vantor_lua;

/* vantor.so's entry points, found with dlsym. vantor_init and init_plugin (the same function)
 * open gl in the first state they are given and do nothing on later calls; luaopen_opengl, a
 * C++ name (dlsym "_Z14luaopen_openglP3Lua"), opens it in each state it is given and leaves the
 * gl table pushed. */
typedef void (*vantor_init_function)(vantor_lua* lua);
typedef int (*vantor_luaopen_opengl_function)(vantor_lua* lua);
#define VANTOR_PLUGIN_FILE "vantor.so"
#define VANTOR_LUAOPEN_OPENGL_SYMBOL "_Z14luaopen_openglP3Lua"

#ifdef __cplusplus
}
#endif

#endif /* VANTOR_VANTOR_H */
