// Client-side vertex arrays: the pointer commands, which build an array from a Lua table and hand
// it to GL; the drawing commands, which make GL read the enabled arrays; and GetPointer.
//
// GL keeps only the address of a client array and reads it at every later draw, so these arrays
// outlive the call that builds them. For each kind the module holds the arrays the current
// context's GL may still point at (its ContextState), and never lets GL read past them:
//
// - A pointer call builds its new array completely, hands it to GL and asks GL (glGetPointerv)
//   whether GL now points at it. If so the module holds it; if GL refused it (a size GL does not
//   accept, a call between Begin and End) it is released and nothing else changes.
// - GL's client-attribute stack can restore an older pointer at any PopClientAttrib, which the
//   module does not see. While that stack holds anything (GL_CLIENT_ATTRIB_STACK_DEPTH > 0) a
//   pushed state may point at any array the module held since the stack was last empty, so none
//   is released. Whenever one of these commands finds the stack empty, only the arrays GL's
//   pointers reach can be read any more: the others are released then. So with nothing pushed
//   the module holds at most one array per kind, and memory stays flat however often the
//   pointer commands run.
// - Every check works from what GL answers at the time of the call (which arrays are enabled,
//   where each pointer is, the size of each element) and the values the module holds at that
//   address; an address the module holds nothing at (a pointer GL was given by someone else)
//   holds no values.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands/client_array_hooks.h"
#include "commands/context_state.h"
#include "commands/gl_extensions.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {
namespace {

enum Kind { vertex, normal, color, index, texture_coord, edge_flag, kind_count };
static_assert(kind_count == client_array_kinds);

struct KindInfo {
    GLenum array;      // the client state that enables it
    GLenum pointer;    // its name for glGetPointerv
    GLenum size_name;  // the query of its values per element, or 0 where GL fixes them
    GLint fixed_size;
};

constexpr KindInfo kinds[kind_count] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, 0},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, 0, 3},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, 0},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER, 0, 1},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE, 0},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER, 0, 1},
};

// ---------------------------------------------------------------------------------------------
// Asking GL

// What glGetPointerv leaves in place when GL answers no query (between Begin and End).
char unanswered_mark;
void* const unanswered = &unanswered_mark;

void* gl_pointer(GLenum name) {
    void* pointer = unanswered;
    glGetPointerv(name, &pointer);
    return pointer;
}

// GL_CLIENT_ATTRIB_STACK_DEPTH, or -1 when GL answers no query. Between Begin and End GL answers
// none and records GL_INVALID_OPERATION; this is the first query every check makes, so that
// nothing else is asked then.
GLint client_stack_depth() {
    GLint depth = -1;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    return depth;
}

// ---------------------------------------------------------------------------------------------
// The held arrays

const HeldArray* find_held(const ContextState& state, Kind kind, const void* pointer) {
    const HeldArrays& held = state.client_arrays[kind];
    for (std::size_t i = 0; i < held.count; ++i) {
        if (held.items[i].data == pointer) return &held.items[i];
    }
    return nullptr;
}

std::size_t held_values(const ContextState& state, Kind kind, const void* pointer) {
    const HeldArray* array = find_held(state, kind, pointer);
    return array != nullptr ? array->values : 0;
}

// Makes room for one more held array of the kind; false when it cannot be had.
bool reserve_held(ContextState& state, Kind kind) {
    HeldArrays& held = state.client_arrays[kind];
    if (held.count < held.capacity) return true;
    const std::size_t capacity = held.capacity == 0 ? 2 : held.capacity * 2;
    std::size_t bytes = 0;
    if (!checked_bytes(capacity, sizeof(HeldArray), bytes)) return false;
    auto* items = static_cast<HeldArray*>(std::realloc(held.items, bytes));
    if (items == nullptr) return false;
    held.items = items;
    held.capacity = capacity;
    return true;
}

// With the client-attribute stack empty: releases every held array GL's pointers do not reach.
void release_unreachable(ContextState& state, void* const (&pointers)[kind_count]) {
    for (int k = 0; k < kind_count; ++k) {
        HeldArrays& held = state.client_arrays[k];
        std::size_t kept = 0;
        for (std::size_t i = 0; i < held.count; ++i) {
            if (held.items[i].data == pointers[k]) {
                held.items[kept++] = held.items[i];
            } else {
                std::free(held.items[i].data);
            }
        }
        held.count = kept;
    }
}

