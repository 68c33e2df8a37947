// Buffer write masks, the stencil function, and the line and polygon stipples. Integer masks and
// the line pattern are numbers or strings of binary digits, told apart by their Lua type.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

#include "commands/bit_strings.h"
#include "commands/image_layout.h"
#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

// The digit string at `index` (a string by Lua type).
std::uint32_t bit_string_arg(lua_State* L, int index) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return parse_bit_string(text, length);
}

// The mask at `index`: digits for a string, to_uint for a number; false for any other type.
bool read_mask(lua_State* L, int index, std::uint32_t& mask) {
    if (is_string_exactly(L, index)) {
        mask = bit_string_arg(L, index);
        return true;
    }
    double number;
    if (is_number_exactly(L, index) && read_number(L, index, number)) {
        mask = to_uint(number);
        return true;
    }
    return false;
}

template <FunctionName Name, auto Entry>
int mask_command(lua_State* L) {
    std::uint32_t mask = 0;
    if (!read_mask(L, 1, mask)) argument_error<Name>(L);
    Entry(mask);
    return 0;
}

constexpr GLsizei stipple_side = 32;

// The bytes from the array's start that GL reads (unpack) or writes (pack) for the 32 x 32
// stipple bitmap under the current pixel-store settings; false when they do not fit in size_t.
bool stipple_extent(PixelDirection direction, std::size_t& bytes) {
    BitmapFootprint footprint;
    if (!bitmap_footprint(current_pixel_store(direction), stipple_side, stipple_side, footprint)) {
        return false;
    }
    bytes = footprint.bytes;
    return true;
}

// Moves the bit stream of `bytes` (in GL's bit order) `shift` places (1 to 7) toward its start,
// so that GL skipping `shift` fewer pixels reads the same bits.
void skip_bits(GLubyte* bytes, std::size_t count, unsigned shift, bool lsb_first) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned next = i + 1 < count ? bytes[i + 1] : 0;
        bytes[i] = static_cast<GLubyte>(lsb_first ? bytes[i] >> shift | next << (8 - shift)
                                                  : bytes[i] << shift | next >> (8 - shift));
    }
}

// GetPolygonStipple's table holds at least this many bytes.
constexpr std::size_t stipple_result_length = 1024;

}  // namespace

int ColorMask(lua_State* L) {
    bool masks[4];
    for (int i = 1; i <= 4; ++i) {
        if (!read_boolean(L, i, masks[i - 1])) argument_error<"ColorMask">(L);
    }
    glColorMask(masks[0] ? GL_TRUE : GL_FALSE, masks[1] ? GL_TRUE : GL_FALSE,
                masks[2] ? GL_TRUE : GL_FALSE, masks[3] ? GL_TRUE : GL_FALSE);
    return 0;
}

int DepthMask(lua_State* L) {
    bool mask;
    if (!read_boolean(L, 1, mask)) argument_error<"DepthMask">(L);
    glDepthMask(mask ? GL_TRUE : GL_FALSE);
    return 0;
}

int IndexMask(lua_State* L) {
    return mask_command<"IndexMask", glIndexMask>(L);
}
int StencilMask(lua_State* L) {
    return mask_command<"StencilMask", glStencilMask>(L);
}

int StencilFunc(lua_State* L) {
    std::uint32_t function;
    double reference;
    if (!read_constant(L, 1, function) || !read_number(L, 2, reference)) {
        argument_error<"StencilFunc">(L);
    }
    if (function == CONSTANT_ERROR) string_argument_error<"StencilFunc">(L);
    std::uint32_t mask = 0;
    if (!read_mask(L, 3, mask)) argument_error<"StencilFunc">(L);
    glStencilFunc(function, to_int(reference), mask);
    return 0;
}

int LineStipple(lua_State* L) {
    double factor, number;
    if (!read_number(L, 1, factor)) argument_error<"LineStipple">(L);
    std::uint16_t pattern = 0;
    if (is_string_exactly(L, 2)) {
        pattern = static_cast<std::uint16_t>(bit_string_arg(L, 2));
    } else if (is_number_exactly(L, 2) && read_number(L, 2, number)) {
        pattern = to_ushort(number);
    } else {
        argument_error<"LineStipple">(L);
    }
    glLineStipple(to_int(factor), pattern);
    return 0;
}

int PolygonStipple(lua_State* L) {
    if (!is_table(L, 1)) argument_error<"PolygonStipple">(L);
    ScratchArray<GLubyte, 128> bytes;
    std::size_t row_length = 0;
    const long rows = read_rows<AsUbyte>(L, 1, bytes, row_length);
    bool shaped = false;
    if (rows == not_rows) {
        // A table whose elements are not all rows is read as one flat row of bytes.
        const long count = read_array<AsUbyte>(L, 1, bytes);
        if (count < 0) argument_error<"PolygonStipple">(L);
        shaped = count == 32;
    } else if (rows == rows_too_large) {
        argument_error<"PolygonStipple">(L);
    } else {
        shaped = rows == 32 || row_length == 32;
    }
    // A table of the right shape that holds less than GL reads under the current unpack modes
    // (32 rows of fewer than 4 bytes, a flat table, skipped rows or pixels) is refused too.
    std::size_t needed = 0;
    if (!shaped || !stipple_extent(PixelDirection::unpack, needed) || bytes.size < needed) {
        bytes.release();
        argument_error<"PolygonStipple">(L);
    }
    // Mesa writes a byte past its own copy of the pattern when the skipped pixels are not whole
    // bytes: the bits are moved here instead, and GL skips whole bytes for this call.
    GLint skip_pixels = 0, lsb_first = GL_FALSE;
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip_pixels);
    glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsb_first);
    const unsigned bit_skip = skip_pixels > 0 ? static_cast<unsigned>(skip_pixels) % 8 : 0;
    if (bit_skip != 0) {
        skip_bits(bytes.data, bytes.size, bit_skip, lsb_first != GL_FALSE);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_pixels - static_cast<GLint>(bit_skip));
    }
    glPolygonStipple(bytes.data);
    if (bit_skip != 0) glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_pixels);
    bytes.release();
    return 0;
}

int GetPolygonStipple(lua_State* L) {
    PendingResult result;
    reserve_result<make_number_table<GLubyte>>(L, result);
    // 1024 bytes, or every byte GL writes where the pack modes make that more; the bytes GL does
    // not write are 0.
    std::size_t written = 0;
    if (!stipple_extent(PixelDirection::pack, written) ||
        written > static_cast<std::size_t>(INT32_MAX)) {
        argument_error<"GetPolygonStipple">(L);
    }
    const std::size_t length = std::max(stipple_result_length, written);
    ScratchArray<GLubyte, stipple_result_length> bytes;
    if (!bytes.allocate_zeroed(length)) argument_error<"GetPolygonStipple">(L);
    const bool inverted = turn_pack_invert_off();
    glGetPolygonStipple(bytes.data);
    restore_pack_invert(inverted);
    result = {bytes.data, length};
    const bool made = make_result(L);
    bytes.release();
    if (!made) argument_error<"GetPolygonStipple">(L);
    return 1;
}

}  // namespace vantor::gl
