// Finishing and flushing what GL has queued, and hints.
#include <GL/gl.h>

#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {

int Finish(lua_State* L) {
    return parameterless_command<glFinish>(L);
}
int Flush(lua_State* L) {
    return parameterless_command<glFlush>(L);
}
int Hint(lua_State* L) {
    return constants_command<"Hint", glHint, 2>(L);
}

}  // namespace vantor::gl
