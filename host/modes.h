// The runner's --strict and --trace modes: wrappers put around every function of the gl table.
#pragma once

#include <lua.hpp>
#include <string>

namespace vantor::host {

// Replaces each function of the global table gl by a wrapper that, with strict, raises a Lua error
// naming the function and the GL error it left ("gl.Enable: INVALID_ENUM") and, with trace,
// writes the call, its arguments and its results to standard error. Returns false and sets
// *error if Lua fails.
bool install_modes(lua_State* L, bool strict, bool trace, std::string* error);

}  // namespace vantor::host
