// Running a Lua script the way the lua interpreter does.
#pragma once

#include <lua.hpp>
#include <string>
#include <variant>
#include <vector>

class Lua;

namespace vantor::host {

// Calls the library's vantor_init with a Lua object for L, in protected mode, as a host does.
// Returns false and sets *error to Lua's message if it raised an error.
bool open_library(lua_State* L, void (*vantor_init)(Lua*), std::string* error);

// Sets the global arg as the lua interpreter does: arg[0] is argv[script_index], the script's
// arguments follow at 1, 2, ..., and the program and its options sit at the negative indices.
// Returns false and sets *error if Lua fails (out of memory).
bool set_script_arguments(lua_State* L, int argc, char** argv, int script_index,
                          std::string* error);

enum class ScriptStatus { ok, cannot_open, failed };

// Loads the script ("-" reads standard input) and calls it with argv[script_index + 1 ...] as its
// arguments (...). On failure *message holds the Lua message; for an error raised while running
// it is followed by the traceback.
ScriptStatus run_script(lua_State* L, int argc, char** argv, int script_index,
                        std::string* message);

// Whether the global frame is a function.
bool has_frame_function(lua_State* L);

// Whether the global `name` is a function.
bool has_global_function(lua_State* L, const char* name);

// Calls the global function `name` with the arguments, numbers or strings. On an error returns
// false with *message as run_script makes it.
bool call_global(lua_State* L, const char* name,
                 const std::vector<std::variant<double, std::string>>& arguments,
                 std::string* message);

// Calls the global frame(i, t). On an error returns false with *message as run_script makes it.
bool call_frame(lua_State* L, int frame, double seconds, std::string* message);

}  // namespace vantor::host
