/*
 * Writes 8-bit pixel arrays as PNG files and tests whether a path can be written. write_png takes
 * RGBA in a vector, write_png_channels one to four channels from a raw pointer; both open the
 * file, pass it to write_rows and close it, and succeed only if the write and the close both
 * worked. A libpng error leaves the encoding by a jump from on_png_error to the setjmp in
 * write_rows.
 */
#include "host/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantor::host {

namespace {

int color_type(int channels) {
    switch (channels) {
        case 1:
            return PNG_COLOR_TYPE_GRAY;
        case 2:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3:
            return PNG_COLOR_TYPE_RGB;
        default:
            return PNG_COLOR_TYPE_RGBA;
    }
}

// Where libpng's message of a failure is copied.
struct Detail {
    char text[200] = "";
};

// libpng's own handlers print to stderr; a failure is reported to the caller instead, with
// libpng's message copied where the error pointer asks for it.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    // write_png passes no Detail, so the error pointer may be null.
    if (auto* detail = static_cast<Detail*>(png_get_error_ptr(png))) {
        std::snprintf(detail->text, sizeof detail->text, "%s", message);
    }
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; this frame holds no object with a destructor.
bool write_rows(std::FILE* file, int width, int height, int channels, const std::uint8_t* pixels,
                const char** failure, Detail* detail = nullptr) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, detail, on_png_error, on_png_warning);
    if (png == nullptr) {
        *failure = "cannot create PNG writer";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // png and info keep their values across a jump because neither is assigned after setjmp.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *failure = "libpng failed to write the image";
        return false;
    }
    png_init_io(png, file);
    // write_png_channels checks no sizes itself; a width or height of 0 is refused by libpng here,
    // through the error handler and the branch above.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 color_type(channels), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at width 10 with 3 channels a row takes 30 bytes, and row 2
    // starts at byte 60.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * channels;
    for (int row = 0; row < height; ++row) {
        png_write_row(png, pixels + row_bytes * static_cast<std::size_t>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rgba, std::string* error) {
    // Tested before fopen, whose "wb" would empty an existing file. A 2 by 2 image needs 16 bytes.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        *error = "cannot write " + path + ": image size does not match its pixels";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const char* failure = nullptr;
    const bool written = write_rows(file, width, height, 4, rgba.data(), &failure);
    // Buffered data may reach the disk only at fclose, so a full disk can first show up here.
    const bool closed = std::fclose(file) == 0;
    if (!written) {
        *error = "cannot write " + path + ": " + failure;
    } else if (!closed) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
    }
    return written && closed;
}

bool write_png_channels(const char* path, int width, int height, int channels,
                        const std::uint8_t* pixels, char* reason, std::size_t reason_size) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::snprintf(reason, reason_size, "%s", std::strerror(errno));
        return false;
    }
    const char* failure = nullptr;
    Detail detail;
    const bool written = write_rows(file, width, height, channels, pixels, &failure, &detail);
    const int close_error = std::fclose(file) == 0 ? 0 : errno;
    if (!written) {
        std::snprintf(reason, reason_size, "%s%s%s", failure, detail.text[0] ? ": " : "",
                      detail.text);
    } else if (close_error != 0) {
        std::snprintf(reason, reason_size, "%s", std::strerror(close_error));
    }
    return written && close_error == 0;
}

// Finds out by opening the path: an existing file is opened without being changed, and a missing
// one is created and removed again. A path that fails leaves file at -1 and the reason in errno,
// which the shared message at the end uses.
bool check_writable(const std::string& path, std::string* error) {
    const char* name = path.c_str();
    struct stat status;
    int file = -1;
    if (stat(name, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            // stat succeeded, so errno has to be set by hand for that message.
            errno = EISDIR;
        } else {
            // Not truncated; O_NONBLOCK keeps a FIFO with no reader from blocking.
            file = open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
    } else if (errno == ENOENT) {
        // O_EXCL makes the call fail if the path has appeared since stat, so unlink follows only
        // when this call created the file.
        file = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) unlink(name);
    }
    if (file < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    close(file);
    return true;
}

}  // namespace vantor::host
