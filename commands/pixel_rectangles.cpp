// Pixel rectangles: drawing one from a flat image, reading one into a table, copying one within
// the frame buffer, and drawing bitmaps. Values travel as floats.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "commands/image_layout.h"
#include "commands/image_sources.h"
#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

// ReadPixels fills its array with this pattern first and stores only the values that no longer
// hold it, so that what GL did not write (padding under the pack settings, pixels outside the
// frame buffer, everything when GL refuses the call) is left as it was in the table. It is a
// signalling NaN, which GL never produces: its conversions and arithmetic give quiet ones.
constexpr std::uint32_t unwritten_bits = 0x7FA5A5A5u;

bool is_unwritten(const float& value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == unwritten_bits;
}

// Fills values[0, count) with the pattern: one value, then copies of what is filled.
void fill_unwritten(float* values, std::size_t count) {
    if (count == 0) return;
    std::memcpy(values, &unwritten_bits, sizeof(float));
    for (std::size_t filled = 1; filled < count;) {
        const std::size_t copied = filled < count - filled ? filled : count - filled;
        std::memcpy(values + filled, values, copied * sizeof(float));
        filled += copied;
    }
}

// The values of a row where the rows of a width x height rectangle of `components` values a
// pixel, packed under `store`, lie one after the other with nothing between them and make up the
// `count`; 0 otherwise.
std::size_t tight_row(const vantor::PixelStore& store, GLsizei width, GLsizei height,
                      std::size_t components, std::size_t count) {
    if (width <= 0 || height <= 0 || store.skip_rows != 0 || store.skip_pixels != 0 ||
        (store.row_length != 0 && store.row_length != static_cast<std::size_t>(width))) {
        return 0;
    }
    const std::size_t row = static_cast<std::size_t>(width) * components;
    if (row * sizeof(float) % store.alignment != 0 ||
        count != row * static_cast<std::size_t>(height)) {
        return 0;
    }
    return row;
}

// Puts the pattern at the first and last values of each row of tight rows.
void mark_row_ends(float* values, std::size_t count, std::size_t row) {
    for (std::size_t start = 0; start < count; start += row) {
        std::memcpy(values + start, &unwritten_bits, sizeof(float));
        std::memcpy(values + start + row - 1, &unwritten_bits, sizeof(float));
    }
}

// Whether GL wrote every value of tight rows marked by mark_row_ends: it writes the pixels of a
// row as one run, every component of each, so a row whose ends it wrote it wrote whole.
bool row_ends_written(const float* values, std::size_t count, std::size_t row) {
    for (std::size_t start = 0; start < count; start += row) {
        if (is_unwritten(values[start]) || is_unwritten(values[start + row - 1])) return false;
    }
    return true;
}

// glReadPixels into `pixels`, as the module hands it: not where Mesa's clipping overflows, which
// it does where x + width passes the largest integer (and crashes; nothing of the window lies
// there, so GL is not asked), and with Mesa's inverted packing off.
void read_into(GLint x, GLint y, GLsizei width, GLsizei height, std::uint32_t format,
               float* pixels) {
    if (width > 0 && x > INT32_MAX - width) return;
    const bool inverted = turn_pack_invert_off();
    glReadPixels(x, y, width, height, format, GL_FLOAT, pixels);
    restore_pack_invert(inverted);
}

struct ReadBack {
    const float* values = nullptr;
    std::size_t count = 0;
};

// Called in protected mode with the destination table and a ReadBack: storing new keys grows
// the table, which may fail for want of memory while ReadPixels holds its array.
int store_read_back(lua_State* L) {
    const auto* read_back = static_cast<const ReadBack*>(lua_touserdata(L, 2));
    for (std::size_t i = 0; i < read_back->count; ++i) {
        if (is_unwritten(read_back->values[i])) continue;
        lua_pushnumber(L, static_cast<lua_Number>(read_back->values[i]));
        lua_rawseti(L, 1, static_cast<int>(i + 1));
    }
    return 0;
}

