// What the current context's GL says it supports beyond OpenGL 1.1.
#pragma once

namespace vantor {

// Whether the extension is named in GL's extension string (names are separated by spaces).
bool has_extension(const char* name);

}  // namespace vantor