void read_pointers(void* (&pointers)[kind_count]) {
    for (int k = 0; k < kind_count; ++k) pointers[k] = gl_pointer(kinds[k].pointer);
}

// Releases what no pointer can reach when nothing is pushed; false when GL answers no query.
bool settle_held_arrays(ContextState& state) {
    const GLint depth = client_stack_depth();
    if (depth < 0) return false;
    if (depth == 0) {
        void* pointers[kind_count];
        read_pointers(pointers);
        release_unreachable(state, pointers);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// What a draw may read

// Asks GL which arrays are enabled and where they point; false when GL answers no query. The
// texture-coordinate array is the client-active unit's, the only one no gl function changes.
bool readable_elements(ContextState& state, ReadableElements& result) {
    result = ReadableElements{};
    const GLint depth = client_stack_depth();
    if (depth < 0) return false;
    void* pointers[kind_count];
    read_pointers(pointers);
    if (depth == 0) release_unreachable(state, pointers);
    // While a list is being compiled, Mesa can report an array as disabled that its draws go on
    // reading (after a primitive and a draw compiled into the list): every array GL points at
    // counts then.
    const bool compiling = compiling_list();
    for (int k = 0; k < kind_count; ++k) {
        const bool enabled = glIsEnabled(kinds[k].array);
        if (k == vertex && enabled) result.vertices_enabled = true;
        if (!enabled && !(compiling && pointers[k] != nullptr)) continue;
        GLint size = kinds[k].fixed_size;
        if (kinds[k].size_name != 0) glGetIntegerv(kinds[k].size_name, &size);
        const std::size_t values = held_values(state, static_cast<Kind>(k), pointers[k]);
        // A size that counts no values (0 or less) makes no element whole.
        const std::size_t per_element = size > 0 ? static_cast<std::size_t>(size) : SIZE_MAX;
        const auto elements =
            static_cast<std::int64_t>(std::min<std::size_t>(values / per_element, INT64_MAX));
        result.any_enabled = true;
        result.readable = std::min(result.readable, elements);
    }
    // Asked only where GL knows them, so that the question records no error.
    const bool known = version_1_4();
    const bool fog_coords_enabled =
        (known || has_extension("GL_EXT_fog_coord")) && glIsEnabled(fog_coord_array);
    const bool secondary_colors_enabled =
        (known || has_extension("GL_EXT_secondary_color")) && glIsEnabled(secondary_color_array);
    if (fog_coords_enabled || secondary_colors_enabled) {
        result.any_enabled = true;
        result.readable = 0;
    }
    return true;
}

// What ArrayElement checks against while a primitive the module opened is open (the context's
// primitive_arrays): GL answers no query between Begin and End, and client-array state cannot
// change there, so the enabled arrays are read at glBegin. The reading is kept for later
// primitives, so that immediate mode asks GL nothing, until a call that may change client-array
// state makes it stale (the hooks of commands/client_array_hooks.h: pointers, client states, array
// capabilities, either attribute stack's pop, display lists) or the context is newly current on
// the thread; the next Begin then reads again. Arrays changed behind the module by the host's own
// GL calls in the same context are not seen.

// ---------------------------------------------------------------------------------------------
// Building arrays. They are handed to GL and outlive the call, so they always come from the
// heap; an array of no values still gets an address of its own.

template <typename T>
T* allocate_values(std::size_t count) {
    std::size_t bytes = 0;
    if (!checked_bytes(std::max<std::size_t>(count, 1), sizeof(T), bytes)) return nullptr;
    return static_cast<T*>(std::malloc(bytes));
}

template <typename T>
struct NewArray {
    T* data = nullptr;
    std::size_t values = 0;
};

// The table at `index` read as one value per element; false when the array cannot be had.
template <typename Conversion>
bool read_flat(lua_State* L, int index, NewArray<typename Conversion::type>& out) {
    const std::size_t n = lua_objlen(L, index);
    auto* data = allocate_values<typename Conversion::type>(n);
    if (data == nullptr) return false;
    for (std::size_t i = 0; i < n; ++i) {
        lua_rawgeti(L, index, static_cast<int>(i + 1));
        data[i] = Conversion::from(L, -1);
        lua_pop(L, 1);
    }
    out = {data, n};
    return true;
}

enum class Rows { read, not_rows, too_large };

// The table at `index` read as one row table per element, with the row length of the first
// row: shorter rows give 0 for their missing values, longer ones are cut to that length.
template <typename Conversion>
Rows read_row_table(lua_State* L, int index, NewArray<typename Conversion::type>& out,
                    std::size_t& row_length) {
    const std::size_t n = lua_objlen(L, index);
    lua_rawgeti(L, index, 1);
    const bool first_is_row = lua_type(L, -1) == LUA_TTABLE;
    const std::size_t m = first_is_row ? lua_objlen(L, -1) : 0;
    lua_pop(L, 1);
    if (!first_is_row) return Rows::not_rows;
    std::size_t count = 0;
    if (!checked_bytes(n, m, count)) return Rows::too_large;
    auto* data = allocate_values<typename Conversion::type>(count);
    if (data == nullptr) return Rows::too_large;
    for (std::size_t r = 0; r < n; ++r) {
        lua_rawgeti(L, index, static_cast<int>(r + 1));
        if (lua_type(L, -1) != LUA_TTABLE) {
            lua_pop(L, 1);
            std::free(data);
            return Rows::not_rows;
        }
        const std::size_t length = lua_objlen(L, -1);
        auto* row = data + r * m;
        for (std::size_t c = 0; c < m; ++c) {
            if (c < length) {
                lua_rawgeti(L, -1, static_cast<int>(c + 1));
                row[c] = Conversion::from(L, -1);
                lua_pop(L, 1);
            } else {
                row[c] = 0;
            }
        }
        lua_pop(L, 1);
    }
    out = {data, count};
    row_length = m;
    return Rows::read;
}

// ---------------------------------------------------------------------------------------------
// The pointer commands

using SetPointer = void (*)(GLint size, const void* array);

void set_vertex_pointer(GLint size, const void* array) {
    glVertexPointer(size, GL_DOUBLE, 0, array);
}
void set_normal_pointer(GLint, const void* array) {
    glNormalPointer(GL_DOUBLE, 0, array);
}
void set_color_pointer(GLint size, const void* array) {
    glColorPointer(size, GL_DOUBLE, 0, array);
}
void set_index_pointer(GLint, const void* array) {
    glIndexPointer(GL_DOUBLE, 0, array);
}
void set_texture_coord_pointer(GLint size, const void* array) {
    glTexCoordPointer(size, GL_DOUBLE, 0, array);
}
void set_edge_flag_pointer(GLint, const void* array) {
    glEdgeFlagPointer(0, array);
}

// How a pointer command reads its table.
enum class Form {
    sized,         // flat with argument 2 as the size when it is a number, else rows
    rows_or_flat,  // rows when the table is a row table, else flat
    flat,          // one value per element
};

// Hands GL the new array and holds it if GL points at it afterwards; releases it otherwise.
// With no context current GL keeps no array, so none is handed to it.
template <FunctionName Name, Kind K, SetPointer Set, typename T>
void hand_to_gl(lua_State* L, NewArray<T> array, GLint size) {
    ContextState& state = current_context_state();
    // Room to hold it is made first, so that nothing can fail once GL has it.
    if (!state.can_hold || !reserve_held(state, K)) {
        std::free(array.data);
        if (!state.has_context) return;
        argument_error<Name>(L);
    }
    Set(size, array.data);
    state.arrays_known = false;
    if (gl_pointer(kinds[K].pointer) == array.data) {
        HeldArrays& held = state.client_arrays[K];
        held.items[held.count++] = {array.data, array.values};
    } else {
        std::free(array.data);
    }
    settle_held_arrays(state);
}

template <FunctionName Name, Kind K, Form F, typename Conversion, SetPointer Set>
int pointer_command(lua_State* L) {
    if (!is_table(L, 1)) argument_error<Name>(L);
    NewArray<typename Conversion::type> array;
    GLint size = kinds[K].fixed_size;
    bool built = false;
    double number = 0;
    if (F == Form::flat || (F == Form::sized && read_number(L, 2, number))) {
        if constexpr (F == Form::sized) size = to_int(number);
        built = read_flat<Conversion>(L, 1, array);
    } else {
        std::size_t row_length = 0;
        const Rows rows = read_row_table<Conversion>(L, 1, array, row_length);
        if (rows == Rows::not_rows && F == Form::rows_or_flat) {
            built = read_flat<Conversion>(L, 1, array);
        } else {
            built = rows == Rows::read;
        }
        if constexpr (F == Form::sized) {
            size = static_cast<GLint>(std::min<std::size_t>(row_length, INT32_MAX));
        }
    }
    // A table not of the required shape, or an array that cannot be had, raises the argument
    // error with nothing held and nothing handed to GL.
    if (!built) argument_error<Name>(L);
    hand_to_gl<Name, K, Set>(L, array, size);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// GetPointer

enum class ValueType { doubles, bytes, uints, floats };

struct PointedValues {
    const void* data = nullptr;
    std::size_t count = 0;
    ValueType type = ValueType::doubles;
};

// The values the module holds where GL's pointer `name` points (none where it holds nothing).
PointedValues pointed_values(const ContextState& state, GLenum name, const void* pointer) {
    for (int k = 0; k < kind_count; ++k) {
        if (kinds[k].pointer == name) {
            const ValueType type = k == edge_flag ? ValueType::bytes : ValueType::doubles;
            return {pointer, held_values(state, static_cast<Kind>(k), pointer), type};
        }
    }
    if (name == GL_SELECTION_BUFFER_POINTER || name == GL_FEEDBACK_BUFFER_POINTER) {
        const bool select = name == GL_SELECTION_BUFFER_POINTER;
        const HeldArray& held = select ? state.select_buffer : state.feedback_buffer;
        const std::size_t count = held.data == pointer ? held.values : 0;
        return {pointer, count, select ? ValueType::uints : ValueType::floats};
    }
    return {pointer, 0, ValueType::doubles};
}

// Reads GL's pointer `name`; false where it is null or GL answers no query.
bool read_pointed(GLenum name, PointedValues& values) {
    void* pointer = gl_pointer(name);
    if (pointer == unanswered || pointer == nullptr) return false;
    values = pointed_values(current_context_state(), name, pointer);
    return true;
}

}  // namespace

int VertexPointer(lua_State* L) {
    return pointer_command<"VertexPointer", vertex, Form::sized, AsDouble, set_vertex_pointer>(L);
}
int NormalPointer(lua_State* L) {
    return pointer_command<"NormalPointer", normal, Form::rows_or_flat, AsDouble,
                           set_normal_pointer>(L);
}
int ColorPointer(lua_State* L) {
    return pointer_command<"ColorPointer", color, Form::sized, AsDouble, set_color_pointer>(L);
}
int IndexPointer(lua_State* L) {
    return pointer_command<"IndexPointer", index, Form::flat, AsDouble, set_index_pointer>(L);
}
int TexCoordPointer(lua_State* L) {
    return pointer_command<"TexCoordPointer", texture_coord, Form::sized, AsDouble,
                           set_texture_coord_pointer>(L);
}
int EdgeFlagPointer(lua_State* L) {
    return pointer_command<"EdgeFlagPointer", edge_flag, Form::flat, AsBoolean,
                           set_edge_flag_pointer>(L);
}

// The drawing commands raise their argument error, before GL is called, where GL would read past
// the values held for an enabled array.
//
// Between a gl.Begin and gl.End ArrayElement checks against the arrays read at glBegin. Where
// that reading is stale (a call after Begin that may change client-array state, which GL
// refuses there anyway) or the primitive was opened another way (a display list), GL answers no
// query: the call is not made, and GL has recorded GL_INVALID_OPERATION for the query.
int ArrayElement(lua_State* L) {
    double number;
    if (!read_number(L, 1, number)) argument_error<"ArrayElement">(L);
    const std::int32_t element = to_int(number);
    ContextState& state = current_context_state();
    ReadableElements arrays;
    if (state.primitive_open && state.arrays_known) {
        arrays = state.primitive_arrays;
    } else if (!readable_elements(state, arrays)) {
        return 0;
    }
    if (!arrays.covers(element, std::int64_t{element} + 1)) argument_error<"ArrayElement">(L);
    // Mesa records uninitialised values for the attributes that come after the last vertex of a
    // primitive it compiles, so an element without a vertex is not compiled into one.
    if (state.primitive_open && state.compiling && !arrays.vertices_enabled) return 0;
    glArrayElement(element);
    return 0;
}

int DrawArrays(lua_State* L) {
    std::uint32_t mode;
    double numbers[2];
    if (!read_constant(L, 1, mode) || !read_number(L, 2, numbers[0]) ||
        !read_number(L, 3, numbers[1])) {
        argument_error<"DrawArrays">(L);
    }
    if (mode == CONSTANT_ERROR) string_argument_error<"DrawArrays">(L);
    const std::int32_t first = to_int(numbers[0]);
    const std::int32_t count = to_int(numbers[1]);
    // Between Begin and End GL refuses the draw; the query has recorded the same error.
    ReadableElements arrays;
    if (!readable_elements(current_context_state(), arrays)) return 0;
    if (!arrays.covers(first, std::int64_t{first} + count)) argument_error<"DrawArrays">(L);
    // A negative first element with no array enabled draws nothing (no vertex array, no
    // vertices), and Mesa can fault on it after some sequences of state: GL is not asked.
    if (first < 0 && count > 0) return 0;
    glDrawArrays(mode, first, count);
    close_compiled_primitive();
    return 0;
}

int DrawElements(lua_State* L) {
    std::uint32_t mode;
    if (!read_constant(L, 1, mode) || !is_table(L, 2)) argument_error<"DrawElements">(L);
    if (mode == CONSTANT_ERROR) string_argument_error<"DrawElements">(L);
    ScratchArray<GLuint> indices;
    const long n = read_array<AsUint>(L, 2, indices);
    if (n < 0) argument_error<"DrawElements">(L);
    if (n > INT32_MAX) {
        indices.release();
        argument_error<"DrawElements">(L);
    }
    std::int64_t end = 0;
    for (long i = 0; i < n; ++i)
        end = std::max<std::int64_t>(end, std::int64_t{indices.data[i]} + 1);
    // Between Begin and End GL refuses the draw; the query has recorded the same error.
    ReadableElements arrays;
    if (!readable_elements(current_context_state(), arrays)) {
        indices.release();
        return 0;
    }
    if (!arrays.covers(0, end)) {
        indices.release();
        argument_error<"DrawElements">(L);
    }
    glDrawElements(mode, static_cast<GLsizei>(n), GL_UNSIGNED_INT, indices.data);
    indices.release();
    close_compiled_primitive();
    return 0;
}

// Returns no result where GL's pointer is null (or GL answers no query); raises the argument
// error where the count asks for more values than the module holds at GL's pointer (a pointer
// it holds nothing at holds none). The selection and feedback buffers give their 32-bit values
// as numbers.
int GetPointer(lua_State* L) {
    std::uint32_t name;
    double number;
    if (!read_constant(L, 1, name) || !read_number(L, 2, number)) argument_error<"GetPointer">(L);
    const std::int32_t count = to_int(number);
    if (name == CONSTANT_ERROR) string_argument_error<"GetPointer">(L);
    settle_held_arrays(current_context_state());
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    PointedValues values;
    if (!read_pointed(name, values)) return 0;
    if (values.count < wanted) argument_error<"GetPointer">(L);
    if (!try_new_result_table(L, wanted)) argument_error<"GetPointer">(L);
    // Making the table may have run a finalizer that changed the arrays: look again.
    if (!read_pointed(name, values)) {
        lua_pop(L, 1);
        return 0;
    }
    if (values.count < wanted) argument_error<"GetPointer">(L);
    switch (values.type) {
        case ValueType::doubles:
            fill_result_table(L, static_cast<const GLdouble*>(values.data), wanted);
            break;
        case ValueType::bytes:
            fill_result_table(L, static_cast<const GLboolean*>(values.data), wanted);
            break;
        case ValueType::uints:
            fill_result_table(L, static_cast<const GLuint*>(values.data), wanted);
            break;
        case ValueType::floats:
            fill_result_table(L, static_cast<const GLfloat*>(values.data), wanted);
            break;
    }
    return 1;
}

}  // namespace vantor::gl

namespace vantor {

void read_arrays_for_primitive(ContextState& state) {
    state.arrays_known = gl::readable_elements(state, state.primitive_arrays);
}

void enable_client_state(GLenum array) {
    current_context_state().arrays_known = false;
    glEnableClientState(enableable(array));
}

void disable_client_state(GLenum array) {
    current_context_state().arrays_known = false;
    glDisableClientState(array);
}

// A pop that empties the client-attribute stack leaves only the current pointers reachable, so
// the arrays pushed states pointed at are released there, however the pointer commands were
// interleaved with the pushes.
void pop_client_attrib() {
    ContextState& state = current_context_state();
    state.arrays_known = false;
    glPopClientAttrib();
    gl::settle_held_arrays(state);
}

void pop_attrib() {
    current_context_state().arrays_known = false;
    glPopAttrib();
}

void call_list(GLuint list) {
    current_context_state().arrays_known = false;
    glCallList(list);
}

void call_lists(GLsizei count, const GLfloat* lists) {
    current_context_state().arrays_known = false;
    glCallLists(count, GL_FLOAT, lists);
}

}  // namespace vantor
