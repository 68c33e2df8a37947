// Finding the record of the current GL context.
//
// The context is told apart by what GL itself has current on the thread. Mesa's dispatch library
// answers that with one call (_glapi_get_context, a few nanoseconds), so the common path asks it
// and compares with the context this thread used last. Where it is not there (another driver)
// or has no context, EGL's and GLX's current-context calls answer, more slowly. All three are
// looked up at run time, so nothing new is linked.
//
// Records are made on first use and kept in one list under a mutex; each thread keeps the record
// it used last, unguarded, since a context is current on one thread at a time. A record is freed
// only by release_closed_contexts, and only when its EGL context is gone and no thread keeps it.
// A context the library cannot see closed (GLX, or one a host destroys) keeps its record, which
// holds no more than that context's own arrays and buffers; a new context that reuses its address
// takes it over, with its contents freed, where the current EGL or GLX handles differ from those
// it was made with.
#include "commands/context_state.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <lua.hpp>
#include <mutex>
#include <new>

namespace vantor {
namespace {

using GetContext = void* (*)();
using EglGetCurrentDisplay = EGLDisplay (*)();
using EglGetCurrentContext = EGLContext (*)();
using EglQueryContext = EGLBoolean (*)(EGLDisplay, EGLContext, EGLint, EGLint*);
using GlxGetCurrentContext = void* (*)();

// The context current on a thread as EGL and GLX name it.
struct CurrentHandles {
    void* egl_display = nullptr;
    void* egl_context = nullptr;
    void* glx_context = nullptr;

