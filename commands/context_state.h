// What the module keeps for a GL context between calls: the client arrays and the selection and
// feedback buffers GL may still read or write, and the reading of the enabled arrays that
// ArrayElement checks against inside a primitive.
//
// Each GL context has its own record, found from the context current on the calling thread,
// whichever way it was made current (vantor.headless, a host's eglMakeCurrent or
// glXMakeCurrent, a toolkit). Nothing a script can reach chooses the record: the context GL
// itself is using does. A context is current on one thread at a time, so a record is used by
// that thread alone; finding it is race-free across threads.
#pragma once

#include <GL/gl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "module/context_hooks.h"

namespace vantor {

inline constexpr int client_array_kinds = 6;

// An array the module holds for GL, as GL's pointer to it and its number of values.
struct HeldArray {
    void* data = nullptr;
    std::size_t values = 0;
};

// The arrays of one kind the module holds; more than one only while client state is pushed.
struct HeldArrays {
    HeldArray* items = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

// The elements GL can read from every enabled array: a draw may read elements [0, readable) of
// each of them, or anything when no array is enabled.
struct ReadableElements {
    bool any_enabled = false;
    bool vertices_enabled = false;
    std::int64_t readable = INT64_MAX;

    // Whether GL stays within the held values when it reads elements [first, end).
    bool covers(std::int64_t first, std::int64_t end) const {
        if (end <= first || !any_enabled) return true;
        return first >= 0 && end <= readable;
    }
};

struct ContextState {
    HeldArrays client_arrays[client_array_kinds];
    HeldArray select_buffer;      // 32-bit unsigned values
    HeldArray feedback_buffer;    // floats
    bool primitive_open = false;  // a Begin of the module's has had no End yet
    bool arrays_known = false;    // primitive_arrays may be used
    bool compiling = false;       // GL was compiling a display list at that reading
    // Whether GL has Mesa's PACK_INVERT_MESA, asked once per context (its extension string is
    // long, and the pack commands ask before each GL call).
    enum class Presence : std::uint8_t { unasked, absent, present } pack_invert = Presence::unasked;
    ReadableElements primitive_arrays;
    // False for the stand-ins that hold nothing: with no context current, where GL keeps no
    // array and the commands hand it none, and where a context's own record cannot be had, where
    // the commands that would hold an array refuse it.
    bool can_hold = true;
    bool has_context = true;
};

namespace context_lookup {

// The record this thread used last and the context it belongs to.
struct ThreadCache {
    void* identity = nullptr;
    ContextState* state = nullptr;
    void* record = nullptr;
};
extern constinit thread_local ThreadCache thread_cache;
// Mesa's current context on the calling thread; null until found, or where Mesa has none.
extern std::atomic<void* (*)()> mesa_current_context;
ContextState& find_current_state();

}  // namespace context_lookup

// The record of the context current on this thread. With no context current, a per-thread
// stand-in, which holds nothing (GL keeps no array then).
inline ContextState& current_context_state() {
    using namespace context_lookup;
    if (const auto current = mesa_current_context.load(std::memory_order_relaxed)) {
        void* identity = current();
        if (identity != nullptr && identity == thread_cache.identity) return *thread_cache.state;
    }
    return find_current_state();
}

// For records kept elsewhere (vantor.ffi's): the identity of the context current on this thread,
// as current_context_state finds it (null with none current), with its EGL display and context
// and its GLX context in handles[0..2] unless handles is null; and whether EGL still knows an EGL
// context (true for null, which EGL did not make).
void* find_current_context(void* handles[3]);
bool egl_context_alive(void* egl_display, void* egl_context);

// Frees the records of contexts that are gone (destroyed, or their display terminated) and that
// no thread has current. vantor.headless calls it, through the registry function under
// contexts_closed_key, after closing a context; calling it at any other time frees nothing a
// live context can still read.
void release_closed_contexts();

}  // namespace vantor
