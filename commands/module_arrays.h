// What the vertex-array and the selection and feedback commands share: the selection and
// feedback buffers the module holds (read back by GetPointer), and the hooks of the commands
// that open primitives or change client-array state.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

#include "module/conventions.h"

namespace vantor {

// An array the module holds for GL, as GL's pointer to it and its number of values.
struct HeldValues {
    const void* data = nullptr;
    std::size_t count = 0;
};

// The selection buffer (32-bit unsigned values) and the feedback buffer (floats) GL was last
// handed and accepted; empty before the first accepted call.
HeldValues held_select_buffer();
HeldValues held_feedback_buffer();

// The GL calls of the gl functions that open and close a primitive or may change which client
// arrays GL reads. Between Begin and End GL answers no query, so what the enabled arrays hold is
// read at a glBegin, for ArrayElement to check against, and kept for later primitives until a
// call that may change client-array state makes it stale: the pointer commands, enabling or
// disabling an array (as a client state or as a capability of glEnable), popping either
// attribute stack, and running display lists (a list can hold glEnable of an array).
void begin_primitive(GLenum mode);
void end_primitive();
void enable_client_state(GLenum array);
void disable_client_state(GLenum array);
void pop_client_attrib();
void enable_capability(GLenum capability);
void disable_capability(GLenum capability);
void pop_attrib();
void call_list(GLuint list);
void call_lists(GLsizei count, const GLfloat* lists);

}  // namespace vantor
