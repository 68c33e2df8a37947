// What the running interpreter offers beyond the Lua 5.1 API. The library links no Lua, so it
// looks in the object that supplies lua_tonumber: a lua_tonumberx found anywhere else could
// belong to another Lua in the same process.
#include <dlfcn.h>

#include "module/conventions.h"

namespace vantor {

std::atomic<ToNumberX> interpreter_tonumberx{nullptr};

namespace {

const void* object_of(const void* address) {
    Dl_info info;
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

}  // namespace

void find_interpreter_extensions() {
    void* found = dlsym(RTLD_DEFAULT, "lua_tonumberx");
    if (found == nullptr) return;
    const void* object = object_of(found);
    if (object != nullptr && object == object_of(reinterpret_cast<const void*>(&lua_tonumber))) {
        interpreter_tonumberx.store(reinterpret_cast<ToNumberX>(found), std::memory_order_relaxed);
    }
}

}  // namespace vantor
