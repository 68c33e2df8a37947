// vantor_fuzz: calls every function the library registers in its gl table with generated
// arguments and checks that none can crash it, corrupt memory, leak or unbalance the Lua stack.
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "host/gl_context.h"
#include "host/library_loader.h"
#include "host/lua_script.h"
#include "tests/fuzz/crash_report.h"
#include "tests/fuzz/fuzz_driver.h"
#include "tests/fuzz/fuzz_options.h"
#include "tests/fuzz/gl_recorder.h"
#include "tests/fuzz/heap_watch.h"
#include "tests/fuzz/joined_values.h"
#include "tests/fuzz/reentry_actions.h"
#include "tests/fuzz/self_test.h"
#include "tests/fuzz/signatures.h"
#include "tests/fuzz/size_cases.h"
#include "tests/fuzz/thread_runs.h"

#if defined(__SANITIZE_ADDRESS__)
// Failing allocations return null (the library must cope), allocations above 32 MB fail like
// those of the plain build's cap, and a report aborts so that the reproducer is printed.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=32:abort_on_error=1";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" VANTOR_FUZZ_SOURCE_DIR "/../../.ci/lsan.supp:print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:abort_on_error=1";
}
#endif

extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

using namespace vantor::fuzz;

constexpr int exit_setup_error = 2;
constexpr int context_size = 64;

int fail(const std::string& line) {
    std::fprintf(stderr, "vantor_fuzz: %s\n", line.c_str());
    return exit_setup_error;
}

// The library's state lives as long as the process: faults reachable only from a new state (the
// first calls after loading) would be met once per run. Every so often a copy of the library,
// loaded under another name, registers its functions in the gl table instead. The instances
// before it stay loaded (their functions may still be referenced by the Lua state).
constexpr long max_instances = 64;

// The copies live in a directory of the process until it ends, so that sanitizer and valgrind
// reports can name their functions; a run that dies leaves it, and the next run removes it.
class InstanceFiles {
  public:
    InstanceFiles() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix)) continue;
            const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
            if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }
    ~InstanceFiles() {
        if (directory_.empty()) return;
        // The leak check at exit would come after the files are gone: it runs here instead.
        if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    InstanceFiles(const InstanceFiles&) = delete;
    InstanceFiles& operator=(const InstanceFiles&) = delete;

    std::string next_path() {
        if (directory_.empty()) {
            directory_ = "/tmp/" + std::string(prefix) + std::to_string(getpid());
            std::filesystem::create_directory(directory_);
        }
        return directory_ + "/vantor_" + std::to_string(++count_) + ".so";
    }

  private:
    static constexpr std::string_view prefix = "vantor_fuzz_instances_";
    std::string directory_;
    long count_ = 0;
};

bool load_fresh_instance(const std::string& library_path, InstanceFiles& files, lua_State* L,
                         Driver& driver, bool verbose, std::string* error) {
    const std::string copy_path = files.next_path();
    std::error_code copy_error;
    std::filesystem::copy_file(library_path, copy_path, copy_error);
    if (copy_error) {
        *error = "cannot copy " + library_path + " to " + copy_path + ": " + copy_error.message();
        return false;
    }
    const auto library = vantor::host::load_library(copy_path, error);
    if (!library) return false;
    track_only_callers_in_object_of(reinterpret_cast<const void*>(library->vantor_init));
    if (Dl_info info{};
        verbose && dladdr(reinterpret_cast<const void*>(library->vantor_init), &info) != 0) {
        std::fprintf(stderr, "vantor_fuzz: %s loaded at %p\n", copy_path.c_str(), info.dli_fbase);
    }
    std::string init_error;
    if (!vantor::host::open_library(L, library->vantor_init, &init_error)) {
        *error = "vantor_init of a new instance failed: " + init_error;
        return false;
    }
    if (!driver.rebind_functions(error)) return false;
    driver.warm_up();
    return true;
}

// Finalizers close the context and open new ones, and terminating the display would unload
// Mesa's EGL vendor library, whose display list then looks leaked: keep it loaded.
void pin_egl_vendor() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (path.find("libEGL_mesa") != std::string::npos) {
                dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

struct LuaStateOwner {
    lua_State* state;
    ~LuaStateOwner() {
        if (state != nullptr) lua_close(state);
    }
};

}  // namespace

