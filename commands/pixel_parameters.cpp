// Pixel storage modes, pixel transfer modes and the pixel maps.
#include <GL/gl.h>

#include <cstdint>

#include "constants/constants.h"
#include "module/command_bodies.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

// A constant name, then a number or a boolean; both reach GL as a float (true 1, false 0).
template <FunctionName Name, auto Entry>
int number_or_boolean_setter(lua_State* L) {
    std::uint32_t pname;
    if (!read_constant(L, 1, pname)) argument_error<Name>(L);
    if (pname == CONSTANT_ERROR) string_argument_error<Name>(L);
    double number;
    bool boolean;
    if (read_number(L, 2, number)) {
        Entry(pname, to_float(number));
    } else if (read_boolean(L, 2, boolean)) {
        Entry(pname, boolean ? 1.0f : 0.0f);
    } else {
        argument_error<Name>(L);
    }
    return 0;
}

// The pixel-store names handed to GL are OpenGL 1.1's and the image settings, which GL applies to
// three-dimensional layouts alone (GetTexImage sizes those with them). The others GL may know
// (Mesa: PACK_INVERT_MESA, which writes before the array under PACK_SKIP_ROWS, and the compressed
// block sizes) lay pixels out in ways the arrays are not sized for: GL is handed GL_NONE in
// their place, which it refuses with INVALID_ENUM as any name it does not know.
void set_pixel_store(GLenum name, GLfloat value) {
    const bool known = (name >= GL_UNPACK_SWAP_BYTES && name <= GL_UNPACK_ALIGNMENT) ||
                       (name >= GL_PACK_SWAP_BYTES && name <= GL_PACK_ALIGNMENT) ||
                       (name >= GL_PACK_SKIP_IMAGES && name <= GL_UNPACK_IMAGE_HEIGHT);
    glPixelStoref(known ? name : GL_NONE, value);
}

}  // namespace

int PixelStore(lua_State* L) {
    return number_or_boolean_setter<"PixelStore", set_pixel_store>(L);
}
int PixelTransfer(lua_State* L) {
    return number_or_boolean_setter<"PixelTransfer", glPixelTransferf>(L);
}

// The table's length is the map size; its bounds are GL's to check.
int PixelMap(lua_State* L) {
    std::uint32_t map;
    if (!read_constant(L, 1, map) || !is_table(L, 2)) argument_error<"PixelMap">(L);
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

int PixelZoom(lua_State* L) {
    return numbers_command<"PixelZoom", Wording::string_argument, glPixelZoom, AsFloat, AsFloat>(L);
}

}  // namespace vantor::gl
