// Pixel storage modes, pixel transfer modes and the pixel maps.
#include <GL/gl.h>

#include <cstdint>

#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

// A constant name, then a number or a boolean; both reach GL as a float (true 1, false 0).
template <FunctionName Name, auto Entry>
int number_or_boolean_setter(lua_State* L) {
    if (!is_constant_name(L, 1)) argument_error<Name>(L);
    const std::uint32_t pname = parse_constant(L, 1);
    if (pname == CONSTANT_ERROR) string_argument_error<Name>(L);
    if (is_number(L, 2)) {
        Entry(pname, float_arg(L, 2));
    } else if (is_boolean(L, 2)) {
        Entry(pname, lua_toboolean(L, 2) ? 1.0f : 0.0f);
    } else {
        argument_error<Name>(L);
    }
    return 0;
}

}  // namespace

int PixelStore(lua_State* L) {
    return number_or_boolean_setter<"PixelStore", glPixelStoref>(L);
}
int PixelTransfer(lua_State* L) {
    return number_or_boolean_setter<"PixelTransfer", glPixelTransferf>(L);
}

// The table's length is the map size; its bounds are GL's to check.
int PixelMap(lua_State* L) {
    if (!is_constant_name(L, 1) || !is_table(L, 2)) argument_error<"PixelMap">(L);
    const std::uint32_t map = parse_constant(L, 1);
    if (map == CONSTANT_ERROR) string_argument_error<"PixelMap">(L);
    // A length GL's size argument cannot hold, or an array that cannot be had, is refused
    // with the argument error and nothing reaches GL.
    if (lua_objlen(L, 2) > static_cast<std::size_t>(INT32_MAX)) argument_error<"PixelMap">(L);
    ScratchArray<GLfloat> values;
    const long size = read_array<AsFloat>(L, 2, values);
    if (size < 0) argument_error<"PixelMap">(L);
    glPixelMapfv(map, static_cast<GLsizei>(size), values.data);
    values.release();
    return 0;
}

}  // namespace vantor::gl
