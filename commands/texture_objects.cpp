// Texture objects: generating, deleting, binding, asking about and prioritising texture names.
#include <GL/gl.h>

#include <algorithm>

#include "commands/image_layout.h"
#include "constants/constant_cache.h"
#include "constants/constants.h"
#include "module/commands.h"
#include "module/conventions.h"

namespace vantor::gl {
namespace {

// The names of the table at `index` as a count for GL and an array of that many; false when
// the array cannot be had (nothing is then held).
bool read_names(lua_State* L, int index, ScratchArray<GLuint>& names, GLsizei& count) {
    const long n = read_array<AsUint>(L, index, names);
    if (n >= 0 && to_sizei(static_cast<std::size_t>(n), count)) return true;
    names.release();
    return false;
}

}  // namespace

// GL makes a texture object for every name at once (Mesa about 1.1 KB each): a count above this
// raises the argument error with nothing asked of GL.
constexpr GLsizei most_textures_at_once = 1 << 16;

int GenTextures(lua_State* L) {
    double number;
    if (!read_number(L, 1, number)) argument_error<"GenTextures">(L);
    // A count of 0 or less reaches GL unchanged: GL records its error for a negative one and
    // writes nothing, and the result is empty.
    const GLsizei count = to_int(number);
    if (count > most_textures_at_once) argument_error<"GenTextures">(L);
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (!try_new_result_table(L, n)) argument_error<"GenTextures">(L);
    // Zeroed, so that names GL did not write (it refuses the call inside Begin/End) read as 0.
    ScratchArray<GLuint> names;
    if (!names.allocate_zeroed(n)) argument_error<"GenTextures">(L);
    // No call for a count of 0, which names nothing: Mesa can search all 2^32 names for it.
    if (count != 0) glGenTextures(count, names.data);
    fill_result_table(L, names.data, n);
    names.release();
    return 1;
}

int DeleteTextures(lua_State* L) {
    if (!is_table(L, 1)) argument_error<"DeleteTextures">(L);
    ScratchArray<GLuint> names;
    GLsizei count = 0;
    if (!read_names(L, 1, names, count)) argument_error<"DeleteTextures">(L);
    glDeleteTextures(count, names.data);
    names.release();
    return 0;
}

int BindTexture(lua_State* L) {
    std::uint32_t target = 0;
    double texture;
    if (!read_constant(L, 1, target) || !read_number(L, 2, texture)) {
        argument_error<"BindTexture">(L);
    }
    if (target == CONSTANT_ERROR) string_argument_error<"BindTexture">(L);
    glBindTexture(target, to_uint(texture));
    return 0;
}

int IsTexture(lua_State* L) {
    double texture;
    if (!read_number(L, 1, texture)) argument_error<"IsTexture">(L);
    lua_pushboolean(L, glIsTexture(to_uint(texture)) != GL_FALSE);
    return 1;
}

int AreTexturesResident(lua_State* L) {
    if (!is_table(L, 1)) argument_error<"AreTexturesResident">(L);
    // The result is made after GL has answered: a finalizer run while Lua allocates could change
    // the names table, whose length sizes the flags GL writes.
    PendingResult result;
    reserve_result<make_number_table<GLboolean>>(L, result);
    ScratchArray<GLuint> names;
    GLsizei count = 0;
    if (!read_names(L, 1, names, count)) argument_error<"AreTexturesResident">(L);
    const std::size_t n = static_cast<std::size_t>(count);
    ScratchArray<GLboolean> flags;
    if (!flags.allocate_zeroed(n)) {
        names.release();
        argument_error<"AreTexturesResident">(L);
    }
    // GL leaves the flags alone when it answers that every texture is resident.
    if (glAreTexturesResident(count, names.data, flags.data)) {
        std::fill(flags.data, flags.data + n, GLboolean{1});
    }
    for (std::size_t i = 0; i < n; ++i) flags.data[i] = flags.data[i] != 0;
    names.release();
    result = {flags.data, n};
    const bool made = make_result(L);
    flags.release();
    if (!made) argument_error<"AreTexturesResident">(L);
    return 1;
}

int PrioritizeTextures(lua_State* L) {
    if (!is_table(L, 1) || !is_table(L, 2)) argument_error<"PrioritizeTextures">(L);
    // GL takes one priority per name; surplus names or priorities could have no effect, so
    // only the leading pairs are read.
    const std::size_t n = std::min(lua_objlen(L, 1), lua_objlen(L, 2));
    GLsizei count = 0;
    ScratchArray<GLuint> names;
    ScratchArray<GLclampf> priorities;
    if (!to_sizei(n, count) || !names.allocate(n)) argument_error<"PrioritizeTextures">(L);
    if (!priorities.allocate(n)) {
        names.release();
        argument_error<"PrioritizeTextures">(L);
    }
    read_values<AsUint>(L, 1, names.data, n);
    read_values<AsFloat>(L, 2, priorities.data, n);
    glPrioritizeTextures(count, names.data, priorities.data);
    priorities.release();
    names.release();
    return 0;
}

}  // namespace vantor::gl
