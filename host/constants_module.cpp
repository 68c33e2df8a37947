// require "vantor.constants": the library's own reading of constant strings, for Lua tools that
// check or explain them (strict mode, vantor.glu).
//
//   local constants = require "vantor.constants"
//   constants.value('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')  --> 16640, as the gl functions read it
//   constants.value('FOO')                                 --> nil: no name in it
//   constants.name(0x0B71)                                 --> 'DEPTH_TEST', as queries name it
//   constants.unknown('COLOR_BUFFER_BIT,FOO')              --> 'FOO', the first token naming
//   nothing
//   constants.bits('1010')                                 --> 10, a mask's digits as the gl
//   functions read them
//
// And, for vantor.ffi's records of what it holds per GL context, two C functions as light
// userdata, to be called through the ffi: what they answer comes back as 32-bit halves, so that
// LuaJIT's interpreter makes no object (and runs no finalizer) for it.
//   constants.identify        void (uint32_t out[2]): the identity of the context current on
//                             the thread (zero with none) as its low and high halves
//   constants.find_context    void (uint32_t out[8]): the same, then its EGL display and context
//                             and its GLX context
//   constants.closes          uint32_t (void): how many times vantor.headless has closed a
//                             context since constants.watch_closes([sweep]) (a Lua function)
//                             put its watch in the registry's place, before the gl table's
//                             function; the watch calls `sweep` at each close
//   constants.context_alive   int (const uint32_t handles[8]): whether EGL still knows the EGL
//                             context of such handles (1 where there is none)
// and, for its checks of the arrays GL reads, GL's answers as the C functions read them, through
// the glGetString it is handed:
//   constants.version_1_4     int (glGetString): whether GL's version is 1.4 or later
//   constants.has_extension   int (glGetString, const char *name): whether GL names it
// and constants.array_forms(), the image commands' array forms (a table by name) that the plugin
// registered in this state, which take the values vantor.ffi moved to and from their tables.
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <lua.hpp>

#include "commands/bit_strings.h"
#include "commands/context_state.h"
#include "commands/gl_extensions.h"
#include "constants/constants.h"
#include "module/context_hooks.h"

namespace {

void put_halves(void* pointer, std::uint32_t* out) {
    const auto value = reinterpret_cast<std::uintptr_t>(pointer);
    out[0] = static_cast<std::uint32_t>(value);
    out[1] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32);
}

void* from_halves(const std::uint32_t* halves) {
    const std::uint64_t value = halves[0] | std::uint64_t{halves[1]} << 32;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

void identify(std::uint32_t* out) {
    put_halves(vantor::find_current_context(nullptr), out);
}

void find_context(std::uint32_t* out) {
    void* handles[3];
    put_halves(vantor::find_current_context(handles), out);
    for (int i = 0; i < 3; ++i) put_halves(handles[i], out + 2 + 2 * i);
}

int context_alive(const std::uint32_t* handles) {
    return vantor::egl_context_alive(from_halves(handles + 2), from_halves(handles + 4)) ? 1 : 0;
}

std::atomic<std::uint32_t> closes{0};

std::uint32_t closes_seen() {
    return closes.load(std::memory_order_relaxed);
}

constexpr char watched_key[] = "vantor.constants.contexts_closed";
constexpr char sweep_key[] = "vantor.constants.closed_sweep";

// In the registry's place of the gl table's function, which vantor.headless calls after closing
// a context: counts the close, calls the Lua function watch_closes was given (vantor.ffi's, which
// lets go of what it held for contexts EGL no longer knows, before a new context can take their
// addresses), then the gl table's function, where its library is still loaded.
int watch_of_closes(lua_State* L) {
    closes.fetch_add(1, std::memory_order_relaxed);
    lua_getfield(L, LUA_REGISTRYINDEX, sweep_key);
    if (lua_isfunction(L, -1)) {
        lua_call(L, 0, 0);
    } else {
        lua_pop(L, 1);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, watched_key);
    const lua_CFunction watched = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    Dl_info library;
    if (watched == nullptr || dladdr(reinterpret_cast<void*>(watched), &library) == 0 ||
        library.dli_fname == nullptr) {
        return 0;
    }
    dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    lua_pushcfunction(L, watched);
    lua_call(L, 0, 0);
    return 0;
}

// watch_closes([sweep]): puts the watch in place (once), and keeps `sweep`, a function, where
// one is given.
int watch_closes(lua_State* L) {
    if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        lua_setfield(L, LUA_REGISTRYINDEX, sweep_key);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, vantor::contexts_closed_key);
    const lua_CFunction current = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (current == watch_of_closes) return 0;
    if (current != nullptr) {
        lua_pushcfunction(L, current);
    } else {
        lua_pushnil(L);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, watched_key);
    lua_pushcfunction(L, watch_of_closes);
    lua_setfield(L, LUA_REGISTRYINDEX, vantor::contexts_closed_key);
    return 0;
}

using GetString = const unsigned char* (*)(unsigned int);
constexpr unsigned int gl_version = 0x1F02;
constexpr unsigned int gl_extensions = 0x1F03;

int version_1_4(GetString get) {
    return vantor::is_version_1_4(reinterpret_cast<const char*>(get(gl_version))) ? 1 : 0;
}

int has_extension(GetString get, const char* name) {
    const auto* list = reinterpret_cast<const char*>(get(gl_extensions));
    return vantor::names_extension(list, name) ? 1 : 0;
}

int constant_value(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const std::uint32_t value = vantor::parse_constant_text(text, length);
    if (value == vantor::CONSTANT_ERROR) {
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, value);
    }
    return 1;
}

int constant_name(lua_State* L) {
    const lua_Number value = luaL_checknumber(L, 1);
    const char* name = nullptr;
    // Only whole values of 32 bits carry a name.
    if (value >= 0 && value <= 4294967295.0 && value == std::floor(value)) {
        name = vantor::constant_name(static_cast<std::uint32_t>(value));
    }
    if (name == nullptr) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, name);
    }
    return 1;
}

int unknown_name(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::size_t start = 0;
    std::size_t token_length = 0;
    if (vantor::find_unknown_name(text, length, &start, &token_length)) {
        lua_pushlstring(L, text + start, token_length);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int bit_string_value(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    lua_pushnumber(L, vantor::parse_bit_string(text, length));
    return 1;
}

// The gl table's image commands in their array forms, as the plugin registered them in this
// state (nil before it did).
int array_forms(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, vantor::array_forms_key);
    return 1;
}

const luaL_Reg constant_functions[] = {
    {"value", constant_value},  {"name", constant_name},        {"unknown", unknown_name},
    {"bits", bit_string_value}, {"watch_closes", watch_closes}, {"array_forms", array_forms},
    {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_vantor_constants(lua_State* L) {
    lua_newtable(L);
    luaL_register(L, nullptr, constant_functions);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(identify));
    lua_setfield(L, -2, "identify");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(closes_seen));
    lua_setfield(L, -2, "closes");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(find_context));
    lua_setfield(L, -2, "find_context");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(context_alive));
    lua_setfield(L, -2, "context_alive");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(version_1_4));
    lua_setfield(L, -2, "version_1_4");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(has_extension));
    lua_setfield(L, -2, "has_extension");
    return 1;
}