int main(int argc, char** argv) {
    mark_main_thread();
    Options options;
    bool help = false;
    std::string error;
    if (!parse_options(argc, argv, &options, &help, &error)) {
        return fail(error + "\n" + usage);
    }
    if (help) {
        std::printf("%s\nfinalizer action kinds:", usage);
        for (const auto& kind : action_kinds()) std::printf(" %s", kind.c_str());
        std::printf("\n");
        return 0;
    }
    for (const auto& kind : options.reentry_actions) {
        if (std::find(action_kinds().begin(), action_kinds().end(), kind) == action_kinds().end()) {
            return fail("unknown finalizer action kind " + kind);
        }
    }
    if (options.differential) {
        if (!gl_recording_available()) {
            std::fprintf(stderr,
                         "vantor_fuzz: --differential compares the C functions with vantor.ffi, "
                         "which needs LuaJIT: this driver is built against PUC Lua (configure "
                         "with -DVANTOR_LUA=luajit)\n");
            return exit_setup_error;
        }
        // Both runs must make the same calls from the same state: no allocation fails on
        // purpose, no finalizer runs inside a call, no chunk switches contexts, the library
        // stays the one vantor.ffi was loaded over.
        options.fail_allocation = 0;
        options.reentry_share = 0;
        options.context_share = 0;
        options.glu_share = 0;
        options.threads = 0;
        options.size_cases = false;
        options.fresh_library_every = 0;
    }
    if (options.headless_module.empty()) options.headless_module = VANTOR_HEADLESS_PATH;
    if (const auto unknown = unknown_signature_constants(); !unknown.empty()) {
        return fail("the driver's signatures name constants the table lacks: " + unknown[0]);
    }
    // Under valgrind there is no allocation cap: keep sizes and images where GL stays quick.
    if (options.max_size < 0) options.max_size = running_on_valgrind() ? 0x1p20 : 0x1p31;
    if (options.max_image_side < 0) options.max_image_side = running_on_valgrind() ? 512 : 0;
    set_allocation_limit(static_cast<std::size_t>(options.allocation_limit_mb) << 20);

    // Declared first, so that it goes last: after the Lua state and the GL context.
    InstanceFiles instance_files;
    const std::unique_ptr<vantor::host::GlContext> context =
        vantor::host::GlContext::create(context_size, context_size, &error);
    if (!context) return fail("no GL context: " + error);
    pin_egl_vendor();
    // Asked of the new context, before anything changed it.
    const AcceptedValues accepted = probe_accepted_values();
    if (options.library.empty()) options.library = VANTOR_LIBRARY_PATH;
    const auto library = vantor::host::load_library(options.library, &error);
    if (!library) return fail(error);
    if (options.threads > 0) return run_threads(options, *library, accepted);

    // Blocks left after a call that raised count only if vantor.so allocated them (GL may
    // have been called first and keep caches of its own).
    // (The self test's broken functions live in this executable.)
    if (!options.self_test || options.differential) {
        track_only_callers_in_object_of(reinterpret_cast<const void*>(library->vantor_init));
    }

    LuaHeap heap;
    LuaStateOwner owner{lua_newstate(lua_allocate, &heap)};
    lua_State* L = owner.state;
    if (L == nullptr) return fail("cannot create a Lua state");
    luaL_openlibs(L);
    const int top = lua_gettop(L);
    std::string init_error;
    if (!vantor::host::open_library(L, library->vantor_init, &init_error)) {
        return fail("vantor_init failed: " + init_error);
    }
    if (lua_gettop(L) != top) return fail("vantor_init left the Lua stack changed");
    if (options.self_test && options.differential) {
        options.only = Differential::self_test_functions();
        // The array moves of the sequences set, enable and read the colour array.
        options.sequence_share = std::max(options.sequence_share, 0.8);
    } else if (options.self_test) {
        lua_getglobal(L, "gl");
        if (lua_type(L, -1) != LUA_TTABLE) return fail("the library registered no table gl");
        register_self_test_functions(L);
        lua_pop(L, 1);
        options.only.clear();
        for (const auto& function : self_test_functions()) options.only.push_back(function.name);
        options.size_cases = false;
        // Enough armed calls in a short run for the function a finalizer overwrites.
        options.reentry_share = std::max(options.reentry_share, 0.3);
    }

    GlState gl(context_size, context_size);
    Driver driver(options, L, &heap, &gl);
    if (!driver.discover_functions(&error)) return fail(error);
    driver.set_home_context(context.get());
    driver.set_accepted_values(&accepted);
    driver.set_module_paths();
    Differential differential(L);
    if (options.differential) {
        if (const std::string problem = check_gl_recording(options.library, VANTOR_FUZZ_LUA_DIR);
            !problem.empty()) {
            return fail(problem);
        }
        if (!differential.load(VANTOR_FUZZ_SOURCE_DIR "/../lua/ffi_cases.lua", &error)) {
            return fail(error);
        }
        if (options.self_test && !differential.break_for_self_test(&error)) return fail(error);
        driver.set_differential(&differential);
    }
    install_crash_handlers(&driver, options.call_timeout);

    if (options.calls > 0) {
        std::fprintf(stderr, "vantor_fuzz: seed %llu, %ld calls in rounds of %ld, library %s\n",
                     static_cast<unsigned long long>(options.seed), options.calls,
                     options.calls_per_round, options.library.c_str());
    } else {
        std::fprintf(stderr, "vantor_fuzz: seed %llu, %ld rounds of %ld calls, library %s\n",
                     static_cast<unsigned long long>(options.seed), options.rounds,
                     options.calls_per_round, options.library.c_str());
    }
    driver.warm_up();
    long size_cases = 0;
    if (options.size_cases) size_cases = run_size_cases(driver);
    if (options.size_cases) std::fprintf(stderr, "vantor_fuzz: %ld size cases\n", size_cases);
    // Rounds run in stretches, between which the size cases run again or a new instance of the
    // library takes over.
    const long size_every = options.size_cases ? options.size_cases_every : 0;
    const long fresh_every = options.self_test ? 0 : options.fresh_library_every;
    long instances = 1;
    for (long first = 1; first <= options.rounds;) {
        long last = options.rounds;
        for (const long every : {size_every, fresh_every}) {
            if (every > 0) last = std::min(last, (first - 1) / every * every + every);
        }
        driver.run_rounds(first, last);
        first = last + 1;
        if (first > options.rounds || driver.finished()) break;
        if (fresh_every > 0 && last % fresh_every == 0 && instances < max_instances) {
            if (!load_fresh_instance(options.library, instance_files, L, driver, options.verbose,
                                     &error)) {
                return fail(error);
            }
            ++instances;
        }
        if (size_every > 0 && last % size_every == 0) run_size_cases(driver);
    }
    if (instances > 1) {
        std::fprintf(stderr, "vantor_fuzz: %ld instances of the library loaded in turn\n",
                     instances);
    }
    int status = driver.finish();
    crash_handlers_done();
    if (options.self_test && options.differential) {
        status = 0;
        const auto& found = differential.differing();
        for (const auto& fault : Differential::self_test_faults()) {
            const bool caught = std::any_of(
                fault.shows_at.begin(), fault.shows_at.end(), [&](const std::string& name) {
                    return std::find(found.begin(), found.end(), name) != found.end();
                });
            std::fprintf(stderr, "self test: vantor.ffi's gl.%s: %s\n", fault.function.c_str(),
                         caught ? "caught" : "NOT CAUGHT");
            if (!caught) status = 1;
        }
    } else if (options.self_test) {
        // Here findings are the expected outcome; a broken function not reported is the failure.
        status = 0;
        for (const auto& function : self_test_functions()) {
            const bool caught = driver.findings_of(function.name) > 0;
            std::fprintf(stderr, "self test: gl.%s (%s): %s\n", function.name.c_str(),
                         function.fault.c_str(), caught ? "caught" : "NOT CAUGHT");
            if (!caught) status = 1;
        }
        release_self_test_blocks();
    }
    return status;
}
