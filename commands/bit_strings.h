// Masks and patterns written as strings of binary digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// The value of a string of binary digits, first digit most significant, read up to the first
// NUL of its `length` bytes. Each '1' sets the bit whose position is the number of characters
// after it (any character counts, wrapping mod 32); other characters set nothing.
std::uint32_t parse_bit_string(const char* text, std::size_t length);

}  // namespace vantor
