// A Lua chunk run under limits: Lua instructions, seconds, and Lua heap it may add. A chunk that
// passes one is stopped there with an error (from a count hook, or Lua's memory error when the
// heap limit refuses an allocation), so a call that would never end or would take all memory is
// reported instead of hanging the run.
#pragma once

#include <cstddef>
#include <lua.hpp>
#include <string>

#include "tests/fuzz/checked_call.h"

namespace vantor::fuzz {

struct Limits {
    long instructions = 0;       // > 0: Lua instructions the chunk may run
    double seconds = 0;          // > 0: and seconds
    std::size_t heap_bytes = 0;  // > 0: and bytes of Lua heap it may add
};

enum class BoundedOutcome { returned, raised, instruction_limit, time_limit, heap_limit };

struct BoundedResult {
    BoundedOutcome outcome = BoundedOutcome::returned;
    std::string message;  // the error, when it raised
    long instructions = 0;
    double seconds = 0;
    std::size_t heap_growth = 0;  // largest Lua heap above the start, in bytes
};

// Compiles and runs `source` (named `name` in messages); the stack is as before afterwards.
BoundedResult run_bounded(lua_State* L, LuaHeap* heap, const std::string& source, const char* name,
                          const Limits& limits);

}  // namespace vantor::fuzz
