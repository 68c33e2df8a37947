// Display lists: reserving names, recording, replaying, the list base, deleting and asking. The
// lists live in GL; the module keeps nothing of them.
#include <GL/gl.h>

#include "commands/client_array_hooks.h"
#include "module/command_bodies.h"
#include "module/commands.h"

namespace vantor::gl {

// The list number is converted to a signed integer whose bits GL reads as the name, so -1 names
// list 4294967295.
int NewList(lua_State* L) {
    double list;
    std::uint32_t mode;
    if (!read_number(L, 1, list) || !read_constant(L, 2, mode)) argument_error<"NewList">(L);
    if (mode == CONSTANT_ERROR) string_argument_error<"NewList">(L);
    new_list(static_cast<GLuint>(to_int(list)), mode);
    return 0;
}

int EndList(lua_State* L) {
    return parameterless_command<end_list>(L);
}

int CallList(lua_State* L) {
    return numbers_command<"CallList", Wording::argument, call_list, AsUint>(L);
}

// The names go to GL as floats, one per table entry, so names above 2^24 may arrive rounded.
int CallLists(lua_State* L) {
    if (!is_table(L, 1)) argument_error<"CallLists">(L);
    ScratchArray<GLfloat> names;
    const long n = read_array<AsFloat>(L, 1, names);
    if (n < 0) argument_error<"CallLists">(L);
    if (n > INT32_MAX) {
        names.release();
        argument_error<"CallLists">(L);
    }
    call_lists(static_cast<GLsizei>(n), names.data);
    names.release();
    return 0;
}

// GL makes an object for every name of the range at once (Mesa about 100 bytes each), so a range
// of more than most_lists_at_once gets 0, GL's answer when it has no such group of names, without
// GL being asked.
constexpr GLsizei most_lists_at_once = 1 << 16;

int GenLists(lua_State* L) {
    double number;
    if (!read_number(L, 1, number)) argument_error<"GenLists">(L);
    const GLsizei range = to_int(number);
    push_uint(L, range <= most_lists_at_once ? glGenLists(range) : 0);
    return 1;
}

int DeleteLists(lua_State* L) {
    return numbers_command<"DeleteLists", Wording::argument, glDeleteLists, AsUint, AsInt>(L);
}

int IsList(lua_State* L) {
    double list;
    if (!read_number(L, 1, list)) argument_error<"IsList">(L);
    lua_pushboolean(L, glIsList(to_uint(list)) != GL_FALSE);
    return 1;
}

int ListBase(lua_State* L) {
    return numbers_command<"ListBase", Wording::argument, glListBase, AsUint>(L);
}

}  // namespace vantor::gl
