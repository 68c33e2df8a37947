// vantor.image in a program that links it: the runner preloads it, so that a script needs no
// path to require it.
#pragma once

#include <lua.hpp>
#include <string>

namespace vantor::host {

// Puts vantor.image into package.preload. Returns false and sets *error if Lua fails.
bool preload_image_module(lua_State* L, std::string* error);

}  // namespace vantor::host
