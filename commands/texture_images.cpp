// Texture images: loading one- and two-dimensional images from Lua tables, copying them from the
// frame buffer and reading them back. A row-table image loads a two-dimensional texture, a flat
// image a one-dimensional one; every value travels as a float.
//
// The array handed to GL holds the table's values in order and is as long as GL's unpack
// settings make it read, zeros past the table; GL applies those settings to it as to any client
// array (save where Mesa mishandles them: see prepare_pixels). A table with fewer values than the
// image's width x height pixels need is refused.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "commands/image_layout.h"
#include "commands/image_sources.h"
#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

struct TextureImage {
    ScratchArray<float, 1> pixels;
    ScratchArray<float, 1> packed;
    const float* handed = nullptr;  // the array GL is handed, under `unpack`
    FloatUnpack unpack;
    GLsizei width = 0;
    GLsizei height = 1;
    bool two_dimensional = false;

    void release() {
        pixels.release();
        packed.release();
    }
};

// Reads the pixel table at `index` as an image whose width is the values per row divided by
// `divisor`, for GL to read in `format`. False when the table supplies fewer values than that
// image needs in `format`, or the array cannot be had; nothing is then held.
template <ImageFrom From>
bool read_texture_image(lua_State* L, int index, std::size_t divisor, std::uint32_t format,
                        TextureImage& image) {
    std::size_t rows = 1, row_length = 0, supplied = 0;
    image.two_dimensional = image_rows<From>(L, index, rows, row_length);
    if (image.two_dimensional) {
        if (!checked_multiply_add(rows, row_length, 0, supplied)) return false;
    } else {
        rows = 1;
        row_length = supplied = flat_length<From>(L, index);
    }
    std::size_t needed = 0, touched = 0;
    if (!to_sizei(row_length / divisor, image.width) || !to_sizei(rows, image.height) ||
        !checked_multiply_add(static_cast<std::size_t>(image.width) * rows,
                              format_components(format, ComponentsColumn::sub_image), 0, needed) ||
        needed > supplied) {
        return false;
    }
    image.unpack = float_unpack(format, image.width, image.height);
    if (!float_footprint(image.unpack.store, image.width, image.height, 1,
                         touched_components(format), false, touched)) {
        return false;
    }
    if (!(image.two_dimensional
              ? read_image_rows<From>(L, index, rows, row_length, touched, image.pixels)
              : read_image_values<From>(L, index, supplied, touched, image.pixels))) {
        return false;
    }
    image.handed =
        prepare_pixels(image.unpack, image.width, image.height, image.pixels, image.packed);
    if (image.handed == nullptr) image.pixels.release();
    return image.handed != nullptr;
}

// Mesa's bounds check of a sub-image overflows where offset + size passes the largest integer,
// and it then writes far outside the texture. No texture reaches that far, so GL is handed the
// largest offset that does not overflow, which it refuses in the same way (INVALID_VALUE).
GLint bounded_offset(GLint offset, GLsizei size) {
    return size > 0 && offset > INT32_MAX - size ? INT32_MAX - size : offset;
}

template <ImageFrom From>
int tex_image(lua_State* L) {
    double numbers[2];
    std::uint32_t format;
    if (!read_number(L, 1, numbers[0]) || !read_number(L, 2, numbers[1]) ||
        !read_constant(L, 3, format) || !is_image<From>(L, 4)) {
        image_argument_error<From, "TexImage">(L);
    }
    if (format == CONSTANT_ERROR) image_string_argument_error<From, "TexImage">(L);
    const GLint level = to_int(numbers[0]);
    // The components count is GL's internal format and the width's divisor.
    const GLint components = to_int(numbers[1]);
    if (components < 1) image_argument_error<From, "TexImage">(L);
    TextureImage image;
    if (!read_texture_image<From>(L, 4, static_cast<std::size_t>(components), format, image)) {
        image_argument_error<From, "TexImage">(L);
    }
    set_unpack_for_gl(image.unpack);
    if (image.two_dimensional) {
        glTexImage2D(GL_TEXTURE_2D, level, components, image.width, image.height, 0, format,
                     GL_FLOAT, image.handed);
    } else {
        glTexImage1D(GL_TEXTURE_1D, level, components, image.width, 0, format, GL_FLOAT,
                     image.handed);
    }
    restore_unpack(image.unpack);
    image.release();
    return 0;
}

template <ImageFrom From>
int tex_sub_image(lua_State* L) {
    double numbers[3];
    std::uint32_t format;
    if (!read_number(L, 1, numbers[0]) || !read_constant(L, 2, format) || !is_image<From>(L, 3) ||
        !read_number(L, 4, numbers[1])) {
        image_argument_error<From, "TexSubImage">(L);
    }
    if (format == CONSTANT_ERROR) image_string_argument_error<From, "TexSubImage">(L);
    const GLint level = to_int(numbers[0]);
    const GLint xoffset = to_int(numbers[1]);
    // Not checked: absent or not a number gives 0.
    static_cast<void>(read_number(L, 5, numbers[2]));
    const GLint yoffset = to_int(numbers[2]);
    TextureImage image;
    if (!read_texture_image<From>(L, 3, format_components(format, ComponentsColumn::sub_image),
                                  format, image)) {
        image_argument_error<From, "TexSubImage">(L);
    }
    const GLint x = bounded_offset(xoffset, image.width);
    set_unpack_for_gl(image.unpack);
    if (image.two_dimensional) {
        glTexSubImage2D(GL_TEXTURE_2D, level, x, bounded_offset(yoffset, image.height), image.width,
                        image.height, format, GL_FLOAT, image.handed);
    } else {
        glTexSubImage1D(GL_TEXTURE_1D, level, x, image.width, format, GL_FLOAT, image.handed);
    }
    restore_unpack(image.unpack);
    image.release();
    return 0;
}

