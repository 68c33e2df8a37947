/*
 * Works out how far into client memory GL reaches for an image under the current pixel-store
 * settings, and readies float uploads for GL. current_pixel_store takes the settings from GL, and
 * the footprint functions turn them into sizes, reporting overflow as false. For an upload,
 * float_unpack decides what must change, prepare_pixels rearranges the values, and
 * set_unpack_for_gl and restore_unpack go before and after the GL call with the same FloatUnpack.
 * turn_pack_invert_off and restore_pack_invert form a similar pair for the pack side.
 */
#include "commands/image_layout.h"

#include <cstring>

#include "commands/context_state.h"
#include "commands/gl_extensions.h"

namespace vantor {
namespace {

bool checked_add(std::size_t a, std::size_t b, std::size_t& result) {
    return !__builtin_add_overflow(a, b, &result);
}

// x rounded up to a multiple of `alignment` (at least 1).
bool align_up(std::size_t x, std::size_t alignment, std::size_t& result) {
    // 10 with alignment 4 leaves 2, so 2 more are added to give 12. An alignment of 0 would divide
    // by zero, which is why current_pixel_store replaces 0 by 1.
    const std::size_t remainder = x % alignment;
    return remainder == 0 ? (result = x, true) : checked_add(x, alignment - remainder, result);
}

// A pixel-store value as GL reports it; GL refuses negative ones, so none should come.
std::size_t setting(GLenum name) {
    // Starts at 0 because a query GL refuses writes nothing.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value > 0 ? static_cast<std::size_t>(value) : 0;
}

constexpr GLenum pack_invert_mesa = 0x8758;

// The offset just past the last touched unit of the last row of the last image, given the row
// and image strides and where the last row's touched part ends.
bool last_touched(std::size_t skip_rows, std::size_t rows, std::size_t row_stride,
                  std::size_t row_end, std::size_t& result) {
    std::size_t rows_before = 0;
    // rows must be at least 1, or rows - 1 wraps; both footprint functions return early for empty
    // images. The last row counts up to row_end, not a full stride: 2 skipped and 3 used rows of
    // stride 16 ending at 12 give 4 x 16 + 12 = 76.
    return checked_add(skip_rows, rows - 1, rows_before) &&
           checked_multiply_add(rows_before, row_stride, row_end, result);
}

// The bytes from one row to the next of an image `width` pixels of one float wide.
bool index_row_stride(const PixelStore& store, std::size_t width, std::size_t& stride) {
    const std::size_t pixels_per_row = store.row_length > 0 ? store.row_length : width;
    std::size_t row_bytes = 0;
    return checked_multiply_add(pixels_per_row, sizeof(float), 0, row_bytes) &&
           align_up(row_bytes, store.alignment, stride);
}

// Sets the settings packed indices are handed under (`packed`) or the script's, changing only
// those that differ: no row length or skips, and an alignment of at most 4.
void set_index_layout(const PixelStore& store, bool packed) {
    // The test compares the script's value with the packed one, so both directions touch the same
    // settings. Rows of whole floats are multiples of 4 bytes, so alignments up to 4 add no
    // padding to packed rows and may stay; 8 is lowered to 4.
    const auto set = [packed](GLenum name, std::size_t script_value, std::size_t gl_value) {
        if (script_value != gl_value) {
            glPixelStorei(name, static_cast<GLint>(packed ? gl_value : script_value));
        }
    };
    set(GL_UNPACK_ROW_LENGTH, store.row_length, 0);
    set(GL_UNPACK_SKIP_ROWS, store.skip_rows, 0);
    set(GL_UNPACK_SKIP_PIXELS, store.skip_pixels, 0);
    set(GL_UNPACK_ALIGNMENT, store.alignment, store.alignment < 4 ? store.alignment : 4);
}

}  // namespace

std::size_t format_components(std::uint32_t format, ComponentsColumn column) {
    switch (format) {
        case GL_RGB:
        case GL_BGR_EXT:
            return 3;
        case GL_RGBA:
        case GL_BGRA_EXT:
            return 4;
        case GL_LUMINANCE_ALPHA:
            return 2;
        case GL_RED:
        case GL_GREEN:
        case GL_BLUE:
        case GL_ALPHA:
        case GL_LUMINANCE:
            return 1;
        default:
            // The sub-image column counts an unlisted format as 1; otherwise 0 tells the caller
            // that the format is not in the table.
            return column == ComponentsColumn::sub_image ? 1 : 0;
    }
}

std::size_t touched_components(std::uint32_t format) {
    switch (format) {
        case GL_COLOR_INDEX:
        case GL_STENCIL_INDEX:
        case GL_DEPTH_COMPONENT:
            return 1;
        default: {
            // Asks for the readback column because its 0 marks an unlisted format, which then
            // counts as 4, the largest count in the table, so that the size errs upwards.
            const std::size_t known = format_components(format, ComponentsColumn::readback);
            return known != 0 ? known : 4;
        }
    }
}

PixelStore current_pixel_store(PixelDirection direction, bool with_images) {
    const bool unpack = direction == PixelDirection::unpack;
    PixelStore store;
    store.row_length = setting(unpack ? GL_UNPACK_ROW_LENGTH : GL_PACK_ROW_LENGTH);
    store.skip_rows = setting(unpack ? GL_UNPACK_SKIP_ROWS : GL_PACK_SKIP_ROWS);
    store.skip_pixels = setting(unpack ? GL_UNPACK_SKIP_PIXELS : GL_PACK_SKIP_PIXELS);
    const std::size_t alignment = setting(unpack ? GL_UNPACK_ALIGNMENT : GL_PACK_ALIGNMENT);
    store.alignment = alignment > 0 ? alignment : 1;
    // The image settings cost two more queries and are read on request; otherwise those fields
    // keep the values PixelStore starts with.
    if (with_images) {
        store.image_height = setting(unpack ? GL_UNPACK_IMAGE_HEIGHT : GL_PACK_IMAGE_HEIGHT);
        store.skip_images = setting(unpack ? GL_UNPACK_SKIP_IMAGES : GL_PACK_SKIP_IMAGES);
    }
    return store;
}

// Asked only where GL knows the setting, so that the question records no error.
bool turn_pack_invert_off() {
    using Presence = ContextState::Presence;
    ContextState& state = current_context_state();
    // The answer is kept in the context's record, so the extension string is searched once per
    // context, not at each pack command.
    if (state.pack_invert == Presence::unasked) {
        state.pack_invert =
            has_extension("GL_MESA_pack_invert") ? Presence::present : Presence::absent;
    }
    if (state.pack_invert == Presence::absent) return false;
    GLint invert = GL_FALSE;
    glGetIntegerv(pack_invert_mesa, &invert);
    if (invert == GL_FALSE) return false;
    glPixelStorei(pack_invert_mesa, GL_FALSE);
    // True means the setting was on and is now off; the caller hands this result to
    // restore_pack_invert.
    return true;
}

void restore_pack_invert(bool was_on) {
    if (was_on) glPixelStorei(pack_invert_mesa, GL_TRUE);
}

bool float_footprint(const PixelStore& store, GLsizei width, GLsizei height, GLsizei depth,
                     std::size_t components, bool depth_applies, std::size_t& values) {
    // An empty image touches nothing and succeeds with 0 values; false is kept for sizes that
    // overflow.
    values = 0;
    if (width <= 0 || height <= 0 || depth <= 0) return true;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t d = static_cast<std::size_t>(depth);
    const std::size_t pixel_bytes = components * sizeof(float);
    const std::size_t pixels_per_row = store.row_length > 0 ? store.row_length : w;

    std::size_t row_bytes = 0, row_stride = 0, row_pixels = 0, row_end = 0, bytes = 0;
    // Each step uses the result of the one before, so the order matters. Width 3, height 2, 3
    // components and alignment 8 without skips: a row has 36 bytes, the stride is 40, and the last
    // byte touched ends at 40 + 36 = 76, which is 19 floats.
    if (!checked_multiply_add(pixels_per_row, pixel_bytes, 0, row_bytes) ||
        !align_up(row_bytes, store.alignment, row_stride) ||
        !checked_add(store.skip_pixels, w, row_pixels) ||
        !checked_multiply_add(row_pixels, pixel_bytes, 0, row_end) ||
        !last_touched(store.skip_rows, h, row_stride, row_end, bytes)) {
        return false;
    }
    if (depth_applies) {
        const std::size_t rows_per_image = store.image_height > 0 ? store.image_height : h;
        std::size_t image_stride = 0;
        // Images are stacked as rows were, with the single image's extent as the last one's end.
        // Two images of the example above lie 80 bytes apart and end at 80 + 76 = 156, or 39
        // floats. Passing bytes twice works because the input is taken by value.
        if (!checked_multiply_add(rows_per_image, row_stride, 0, image_stride) ||
            !last_touched(store.skip_images, d, image_stride, bytes, bytes)) {
            return false;
        }
    }
    values = bytes / sizeof(float) + (bytes % sizeof(float) != 0);
    return true;
}

bool bitmap_footprint(const PixelStore& store, GLsizei width, GLsizei height,
                      BitmapFootprint& footprint) {
    footprint = BitmapFootprint{};
    if (width <= 0 || height <= 0) return true;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t pixels_per_row = store.row_length > 0 ? store.row_length : w;
    // Bitmaps hold one bit per pixel, and a partly used byte counts whole: 10 pixels take 2 bytes.
    const std::size_t row_bytes = pixels_per_row / 8 + (pixels_per_row % 8 != 0);

    std::size_t row_pixels = 0;
    if (!align_up(row_bytes, store.alignment, footprint.row_stride) ||
        !checked_add(store.skip_pixels, w, row_pixels) ||
        !checked_multiply_add(store.skip_rows, footprint.row_stride, store.skip_pixels / 8,
                              footprint.first_row)) {
        return false;
    }
    // Skipped pixels split into whole bytes, already in first_row, and leftover bits. Skipping 10
    // gives 1 byte and 2 bits; with width 10 the row then ends at bit 20, so row_end is 3 bytes.
    footprint.bit_offset = store.skip_pixels % 8;
    const std::size_t row_end = row_pixels / 8 + (row_pixels % 8 != 0);
    return last_touched(store.skip_rows, h, footprint.row_stride, row_end, footprint.bytes);
}

FloatUnpack float_unpack(std::uint32_t format, GLsizei width, GLsizei height) {
    FloatUnpack unpack;
    unpack.store = current_pixel_store(PixelDirection::unpack);
    unpack.columns = width;
    if (width <= 0 || height <= 0) return unpack;
    GLint swap_bytes = GL_FALSE;
    glGetIntegerv(GL_UNPACK_SWAP_BYTES, &swap_bytes);
    unpack.swap_bytes = swap_bytes != GL_FALSE;
    if (format == GL_COLOR_INDEX) {
        const std::size_t w = static_cast<std::size_t>(width);
        std::size_t stride = 0;
        // Indices are packed unless their rows already lie end to end from the start: width 3 at
        // alignment 8 has a stride of 16, not 12. A stride that overflows also sets the flag, so
        // prepare_pixels meets the same failure and returns null.
        unpack.pack_indices = !index_row_stride(unpack.store, w, stride) ||
                              stride != w * sizeof(float) || unpack.store.skip_rows != 0 ||
                              unpack.store.skip_pixels != 0;
    }
    return unpack;
}

float* prepare_pixels(const FloatUnpack& unpack, GLsizei width, GLsizei height,
                      ScratchArray<float, 1>& client, ScratchArray<float, 1>& packed) {
    // The returned pointer leads into one of the caller's two arrays, so that array must outlive
    // GL's reading.
    ScratchArray<float, 1>* handed = &client;
    if (unpack.pack_indices) {
        // The client array reaches the last index GL reads, so these offsets fit.
        const std::size_t w = static_cast<std::size_t>(width);
        const std::size_t h = static_cast<std::size_t>(height);
        const PixelStore& store = unpack.store;
        const std::size_t columns = static_cast<std::size_t>(unpack.columns);
        std::size_t stride = 0;
        if (!index_row_stride(store, w, stride) || !packed.allocate(columns * h)) return nullptr;
        for (std::size_t r = 0; r < h; ++r) {
            // A byte offset, and a multiple of 4 as strides of float rows are. Row length 5 at
            // alignment 8 gives stride 24; with 1 row and 2 pixels skipped, the first row starts
            // at byte 32, float 8.
            const std::size_t row =
                (store.skip_rows + r) * stride + store.skip_pixels * sizeof(float);
            for (std::size_t c = 0; c < columns; ++c) {
                packed.data[r * columns + c] = client.data[row / sizeof(float) + c];
            }
        }
        handed = &packed;
    }
    // Swapping happens here, in place, because set_unpack_for_gl turns GL's own swapping off;
    // doing both would cancel out.
    if (unpack.swap_bytes) {
        for (std::size_t i = 0; i < handed->size; ++i) {
            std::uint32_t bits;
            // The bits are copied as an integer, since a swapped pattern may be a NaN that a float
            // move could alter.
            std::memcpy(&bits, handed->data + i, sizeof bits);
            bits = __builtin_bswap32(bits);
            std::memcpy(handed->data + i, &bits, sizeof bits);
        }
    }
    return handed->data;
}

void set_unpack_for_gl(const FloatUnpack& unpack) {
    if (unpack.swap_bytes) glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    if (unpack.pack_indices) set_index_layout(unpack.store, true);
}

void restore_unpack(const FloatUnpack& unpack) {
    // The flag records that the script had swapping on, so GL_TRUE is its own value.
    if (unpack.swap_bytes) glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
    if (unpack.pack_indices) set_index_layout(unpack.store, false);
}

bool row_image_shape(lua_State* L, int index, std::size_t& rows, std::size_t& row_length) {
    const std::size_t n = lua_objlen(L, index);
    if (n == 0) return false;
    for (std::size_t r = 1; r <= n; ++r) {
        lua_rawgeti(L, index, static_cast<int>(r));
        const bool is_row = lua_type(L, -1) == LUA_TTABLE;
        // The first row alone sets the length; later rows are checked to be tables, not to match
        // it. row_length may therefore be written even when the result is false.
        if (is_row && r == 1) row_length = lua_objlen(L, -1);
        lua_pop(L, 1);
        if (!is_row) return false;
    }
    rows = n;
    return true;
}

}  // namespace vantor
