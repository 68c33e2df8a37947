// The GL calls made while the differential mode runs a round, written down as text.
//
// In a LuaJIT build the driver itself defines every GL entry point of gl_entries.h and exports it
// (-rdynamic). vantor.so's calls go through its PLT and are resolved in the process's global
// scope, which starts with the executable; vantor.ffi's go through ffi.C, which is dlsym in the
// same scope (host/lua/vantor/ffi_gl.lua): both reach the driver's definition first. That
// definition writes the call down when recording is on and forwards it to the next definition,
// libGL's, found once through dlsym(RTLD_NEXT). Off, a call costs one test more than libGL's.
#pragma once

#include <string>
#include <vector>

namespace vantor::fuzz {

// Whether this build has the wrappers (only a LuaJIT build exports them).
bool gl_recording_available();

// Calls made on this thread from now on are appended to *log, one line each (null: none).
// Integers and floating-point numbers are written as values (every NaN as "nan"); a pointer GL
// reads a known count of elements from as those elements; any other pointer only as null or not,
// since the two tables hand GL arrays of their own at other addresses.
void record_gl_calls(std::vector<std::string>* log);

// "" if every GL entry point that the library at `library_path` calls, and each one the ffi
// modules in `lua_directory`/vantor declare, is wrapped and found first; else what is not.
std::string check_gl_recording(const std::string& library_path, const std::string& lua_directory);

}  // namespace vantor::fuzz