template <ImageFrom From>
int get_tex_image(lua_State* L) {
    // A target that does not parse goes to GL as it is; GL records its error and reports no size.
    std::uint32_t target, format;
    double number;
    if (!read_constant(L, 1, target) || !read_number(L, 2, number) ||
        !read_constant(L, 3, format)) {
        image_argument_error<From, "GetTexImage">(L);
    }
    // The array form is handed the array to fill as its fourth argument.
    if (From == ImageFrom::array && !is_image<From>(L, 4))
        image_argument_error<From, "GetTexImage">(L);
    const GLint level = to_int(number);
    PendingResult result;
    if constexpr (From == ImageFrom::table) reserve_result<make_number_table<GLfloat>>(L, result);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    const std::size_t components = format_components(format, ComponentsColumn::readback);
    if (components == 0) image_string_argument_error<From, "GetTexImage">(L);
    // A one- or two-dimensional target holds one image. A combined constant can name another
    // target (a three-dimensional or array texture), of which GL writes every layer, laid out by
    // the image pack settings too.
    const bool layered = target != GL_TEXTURE_1D && target != GL_TEXTURE_2D;
    GLint depth = 1;
    if (layered) glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &depth);
    std::size_t count = 0;
    if (!float_footprint(current_pixel_store(PixelDirection::pack, layered), width, height, depth,
                         components, layered, count) ||
        count > static_cast<std::size_t>(INT32_MAX)) {
        image_argument_error<From, "GetTexImage">(L);
    }
    // Zeroed: values GL skips under the pack settings read as 0.
    ScratchArray<float, 1> pixels;
    if constexpr (From == ImageFrom::array) {
        float* values = pack_array(array_image_at(L, 4), count);
        if (values == nullptr) image_argument_error<From, "GetTexImage">(L);
        pixels.borrow(values, count);
        std::memset(pixels.data, 0, count * sizeof(float));
    } else if (!pixels.allocate_zeroed(count)) {
        image_argument_error<From, "GetTexImage">(L);
    }
    const bool inverted = turn_pack_invert_off();
    glGetTexImage(target, level, format, GL_FLOAT, pixels.data);
    restore_pack_invert(inverted);
    // The array form's caller makes the table.
    if constexpr (From == ImageFrom::array) return 0;
    result = {pixels.data, count};
    const bool made = make_result(L);
    pixels.release();
    if (!made) image_argument_error<From, "GetTexImage">(L);
    return 1;
}

}  // namespace

int TexImage(lua_State* L) {
    return tex_image<ImageFrom::table>(L);
}

int TexSubImage(lua_State* L) {
    return tex_sub_image<ImageFrom::table>(L);
}

int GetTexImage(lua_State* L) {
    return get_tex_image<ImageFrom::table>(L);
}

int CopyTexImage(lua_State* L) {
    double numbers[7];
    std::uint32_t internal_format;
    if (!read_number(L, 1, numbers[0]) || !read_constant(L, 2, internal_format)) {
        argument_error<"CopyTexImage">(L);
    }
    for (int i = 3; i <= 6; ++i) {
        if (!read_number(L, i, numbers[i - 1])) argument_error<"CopyTexImage">(L);
    }
    if (internal_format == CONSTANT_ERROR) string_argument_error<"CopyTexImage">(L);
    const GLint level = to_int(numbers[0]), border = to_int(numbers[2]);
    const GLint x = to_int(numbers[3]), y = to_int(numbers[4]);
    const GLsizei width = to_int(numbers[5]);
    // Mesa crashes copying from a read buffer of NONE, where GL would only refuse the copy: no
    // call is made then (nor where GL answers no query, between Begin and End).
    GLint read_buffer = GL_NONE;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    if (read_buffer == GL_NONE) return 0;
    if (lua_gettop(L) > 6 && read_number(L, 7, numbers[6])) {
        glCopyTexImage2D(GL_TEXTURE_2D, level, internal_format, x, y, width, to_int(numbers[6]),
                         border);
    } else {
        glCopyTexImage1D(GL_TEXTURE_1D, level, internal_format, x, y, width, border);
    }
    return 0;
}

int CopyTexSubImage(lua_State* L) {
    // Level, x, y, xoffset and width come first, yoffset and height last; any of them may be
    // left out (giving 0), but every one given must be a number.
    const int n = lua_gettop(L);
    double numbers[7] = {};
    for (int i = 1; i <= n; ++i) {
        double number;
        if (!read_number(L, i, number)) argument_error<"CopyTexSubImage">(L);
        if (i <= 7) numbers[i - 1] = number;
    }
    const GLint level = to_int(numbers[0]), x = to_int(numbers[1]), y = to_int(numbers[2]);
    const GLint xoffset = to_int(numbers[3]);
    const GLsizei width = to_int(numbers[4]);
    if (n > 6) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, level, xoffset, to_int(numbers[5]), x, y, width,
                            to_int(numbers[6]));
    } else {
        glCopyTexSubImage1D(GL_TEXTURE_1D, level, xoffset, x, y, width);
    }
    return 0;
}

namespace array_form {
int TexImage(lua_State* L) {
    return tex_image<ImageFrom::array>(L);
}
int TexSubImage(lua_State* L) {
    return tex_sub_image<ImageFrom::array>(L);
}
int GetTexImage(lua_State* L) {
    return get_tex_image<ImageFrom::array>(L);
}
}  // namespace array_form

}  // namespace vantor::gl
