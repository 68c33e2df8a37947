// Deliberately broken gl functions, for checking that the driver catches each kind of fault:
// vantor_fuzz --self-test registers them in the gl table, fuzzes only them, and succeeds when
// every one of them was reported.
#pragma once

#include <lua.hpp>
#include <string>
#include <vector>

namespace vantor::fuzz {

// Adds the broken functions to the gl table on top of the stack.
void register_self_test_functions(lua_State* L);

// Frees the blocks the leaking one kept.
void release_self_test_blocks();

// Their names, and the fault each has.
struct SelfTestFunction {
    std::string name;
    std::string fault;
};
const std::vector<SelfTestFunction>& self_test_functions();

}  // namespace vantor::fuzz
