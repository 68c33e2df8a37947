// Reading strings of binary digits as masks.
#include "commands/bit_strings.h"

#include <cstring>

namespace vantor {

// Cuts the length at the first NUL before the loop, because bit positions count down from it: 101
// sets bits 2 and 0, giving 5, and empty text gives 0.
std::uint32_t parse_bit_string(const char* text, std::size_t length) {
    const void* nul = std::memchr(text, '\0', length);
    if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    std::uint32_t mask = 0;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '0' && c != '1') continue;
        // Shifting a 32-bit value by 32 or more is undefined, so positions wrap: a leading 1 in 33
        // digits sets bit 0.
        if (c == '1') mask |= std::uint32_t{1} << ((length - 1 - digits) % 32);
        ++digits;
    }
    return mask;
}

}  // namespace vantor
