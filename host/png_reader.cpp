/*
 * Decodes PNG files with libpng in two ways. read_png goes through read_rows and always delivers
 * RGBA in a vector, with failures as text; read_png_channels keeps the image's own channel count
 * in a malloc buffer and sorts failures into PngFailure values, after checking the signature
 * itself. In both, a libpng error jumps to a setjmp in the function that made the reader, which
 * releases what was allocated and returns a failure.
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
    // An error in a libpng call below jumps back here and makes setjmp return nonzero. png and
    // info aren't assigned after this point and buffers lives in the caller's frame, so all three
    // can still be released.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free_buffers(buffers);
        *failure = "not a readable PNG file";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These transforms bring each colour type to four 8-bit channels: an opaque grey pixel of 80
    // comes out as 80, 80, 80, 255. An alpha channel already present is kept, since
    // png_set_add_alpha fills only where there is none. They must be set before
    // png_read_update_info, which recomputes the row size from them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t row_bytes = static_cast<std::size_t>(*width) * 4;
    const std::size_t rows = static_cast<std::size_t>(*height);
    buffers->pixels = static_cast<std::uint8_t*>(std::malloc(row_bytes * rows));
    buffers->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * rows));
    // png_read_image writes png_get_rowbytes bytes into each row, so a size larger than width * 4
    // would overrun the buffer.
    if (buffers->pixels == nullptr || buffers->rows == nullptr ||
        png_get_rowbytes(png, info) != row_bytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        free_buffers(buffers);
        *failure = "unexpected PNG layout";
        return false;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        buffers->rows[row] = buffers->pixels + row_bytes * row;
    }
    png_read_image(png, buffers->rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The state of one read_png_channels call, reached from libpng's callbacks.
struct ChannelRead {
    std::FILE* file = nullptr;
    bool truncated = false;
    char* detail = nullptr;
    std::size_t detail_size = 0;
    png_bytep* rows = nullptr;  // here rather than in a local, which a longjmp may not keep
};

void read_file_data(png_structp png, png_bytep data, png_size_t length) {
    auto* read = static_cast<ChannelRead*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, read->file) != length) {
        // Set before png_error, which jumps to the setjmp in read_channels, where this flag tells
        // a short read from damaged data.
        read->truncated = true;
        png_error(png, "truncated");
    }
}

[[noreturn]] void on_channel_error(png_structp png, png_const_charp message) {
    auto* read = static_cast<ChannelRead*>(png_get_error_ptr(png));
    std::snprintf(read->detail, read->detail_size, "%s", message);
    png_longjmp(png, 1);
}

// The file's signature: not_png, truncated (a signature cut short) or none.
PngFailure check_signature(std::FILE* file) {
    png_byte signature[8];
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    if (got < sizeof signature && std::ferror(file)) return PngFailure::cannot_open;  // a directory
    if (got == sizeof signature) {
        return png_sig_cmp(signature, 0, sizeof signature) == 0 ? PngFailure::none
                                                                : PngFailure::not_png;
    }
    // A file of three bytes that match the start of the signature is truncated; an empty file, or
    // one with other bytes, is not_png.
    return got > 0 && png_sig_cmp(signature, 0, got) == 0 ? PngFailure::truncated
                                                          : PngFailure::not_png;
}

PngFailure read_channels(ChannelRead* read, PngChannels* image) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, read, on_channel_error, on_png_warning);
    if (png == nullptr) return PngFailure::no_memory;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngFailure::no_memory;
    }
    // rows and pixels are reached through read and image, which point outside this frame, so their
    // values survive the jump. Each is null or a malloc block, and free takes either.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(read->rows);
        std::free(image->pixels);
        image->pixels = nullptr;
        return read->truncated ? PngFailure::truncated : PngFailure::damaged;
    }
    png_set_read_fn(png, read, read_file_data);
    // check_signature has already taken the eight signature bytes from the file; without this call
    // libpng would look for them at the current position and refuse the image.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_set_expand(png);
    // Rounds to the nearest 8-bit value, where read_rows drops the low byte: 0x12FF becomes 0x13
    // here and 0x12 there.
    png_set_scale_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    if (png_get_bit_depth(png, info) != 8 || channels < 1 || channels > 4 ||
        row_bytes != std::size_t{width} * static_cast<std::size_t>(channels)) {
        // Jumps to the setjmp branch above, so the caller gets damaged with this text in detail.
        png_error(png, "unexpected PNG layout");
    }
    std::size_t bytes = 0;
    // The tests run in order: pixels are allocated only if their size fits in size_t, and rows
    // only if the pixels were. Whichever step fails, read->rows is still null, so only the pixels
    // need freeing.
    if (__builtin_mul_overflow(row_bytes, std::size_t{height}, &bytes) ||
        (image->pixels = static_cast<std::uint8_t*>(std::malloc(bytes))) == nullptr ||
        (read->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height))) ==
            nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(image->pixels);
        image->pixels = nullptr;
        return PngFailure::no_memory;
    }
    for (png_uint_32 row = 0; row < height; ++row) {
        read->rows[row] = image->pixels + row_bytes * row;
    }
    png_read_image(png, read->rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // No libpng call follows, so no jump can come back to the freed rows. The pixel buffer passes
    // to the caller, and the sizes are filled in only now, which leaves them 0 on failure.
    std::free(read->rows);
    read->rows = nullptr;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->channels = channels;
    return PngFailure::none;
}

}  // namespace

PngFailure read_png_channels(const char* path, PngChannels* image, char* detail,
                             std::size_t detail_size) {
    *image = PngChannels{};
    if (detail_size > 0) detail[0] = '\0';
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return PngFailure::cannot_open;
    ChannelRead read{file, false, detail, detail_size};
    PngFailure failure = check_signature(file);
    // fclose may change errno, so the value from the failed read is kept and put back for
    // cannot_open.
    const int read_errno = errno;
    if (failure == PngFailure::none) failure = read_channels(&read, image);
    std::fclose(file);
    if (failure == PngFailure::cannot_open) errno = read_errno;
    return failure;
}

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
    // The vector is filled here rather than in read_rows, whose frame a longjmp may leave without
    // running destructors. After a failed read *image is untouched.
    image->pixels.assign(buffers.pixels,
                         buffers.pixels + static_cast<std::size_t>(width) * height * 4);
    free_buffers(&buffers);
    return true;
}

}  // namespace vantor::host
