// The server and client attribute stacks.
#include <GL/gl.h>

#include "commands/client_array_hooks.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {

// Pushes go straight to GL, since saving state changes no enabled array; pops go through hooks
// that make the reading of those arrays stale.
int PushAttrib(lua_State* L) {
    return constants_command<"PushAttrib", glPushAttrib, 1>(L);
}
int PopAttrib(lua_State* L) {
    return parameterless_command<pop_attrib>(L);
}
int PushClientAttrib(lua_State* L) {
    return constants_command<"PushClientAttrib", glPushClientAttrib, 1>(L);
}
// Calling glPopClientAttrib directly here could leave ArrayElement checking against the arrays
// enabled before the pop.
int PopClientAttrib(lua_State* L) {
    return parameterless_command<pop_client_attrib>(L);
}

}  // namespace vantor::gl
