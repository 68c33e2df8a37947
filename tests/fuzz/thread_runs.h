// Runs on several threads at once (--threads N): each thread has its own Lua state with the
// library's gl table, its own EGL context and its own driver seeded from the run's seed, and
// all of them call the one loaded library at the same time.
#pragma once

#include "host/library_loader.h"
#include "tests/fuzz/fuzz_options.h"
#include "tests/fuzz/joined_values.h"

namespace vantor::fuzz {

// Returns the exit status: 0 when every thread's invariants held, 1 on findings, 2 when a thread
// could not start.
int run_threads(Options options, const vantor::host::LoadedLibrary& library,
                const AcceptedValues& accepted);

}  // namespace vantor::fuzz
