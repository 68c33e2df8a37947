// Reading the current colour buffer back as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <vector>

namespace vantor::host {

// The RGBA8 pixels of the rectangle at window position (x, y) (lower left corner, as in GL),
// top row first. Pack and pixel-transfer state are set for a plain read and restored afterwards,
// so what a script set there affects neither the result nor its later GL state.
std::vector<std::uint8_t> read_rgba(int x, int y, int width, int height);

// Sets the alpha of every RGBA8 pixel to 255, as a window shows the image.
void make_opaque(std::vector<unsigned char>& rgba);

}  // namespace vantor::host
