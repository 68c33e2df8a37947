// Watching the process heap for the fuzz driver: a cap on single allocations (so that huge counts
// make the library's own allocations fail), a record of the blocks allocated during one call (a
// block still alive after a call that raised an error is a leak), and resident memory.
#pragma once

#include <cstddef>

namespace vantor::fuzz {

enum class HeapMode {
    interposed,  // plain build: malloc, calloc, realloc and free of this executable
    sanitizer,   // AddressSanitizer build: the sanitizer's allocator hooks; the cap is ASan's
    none,        // under valgrind or ThreadSanitizer, whose allocator replaces ours: no cap, no
                 // record
};

HeapMode heap_mode();
const char* heap_mode_name();

// Largest single malloc/calloc/realloc that succeeds (interposed mode only; 0: no cap).
void set_allocation_limit(std::size_t bytes);

// Starts recording the blocks this thread allocates and has not freed, except those of the Lua
// allocator (see UntrackedScope). Does nothing once tracking is turned off.
void begin_tracking();
// For runs on several threads, whose blocks one record cannot tell apart: from here on nothing is
// recorded (call before the threads start).
void turn_off_tracking();

struct TrackedBlocks {
    std::size_t count = 0;
    std::size_t bytes = 0;
    bool overflowed = false;     // more blocks than the record holds: count and bytes are partial
    bool callers_known = false;  // only blocks allocated from the chosen object were counted
};

// Counts only blocks whose allocation was called from the executable code of the shared object
// that holds `symbol` (interposed mode; the sanitizer's hooks do not tell the caller). A later call
// replaces the object, and the blocks held so far are no longer counted.
void track_only_callers_in_object_of(const void* symbol);

// Stops recording; returns the blocks allocated since begin_tracking and still alive.
TrackedBlocks end_tracking();

// Allocations made while one of these is alive are not recorded (the Lua allocator's own).
// pause_recording and resume_recording do the same where no destructor may run (a finalizer a
// Lua error may leave); frees are still seen.
void pause_recording();
void resume_recording();
class UntrackedScope {
  public:
    UntrackedScope();
    ~UntrackedScope();
    UntrackedScope(const UntrackedScope&) = delete;
    UntrackedScope& operator=(const UntrackedScope&) = delete;
};

// The blocks allocated from that object (track_only_callers_in_object_of) and not yet freed,
// over the whole run: what the library holds (interposed mode only; counted on the thread that
// called mark_main_thread).
struct HeldBlocks {
    bool known = false;
    std::size_t count = 0;
    std::size_t bytes = 0;
    bool overflowed = false;
};
HeldBlocks library_held_blocks();
void mark_main_thread();

// From here on (plain build) allocations come from a static arena and frees do nothing: for a
// crash handler, which must not trust a heap that GL may have overwritten.
void use_crash_arena();

// Whether the address lies in a block that was freed (AddressSanitizer builds, while the block is
// in its quarantine; false in other builds).
bool in_freed_block(const void* address);

// Resident set size of the process, from /proc/self/statm.
std::size_t resident_bytes();

// Whether valgrind runs the process, and its error count so far (0 when not under valgrind).
bool running_on_valgrind();
unsigned valgrind_error_count();

}  // namespace vantor::fuzz
