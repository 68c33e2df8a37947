// Fatal signals during a fuzz run (a crash, a sanitizer's abort, a call that never ends): the
// call in progress and the calls of its round are written to stderr as a Lua reproducer before
// the process dies.
#pragma once

#include "tests/fuzz/fuzz_driver.h"

namespace vantor::fuzz {

// Installs the handlers. Under AddressSanitizer, which reports faults itself and then aborts,
// its handlers of SIGSEGV and SIGBUS run after the reproducer is written.
void install_crash_handlers(const Driver* driver, long call_timeout);

// The driver whose call a signal on the calling thread interrupts (each thread of a run on
// several has its own).
void set_crash_driver(const Driver* driver);

// After the run: a signal no longer belongs to a call.
void crash_handlers_done();

}  // namespace vantor::fuzz
