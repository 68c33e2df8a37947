// Workloads: the same GL work as a C loop, as a Lua script through gl, through vantor.ffi (LuaJIT
// builds where it loads) and through a minimal LuaJIT FFI peer, by turns in one run.
#pragma once

#include <cstdio>
#include <lua.hpp>

namespace vantor::bench {

// Registers the workload benchmarks (workloads/...) over the state, which holds the gl table.
void register_workloads(lua_State* L);

// Closes the workloads' GL context, once the Lua state is closed.
void close_workloads();

// Adds this process's figures (medians over its repetitions) to the figures of the run.
void keep_workload_figures();

// A child hands the run's figures to the parent as lines "workload <name> <numbers>"; the parent
// reads the rest of such a line once the kind and name are read. False on a malformed line.
void write_workload_figures(FILE* file);
bool read_workload_figures(FILE* file, const char* name);

// Prints the ratios to C, one line a workload, if any workload ran.
void print_workload_figures();

}  // namespace vantor::bench