std::uint8_t reverse_bits(std::uint8_t byte) {
    byte = static_cast<std::uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<std::uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return static_cast<std::uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

// Puts the eight pixels of `byte` (first pixel in the most significant bit) `bit_offset` bits
// into row[0], continuing into row[1] when the offset is not 0, in GL's bit order.
void place_pixels(std::uint8_t byte, std::size_t bit_offset, bool lsb_first, std::uint8_t* row) {
    const unsigned offset = static_cast<unsigned>(bit_offset);
    if (lsb_first) {
        const unsigned reversed = reverse_bits(byte);
        row[0] |= static_cast<std::uint8_t>(reversed << offset);
        if (offset != 0) row[1] |= static_cast<std::uint8_t>(reversed >> (8 - offset));
    } else {
        row[0] |= static_cast<std::uint8_t>(byte >> offset);
        if (offset != 0) row[1] |= static_cast<std::uint8_t>(byte << (8 - offset));
    }
}

// Mesa 22.3 cuts a colour-index rectangle (at a zoom of 1 to the window and scissor box, and to
// its largest texture width at any zoom) and then reads its tight copy of the pixels left with
// the full row length and the skips of the cut, past that copy. So GL is handed no more columns
// than it keeps, and a zoom of the float just above 1 in y, which leaves the clipping to
// rasterization and draws the same pixels. Not while a list is compiled, which would hold the
// zoom.
void cut_index_columns(FloatUnpack& unpack) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest > 0 && unpack.columns > largest) {
        unpack.columns = largest;
        unpack.pack_indices = true;
    }
}

bool raise_index_zoom() {
    GLfloat zoom_x = 0, zoom_y = 0;
    GLint list = 0;
    glGetFloatv(GL_ZOOM_X, &zoom_x);
    glGetFloatv(GL_ZOOM_Y, &zoom_y);
    glGetIntegerv(GL_LIST_INDEX, &list);
    if (zoom_x != 1 || zoom_y != 1 || list != 0) return false;
    glPixelZoom(1, std::nextafter(1.0f, 2.0f));
    return true;
}

template <ImageFrom From>
int draw_pixels(lua_State* L) {
    double size[2];
    std::uint32_t format;
    if (!read_number(L, 1, size[0]) || !read_number(L, 2, size[1]) ||
        !read_constant(L, 3, format) || !is_image<From>(L, 4)) {
        image_argument_error<From, "DrawPixels">(L);
    }
    if (format == CONSTANT_ERROR) image_string_argument_error<From, "DrawPixels">(L);
    const GLsizei width = to_int(size[0]), height = to_int(size[1]);
    // A negative size reads nothing (GL records its error); otherwise the table must hold the
    // width x height pixels, and the array reaches as far as the unpack settings make GL read.
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
    const std::size_t supplied = flat_length<From>(L, 4);
    const bool indices = format == GL_COLOR_INDEX && width > 0 && height > 0;
    FloatUnpack unpack = float_unpack(format, width, height);
    if (indices) cut_index_columns(unpack);
    std::size_t needed = 0, touched = 0;
    ScratchArray<float, 1> pixels, packed;
    if (!checked_multiply_add(w * h, format_components(format, ComponentsColumn::sub_image), 0,
                              needed) ||
        needed > supplied ||
        !float_footprint(unpack.store, width, height, 1, touched_components(format), false,
                         touched) ||
        !read_image_values<From>(L, 4, supplied, touched, pixels)) {
        image_argument_error<From, "DrawPixels">(L);
    }
    const float* handed = prepare_pixels(unpack, width, height, pixels, packed);
    if (handed == nullptr) {
        pixels.release();
        image_argument_error<From, "DrawPixels">(L);
    }
    set_unpack_for_gl(unpack);
    const bool zoom_raised = indices && raise_index_zoom();
    glDrawPixels(unpack.columns, height, format, GL_FLOAT, handed);
    if (zoom_raised) glPixelZoom(1, 1);
    restore_unpack(unpack);
    pixels.release();
    packed.release();
    return 0;
}

