// gl.so's one entry point, for require "gl" in a stand-alone interpreter whose process already
// has a GL context current. Like the host entry points it fills package.loaded.gl (or makes it)
// and sets the global gl, so scripts written for a host run unchanged.
#include <lua.hpp>

#include "module/registration.h"

extern "C" __attribute__((visibility("default"))) int luaopen_gl(lua_State* L) {
    vantor::open_gl_table(L);
    return 1;
}
