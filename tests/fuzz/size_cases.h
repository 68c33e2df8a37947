// Targeted calls with counts and sizes up to 2^31 for the functions that allocate from one, or
// that make GL read or write as much as a size says: a call either works or raises its own
// message; when it raises, nothing was handed to GL and nothing stays allocated.
#pragma once

#include "tests/fuzz/fuzz_driver.h"

namespace vantor::fuzz {

// Runs every case whose functions are registered; returns how many ran.
long run_size_cases(Driver& driver);

}  // namespace vantor::fuzz
