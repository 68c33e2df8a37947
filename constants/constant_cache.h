// The cache of constant strings: the value of each string a script passes, found again by the
// address of its bytes, as lua_tolstring gives them, and checked against the bytes themselves.
//
// One process-wide table of slots serves every Lua state and thread. A hit needs the same
// address, length and bytes, so a slot left by a string long collected, or by another state,
// can only miss; the result is always what parse_constant_text gives. Each slot is a seqlock:
// its sequence number is odd while a writer fills it, and a reader that sees the number odd or
// changed takes a miss, so threads may read while one writes. Strings longer than
// cached_length_limit are parsed every time.
//
// Name strings for query results are made once per state, in a table that the gl functions
// share as their environment (keys: rows of the constant table, from 1).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <lua.hpp>

#include "constants/constants.h"

namespace vantor {

inline constexpr std::size_t cache_slots = 256;
inline constexpr std::size_t cached_length_limit = 40;
inline constexpr std::size_t cached_words = cached_length_limit / 8;

struct alignas(64) CacheSlot {
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<const char*> text{nullptr};
    std::atomic<std::uint64_t> length_and_value{0};  // the length in the high half
    // The bytes, eight to a word; the last word ends at the last byte.
    std::atomic<std::uint64_t> words[cached_words] = {};
};

extern CacheSlot constant_cache[cache_slots];

inline CacheSlot& cache_slot(const char* text) {
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    return constant_cache[(address * 0x9E3779B97F4A7C15ull) >> 56];
}
static_assert(cache_slots == 256, "cache_slot takes the top eight bits of the product");

// Up to eight bytes at `at` as one word.
inline std::uint64_t load_word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}
inline std::uint32_t load_half(const char* at) {
    std::uint32_t half;
    std::memcpy(&half, at, 4);
    return half;
}

// The words that stand for the `length` bytes at `text` (1 <= length <= cached_length_limit),
// all read within them: the first eight bytes, the last eight, and those at 8, 16, 24 before
// the last eight; fewer than eight bytes make one word. With the length they fix every byte.
inline std::size_t word_count(std::size_t length) {
    return length <= 16 ? (length < 8 ? 1 : 2) : 2 + (length - 9) / 8;
}
inline std::uint64_t text_word(const char* text, std::size_t length, std::size_t i) {
    if (length >= 8) {
        if (i == 0) return load_word(text);
        if (i == 1) return load_word(text + length - 8);
        return load_word(text + 8 * (i - 1));
    }
    const auto byte = [text](std::size_t k) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(text[k]));
    };
    if (length >= 4) return load_half(text) | std::uint64_t{load_half(text + length - 4)} << 32;
    return byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16;
}

inline std::uint64_t length_and_value(std::size_t length, std::uint32_t value) {
    return std::uint64_t{length} << 32 | value;
}

// The cached value of the `length` bytes at `text`; false on a miss.
[[gnu::always_inline]] inline bool cached_value(const char* text, std::size_t length,
                                                std::uint32_t& value) {
    if (length - 1 >= cached_length_limit) return false;  // also for 0
    const CacheSlot& slot = cache_slot(text);
    // Every field is read with acquire and written with release: a field a writer stored makes its
    // odd sequence number visible to the last read, which then differs.
    constexpr auto acquire = std::memory_order_acquire;
    const std::uint64_t before = slot.sequence.load(acquire);
    if (slot.text.load(acquire) != text) return false;
    const std::uint64_t found = slot.length_and_value.load(acquire);
    if ((found >> 32) != length || (before & 1) != 0) return false;
    // The first two words written out: one loop over word_count costs a hit a third more.
    if (length < 8) {
        if (slot.words[0].load(acquire) != text_word(text, length, 0)) return false;
    } else {
        if (slot.words[0].load(acquire) != load_word(text) ||
            slot.words[1].load(acquire) != load_word(text + length - 8)) {
            return false;
        }
        for (std::size_t i = 2, n = word_count(length); i < n; ++i) {
            if (slot.words[i].load(acquire) != text_word(text, length, i)) return false;
        }
    }
    if (slot.sequence.load(std::memory_order_relaxed) != before) return false;
    value = static_cast<std::uint32_t>(found);
    return true;
}

// Parses the bytes and remembers the value in their slot, unless another thread is writing it.
[[gnu::noinline]] std::uint32_t parse_and_remember(const char* text, std::size_t length);

// As parse_constant_text, through the cache: what read_constant (module/conventions.h) gives.
[[gnu::always_inline]] inline std::uint32_t parse_argument_text(const char* text,
                                                                std::size_t length) {
    std::uint32_t value;
    return cached_value(text, length, value) ? value : parse_and_remember(text, length);
}

// Pushes the first name in table order that carries `value`, or nil, from the running
// function's environment, which must be the name table.
void push_constant_name(lua_State* L, std::uint32_t value);

// As push_constant_name for an error code of glGetError: NO_ERROR for 0.
void push_error_name(lua_State* L, std::uint32_t code);

// Pushes the environment of the gl functions of a new state, its name table; may raise a memory
// error.
void push_constant_names(lua_State* L);

}  // namespace vantor
