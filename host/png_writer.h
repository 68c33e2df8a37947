// Writing 8-bit RGBA images as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::host {

// Writes width x height RGBA8 pixels, top row first. Returns false and sets *error on failure.
bool write_png(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rgba, std::string* error);

}  // namespace vantor::host
