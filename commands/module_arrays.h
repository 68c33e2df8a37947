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
// attribute stack, and running display lists (a list can hold glEnable of an array); starting or
// ending a list makes it stale too, since the reading says whether one is being compiled.
struct PrimitiveState {
    bool open = false;          // a Begin of the module's has had no End yet
    bool arrays_known = false;  // the reading of the enabled arrays may be used
    bool compiling = false;     // GL was compiling a display list at that reading
};
extern PrimitiveState primitive_state;

// Takes the reading of the enabled arrays (where GL answers queries).
void read_arrays_for_primitive();

// The reading belongs to the context it was taken in. The module cannot see another context made
// current, so the gl table leaves this function in the Lua registry under context_changed_key,
// for the code that switches contexts (vantor.headless) to call after each switch.
inline constexpr char context_changed_key[] = "vantor.context_changed";
int forget_context_readings(lua_State* L);

// Arrays of later GL (or its extensions) that no gl function sets but that a comma-joined constant
// name can give; the module holds nothing for them.
inline constexpr GLenum fog_coord_array = 0x8457;
inline constexpr GLenum secondary_color_array = 0x845E;
inline constexpr GLenum point_size_array = 0x8B9C;

constexpr bool is_unheld_array(GLenum array) {
    return array == fog_coord_array || array == secondary_color_array || array == point_size_array;
}

// What glEnable and glEnableClientState are handed for `value`. GL would read an array the module
// holds nothing for from wherever its pointer is (Mesa: address 0, and it says the point-size
// array is off), so such an enable becomes GL_NONE, which GL refuses with INVALID_ENUM as it does
// any value it does not know. Disabling one is handed on.
constexpr GLenum enableable(GLenum value) {
    return is_unheld_array(value) ? GL_NONE : value;
}

// The capabilities through which glEnable enables a client array: the six of OpenGL 1.1 and the
// three above. The first comparison settles every capability below them, OpenGL 1.1's common ones.
constexpr bool is_client_array_capability(GLenum capability) {
    return capability >= GL_VERTEX_ARRAY &&
           (capability <= GL_EDGE_FLAG_ARRAY || capability == fog_coord_array ||
            capability == secondary_color_array || capability == point_size_array);
}

// Whether GL is compiling a display list.
inline bool compiling_list() {
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    return list != 0;
}

inline void begin_primitive(GLenum mode) {
    if (!primitive_state.arrays_known) {
        read_arrays_for_primitive();
        primitive_state.compiling = primitive_state.arrays_known && compiling_list();
    }
    primitive_state.open = true;
    glBegin(mode);
}
inline void end_primitive() {
    primitive_state.open = false;
    glEnd();
}
inline void enable_capability(GLenum capability) {
    if (is_client_array_capability(capability)) {
        primitive_state.arrays_known = false;
        capability = enableable(capability);
    }
    glEnable(capability);
}
inline void disable_capability(GLenum capability) {
    if (is_client_array_capability(capability)) primitive_state.arrays_known = false;
    glDisable(capability);
}
void enable_client_state(GLenum array);
void disable_client_state(GLenum array);
void pop_client_attrib();
void pop_attrib();
inline void new_list(GLuint list, GLenum mode) {
    primitive_state.arrays_known = false;
    glNewList(list, mode);
}
inline void end_list() {
    primitive_state.arrays_known = false;
    primitive_state.compiling = false;
    glEndList();
}
void call_list(GLuint list);
void call_lists(GLsizei count, const GLfloat* lists);

}  // namespace vantor
