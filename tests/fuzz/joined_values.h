// Values beyond the constant names: comma-joined names whose OR is any value of 0..0xFFFF (the
// library ORs the names of a comma list), and the values GL takes where the enable calls and
// PixelStore read a name, many of them named by no constant of the table.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fuzz/lua_value.h"
#include "tests/fuzz/random.h"

namespace vantor::fuzz {

struct AcceptedValues {
    std::vector<std::uint32_t> capabilities;         // glIsEnabled raises no INVALID_ENUM
    std::vector<std::uint32_t> initially_enabled;    // those of them a new context has on
    std::vector<std::uint32_t> client_states;        // glEnableClientState raises none
    std::vector<std::uint32_t> pixel_store;          // glPixelStorei raises none
    std::vector<std::int32_t> pixel_store_defaults;  // their values in a new context
    bool probed = false;
};

// Asks the current context, as a new context has it, for every value of 0..0xFFFF; each
// pixel-store value is set to what it was, and each client state enabled is disabled again.
AcceptedValues probe_accepted_values();

// Puts the values found back as a new context has them: capabilities, client states, pixel store.
void restore_accepted_values(const AcceptedValues& accepted);

// Whether some name of the constant table has the value.
bool has_constant_name(std::uint32_t value);

// A comma list of names whose OR is `value` (value <= 0xFFFF).
Value joined_name(Random& random, std::uint32_t value);

// A value for an enable call or PixelStore: mostly one GL takes that has no name, else one it
// takes, else any of 0..0xFFFF.
std::uint32_t pick_odd_value(Random& random, const std::vector<std::uint32_t>& accepted);

}  // namespace vantor::fuzz
