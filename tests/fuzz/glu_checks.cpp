#include "tests/fuzz/glu_checks.h"

#include <GL/gl.h>

namespace vantor::fuzz {

namespace {

constexpr GLenum unpack_names[] = {GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST,
                                   GL_UNPACK_ROW_LENGTH,  GL_UNPACK_SKIP_ROWS,
                                   GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
constexpr const char* unpack_texts[] = {"UNPACK_SWAP_BYTES",  "UNPACK_LSB_FIRST",
                                        "UNPACK_ROW_LENGTH",  "UNPACK_SKIP_ROWS",
                                        "UNPACK_SKIP_PIXELS", "UNPACK_ALIGNMENT"};

int get_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void compare(std::string& text, const char* name, int before, int after) {
    if (before == after) return;
    text += (text.empty() ? "" : "; ") + std::string(name) + " " + std::to_string(after) +
            " (it was " + std::to_string(before) + ")";
}

}  // namespace

GluState GluState::read() {
    GluState state;
    state.client_attrib_depth = get_integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
    state.attrib_depth = get_integer(GL_ATTRIB_STACK_DEPTH);
    for (std::size_t i = 0; i < std::size(unpack_names); ++i) {
        state.unpack[i] = get_integer(unpack_names[i]);
    }
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    state.polygon_mode[0] = modes[0];
    state.polygon_mode[1] = modes[1];
    while (glGetError() != GL_NO_ERROR) {
    }
    return state;
}

std::string GluState::changes_to(const GluState& after) const {
    std::string text;
    compare(text, "CLIENT_ATTRIB_STACK_DEPTH", client_attrib_depth, after.client_attrib_depth);
    compare(text, "ATTRIB_STACK_DEPTH", attrib_depth, after.attrib_depth);
    for (std::size_t i = 0; i < std::size(unpack_texts); ++i) {
        compare(text, unpack_texts[i], unpack[i], after.unpack[i]);
    }
    compare(text, "POLYGON_MODE (front)", polygon_mode[0], after.polygon_mode[0]);
    compare(text, "POLYGON_MODE (back)", polygon_mode[1], after.polygon_mode[1]);
    return text;
}

bool is_glu_error(const std::string& message, const std::string& function) {
    return message.find("incorrect argument to function 'glu." + function + "'") !=
               std::string::npos ||
           message.find("incorrect argument to function 'gl.") != std::string::npos ||
           message.find("incorrect string argument to function 'gl.") != std::string::npos;
}

}  // namespace vantor::fuzz
