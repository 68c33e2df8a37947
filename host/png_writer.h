// Writing 8-bit images as PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::host {

// Writes width x height RGBA8 pixels, top row first. Returns false and sets *error on failure.
bool write_png(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rgba, std::string* error);

// Writes width x height pixels of `channels` 8-bit channels (1 grey, 2 grey and alpha, 3 RGB,
// 4 RGBA), top row first. Returns false and sets `reason` (strerror's text, or what libpng found)
// on failure. Holds no object with a destructor, so a caller may raise a Lua error right after it.
bool write_png_channels(const char* path, int width, int height, int channels,
                        const std::uint8_t* pixels, char* reason, std::size_t reason_size);

// Whether a file can be written at path, found out without writing one: an existing file is
// opened for writing and left as it was, a new one is created and removed again. Returns false
// and sets *error (as write_png would word it) if not.
bool check_writable(const std::string& path, std::string* error);

}  // namespace vantor::host
