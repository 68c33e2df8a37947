// The GL calls through which the primitive, enable, attribute-stack and display-list commands
// keep the vertex-array commands' knowledge of the enabled client arrays current.
#pragma once

#include <GL/gl.h>

#include "commands/context_state.h"

namespace vantor {

// The GL calls of the gl functions that open and close a primitive or may change which client
// arrays GL reads. Between Begin and End GL answers no query, so what the enabled arrays hold is
// read at a glBegin, for ArrayElement to check against, and kept in the context's state for later
// primitives until a call that may change client-array state makes it stale: the pointer
// commands, enabling or disabling an array (as a client state or as a capability of glEnable),
// popping either attribute stack, and running display lists (a list can hold glEnable of an
// array); starting or ending a list makes it stale too, since the reading says whether one is
// being compiled.

// Takes the reading of the enabled arrays (where GL answers queries).
void read_arrays_for_primitive(ContextState& state);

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

// Mesa 22.3 crashes playing a display list back in FEEDBACK or SELECT mode where one of its
// vertex lists holds several primitives of some sequences of modes (three whose modes change,
// line loops). So each primitive a gl function compiles into a list is followed by a
// glCallLists of no names, which compiles to nothing but ends Mesa's vertex list: each then holds
// one primitive.
inline void close_compiled_primitive() {
    if (!compiling_list()) return;
    constexpr GLubyte no_names[1] = {};
    glCallLists(0, GL_UNSIGNED_BYTE, no_names);
}

inline void begin_primitive(GLenum mode) {
    ContextState& state = current_context_state();
    if (!state.arrays_known) {
        read_arrays_for_primitive(state);
        state.compiling = state.arrays_known && compiling_list();
    }
    state.primitive_open = true;
    glBegin(mode);
}
// The record this thread used last is the one its Begin found, unless another context was made
// current since; that context's record is bound anew at its next lookup, which closes its
// primitive flag, so End need not look the context up.
inline void end_primitive() {
    if (ContextState* state = context_lookup::thread_cache.state) state->primitive_open = false;
    glEnd();
    close_compiled_primitive();
}
inline void enable_capability(GLenum capability) {
    if (is_client_array_capability(capability)) {
        current_context_state().arrays_known = false;
        capability = enableable(capability);
    }
    glEnable(capability);
}
inline void disable_capability(GLenum capability) {
    if (is_client_array_capability(capability)) current_context_state().arrays_known = false;
    glDisable(capability);
}
void enable_client_state(GLenum array);
void disable_client_state(GLenum array);
void pop_client_attrib();
void pop_attrib();
inline void new_list(GLuint list, GLenum mode) {
    current_context_state().arrays_known = false;
    glNewList(list, mode);
}
inline void end_list() {
    ContextState& state = current_context_state();
    state.arrays_known = false;
    state.compiling = false;
    glEndList();
}
void call_list(GLuint list);
void call_lists(GLsizei count, const GLfloat* lists);

}  // namespace vantor
