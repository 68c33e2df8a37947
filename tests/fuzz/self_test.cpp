#include "tests/fuzz/self_test.h"

#include <cstdio>
#include <cstdlib>

namespace vantor::fuzz {

namespace {

// Leaves one value more on the stack than it says it returns.
int unbalanced(lua_State* L) {
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    return 1;
}

// Raises a message that is neither of the two.
int wrong_message(lua_State* L) {
    if (!lua_isnumber(L, 1)) luaL_error(L, "bad argument #1 (number expected)");
    return 0;
}

// Raises the message of another function.
int other_name(lua_State* L) {
    if (!lua_isstring(L, 1)) luaL_error(L, "incorrect argument to function 'gl.Vertex'");
    return 0;
}

// Writes into its first argument slot.
int overwrites_argument(lua_State* L) {
    if (lua_gettop(L) >= 1) {
        lua_pushboolean(L, 1);
        lua_replace(L, 1);
    }
    return 0;
}

// Raises while holding a heap block. The blocks stay reachable from here and are freed by
// release_self_test_blocks, so that no leak checker reports them at exit; the driver's per-call
// record sees them.
void* held_blocks[4096];
std::size_t held_count = 0;
int leaks_on_error(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        void* block = std::malloc(24);
        if (held_count < std::size(held_blocks)) held_blocks[held_count++] = block;
        luaL_error(L, "incorrect argument to function 'gl.SelfTestLeaksOnError'");
    }
    return 0;
}

// Keeps a heap block after returning, as if it had lost track of it.
int leaks_on_return(lua_State* L) {
    if (lua_isnumber(L, 1)) {
        void* block = std::malloc(24);
        if (held_count < std::size(held_blocks)) held_blocks[held_count++] = block;
    }
    return 0;
}

// Writes its result into one static buffer before pushing it: a finalizer that runs at the push
// and calls it again changes what it returns.
char shared_text[64];
int get_shared(lua_State* L) {
    std::snprintf(shared_text, sizeof shared_text, "%s %g", luaL_typename(L, 1),
                  lua_tonumber(L, 1));
    lua_pushstring(L, shared_text);
    return 1;
}

// Returns a table holding a string.
int bad_result_table(lua_State* L) {
    lua_createtable(L, 2, 0);
    lua_pushnumber(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushliteral(L, "x");
    lua_rawseti(L, -2, 2);
    return 1;
}

struct Registration {
    const char* name;
    lua_CFunction function;
    const char* fault;
};

const Registration registrations[] = {
    {"SelfTestUnbalanced", unbalanced, "stack unbalanced"},
    {"SelfTestWrongMessage", wrong_message, "a message of its own"},
    {"SelfTestOtherName", other_name, "another function's name in its message"},
    {"SelfTestOverwritesArgument", overwrites_argument, "an argument slot overwritten"},
    {"SelfTestLeaksOnError", leaks_on_error, "a block kept after raising"},
    {"SelfTestLeaksOnReturn", leaks_on_return, "a block kept after returning"},
    {"SelfTestGetShared", get_shared, "a result a finalizer's call overwrites"},
    {"SelfTestBadResultTable", bad_result_table, "a result table holding a string"},
};

}  // namespace

void release_self_test_blocks() {
    for (std::size_t i = 0; i < held_count; ++i) std::free(held_blocks[i]);
    held_count = 0;
}

void register_self_test_functions(lua_State* L) {
    for (const auto& registration : registrations) {
        lua_pushcfunction(L, registration.function);
        lua_setfield(L, -2, registration.name);
    }
}

const std::vector<SelfTestFunction>& self_test_functions() {
    static const std::vector<SelfTestFunction> functions = [] {
        std::vector<SelfTestFunction> list;
        for (const auto& registration : registrations) {
            list.push_back({registration.name, registration.fault});
        }
        return list;
    }();
    return functions;
}

}  // namespace vantor::fuzz
