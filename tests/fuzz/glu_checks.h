// What a vantor.glu call is checked against: the GL state it must leave as it found it, whether
// it returned or raised, and the errors it may raise.
#pragma once

#include <string>

namespace vantor::fuzz {

struct GluState {
    int client_attrib_depth = 0;
    int attrib_depth = 0;
    int unpack[6] = {};  // swap bytes, LSB first, row length, skip rows, skip pixels, alignment
    int polygon_mode[2] = {};

    // Reads the current context (outside Begin and End).
    static GluState read();
    // What differs in `after`, as "NAME was A, is B; ..." ("" if nothing).
    std::string changes_to(const GluState& after) const;
};

// Whether `message` is glu's argument error of the function, or one of the gl functions' own
// two messages (raised by a gl call glu made).
bool is_glu_error(const std::string& message, const std::string& function);

}  // namespace vantor::fuzz
