#include "tests/fuzz/reentry.h"

#include "tests/fuzz/heap_watch.h"

namespace vantor::fuzz {

namespace {

// A step multiplier for which one collector step is a whole cycle: Lua 5.1 and LuaJIT compute
// the step's budget as 10 x this in 32 bits, which stays far above any heap the driver makes.
constexpr int whole_cycle_step_multiplier = 100000000;

}  // namespace

ReEntry::ReEntry(lua_State* L, LuaHeap* heap) : L_(L), heap_(heap) {
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, finalize, 1);
    lua_setfield(L, -2, "__gc");
    metatable_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

bool ReEntry::prepare(const std::string& source, int at, std::string* error) {
    if (action_ref_ != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, action_ref_);
    action_ref_ = LUA_NOREF;
    if (luaL_loadbuffer(L_, source.data(), source.size(), "=reentry") != 0) {
        *error = lua_tostring(L_, -1) != nullptr ? lua_tostring(L_, -1) : "?";
        lua_pop(L_, 1);
        return false;
    }
    action_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    countdown_ = at < 0 ? 0 : at;
    return true;
}

void ReEntry::push_proxy(lua_State* L) {
    lua_newuserdata(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, metatable_ref_);
    lua_setmetatable(L, -2);
}

void ReEntry::arm(lua_State* L) {
    fired_ = false;
    if (action_ref_ == LUA_NOREF) return;
    push_proxy(L);
    saved_pause_ = lua_gc(L, LUA_GCSETPAUSE, 0);
    saved_step_multiplier_ = lua_gc(L, LUA_GCSETSTEPMUL, whole_cycle_step_multiplier);
    collector_changed_ = true;
    // Proxies of earlier calls in which nothing fired are finalized here, outside any call.
    lua_gc(L, LUA_GCCOLLECT, 0);
    in_call_ = true;
    // Popping allocates nothing: the next step point of the call finds the proxy unreachable.
    lua_pop(L, 1);
}

void ReEntry::disarm(lua_State* L) {
    in_call_ = false;
    if (collector_changed_) {
        lua_gc(L, LUA_GCSETPAUSE, saved_pause_);
        lua_gc(L, LUA_GCSETSTEPMUL, saved_step_multiplier_);
        collector_changed_ = false;
    }
    if (action_ref_ != LUA_NOREF) {
        luaL_unref(L, LUA_REGISTRYINDEX, action_ref_);
        action_ref_ = LUA_NOREF;
    }
}

int ReEntry::finalize(lua_State* L) {
    auto* self = static_cast<ReEntry*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!self->in_call_) {
        ++self->fired_outside_;
        return 0;
    }
    if (self->countdown_ > 0) {
        // Not yet: a new unreachable proxy for the next step point, which, with the pause still
        // 0, runs another whole cycle.
        --self->countdown_;
        self->push_proxy(L);
        lua_pop(L, 1);
        return 0;
    }
    self->in_call_ = false;
    self->fired_ = true;
    ++self->fired_inside_;
    lua_gc(L, LUA_GCSETPAUSE, self->saved_pause_);
    lua_gc(L, LUA_GCSETSTEPMUL, self->saved_step_multiplier_);
    self->collector_changed_ = false;
    // The action's allocations are not the call's: no failure is injected into them and the
    // blocks its gl calls keep are not counted against the call.
    const long countdown = self->heap_->fail_countdown;
    self->heap_->fail_countdown = -1;
    pause_recording();
    lua_rawgeti(L, LUA_REGISTRYINDEX, self->action_ref_);
    if (lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
    resume_recording();
    self->heap_->fail_countdown = countdown;
    return 0;
}

const char* const reenter_function_source =
    "-- reenter(at, action): a proxy whose finalizer runs action at step point number `at`\n"
    "-- (0: the first) of the collector after the proxy is dropped, as the driver arms it.\n"
    "local function reenter(at, action)\n"
    "  local proxy = newproxy(true)\n"
    "  getmetatable(proxy).__gc = function(self)\n"
    "    if at > 0 then at = at - 1 newproxy(self) return end\n"
    "    collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)\n"
    "    action()\n"
    "  end\n"
    "  return proxy\n"
    "end\n";

std::string reentry_call_source(const std::string& function, const std::string& arguments_source,
                                std::size_t argument_count, const std::string& action, int at) {
    std::string text = "do\n  local args = " + arguments_source + "\n";
    text +=
        "  local keep = {reenter(" + std::to_string(at) + ", function()\n" + action + "  end)}\n";
    text +=
        "  collectgarbage('setpause', 0) collectgarbage('setstepmul', 1e8) "
        "collectgarbage('collect')\n";
    text += "  keep[1] = nil\n";
    text += "  print(pcall(gl." + function + ", unpack(args, 1, " + std::to_string(argument_count) +
            ")))\nend\n";
    return text;
}

}  // namespace vantor::fuzz
