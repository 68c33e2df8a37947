// Selection and feedback: the buffers GL writes hit records and feedback values into, the render
// mode, and the name stack.
//
// GL writes into its selection (feedback) buffer long after the call that handed it over, so the
// module holds, in the current context's state, the array that context's GL was last given and
// accepted. A new array replaces it only once GL has
// taken the new one: GL refuses a new buffer while its render mode is SELECT (FEEDBACK), for a
// negative size or an unknown feedback type, and between Begin and End, and then goes on writing
// into the one it has. Whether GL took the new array is asked of GL itself (glGetPointerv) after
// the call, before anything is released.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "commands/context_state.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor {
namespace {

// What glGetPointerv leaves in place when GL answers no query (between Begin and End).
char unanswered_mark;

// Hands GL a new zeroed array of max(size, 0) values through `hand`, keeps whichever array GL
// points at afterwards, and returns the table of the new array's values. The table is made
// first and the array next; when either cannot be had, the argument error is raised with
// nothing handed to GL and nothing held. The context's state is found after the table is made,
// whose collection step may run any finalizer, so that it is the state of the context GL uses.
template <FunctionName Name, typename T, GLenum PointerName, HeldArray ContextState::*Held,
          typename Hand>
int replace_buffer(lua_State* L, GLint size, Hand hand) {
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) : 0;
    if (!try_new_result_table(L, count)) argument_error<Name>(L);
    // At least one value, so that the new array has an address of its own even for size 0.
    auto* fresh = static_cast<T*>(std::calloc(std::max<std::size_t>(count, 1), sizeof(T)));
    if (fresh == nullptr) argument_error<Name>(L);
    ContextState& state = current_context_state();
    if (!state.can_hold && state.has_context) {
        std::free(fresh);
        argument_error<Name>(L);
    }
    HeldArray& held = state.*Held;
    hand(fresh);
    void* pointer = &unanswered_mark;
    glGetPointerv(PointerName, &pointer);
    void* released = fresh;
    // With no context current GL points at nothing, so nothing is held.
    if (pointer == fresh) {
        released = held.data;
        held = {fresh, count};
    }
    fill_result_table(L, fresh, count);
    std::free(released);
    return 1;
}

}  // namespace

namespace gl {

int SelectBuffer(lua_State* L) {
    double number;
    if (!read_number(L, 1, number)) argument_error<"SelectBuffer">(L);
    const GLint size = to_int(number);
    return replace_buffer<"SelectBuffer", GLuint, GL_SELECTION_BUFFER_POINTER,
                          &ContextState::select_buffer>(
        L, size, [size](GLuint* array) { glSelectBuffer(size, array); });
}

int FeedbackBuffer(lua_State* L) {
    double number;
    std::uint32_t type;
    if (!read_number(L, 1, number) || !read_constant(L, 2, type)) {
        argument_error<"FeedbackBuffer">(L);
    }
    const GLint size = to_int(number);
    if (type == CONSTANT_ERROR) string_argument_error<"FeedbackBuffer">(L);
    return replace_buffer<"FeedbackBuffer", GLfloat, GL_FEEDBACK_BUFFER_POINTER,
                          &ContextState::feedback_buffer>(
        L, size, [size, type](GLfloat* array) { glFeedbackBuffer(size, type, array); });
}

// Returns GL's answer: the number of hit records (after SELECT) or of feedback values (after
// FEEDBACK), -1 where the buffer overflowed, 0 otherwise.
int RenderMode(lua_State* L) {
    std::uint32_t mode;
    if (!read_constant(L, 1, mode)) argument_error<"RenderMode">(L);
    if (mode == CONSTANT_ERROR) string_argument_error<"RenderMode">(L);
    lua_pushnumber(L, glRenderMode(mode));
    return 1;
}

int InitNames(lua_State* L) {
    return parameterless_command<glInitNames>(L);
}
int PopName(lua_State* L) {
    return parameterless_command<glPopName>(L);
}
int LoadName(lua_State* L) {
    return numbers_command<"LoadName", Wording::argument, glLoadName, AsUint>(L);
}
int PushName(lua_State* L) {
    return numbers_command<"PushName", Wording::argument, glPushName, AsUint>(L);
}
int PassThrough(lua_State* L) {
    return numbers_command<"PassThrough", Wording::string_argument, glPassThrough, AsFloat>(L);
}

}  // namespace gl
}  // namespace vantor
