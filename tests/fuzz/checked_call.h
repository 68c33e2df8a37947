// One gl function call under the fuzz driver's invariants. The function is called directly from
// a C trampoline run by lua_pcall, so the driver sees exactly how many values it left on the
// stack and how many it said it returned; the argument slots are compared with copies kept in the
// registry; a raised error must carry one of the function's own two messages or be Lua's memory
// error; blocks allocated during a call that raised an error and still alive are leaks.
#pragma once

#include <cstddef>
#include <lua.hpp>
#include <string>
#include <vector>

#include "tests/fuzz/heap_watch.h"
#include "tests/fuzz/lua_value.h"

namespace vantor::fuzz {

// The Lua allocator of the driver's state: counts bytes and fails one growing allocation on
// request, so that Lua raises its memory error at a chosen point inside a call.
struct LuaHeap {
    std::size_t bytes = 0;
    long fail_countdown = -1;  // fail the allocation after this many more; -1: never
    bool failed = false;
    std::size_t limit = 0;    // > 0: growth past this many bytes fails
    bool over_limit = false;  // an allocation failed for the limit
    std::size_t peak = 0;     // the most bytes held (reset by whoever reads it)
};
void* lua_allocate(void* heap, void* block, std::size_t old_size, std::size_t new_size);

enum class Outcome {
    returned,
    argument_error,         // "incorrect argument to function 'gl.<Name>'"
    string_argument_error,  // "incorrect string argument to function 'gl.<Name>'"
    memory_error,           // Lua's "not enough memory"
    other_error,            // anything else: an invariant failure
};
const char* outcome_name(Outcome outcome);

struct CallReport {
    Outcome outcome = Outcome::returned;
    std::string message;                // the error message, if any
    int results = 0;                    // values returned
    std::vector<std::string> problems;  // invariant failures
    bool injected_failure = false;      // the Lua allocator failed on request
    TrackedBlocks leftover;             // blocks alive after an error (leaks)
    bool pushed_past_minstack = false;  // returned more values than LUA_MINSTACK guarantees
    long first_table_length = -1;       // #t of result 1 when it is a table
    bool reentered = false;             // an armed finalizer ran inside the call
    std::string results_text;           // the results as Lua values, when asked for
    bool gl_clean = false;              // set by the driver: GL reported no error afterwards
};

// Called with the results on the stack (positions first .. first + count - 1) after a call that
// returned; it must not raise.
using ResultInspector = void (*)(lua_State* L, int first, int count, void* context);

class ReEntry;

struct CallSetup {
    long fail_after = -1;          // >= 0: the Lua allocator fails that many growing
                                   // allocations into the call
    ReEntry* reentry = nullptr;    // armed for the call when not null (see reentry.h)
    bool capture_results = false;  // fill CallReport::results_text
    ResultInspector inspect = nullptr;
    void* inspect_context = nullptr;
};

class CallChecker {
  public:
    CallChecker(lua_State* L, LuaHeap* heap);

    // Calls `function` (registered as gl.<name>) with the arguments.
    CallReport call(const std::string& name, lua_CFunction function,
                    const std::vector<Value>& arguments, const CallSetup& setup);

  private:
    lua_State* L_;
    LuaHeap* heap_;
    int originals_ref_;
};

}  // namespace vantor::fuzz
