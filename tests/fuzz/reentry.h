// Finalizers that run inside a gl call. Lua 5.1 (and LuaJIT) may run a collector step at every
// API call that makes a Lua object (lua_createtable, lua_newuserdata, lua_pushstring,
// lua_pushcclosure, lua_concat, lua_tolstring of a number; in 5.1 also the return of lua_call and
// lua_pcall), and with it the __gc metamethod of any userdata found unreachable: a script's
// finalizer can call any gl function in the middle of another.
//
// An armed call runs so that its first such step point (or its n-th) finishes a whole collection
// and finalizes a proxy the driver dropped just before the call: inside the trampoline, with the
// arguments in place, the collector's pause is set to 0 and its step multiplier so high that one
// step is a whole cycle, a full collection runs with the proxy still reachable, and the proxy is
// then dropped without an allocation. The finalizer restores the collector's settings and runs
// the action, a Lua chunk of gl calls each made through pcall.
#pragma once

#include <lua.hpp>
#include <string>

#include "tests/fuzz/checked_call.h"

namespace vantor::fuzz {

class ReEntry {
  public:
    // Registers the proxies' metatable in the state.
    ReEntry(lua_State* L, LuaHeap* heap);

    // Compiles the action for the next armed call, to run at step point `at` (0: the first).
    // False, with the message in *error, when the source does not compile.
    bool prepare(const std::string& source, int at, std::string* error);

    // Called by the trampoline with the arguments on the stack, just before the function: runs
    // the full collection and drops the proxy. May raise Lua's memory error only.
    void arm(lua_State* L);
    // Called as soon as the function returned or raised: what did not fire will not fire in it.
    void disarm(lua_State* L);

    bool fired() const { return fired_; }
    // Times the finalizer ran inside and outside the call it was armed for, over the run.
    long fired_inside() const { return fired_inside_; }
    long fired_outside() const { return fired_outside_; }

  private:
    static int finalize(lua_State* L);
    void push_proxy(lua_State* L);

    lua_State* L_;
    LuaHeap* heap_;
    int metatable_ref_ = LUA_NOREF;
    int action_ref_ = LUA_NOREF;
    int countdown_ = 0;
    bool in_call_ = false;
    bool fired_ = false;
    bool collector_changed_ = false;
    int saved_pause_ = 200;
    int saved_step_multiplier_ = 200;
    long fired_inside_ = 0;
    long fired_outside_ = 0;
};

// The Lua source of a reproducer's re-entry: a function reenter(at, action) that returns the
// proxy, to be written once at the top of a script; see reentry_call_source.
extern const char* const reenter_function_source;

// The statements that make the call `call` (for example "gl.Get('LINE_STIPPLE_PATTERN')", with
// its arguments in `arguments_source`, a table constructor) with `action` run from a finalizer at
// step point `at` of the call, printing what the call returned.
std::string reentry_call_source(const std::string& function, const std::string& arguments_source,
                                std::size_t argument_count, const std::string& action, int at);

}  // namespace vantor::fuzz
