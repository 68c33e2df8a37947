// Comparing two RGBA8 images of one size, and the picture of where they differ.
#pragma once

#include <cstdint>
#include <vector>

namespace vantor::host {

struct ImageDifference {
    long differing = 0;  // pixels differing by more than the tolerance in a channel
    int largest = 0;     // the largest difference in any channel of any pixel
};

// Both images hold the same number of pixels (RGBA8, in the same order).
ImageDifference compare_images(const std::vector<std::uint8_t>& actual,
                               const std::vector<std::uint8_t>& expected, int tolerance);

// An opaque image of the same size: the pixels differing by more than the tolerance in a channel
// are red (255, 0, 0); every other pixel shows `actual` in grey, dimmed to a third of its
// brightness, so the red stands out against the shapes it belongs to.
std::vector<std::uint8_t> difference_image(const std::vector<std::uint8_t>& actual,
                                           const std::vector<std::uint8_t>& expected,
                                           int tolerance);

}  // namespace vantor::host
