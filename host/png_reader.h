// Reading PNG files as 8-bit RGBA images, or as 8-bit images with the channels they have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::host {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA8, top row first
};

// Reads any PNG and converts it to RGBA8. Returns false and sets *error on failure.
bool read_png(const std::string& path, RgbaImage* image, std::string* error);

// A PNG's pixels, 8 bits a channel: 1 channel (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA), top
// row first, in a buffer from malloc that the reader's caller frees.
struct PngChannels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::uint8_t* pixels = nullptr;
};

enum class PngFailure {
    none,
    cannot_open,  // errno says why (a directory: EISDIR)
    not_png,      // no PNG signature
    truncated,    // the file ends early
    damaged,      // libpng refused it: `detail` holds its message
    no_memory,
};

// Reads any PNG: a paletted image becomes RGB, grey below 8 bits is expanded, 16-bit channels are
// scaled to 8 bits, and transparency given as a palette's or a colour key becomes an alpha
// channel. On failure `image` holds no buffer. Holds no object with a destructor, so a caller may
// raise a Lua error right after it.
PngFailure read_png_channels(const char* path, PngChannels* image, char* detail,
                             std::size_t detail_size);

}  // namespace vantor::host
