// Reading PNG files as 8-bit RGBA images.
#pragma once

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

}  // namespace vantor::host
