// vantor.so's entry points: the host hands over its Lua object and gets the gl table.
#include "module/entry_points.h"

#include "module/host_lua.h"
#include "module/registration.h"

namespace {

bool module_opened = false;

void open_once(Lua* lua) {
    if (module_opened) return;
    module_opened = true;
    luaopen_opengl(lua);
    lua_settop(lua->state, -2);
}

}  // namespace

int luaopen_opengl(Lua* lua) {
    vantor::open_gl_table(lua->state);
    return 1;
}

extern "C" void init_plugin(Lua* lua) {
    open_once(lua);
}

extern "C" void vantor_init(Lua* lua) {
    open_once(lua);
}
