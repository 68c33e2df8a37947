// Enabling and disabling capabilities and client arrays.
#include <GL/gl.h>

#include "commands/client_array_hooks.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {

// The target is the module's own enable_capability, not glEnable, which this call therefore does
// not reach directly.
int Enable(lua_State* L) {
    return constants_command<"Enable", enable_capability, 1>(L);
}
int Disable(lua_State* L) {
    return constants_command<"Disable", disable_capability, 1>(L);
}
// Goes through the module's enable_client_state; naming glEnableClientState here would bypass that
// function.
int EnableClientState(lua_State* L) {
    return constants_command<"EnableClientState", enable_client_state, 1>(L);
}
int DisableClientState(lua_State* L) {
    return constants_command<"DisableClientState", disable_client_state, 1>(L);
}

}  // namespace vantor::gl
