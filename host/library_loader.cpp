/*
 * Opens a shared library and looks up the three functions a host calls in it, and finds the
 * directory of the running program. load_library hands out a handle only with all three pointers
 * set; at the first failure it returns nothing and leaves one line in *error.
 */
#include "host/library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace vantor::host {

namespace {

template <typename Function>
bool resolve(void* handle, const char* symbol, Function* function, const std::string& path,
             std::string* error) {
    dlerror();
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        *error = "library " + path + " has no symbol " + symbol;
        return false;
    }
    *function = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

std::optional<LoadedLibrary> load_library(const std::string& path, std::string* error) {
    LoadedLibrary library;
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
        const char* reason = dlerror();
        *error = "cannot load library " + path + ": " + (reason ? reason : "unknown error");
        return std::nullopt;
    }
    // luaopen_opengl is exported under its C++ name, int luaopen_opengl(Lua*).
    if (!resolve(library.handle, "init_plugin", &library.init_plugin, path, error) ||
        !resolve(library.handle, "vantor_init", &library.vantor_init, path, error) ||
        !resolve(library.handle, "_Z14luaopen_openglP3Lua", &library.luaopen_opengl, path, error)) {
        // Undoes the dlopen above; pointers already resolved are dropped with the local struct.
        dlclose(library.handle);
        return std::nullopt;
    }
    return library;
}

std::string executable_directory() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string executable(path, static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    // /opt/app/run gives /opt/app; a program directly under the root gives an empty string.
    return slash == std::string::npos ? "" : executable.substr(0, slash);
}

}  // namespace vantor::host
