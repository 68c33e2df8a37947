#include "tests/fuzz/joined_values.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

#include "constants/constant_table.h"

namespace vantor::fuzz {

AcceptedValues probe_accepted_values() {
    AcceptedValues accepted;
    while (glGetError() != GL_NO_ERROR) {
    }
    for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
        const GLboolean on = glIsEnabled(value);
        if (glGetError() != GL_INVALID_ENUM) {
            accepted.capabilities.push_back(value);
            if (on == GL_TRUE) accepted.initially_enabled.push_back(value);
        }
        // Every pixel-store value of a new context is 0 but the alignments, which refuse 0: what
        // GL answers afterwards is the value of a new context. (glGetIntegerv is asked only
        // then: Mesa 22.3 crashes on some values it is not asked for here.)
        glPixelStorei(value, 0);
        if (glGetError() != GL_INVALID_ENUM) {
            GLint current = 0;
            glGetIntegerv(value, &current);
            glGetError();
            accepted.pixel_store.push_back(value);
            accepted.pixel_store_defaults.push_back(current);
        }
        glEnableClientState(value);
        if (glGetError() != GL_INVALID_ENUM) {
            accepted.client_states.push_back(value);
            glDisableClientState(value);
            glGetError();
        }
    }
    accepted.probed = true;
    return accepted;
}

void restore_accepted_values(const AcceptedValues& accepted) {
    const auto& on = accepted.initially_enabled;
    for (const std::uint32_t capability : accepted.capabilities) {
        if (std::find(on.begin(), on.end(), capability) != on.end()) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    }
    for (const std::uint32_t array : accepted.client_states) glDisableClientState(array);
    for (std::size_t i = 0; i < accepted.pixel_store.size(); ++i) {
        glPixelStorei(accepted.pixel_store[i], accepted.pixel_store_defaults[i]);
    }
    while (glGetError() != GL_NO_ERROR) {
    }
}

bool has_constant_name(std::uint32_t value) {
    for (std::size_t i = 0; i < constant_count; ++i) {
        if (constant_table[i].value == value) return true;
    }
    return false;
}

Value joined_name(Random& random, std::uint32_t value) {
    std::vector<const char*> names;
    if (value == 0) return Value::of_string("FALSE");
    // Names whose bits all lie within the value, a few picked at random, then one name per bit
    // still missing (the attribute bits name every bit of 0..0xFFFF).
    std::vector<const ConstantEntry*> within;
    for (std::size_t i = 0; i < constant_count; ++i) {
        const std::uint32_t v = constant_table[i].value;
        if (v != 0 && (v & ~value) == 0) within.push_back(&constant_table[i]);
    }
    std::uint32_t missing = value;
    for (int tries = static_cast<int>(random.below(4)); tries > 0 && !within.empty(); --tries) {
        const ConstantEntry* entry = random.pick(within);
        if ((entry->value & missing) == 0) continue;
        names.push_back(entry->name);
        missing &= ~entry->value;
    }
    for (std::uint32_t bit = 1; missing != 0 && bit != 0; bit <<= 1) {
        if ((missing & bit) == 0) continue;
        for (std::size_t i = 0; i < constant_count; ++i) {
            if (constant_table[i].value == bit) {
                names.push_back(constant_table[i].name);
                break;
            }
        }
        missing &= ~bit;
    }
    // Order does not matter to the OR.
    for (std::size_t i = names.size(); i > 1; --i) std::swap(names[i - 1], names[random.below(i)]);
    std::string text;
    for (const char* name : names) {
        if (!text.empty()) text += ',';
        text += name;
    }
    return Value::of_string(text);
}

std::uint32_t pick_odd_value(Random& random, const std::vector<std::uint32_t>& accepted) {
    const double roll = random.unit();
    if (!accepted.empty() && roll < 0.6) {
        // Ten tries for one that has no name.
        for (int i = 0; i < 10; ++i) {
            const std::uint32_t value = random.pick(accepted);
            if (!has_constant_name(value) || (i == 9)) return value;
        }
    }
    if (!accepted.empty() && roll < 0.8) return random.pick(accepted);
    return static_cast<std::uint32_t>(random.below(0x10000));
}

}  // namespace vantor::fuzz
