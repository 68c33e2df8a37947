// Writing 8-bit RGBA images as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::host {

// Writes width x height RGBA8 pixels, top row first. Returns false and sets *error on failure.
bool write_png(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rgba, std::string* error);

// Whether a file can be written at path, found out without writing one: an existing file is
// opened for writing and left as it was, a new one is created and removed again. Returns false
// and sets *error (as write_png would word it) if not.
bool check_writable(const std::string& path, std::string* error);

}  // namespace vantor::host
