// The rows of gl_functions.def as data: each gl function's Lua name and argument forms, in
// registration order.
#pragma once

#include <cstddef>
#include <iterator>

namespace vantor {

struct GlFunctionRow {
    const char* name;
    const char* forms;
};

inline constexpr GlFunctionRow gl_function_rows[] = {
#define GL_FUNCTION(name, forms) {#name, forms},
#include "module/gl_functions.def"
#undef GL_FUNCTION
};

inline constexpr std::size_t gl_function_count = std::size(gl_function_rows);

}  // namespace vantor