template <ImageFrom From>
int read_pixels(lua_State* L) {
    double numbers[4];
    for (int i = 1; i <= 4; ++i) {
        if (!read_number(L, i, numbers[i - 1])) image_argument_error<From, "ReadPixels">(L);
    }
    std::uint32_t format;
    if (!read_constant(L, 5, format) || !is_image<From>(L, 6))
        image_argument_error<From, "ReadPixels">(L);
    if (format == CONSTANT_ERROR) image_string_argument_error<From, "ReadPixels">(L);
    const GLint x = to_int(numbers[0]), y = to_int(numbers[1]);
    const GLsizei width = to_int(numbers[2]), height = to_int(numbers[3]);
    // The storing call is set up before the pack settings are read: pushing a function
    // allocates, which may run a finalizer that changes them.
    ReadBack read_back;
    if constexpr (From == ImageFrom::table) {
        lua_pushcfunction(L, store_read_back);
        lua_pushvalue(L, 6);
        lua_pushlightuserdata(L, &read_back);
    }
    // Every value GL may write gets a key, so the count must be one Lua can address.
    std::size_t count = 0;
    const vantor::PixelStore store = current_pixel_store(PixelDirection::pack);
    if (!float_footprint(store, width, height, 1, touched_components(format), false, count) ||
        count > static_cast<std::size_t>(INT32_MAX)) {
        image_argument_error<From, "ReadPixels">(L);
    }
    ScratchArray<float, 1> pixels;
    if constexpr (From == ImageFrom::array) {
        float* values = pack_array(array_image_at(L, 6), count);
        if (values == nullptr) image_argument_error<From, "ReadPixels">(L);
        pixels.borrow(values, count);
    } else if (!pixels.allocate(count)) {
        image_argument_error<From, "ReadPixels">(L);
    }
    // A rectangle of tight rows is read with the pattern at the rows' ends only: where GL wrote
    // them all, it wrote every value. Where it did not (it clipped the rectangle, or refused the
    // call), and for any other layout, the array is filled with the pattern and read (again).
    const std::size_t row = tight_row(store, width, height, touched_components(format), count);
    bool complete = false;
    if (row != 0) {
        mark_row_ends(pixels.data, count, row);
        read_into(x, y, width, height, format, pixels.data);
        complete = row_ends_written(pixels.data, count, row);
    }
    if (!complete) {
        fill_unwritten(pixels.data, count);
        read_into(x, y, width, height, format, pixels.data);
    }
    // The array form's caller stores what no longer holds the pattern, told whether that is all.
    if constexpr (From == ImageFrom::array) {
        array_image_at(L, 6)->complete = complete ? 1 : 0;
        return 0;
    }
    read_back = {pixels.data, count};
    const bool stored = lua_pcall(L, 2, 0, 0) == 0;
    pixels.release();
    if (!stored) image_argument_error<From, "ReadPixels">(L);
    return 0;
}

