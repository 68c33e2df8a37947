// Constant lookups through two hash indexes built at compile time from the ordered table. Names
// are unique, and the value index keeps the first row of each value, so both answer exactly
// what a walk of the table in order would.
#include <array>
#include <bit>
#include <cstring>

#include "constants/constant_cache.h"
#include "constants/constant_table.h"
#include "constants/constants.h"

namespace vantor {
namespace {

constexpr std::size_t index_slots = 2048;  // a power of two, well above twice the row count
constexpr std::uint16_t empty_slot = 0xFFFF;

// Bytes [0, count) of `bytes` as a little-endian number; count is at most 8.
constexpr std::uint64_t load_bytes(const char* bytes, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        if (!std::is_constant_evaluated() && count == 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, 8);
            return word;
        }
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

// Hashes a name by its length and its first and last eight bytes, so a lookup costs the same
// whatever the name; names sharing all three only cost a probe more.
constexpr std::uint32_t hash_name(const char* bytes, std::size_t length) {
    const std::size_t edge = length < 8 ? length : 8;
    const std::uint64_t head = load_bytes(bytes, edge);
    const std::uint64_t tail = load_bytes(bytes + length - edge, edge);
    std::uint64_t hash = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::uint32_t>(hash >> 32);
}

constexpr std::uint32_t hash_value(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352du;
    value ^= value >> 15;
    return value;
}

constexpr std::size_t name_length(const char* name) {
    std::size_t length = 0;
    while (name[length] != '\0') ++length;
    return length;
}

struct NameSlot {
    std::uint16_t row = empty_slot;
    std::uint16_t length = 0;
};

constexpr std::array<NameSlot, index_slots> build_name_index() {
    std::array<NameSlot, index_slots> slots{};
    for (std::size_t row = 0; row < constant_count; ++row) {
        const char* name = constant_table[row].name;
        const std::size_t length = name_length(name);
        std::size_t slot = hash_name(name, length) & (index_slots - 1);
        while (slots[slot].row != empty_slot) slot = (slot + 1) & (index_slots - 1);
        slots[slot] = {static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(length)};
    }
    return slots;
}

// A slot of the value index holds the value beside its row, so a probe reads one slot only.
struct ValueSlot {
    std::uint32_t value = 0;
    std::uint16_t row = empty_slot;
};

constexpr std::array<ValueSlot, index_slots> build_value_index() {
    std::array<ValueSlot, index_slots> slots{};
    for (std::size_t row = 0; row < constant_count; ++row) {
        const std::uint32_t value = constant_table[row].value;
        std::size_t slot = hash_value(value) & (index_slots - 1);
        bool seen = false;
        while (slots[slot].row != empty_slot) {
            if (slots[slot].value == value) {
                seen = true;  // an earlier row holds this value and keeps it
                break;
            }
            slot = (slot + 1) & (index_slots - 1);
        }
        if (!seen) slots[slot] = {value, static_cast<std::uint16_t>(row)};
    }
    return slots;
}

constexpr auto name_index = build_name_index();
constexpr auto value_index = build_value_index();

// The row whose name is exactly the token, or -1.
int find_name(const char* token, std::size_t length) {
    std::size_t slot = hash_name(token, length) & (index_slots - 1);
    for (;;) {
        const NameSlot entry = name_index[slot];
        if (entry.row == empty_slot) return -1;
        if (entry.length == length &&
            std::memcmp(constant_table[entry.row].name, token, length) == 0) {
            return entry.row;
        }
        slot = (slot + 1) & (index_slots - 1);
    }
}

// Calls visit(row, start, length) for each comma-separated token of the text up to its first
// NUL, in order, with the row of the name it is (-1 for none), until visit returns false.
template <typename Visit>
void visit_tokens(const char* text, std::size_t length, Visit visit) {
    if (const void* nul = std::memchr(text, '\0', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    }
    std::size_t start = 0;
    std::size_t scan_from = 0;
    for (;;) {
        // The comma scan of every token but the first starts at its second character, so a
        // comma right after a comma belongs to the token that follows.
        const std::size_t from = start + scan_from < length ? start + scan_from : length;
        const void* comma = std::memchr(text + from, ',', length - from);
        const std::size_t end =
            comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - text) : length;
        if (!visit(find_name(text + start, end - start), start, end - start) || !comma) return;
        start = end + 1;
        scan_from = 1;
    }
}

}  // namespace

std::uint32_t parse_constant_text(const char* text, std::size_t length) {
    std::uint32_t bits = 0;
    int last_row = -1;
    visit_tokens(text, length, [&](int row, std::size_t, std::size_t) {
        if (row >= 0) bits |= constant_table[row].value;
        last_row = row;
        return true;
    });
    // Bits of 0 are an error unless the last token is a name (of value 0).
    return bits != 0 || last_row >= 0 ? bits : CONSTANT_ERROR;
}

bool find_unknown_name(const char* text, std::size_t length, std::size_t* start,
                       std::size_t* token_length) {
    bool found = false;
    visit_tokens(text, length, [&](int row, std::size_t token_start, std::size_t token_bytes) {
        if (row >= 0) return true;
        *start = token_start;
        *token_length = token_bytes;
        found = true;
        return false;
    });
    return found;
}

std::uint32_t parse_constant(lua_State* L, int index) {
    std::size_t length;  // set wherever a string is returned
    const char* text = lua_tolstring(L, index, &length);
    return text != nullptr ? parse_argument_text(text, length) : CONSTANT_ERROR;
}

int constant_row(std::uint32_t value) {
    std::size_t slot = hash_value(value) & (index_slots - 1);
    for (;;) {
        const ValueSlot entry = value_index[slot];
        if (entry.row == empty_slot) return -1;
        if (entry.value == value) return entry.row;
        slot = (slot + 1) & (index_slots - 1);
    }
}

const char* constant_name(std::uint32_t value) {
    const int row = constant_row(value);
    return row >= 0 ? constant_table[row].name : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The cache

CacheSlot constant_cache[cache_slots];

std::uint32_t parse_and_remember(const char* text, std::size_t length) {
    const std::uint32_t value = parse_constant_text(text, length);
    if (length == 0 || length > cached_length_limit) return value;
    CacheSlot& slot = cache_slot(text);
    std::uint64_t sequence = slot.sequence.load(std::memory_order_relaxed);
    if ((sequence & 1) != 0 ||
        !slot.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_relaxed)) {
        return value;
    }
    constexpr auto release = std::memory_order_release;
    slot.text.store(text, release);
    slot.length_and_value.store(length_and_value(length, value), release);
    for (std::size_t i = 0, n = word_count(length); i < n; ++i) {
        slot.words[i].store(text_word(text, length, i), release);
    }
    slot.sequence.store(sequence + 2, std::memory_order_release);
    return value;
}

// The name table is the running function's environment. An environment is always a table (Lua
// and its debug library set no other), so it is read without a check: a script that gives a
// function another one through debug.setfenv gets what that table holds, and nothing worse.
void push_constant_name(lua_State* L, std::uint32_t value) {
    const int row = constant_row(value);
    if (row < 0) {
        lua_pushnil(L);
    } else {
        lua_rawgeti(L, LUA_ENVIRONINDEX, row + 1);
    }
}

constexpr int row_of_name(const char* name) {
    for (std::size_t row = 0; row < constant_count; ++row) {
        const char* candidate = constant_table[row].name;
        std::size_t i = 0;
        while (candidate[i] != '\0' && candidate[i] == name[i]) ++i;
        if (candidate[i] == name[i]) return static_cast<int>(row);
    }
    return -1;
}

void push_error_name(lua_State* L, std::uint32_t code) {
    // NO_ERROR shares its value with POINTS, the first name of 0.
    constexpr int no_error_row = row_of_name("NO_ERROR");
    static_assert(no_error_row >= 0);
    if (code == 0) {
        lua_rawgeti(L, LUA_ENVIRONINDEX, no_error_row + 1);
    } else {
        push_constant_name(L, code);
    }
}

// Every name is made once, when the table is: a query then pushes a string Lua already has, with
// no length to count and nothing to intern.
void push_constant_names(lua_State* L) {
    lua_createtable(L, static_cast<int>(constant_count), 0);
    for (std::size_t row = 0; row < constant_count; ++row) {
        lua_pushstring(L, constant_table[row].name);
        lua_rawseti(L, -2, static_cast<int>(row + 1));
    }
}

}  // namespace vantor
