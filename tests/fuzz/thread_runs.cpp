/*
 * Runs one worker per requested thread and reduces their results to a single exit status. Each
 * worker builds its own GL context, Lua heap, Lua state and driver, in that order, and then runs
 * its rounds, while the loaded library and the accepted values are shared by reference. The
 * process-wide settings, tracking and crash handlers, are dealt with before the first thread
 * starts and after the last one has been joined.
 */
#include "tests/fuzz/thread_runs.h"

#include <algorithm>
#include <cstdio>
#include <lua.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/gl_context.h"
#include "module/host_lua.h"
#include "tests/fuzz/crash_report.h"
#include "tests/fuzz/fuzz_driver.h"
#include "tests/fuzz/heap_watch.h"

namespace vantor::fuzz {

namespace {

constexpr int context_size = 64;

// lua_cpcall hands its function a single void pointer, so the library's entry point travels inside
// a struct.
struct OpenCall {
    int (*luaopen_opengl)(Lua*) = nullptr;
};

// vantor_init registers the table once per process: the other states get theirs as a host
// opening the module in a state of its own does.
int open_gl(lua_State* L) {
    const auto* call = static_cast<const OpenCall*>(lua_touserdata(L, 1));
    Lua host;
    host.state = L;
    call->luaopen_opengl(&host);
    return 0;
}

struct LuaStateOwner {
    lua_State* state;
    ~LuaStateOwner() {
        if (state != nullptr) lua_close(state);
    }
};

int run_thread(int index, Options options, const vantor::host::LoadedLibrary& library,
               const AcceptedValues& accepted) {
    // The options are this thread's own copy: seed 100 with index 2 becomes 102 here and nowhere
    // else.
    options.seed += static_cast<std::uint64_t>(index);
    std::string error;
    const std::unique_ptr<vantor::host::GlContext> context =
        vantor::host::GlContext::create(context_size, context_size, &error);
    if (!context) {
        std::fprintf(stderr, "vantor_fuzz: thread %d: no GL context: %s\n", index, error.c_str());
        return 2;
    }
    // Declared before the state's owner because locals are destroyed in reverse order and
    // lua_close still calls the allocator with this heap.
    LuaHeap heap;
    const LuaStateOwner owner{lua_newstate(lua_allocate, &heap)};
    lua_State* L = owner.state;
    if (L == nullptr) return 2;
    luaL_openlibs(L);
    OpenCall call{library.luaopen_opengl};
    // The protected call turns a Lua error during opening into a status with its message on the
    // stack, instead of a panic that ends the process.
    if (lua_cpcall(L, open_gl, &call) != 0) {
        std::fprintf(stderr, "vantor_fuzz: thread %d: luaopen_opengl failed: %s\n", index,
                     lua_tostring(L, -1));
        return 2;
    }
    lua_settop(L, 0);
    GlState gl(context_size, context_size);
    Driver driver(options, L, &heap, &gl);
    if (!driver.discover_functions(&error)) {
        std::fprintf(stderr, "vantor_fuzz: thread %d: %s\n", index, error.c_str());
        return 2;
    }
    driver.set_home_context(context.get());
    driver.set_accepted_values(&accepted);
    driver.set_module_paths();
    set_crash_driver(&driver);
    driver.warm_up();
    driver.run_rounds(1, options.rounds);
    std::fprintf(stderr, "\nvantor_fuzz: thread %d (seed %llu):", index,
                 static_cast<unsigned long long>(options.seed));
    const int status = driver.finish();
    // The driver is a local, so its address is withdrawn before it goes out of scope.
    set_crash_driver(nullptr);
    return status;
}

}  // namespace

int run_threads(Options options, const vantor::host::LoadedLibrary& library,
                const AcceptedValues& accepted) {
    // One record of blocks, one alarm and one leak check serve one thread only.
    turn_off_tracking();
    options.max_library_blocks = 0;
    options.leak_check_every = 0;
    options.call_timeout = 0;
    install_crash_handlers(nullptr, 0);
    std::fprintf(stderr, "vantor_fuzz: seed %llu, %ld threads, %ld rounds of %ld calls each\n",
                 static_cast<unsigned long long>(options.seed), options.threads, options.rounds,
                 options.calls_per_round);
    // Sized before any thread starts: each thread writes only its own element, so the vector never
    // moves and needs no lock.
    std::vector<int> statuses(static_cast<std::size_t>(options.threads), 0);
    std::vector<std::thread> threads;
    for (long i = 0; i < options.threads; ++i) {
        threads.emplace_back([&, i] {
            statuses[static_cast<std::size_t>(i)] =
                run_thread(static_cast<int>(i), options, library, accepted);
        });
    }
    for (auto& thread : threads) thread.join();
    crash_handlers_done();
    int status = 0;
    // The worst status wins: 0, 2 and 1 give 2.
    for (const int thread_status : statuses) status = std::max(status, thread_status);
    return status;
}

}  // namespace vantor::fuzz
