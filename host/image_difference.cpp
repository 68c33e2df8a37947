/*
 * Compares two RGBA8 pixel buffers and draws where they differ. Both public functions walk the
 * buffers four bytes at a time and judge each pixel with largest_channel_difference, so with the
 * same tolerance the pixels counted by one are those painted red by the other.
 */
#include "host/image_difference.h"

#include <cstdlib>

namespace vantor::host {

namespace {

int largest_channel_difference(const std::uint8_t* a, const std::uint8_t* b) {
    int largest = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const int difference = std::abs(int{a[channel]} - int{b[channel]});
        if (difference > largest) largest = difference;
    }
    return largest;
}

}  // namespace

ImageDifference compare_images(const std::vector<std::uint8_t>& actual,
                               const std::vector<std::uint8_t>& expected, int tolerance) {
    ImageDifference difference;
    // Stops at the end of the shorter buffer, so no read passes either end.
    for (std::size_t at = 0; at + 4 <= actual.size() && at + 4 <= expected.size(); at += 4) {
        const int largest = largest_channel_difference(&actual[at], &expected[at]);
        // Strictly greater: with tolerance 2 a difference of 2 passes and 3 counts.
        if (largest > tolerance) ++difference.differing;
        if (largest > difference.largest) difference.largest = largest;
    }
    return difference;
}

std::vector<std::uint8_t> difference_image(const std::vector<std::uint8_t>& actual,
                                           const std::vector<std::uint8_t>& expected,
                                           int tolerance) {
    std::vector<std::uint8_t> image(actual.size());
    for (std::size_t at = 0; at + 4 <= actual.size() && at + 4 <= expected.size(); at += 4) {
        std::uint8_t* out = &image[at];
        if (largest_channel_difference(&actual[at], &expected[at]) > tolerance) {
            out[0] = 255;
            out[1] = 0;
            out[2] = 0;
        } else {
            // Rec. 601 luma, in 8-bit fixed point.
            const int luma = (77 * actual[at] + 150 * actual[at + 1] + 29 * actual[at + 2]) >> 8;
            // The weights 77, 150 and 29 add up to 256, so white stays 255 after the shift and
            // comes out as 85.
            out[0] = out[1] = out[2] = static_cast<std::uint8_t>(luma / 3);
        }
        out[3] = 255;
    }
    return image;
}

}  // namespace vantor::host
