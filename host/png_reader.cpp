/*
 * Decodes a PNG file into tightly packed RGBA8 rows. read_png opens the file and hands it to
 * read_rows, which has libpng convert the format it finds and fills two malloc blocks. Those
 * blocks pass to the caller only on success: read_rows frees them itself when it fails, otherwise
 * read_png copies the pixels out and then frees them.
 */
#include "host/png_reader.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantor::host {

namespace {

// libpng reports errors by longjmp, so the buffers come from malloc and this frame holds no object
// with a destructor.
struct ReadBuffers {
    std::uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
};

void free_buffers(ReadBuffers* buffers) {
    std::free(buffers->pixels);
    std::free(buffers->rows);
    *buffers = ReadBuffers{};
}

// libpng's own handlers print to stderr; a failure is reported to the caller instead.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) {
    // libpng requires that an error handler not return; this jump lands in the setjmp branch of
    // read_rows.
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

bool read_rows(std::FILE* file, int* width, int* height, ReadBuffers* buffers,
               const char** failure) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (png == nullptr) {
        *failure = "cannot create PNG reader";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 at first and nonzero when a later libpng call fails, so decoding errors below
    // end in this branch. The buffers sit in the caller's struct because locals changed after
    // setjmp are indeterminate after the jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free_buffers(buffers);
        *failure = "not a readable PNG file";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Palettes, low-bit grey and transparency chunks become full channels, 16-bit samples 8-bit
    // and grey RGB; 0xFF alpha is added where there is none. That makes four bytes a pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the conversions to info, so that png_get_rowbytes below reports the converted row
    // size.
    png_read_update_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t row_bytes = static_cast<std::size_t>(*width) * 4;
    const std::size_t rows = static_cast<std::size_t>(*height);
    buffers->pixels = static_cast<std::uint8_t*>(std::malloc(row_bytes * rows));
    buffers->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * rows));
    if (buffers->pixels == nullptr || buffers->rows == nullptr ||
        png_get_rowbytes(png, info) != row_bytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        free_buffers(buffers);
        *failure = "unexpected PNG layout";
        return false;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        // With width 3, row_bytes is 12 and row 2 starts at byte 24.
        buffers->rows[row] = buffers->pixels + row_bytes * row;
    }
    png_read_image(png, buffers->rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool read_png(const std::string& path, RgbaImage* image, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    int width = 0;
    int height = 0;
    ReadBuffers buffers;
    const char* failure = nullptr;
    const bool read = read_rows(file, &width, &height, &buffers, &failure);
    std::fclose(file);
    if (!read) {
        *error = "cannot read " + path + ": " + failure;
        return false;
    }
    image->width = width;
    image->height = height;
    image->pixels.assign(buffers.pixels,
                         buffers.pixels + static_cast<std::size_t>(width) * height * 4);
    free_buffers(&buffers);
    return true;
}

}  // namespace vantor::host
