// The runner's Lua modules: vantor.strict, vantor.trace and the other modules of host/lua/vantor,
// embedded in the runner, and vantor.constants, linked into it, preloaded so that a script needs
// no path to require them; and the runner's calls of vantor.modes.
#pragma once

#include <lua.hpp>
#include <string>

namespace vantor::host {

// Puts the embedded modules and vantor.constants into package.preload. Returns false and sets
// *error if Lua fails.
bool preload_modules(lua_State* L, std::string* error);

// require(name). Returns false and sets *error to Lua's message if it raised an error.
bool require_module(lua_State* L, const char* name, std::string* error);

// Once the script and its frames have run: false with *message set where strict mode reports
// the script ended inside gl.Begin/gl.End or with a list open (vantor.modes' finish).
bool check_script_end(lua_State* L, std::string* message);

// Before frame i: with trace mode on, the line that marks where the frame starts.
void mark_frame(lua_State* L, int frame, double seconds);

}  // namespace vantor::host