template <ImageFrom From>
int bitmap(lua_State* L) {
    double numbers[4];
    for (int i = 1; i <= 4; ++i) {
        if (!read_number(L, i, numbers[i - 1])) image_argument_error<From, "Bitmap">(L);
    }
    if (!is_image<From>(L, 5)) image_argument_error<From, "Bitmap">(L);
    // One entry is one byte of eight pixels, the first in its most significant bit, so the width
    // is eight times the row length. Each row is put where the unpack settings make GL read it
    // (row stride, skipped rows and pixels, bit order), so the picture does not depend on them.
    std::size_t rows = 0, row_length = 0, pixel_width = 0;
    GLsizei width = 0, height = 0;
    if (!image_rows<From>(L, 5, rows, row_length) ||
        !checked_multiply_add(row_length, 8, 0, pixel_width) || !to_sizei(pixel_width, width) ||
        !to_sizei(rows, height)) {
        image_argument_error<From, "Bitmap">(L);
    }
    GLint lsb_first = GL_FALSE;
    glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsb_first);
    BitmapFootprint footprint;
    ScratchArray<GLubyte, 1> bitmap;
    if (!bitmap_footprint(current_pixel_store(PixelDirection::unpack), width, height, footprint) ||
        !bitmap.allocate_zeroed(footprint.bytes)) {
        image_argument_error<From, "Bitmap">(L);
    }
    if (From == ImageFrom::array && width > 0) {
        // The array holds the rows' bytes as vantor.ffi converted them.
        const float* values = array_image_at(L, 5)->values;
        for (std::size_t r = 0; r < rows; ++r) {
            std::uint8_t* row = bitmap.data + footprint.first_row + r * footprint.row_stride;
            for (std::size_t e = 0; e < row_length; ++e) {
                place_pixels(to_ubyte(values[r * row_length + e]), footprint.bit_offset,
                             lsb_first != GL_FALSE, row + e);
            }
        }
    } else if (width > 0) {
        for (std::size_t r = 0; r < rows; ++r) {
            lua_rawgeti(L, 5, static_cast<int>(r + 1));
            std::uint8_t* row = bitmap.data + footprint.first_row + r * footprint.row_stride;
            for (std::size_t e = 0; e < row_length; ++e) {
                lua_rawgeti(L, -1, static_cast<int>(e + 1));
                place_pixels(AsUbyte::from(L, -1), footprint.bit_offset, lsb_first != GL_FALSE,
                             row + e);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
    glBitmap(width, height, to_float(numbers[0]), to_float(numbers[1]), to_float(numbers[2]),
             to_float(numbers[3]), bitmap.data);
    bitmap.release();
    return 0;
}

}  // namespace

int DrawPixels(lua_State* L) {
    return draw_pixels<ImageFrom::table>(L);
}

int ReadPixels(lua_State* L) {
    return read_pixels<ImageFrom::table>(L);
}

int CopyPixels(lua_State* L) {
    double numbers[4];
    for (int i = 1; i <= 4; ++i) {
        if (!read_number(L, i, numbers[i - 1])) argument_error<"CopyPixels">(L);
    }
    std::uint32_t type;
    if (!read_constant(L, 5, type)) argument_error<"CopyPixels">(L);
    if (type == CONSTANT_ERROR) string_argument_error<"CopyPixels">(L);
    const GLint x = to_int(numbers[0]), y = to_int(numbers[1]);
    const GLsizei width = to_int(numbers[2]), height = to_int(numbers[3]);
    // Mesa's arithmetic overflows (and writes past its own blocks) for a rectangle of 2^30 pixels
    // across, or one whose far edge passes the largest integer. No window is near that large, so
    // such a copy is not asked of GL; negative sizes still reach GL for its error.
    constexpr GLsizei largest_copied = 1 << 28;
    const bool beyond_any_window = width >= largest_copied || height >= largest_copied ||
                                   (width > 0 && x > INT32_MAX - width) ||
                                   (height > 0 && y > INT32_MAX - height);
    if (!beyond_any_window) glCopyPixels(x, y, width, height, type);
    return 0;
}

int Bitmap(lua_State* L) {
    return bitmap<ImageFrom::table>(L);
}

namespace array_form {
int DrawPixels(lua_State* L) {
    return draw_pixels<ImageFrom::array>(L);
}
int ReadPixels(lua_State* L) {
    return read_pixels<ImageFrom::array>(L);
}
int Bitmap(lua_State* L) {
    return bitmap<ImageFrom::array>(L);
}
}  // namespace array_form

}  // namespace vantor::gl
