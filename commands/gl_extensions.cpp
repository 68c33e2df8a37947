/*
 * Fetches the current context's strings from GL; the header's inline tests judge them, answering
 * false for null.
 */
#include "commands/gl_extensions.h"

#include <GL/gl.h>

#include <cstring>

namespace vantor {

bool has_extension(const char* name) {
    return names_extension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool version_1_4() {
    return is_version_1_4(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

}  // namespace vantor
