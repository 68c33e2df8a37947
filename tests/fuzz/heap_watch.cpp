#include "tests/fuzz/heap_watch.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/memcheck.h>
#include <valgrind/valgrind.h>
#define VANTOR_FUZZ_HAVE_VALGRIND 1
#endif

#if defined(__SANITIZE_THREAD__)
#define VANTOR_FUZZ_OWN_ALLOCATOR 0
#else
#define VANTOR_FUZZ_OWN_ALLOCATOR 1
#endif

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __asan_address_is_poisoned(const volatile void* address);
extern "C" std::size_t __asan_get_free_stack(void* address, void** trace, std::size_t size,
                                             int* thread_id);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace vantor::fuzz {

namespace {

// Live blocks of the current call, by address: open addressing, linear probing. A slot belongs to
// the current call only if its generation is current, so starting a call costs nothing.
constexpr std::size_t slot_bits = 14;
// A power of two, so that probing can wrap with a mask.
constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
// 12288 of the 16384 slots. The rest keep an old generation, and that is what ends every probe
// loop.
constexpr std::size_t max_live = slot_count / 4 * 3;
// Marks a slot whose block was freed during the call. The slot keeps its current generation, so a
// search for a block placed further along still passes over it. No allocator returns address 1.
const void* const removed = reinterpret_cast<const void*>(1);

struct Slot {
    const void* block;
    std::size_t size;
    std::uint32_t generation;
};

Slot slots[slot_count];
// Starts at 1 while the zeroed slots carry 0, so all of them count as free from the start.
std::uint32_t generation = 1;
std::size_t live_count = 0;
std::size_t live_bytes = 0;
// Slots taken during this call, freed ones included, as those are not reused. It can therefore
// reach max_live while live_count is 0.
std::size_t used_slots = 0;
bool overflowed = false;

thread_local bool tracking = false;
bool tracking_off = false;
thread_local int untracked_depth = 0;

// Drops the low four bits, which carry little in aligned addresses, then keeps the top 14 bits of
// the product, giving an index from 0 to 16383.
std::size_t slot_of(const void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    return static_cast<std::size_t>(((address >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits));
}

bool recording() {
    return tracking && untracked_depth == 0;
}

// Executable ranges of the object whose allocations count (none: all count).
struct CodeRange {
    // The range is half open: begin belongs to it, end does not.
    std::uintptr_t begin;
    std::uintptr_t end;
};
CodeRange caller_ranges[8];
std::size_t caller_range_count = 0;

// A null caller means the caller is unknown, as with the sanitizer hooks, and is counted.
bool counted_caller(const void* caller) {
    if (caller_range_count == 0 || caller == nullptr) return true;
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    for (std::size_t i = 0; i < caller_range_count; ++i) {
        if (address >= caller_ranges[i].begin && address < caller_ranges[i].end) return true;
    }
    return false;
}

void record_allocation(const void* block, std::size_t size, const void* caller = nullptr) {
    if (block == nullptr || !recording() || !counted_caller(caller)) return;
    // Must be tested before probing: with every slot taken, the loop below would not end.
    if (used_slots >= max_live) {
        overflowed = true;
        return;
    }
    // The first slot with an old generation is taken without looking for the same address, because
    // a block freed and handed out again has had its earlier entry marked as removed.
    for (std::size_t i = slot_of(block);; i = (i + 1) & (slot_count - 1)) {
        Slot& slot = slots[i];
        if (slot.generation != generation) {
            slot = Slot{block, size, generation};
            ++used_slots;
            ++live_count;
            live_bytes += size;
            return;
        }
    }
}

// Blocks the chosen object holds, whole run, main thread only. Linear probing with deletion by
// backward shift, so that a long run of allocations and frees leaves no tombstones.
constexpr std::size_t held_bits = 12;
constexpr std::size_t held_slots = std::size_t{1} << held_bits;
struct HeldSlot {
    const void* block;
    std::size_t size;
};
// A null block marks an empty slot. At most 3072 of the 4096 are filled, so a search always meets
// one.
HeldSlot held[held_slots];
std::size_t held_count = 0;
std::size_t held_bytes = 0;
bool held_overflowed = false;
thread_local bool main_thread = false;

std::size_t held_home(const void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    return static_cast<std::size_t>(((address >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - held_bits));
}

// Unlike record_allocation, this ignores tracking and UntrackedScope, and it refuses an unknown
// caller: without a chosen object nothing is held.
[[maybe_unused]] void hold(const void* block, std::size_t size, const void* caller) {
    if (block == nullptr || !main_thread || caller_range_count == 0 || caller == nullptr ||
        !counted_caller(caller)) {
        return;
    }
    if (held_count >= held_slots / 4 * 3) {
        held_overflowed = true;
        return;
    }
    std::size_t i = held_home(block);
    while (held[i].block != nullptr) i = (i + 1) & (held_slots - 1);
    held[i] = HeldSlot{block, size};
    ++held_count;
    held_bytes += size;
}

void unhold(const void* block) {
    if (block == nullptr || !main_thread || held_count == 0) return;
    std::size_t i = held_home(block);
    // Reaching an empty slot means the block was never held, for instance because another object
    // allocated it.
    while (held[i].block != block) {
        if (held[i].block == nullptr) return;
        i = (i + 1) & (held_slots - 1);
    }
    --held_count;
    held_bytes -= held[i].size;
    // Closes the hole so that no search stops early. Say A and B have home 5 and sit in 5 and 6,
    // and C sits at its home 7. Removing A moves B to 5, the hole becomes 6, C stays, and slot 6
    // is emptied. The second half of the test handles runs that wrap from slot 4095 to 0.
    for (std::size_t j = (i + 1) & (held_slots - 1); held[j].block != nullptr;
         j = (j + 1) & (held_slots - 1)) {
        const std::size_t home = held_home(held[j].block);
        // Move j's entry into the hole at i unless its home lies cyclically in (i, j].
        const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            held[i] = held[j];
            i = j;
        }
    }
    held[i] = HeldSlot{nullptr, 0};
}

// The held table is updated even when no call is tracked. Pausing is not checked either, so a
// block recorded earlier and freed inside an UntrackedScope is still taken off.
void record_release(const void* block) {
    unhold(block);
    if (block == nullptr || !tracking) return;
    for (std::size_t i = slot_of(block);; i = (i + 1) & (slot_count - 1)) {
        Slot& slot = slots[i];
        if (slot.generation != generation) return;  // not allocated during this call
        if (slot.block == block) {
            // Only the address changes: the generation must stay current to keep the probe chain
            // whole.
            slot.block = removed;
            --live_count;
            live_bytes -= slot.size;
            return;
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)

void sanitizer_malloc_hook(const volatile void* block, std::size_t size) {
    record_allocation(const_cast<const void*>(block), size);
}
void sanitizer_free_hook(const volatile void* block) {
    record_release(const_cast<const void*>(block));
}

// Returns a value so that a static initialiser in heap_mode can run it exactly once.
bool install_sanitizer_hooks() {
    __sanitizer_install_malloc_and_free_hooks(sanitizer_malloc_hook, sanitizer_free_hook);
    return true;
}

#else

std::size_t single_allocation_limit = 0;

bool too_large(std::size_t size) {
    return single_allocation_limit != 0 && size > single_allocation_limit;
}

// The crash arena: blocks with their size in front, never freed.
constexpr std::size_t arena_size = std::size_t{64} << 20;
// Static storage starts zeroed and arena blocks are never reused, which is why calloc can hand
// them out without clearing them.
alignas(16) unsigned char arena[arena_size];
std::size_t arena_used = 0;
// Volatile so that each entry point reads it afresh after a crash handler has switched it on.
volatile bool arena_on = false;

bool in_arena(const void* block) {
    const auto* byte = static_cast<const unsigned char*>(block);
    return byte >= arena && byte < arena + arena_size;
}

void* arena_allocate(std::size_t size) {
    // Adds a 16-byte header and rounds up to 16, which keeps blocks aligned: a request of 20 bytes
    // takes 48, 16 for the header and 32 for data.
    const std::size_t needed = (size + 16 + 15) / 16 * 16;
    if (needed > arena_size - arena_used) return nullptr;
    unsigned char* block = arena + arena_used;
    arena_used += needed;
    *reinterpret_cast<std::size_t*>(block) = size;
    return block + 16;
}

std::size_t arena_block_size(const void* block) {
    return *reinterpret_cast<const std::size_t*>(static_cast<const unsigned char*>(block) - 16);
}

#endif

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
HeapMode heap_mode() {
    static const bool installed = running_on_valgrind() || install_sanitizer_hooks();
    (void)installed;
    return HeapMode::sanitizer;
}
void set_allocation_limit(std::size_t) {}
#else
HeapMode heap_mode() {
    if (!VANTOR_FUZZ_OWN_ALLOCATOR) return HeapMode::none;
    return running_on_valgrind() ? HeapMode::none : HeapMode::interposed;
}
void set_allocation_limit(std::size_t bytes) {
    single_allocation_limit = bytes;
}
#endif

const char* heap_mode_name() {
    switch (heap_mode()) {
        case HeapMode::interposed:
            return caller_range_count > 0 ? "interposed malloc, blocks allocated by vantor.so"
                                          : "interposed malloc";
        case HeapMode::sanitizer:
            return "sanitizer allocator hooks";
        case HeapMode::none:
            return "valgrind's or ThreadSanitizer's allocator (no cap, no per-call record)";
    }
    return "?";
}

void turn_off_tracking() {
    tracking_off = true;
}

bool in_freed_block(const void* address) {
#if defined(__SANITIZE_ADDRESS__)
    // A live block's first byte is never poisoned (the library allocates at least one value).
    if (address == nullptr || __asan_address_is_poisoned(address) == 0) return false;
    void* frame = nullptr;
    int thread = 0;
    return __asan_get_free_stack(const_cast<void*>(address), &frame, 1, &thread) > 0;
#elif defined(VANTOR_FUZZ_HAVE_VALGRIND)
    // Memcheck reports the check itself, with where the block was freed.
    return address != nullptr && running_on_valgrind() &&
           VALGRIND_CHECK_MEM_IS_ADDRESSABLE(address, 1) != 0;
#else
    (void)address;
    return false;
#endif
}

void begin_tracking() {
    if (heap_mode() == HeapMode::none || tracking_off) return;
    ++generation;
    live_count = 0;
    live_bytes = 0;
    used_slots = 0;
    overflowed = false;
    tracking = true;
}

TrackedBlocks end_tracking() {
    tracking = false;
    return TrackedBlocks{live_count, live_bytes, overflowed,
                         heap_mode() == HeapMode::interposed && caller_range_count > 0};
}

HeldBlocks library_held_blocks() {
    return HeldBlocks{heap_mode() == HeapMode::interposed && caller_range_count > 0, held_count,
                      held_bytes, held_overflowed};
}

void use_crash_arena() {
#if !defined(__SANITIZE_ADDRESS__)
    arena_on = true;
#endif
}

void mark_main_thread() {
    main_thread = true;
}

// Old ranges and held blocks are cleared first. If dladdr does not know the symbol, no range
// remains: per-call tracking then counts every caller and the held record stays empty.
void track_only_callers_in_object_of(const void* symbol) {
    caller_range_count = 0;
    for (auto& slot : held) slot = HeldSlot{nullptr, 0};
    held_count = 0;
    held_bytes = 0;
    held_overflowed = false;
    Dl_info info{};
    if (dladdr(symbol, &info) == 0) return;
    // The callback must be a plain function pointer, so its lambda cannot capture; the base
    // travels through the data argument.
    struct Search {
        std::uintptr_t base;
    } search{reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
            // A shared object's load address is the base dladdr reports.
            if (object->dlpi_addr != static_cast<Search*>(data)->base) return 0;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = object->dlpi_phdr[i];
                if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
                // Segment addresses are relative to the load address: base 0x7f0000000000 with
                // offset 0x1000 and size 0x2000 covers 0x7f0000001000 up to, but not including,
                // 0x7f0000003000.
                const std::uintptr_t begin = object->dlpi_addr + header.p_vaddr;
                // Further executable segments are ignored once the eight entries are full.
                if (caller_range_count < std::size(caller_ranges)) {
                    caller_ranges[caller_range_count++] = {begin, begin + header.p_memsz};
                }
            }
            return 0;
        },
        &search);
}

// A depth rather than a flag, so pauses and scopes may nest. Each pause needs one resume on the
// same thread, or recording stays off there.
void pause_recording() {
    ++untracked_depth;
}
void resume_recording() {
    --untracked_depth;
}

UntrackedScope::UntrackedScope() {
    ++untracked_depth;
}
UntrackedScope::~UntrackedScope() {
    --untracked_depth;
}

std::size_t resident_bytes() {
#if !defined(__SANITIZE_ADDRESS__)
    // Free memory glibc keeps (after GL objects were deleted) is not what a leak would hold.
    malloc_trim(0);
#endif
    // The second number in statm is resident memory in pages: 2500 pages of 4096 bytes give
    // 10240000. Any failure to read it yields 0.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    if (read != 2) return 0;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool running_on_valgrind() {
#ifdef VANTOR_FUZZ_HAVE_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

unsigned valgrind_error_count() {
#ifdef VANTOR_FUZZ_HAVE_VALGRIND
    return static_cast<unsigned>(VALGRIND_COUNT_ERRORS);
#else
    return 0;
#endif
}

}  // namespace vantor::fuzz

#if !defined(__SANITIZE_ADDRESS__) && VANTOR_FUZZ_OWN_ALLOCATOR

// The plain build replaces the C allocator's four entry points for the whole process (the
// library, Mesa and Lua included) with thin wrappers over glibc's own, adding the cap and the
// record. aligned allocations keep glibc's functions; their blocks are freed through free below,
// which glibc's __libc_free handles.
extern "C" {
// glibc's internal names are needed because calling malloc from the wrappers would only call the
// wrapper again.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

// The return address is taken here, not in a helper, where it would point into this code instead
// of the caller's and defeat the range check.
void* malloc(std::size_t size) {
    if (vantor::fuzz::arena_on) return vantor::fuzz::arena_allocate(size);
    if (vantor::fuzz::too_large(size)) return nullptr;
    void* block = __libc_malloc(size);
    vantor::fuzz::record_allocation(block, size, __builtin_return_address(0));
    vantor::fuzz::hold(block, size, __builtin_return_address(0));
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    // Checked before any use of count * size, since a wrapped product would look small to the cap
    // and to the records.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    if (vantor::fuzz::arena_on) return vantor::fuzz::arena_allocate(count * size);
    if (vantor::fuzz::too_large(count * size)) return nullptr;
    void* block = __libc_calloc(count, size);
    vantor::fuzz::record_allocation(block, count * size, __builtin_return_address(0));
    vantor::fuzz::hold(block, count * size, __builtin_return_address(0));
    return block;
}

void* realloc(void* block, std::size_t size) {
    if (vantor::fuzz::arena_on) {
        // Blocks from before the crash are not looked at: their sizes are in the heap.
        if (block != nullptr && !vantor::fuzz::in_arena(block)) return nullptr;
        void* moved = vantor::fuzz::arena_allocate(size);
        if (moved != nullptr && block != nullptr) {
            // Copies the smaller of the two sizes, so growing does not read past the old block and
            // shrinking does not write past the new one.
            std::memcpy(moved, block, std::min(size, vantor::fuzz::arena_block_size(block)));
        }
        return moved;
    }
    if (vantor::fuzz::too_large(size)) return nullptr;
    void* moved = __libc_realloc(block, size);
    // On failure with a nonzero size the old block is still alive, so its entries stay. With size
    // 0 glibc frees the block and returns null, so there is only a release. Otherwise the old
    // entry is replaced, even at an unchanged address, and a block from before the call counts as
    // allocated in it once resized.
    if (moved != nullptr || size == 0) {
        vantor::fuzz::record_release(block);
        if (size != 0) {
            vantor::fuzz::record_allocation(moved, size, __builtin_return_address(0));
            vantor::fuzz::hold(moved, size, __builtin_return_address(0));
        }
    }
    return moved;
}

void free(void* block) {
    if (vantor::fuzz::arena_on) return;
    vantor::fuzz::record_release(block);
    __libc_free(block);
}
}

#endif
