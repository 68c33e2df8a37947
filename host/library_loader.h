// Loading the vantor library by path and finding its entry points, as the host does.
#pragma once

#include <optional>
#include <string>

class Lua;

namespace vantor::host {

struct LoadedLibrary {
    void* handle = nullptr;
    void (*init_plugin)(Lua*) = nullptr;
    void (*vantor_init)(Lua*) = nullptr;
    int (*luaopen_opengl)(Lua*) = nullptr;
};

// dlopens the library (RTLD_NOW | RTLD_LOCAL) and resolves the three entry points; the handle is
// never closed. On failure returns nothing and sets *error to one line naming what failed.
std::optional<LoadedLibrary> load_library(const std::string& path, std::string* error);

// The directory holding the running executable, from /proc/self/exe ("" if unknown).
std::string executable_directory();

}  // namespace vantor::host