    bool operator==(const CurrentHandles&) const = default;
};

struct Record {
    void* identity = nullptr;
    CurrentHandles handles;  // as current when the record was made or taken over
    std::size_t caches = 0;  // threads whose last record this is
    ContextState state;
    Record* next = nullptr;
};

std::mutex records_mutex;
Record* records = nullptr;

std::atomic<EglGetCurrentDisplay> egl_get_current_display{nullptr};
std::atomic<EglGetCurrentContext> egl_get_current_context{nullptr};
std::atomic<EglQueryContext> egl_query_context{nullptr};
std::atomic<GlxGetCurrentContext> glx_get_current_context{nullptr};

// Stand-ins that hold nothing: with no context current (GL keeps no array then), and where a
// record cannot be had.
constexpr ContextState holding_nothing(bool has_context) {
    ContextState state;
    state.can_hold = false;
    state.has_context = has_context;
    return state;
}
thread_local ContextState no_context = holding_nothing(false);
thread_local ContextState unrecorded = holding_nothing(true);

// A function of an already loaded library; null where the library is not loaded. The reference
// taken is kept, so that the library stays loaded while the module keeps its function.
template <typename Function>
Function loaded_function(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* function = dlsym(handle, name);
    if (function == nullptr) dlclose(handle);
    return reinterpret_cast<Function>(function);
}

bool all_found() {
    return context_lookup::mesa_current_context.load() != nullptr &&
           egl_get_current_context.load() != nullptr && glx_get_current_context.load() != nullptr;
}

// Looks up what is not found yet; a library loaded later (with the first context) is found then.
// Called with the mutex held.
void look_up_functions() {
    if (context_lookup::mesa_current_context.load() == nullptr) {
        context_lookup::mesa_current_context.store(
            loaded_function<GetContext>("libglapi.so.0", "_glapi_get_context"));
    }
    if (egl_get_current_context.load() == nullptr) {
        egl_get_current_display.store(
            loaded_function<EglGetCurrentDisplay>("libEGL.so.1", "eglGetCurrentDisplay"));
        egl_query_context.store(loaded_function<EglQueryContext>("libEGL.so.1", "eglQueryContext"));
        egl_get_current_context.store(
            loaded_function<EglGetCurrentContext>("libEGL.so.1", "eglGetCurrentContext"));
    }
    if (glx_get_current_context.load() == nullptr) {
        glx_get_current_context.store(
            loaded_function<GlxGetCurrentContext>("libGL.so.1", "glXGetCurrentContext"));
    }
}

CurrentHandles current_handles() {
    CurrentHandles handles;
    const auto egl_context = egl_get_current_context.load();
    const auto egl_display = egl_get_current_display.load();
    if (egl_context != nullptr && egl_display != nullptr) {
        handles.egl_context = egl_context();
        if (handles.egl_context != nullptr) handles.egl_display = egl_display();
    }
    if (const auto glx_context = glx_get_current_context.load()) {
        handles.glx_context = glx_context();
    }
    return handles;
}

// What tells the current context apart: Mesa's context where Mesa has one current, else EGL's
// or GLX's handle (distinct live objects, so the three never coincide); null with none current.
void* current_identity() {
    if (const GetContext get = context_lookup::mesa_current_context.load()) {
        if (void* context = get()) return context;
    }
    const CurrentHandles handles = current_handles();
    if (handles.egl_context != nullptr) return handles.egl_context;
    return handles.glx_context;
}

// The identity, looking up again what is not found yet where none is current: a context made
// current since may come from a library loaded since. (Where a library stays absent, calls made
// with no context current look for it each time; GL does nothing for them anyway.)
void* find_identity() {
    void* identity = current_identity();
    if (identity == nullptr && !all_found()) {
        {
            const std::lock_guard<std::mutex> lock(records_mutex);
            look_up_functions();
        }
        identity = current_identity();
    }
    return identity;
}

void free_contents(ContextState& state) {
    for (HeldArrays& held : state.client_arrays) {
        for (std::size_t i = 0; i < held.count; ++i) std::free(held.items[i].data);
        std::free(held.items);
    }
    std::free(state.select_buffer.data);
    std::free(state.feedback_buffer.data);
    state = ContextState{};
}

Record* cached_record() {
    return static_cast<Record*>(context_lookup::thread_cache.record);
}

// Called with the mutex held.
void set_cache(void* identity, Record* record) {
    if (Record* old = cached_record()) --old->caches;
    if (record != nullptr) ++record->caches;
    context_lookup::thread_cache = {identity, record != nullptr ? &record->state : nullptr, record};
}

// Gives up this thread's record when the thread ends.
struct ThreadExit {
    ~ThreadExit() {
        const std::lock_guard<std::mutex> lock(records_mutex);
        set_cache(nullptr, nullptr);
    }
};

// Whether EGL still knows the context (not destroyed, its display not terminated). Asking sets
// EGL's error for this thread where it does not.
bool egl_context_alive(const CurrentHandles& handles) {
    const auto query = egl_query_context.load();
    if (query == nullptr || handles.egl_context == nullptr) return true;
    EGLint value = 0;
    return query(handles.egl_display, handles.egl_context, EGL_CONFIG_ID, &value) == EGL_TRUE;
}

ContextState& stand_in(ContextState& state) {
    state.primitive_open = false;
    state.arrays_known = false;
    state.pack_invert = ContextState::Presence::unasked;
    return state;
}

ContextState& bind_thread(void* identity) {
    static thread_local ThreadExit thread_exit;
    (void)thread_exit;
    const std::lock_guard<std::mutex> lock(records_mutex);
    // Every function is looked up before handles are recorded, so that a record's handles are
    // compared with handles asked the same way.
    if (!all_found()) {
        look_up_functions();
        // Mesa's context names it from now on, where Mesa has one current.
        if (const GetContext get = context_lookup::mesa_current_context.load()) {
            if (void* context = get()) identity = context;
        }
    }
    const CurrentHandles handles = current_handles();
    Record* record = records;
    while (record != nullptr && record->identity != identity) record = record->next;
    if (record != nullptr && record->handles != handles) {
        // A context made at the address of one that is gone.
        free_contents(record->state);
        record->handles = handles;
    }
    if (record == nullptr) {
        record = new (std::nothrow) Record;
        if (record == nullptr) return stand_in(unrecorded);
        record->identity = identity;
        record->handles = handles;
        record->next = records;
        records = record;
    }
    set_cache(identity, record);
    // The reading of the arrays is taken again in a context newly current on this thread.
    record->state.arrays_known = false;
    record->state.primitive_open = false;
    return record->state;
}

}  // namespace

namespace context_lookup {

constinit thread_local ThreadCache thread_cache;
std::atomic<void* (*)()> mesa_current_context{nullptr};

ContextState& find_current_state() {
    void* identity = find_identity();
    if (identity == nullptr) return stand_in(no_context);
    if (identity == thread_cache.identity) return *thread_cache.state;
    return bind_thread(identity);
}

}  // namespace context_lookup

void release_closed_contexts() {
    const std::lock_guard<std::mutex> lock(records_mutex);
    look_up_functions();
    const void* cached = context_lookup::thread_cache.identity;
    if (cached != nullptr && cached != current_identity()) set_cache(nullptr, nullptr);
    Record** link = &records;
    while (Record* record = *link) {
        if (record->caches == 0 && !egl_context_alive(record->handles)) {
            *link = record->next;
            free_contents(record->state);
            delete record;
        } else {
            link = &record->next;
        }
    }
}

void* find_current_context(void* handles[3]) {
    if (!all_found()) {
        const std::lock_guard<std::mutex> lock(records_mutex);
        look_up_functions();
    }
    if (handles != nullptr) {
        const CurrentHandles current = current_handles();
        handles[0] = current.egl_display;
        handles[1] = current.egl_context;
        handles[2] = current.glx_context;
    }
    return current_identity();
}

bool egl_context_alive(void* egl_display, void* egl_context) {
    {
        const std::lock_guard<std::mutex> lock(records_mutex);
        look_up_functions();
    }
    CurrentHandles handles;
    handles.egl_display = egl_display;
    handles.egl_context = egl_context;
    return egl_context_alive(handles);
}

int contexts_closed(lua_State*) {
    release_closed_contexts();
    return 0;
}

}  // namespace vantor
