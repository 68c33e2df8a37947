// Images in Lua and in client memory: the two Lua layouts (flat and row-table), the values per
// pixel of a format, and how much of an array GL touches for a rectangle under the current
// pixel-store settings.
//
// A flat image is one table of numbers, pixel after pixel, components in format order, the bottom
// row first. A row-table image is a table of row tables, row 1 the bottom row; its row length is
// row 1's length, a shorter row reads as zeros where it ends, a longer one is cut.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

#include "module/conventions.h"

namespace vantor {

// ---------------------------------------------------------------------------------------------
// Values per pixel

enum class ComponentsColumn {
    sub_image,  // any format outside the table counts 1 value per pixel
    readback,   // any format outside the table is refused (0)
};

std::size_t format_components(std::uint32_t format, ComponentsColumn column);

// The most values per pixel GL may read or write for `format` with type FLOAT. A constant can
// combine names into a format outside the table (RG, say), so this is an upper bound: the exact
// count for the formats GL 1.1 names, four for anything else, no pixel format having more.
std::size_t touched_components(std::uint32_t format);

// ---------------------------------------------------------------------------------------------
// Pixel-store settings and footprints

struct PixelStore {
    std::size_t row_length = 0;
    std::size_t skip_rows = 0;
    std::size_t skip_pixels = 0;
    std::size_t alignment = 4;
    std::size_t image_height = 0;
    std::size_t skip_images = 0;
};

enum class PixelDirection { unpack, pack };

// The current settings, asked of GL. The image settings (image height, skip images) are asked
// only when `with_images` is set and stay 0 otherwise.
PixelStore current_pixel_store(PixelDirection direction, bool with_images = false);

// Mesa's PACK_INVERT_MESA (GL_MESA_pack_invert) stores the rows top row first, and under
// PACK_SKIP_ROWS writes before the array. PixelStore never sets it, but a host may have: the pack
// commands turn it off for their one GL call, so that GL writes the layout their arrays are sized
// for, the bottom row first as OpenGL 1.1 defines, and then back on. Returns whether it was on.
bool turn_pack_invert_off();
void restore_pack_invert(bool was_on);

// Floats GL touches for a width x height x depth image of `components` floats per pixel: from
// the array's start to the last value it reads or writes (0 when a dimension is 0 or less).
// The image settings count only where `depth_applies` (a three-dimensional layout). False when
// the count does not fit in size_t.
bool float_footprint(const PixelStore& store, GLsizei width, GLsizei height, GLsizei depth,
                     std::size_t components, bool depth_applies, std::size_t& values);

// Where GL reads a bitmap of width x height pixels: row r starts at byte
// first_row + r * row_stride, its pixels begin `bit_offset` bits into that byte, and `bytes` is
// the count from the array's start to the last byte read (0 for an empty bitmap).
struct BitmapFootprint {
    std::size_t first_row = 0;
    std::size_t row_stride = 0;
    std::size_t bit_offset = 0;
    std::size_t bytes = 0;
};
bool bitmap_footprint(const PixelStore& store, GLsizei width, GLsizei height,
                      BitmapFootprint& footprint);

// a * b + c without wrapping; false when it would not fit in size_t.
inline bool checked_multiply_add(std::size_t a, std::size_t b, std::size_t c, std::size_t& result) {
    std::size_t product = 0;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &result);
}

// A count as a GLsizei; false when it is larger than GL can be told.
inline bool to_sizei(std::size_t count, GLsizei& result) {
    if (count > static_cast<std::size_t>(INT32_MAX)) return false;
    result = static_cast<GLsizei>(count);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Handing float images to GL

// Mesa 22.3 mishandles two unpack cases of the float images of DrawPixels, TexImage and
// TexSubImage. Under SWAP_BYTES it swaps into a copy of row length x height pixels, writing past
// that copy where the row length is below the width and reading past it under skipped rows or
// pixels. Colour indices it reads as one run of width x height values from the first pixel,
// whatever the row stride, and then reads its own copy of them with the stride and skips again.
// So the module swaps the bytes itself, and packs indices whose rows are not tight (a stride
// other than the width, or skips), and for the one call tells GL so: SWAP_BYTES off; for packed
// indices no row length or skips, and an alignment of at most 4.
struct FloatUnpack {
    PixelStore store;
    bool swap_bytes = false;
    bool pack_indices = false;
    GLsizei columns = 0;  // of each row handed GL: the width, or fewer for packed indices
};

// The current unpack settings and what they call for with a width x height image in `format`.
FloatUnpack float_unpack(std::uint32_t format, GLsizei width, GLsizei height);

// The array GL is handed for `client`, a width x height image laid out by `unpack.store`: its
// bytes swapped when asked, and packed indices (`unpack.columns` of each row) in `packed`. Null
// when `packed` cannot be had.
float* prepare_pixels(const FloatUnpack& unpack, GLsizei width, GLsizei height,
                      ScratchArray<float, 1>& client, ScratchArray<float, 1>& packed);

// Sets the unpack settings that go with prepared pixels, and puts the script's back; only the
// GL call runs between the two.
void set_unpack_for_gl(const FloatUnpack& unpack);
void restore_unpack(const FloatUnpack& unpack);

// ---------------------------------------------------------------------------------------------
// Reading images from Lua

// The shape of the table at `index` when it is a row-table image: every element from key 1 to
// its length is a table, and there is at least one. False otherwise (then it is a flat image).
bool row_image_shape(lua_State* L, int index, std::size_t& rows, std::size_t& row_length);

// Reads elements 1..count of the table at `index` into values[0..count), each popped after it
// is read, so any count is read in constant stack space.
template <typename Conversion>
void read_values(lua_State* L, int index, typename Conversion::type* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        lua_rawgeti(L, index, static_cast<int>(i + 1));
        values[i] = Conversion::from(L, -1);
        lua_pop(L, 1);
    }
}

// Reads a row-table image of the given shape into values[0 .. rows x row_length), row 1 first.
template <typename Conversion>
void read_row_image(lua_State* L, int index, std::size_t rows, std::size_t row_length,
                    typename Conversion::type* values) {
    for (std::size_t r = 0; r < rows; ++r) {
        lua_rawgeti(L, index, static_cast<int>(r + 1));
        read_values<Conversion>(L, lua_gettop(L), values + r * row_length, row_length);
        lua_pop(L, 1);
    }
}

// Makes `out` hold `count` floats: the first min(available, count) values of the flat image at
// `index`, zeros after them. False when the array cannot be had (nothing is then held).
template <std::size_t Inline>
bool read_flat_image(lua_State* L, int index, std::size_t available, std::size_t count,
                     ScratchArray<float, Inline>& out) {
    const std::size_t read = available < count ? available : count;
    if (!(read < count ? out.allocate_zeroed(count) : out.allocate(count))) return false;
    read_values<AsFloat>(L, index, out.data, read);
    return true;
}

}  // namespace vantor
