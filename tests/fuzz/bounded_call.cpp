/*
 * Compiles a chunk, then runs it under lua_pcall with a count hook and a cap on heap growth. The
 * thread-local pointer to run_bounded's Watch lets the hook add up instructions and note which
 * limit stopped the chunk, while the heap cap acts through lua_allocate. Those notes decide the
 * outcome afterwards, ahead of the status from lua_pcall.
 */
#include "tests/fuzz/bounded_call.h"

#include <chrono>

namespace vantor::fuzz {

namespace {

constexpr int hook_every = 1000;

struct Watch {
    Limits limits;
    std::chrono::steady_clock::time_point start;
    long instructions = 0;
    BoundedOutcome stopped = BoundedOutcome::returned;
};

thread_local Watch* watch = nullptr;

void count_hook(lua_State* L, lua_Debug*) {
    if (watch == nullptr || watch->stopped != BoundedOutcome::returned) return;
    // Counted in steps of 1000, so a limit of 2500 stops the chunk at the third hook, at 3000.
    watch->instructions += hook_every;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - watch->start).count();
    if (watch->limits.instructions > 0 && watch->instructions > watch->limits.instructions) {
        watch->stopped = BoundedOutcome::instruction_limit;
    } else if (watch->limits.seconds > 0 && seconds > watch->limits.seconds) {
        watch->stopped = BoundedOutcome::time_limit;
    } else {
        return;
    }
    luaL_error(L, "vantor_fuzz: stopped at its limit");
}

}  // namespace

BoundedResult run_bounded(lua_State* L, LuaHeap* heap, const std::string& source, const char* name,
                          const Limits& limits) {
    BoundedResult result;
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, source.data(), source.size(), name) != 0) {
        result.outcome = BoundedOutcome::raised;
        result.message = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?";
        lua_settop(L, top);
        return result;
    }
    Watch own;
    own.limits = limits;
    own.start = std::chrono::steady_clock::now();
    watch = &own;
    // The cap is relative: with 5000 bytes in use and heap_bytes 1000, growth past 6000 is
    // refused.
    const std::size_t start_bytes = heap->bytes;
    heap->limit = limits.heap_bytes > 0 ? start_bytes + limits.heap_bytes : 0;
    heap->over_limit = false;
    heap->peak = start_bytes;
    lua_sethook(L, count_hook, LUA_MASKCOUNT, hook_every);
    const int status = lua_pcall(L, 0, 0, 0);
    lua_sethook(L, nullptr, 0, 0);
    heap->limit = 0;
    watch = nullptr;
    result.instructions = own.instructions;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - own.start).count();
    result.heap_growth = heap->peak > start_bytes ? heap->peak - start_bytes : 0;
    if (status != 0) {
        result.outcome = BoundedOutcome::raised;
        result.message = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "(no message)";
    }
    // The order ranks the outcomes: a heap refusal outranks a hook stop, and both outrank
    // returned, so a chunk that caught the error with pcall still counts as stopped.
    if (own.stopped != BoundedOutcome::returned) result.outcome = own.stopped;
    if (heap->over_limit) result.outcome = BoundedOutcome::heap_limit;
    heap->over_limit = false;
    lua_settop(L, top);
    return result;
}

}  // namespace vantor::fuzz
