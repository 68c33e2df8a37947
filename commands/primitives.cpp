// Begin and End, which open and close a primitive.
#include <GL/gl.h>

#include "commands/client_array_hooks.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {

int Begin(lua_State* L) {
    return constants_command<"Begin", begin_primitive, 1>(L);
}
int End(lua_State* L) {
    return parameterless_command<end_primitive>(L);
}

}  // namespace vantor::gl
