#!/bin/sh
# Host programs built only from an install into a scratch prefix: the installed example host
# (its own EGL context, vantor_open, a script that requires vantor's modules with no path) built
# with find_package(vantor) and with pkg-config vantor, and again linking Lua statically, and
# <vantor/vantor.h> from C; the README shows the example's files as they are.
#   host_test.sh BUILD_DIR README LUA_PC STATIC_LUA DOCDIR PKGCONFIG_DIR
#   (STATIC_LUA: the build's Lua as a static library, or ""; directories relative to the prefix)
set -eu
# With a sanitizer build the hosts need its runtimes preloaded, the compilers do not. The example
# host ends EGL, which unloads Mesa's drivers, and LeakSanitizer cannot then tell what their
# blocks were: leaks are looked for in the library's own tests, not here.
with_library() {
    LD_PRELOAD="${VANTOR_LUA_PRELOAD:-}" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$@"
}
build=$1 readme=$2 lua_pc=$3 static_lua=$4 docdir=$5 pkgconfigdir=$6
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# Nothing is found through Lua's paths, nor through the build tree or a system install.
export LUA_PATH="$prefix/nothing/?.lua" LUA_CPATH="$prefix/nothing/?.so"
example=$prefix/$docdir/examples/host
expected="pixel at (32, 32): 255 0 0 255"

# The README's code block after the line that starts with `examples/host/NAME`.
for name in host.cpp CMakeLists.txt scene.lua; do
    awk -v name="examples/host/$name" '
        index($0, "`" name "`") == 1 { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside' "$readme" >"$prefix/shown" &&
        diff -u "$prefix/shown" "$example/$name" >&2 ||
        { echo "the README does not show examples/host/$name as it is" >&2; exit 1; }
done
run_host() {  # run_host HOW EXECUTABLE
    output=$(with_library "$2" "$example/scene.lua") || { echo "$1: the host failed" >&2; exit 1; }
    [ "$output" = "$expected" ] || { echo "$1: '$output', not '$expected'" >&2; exit 1; }
    echo "$1: $output"
}

cmake -S "$example" -B "$prefix/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$prefix/log" 2>&1 &&
    cmake --build "$prefix/host-cmake" >>"$prefix/log" 2>&1 || { cat "$prefix/log" >&2; exit 1; }
run_host find_package "$prefix/host-cmake/host"

export PKG_CONFIG_PATH="$prefix/$pkgconfigdir"
[ -f "$(pkg-config --variable=plugin vantor)" ] || { echo "pkg-config: no plugin" >&2; exit 1; }
# shellcheck disable=SC2046
c++ -o "$prefix/host-pc" "$example/host.cpp" $(pkg-config --cflags --libs vantor egl gl)
run_host pkg-config "$prefix/host-pc"

# A host with Lua linked in statically exports the Lua API for vantor.so.
if [ -n "$static_lua" ] && [ -f "$static_lua" ]; then
    libdir=$(pkg-config --variable=libdir vantor)
    # shellcheck disable=SC2046
    c++ -o "$prefix/host-static" "$example/host.cpp" $(pkg-config --cflags vantor "$lua_pc") \
        -L"$libdir" -Wl,-rpath,"$libdir" -lvantor-host -Wl,--export-dynamic \
        -Wl,--whole-archive "$static_lua" -Wl,--no-whole-archive $(pkg-config --libs egl gl) -ldl -lm
    ! ldd "$prefix/host-static" | grep -q 'liblua\|libluajit' ||
        { echo "static Lua: the host links a shared Lua" >&2; exit 1; }
    run_host "static Lua" "$prefix/host-static"
fi

# The header in C: vantor_open leaves the stack as found, the host object's type.
cat >"$prefix/host.c" <<'C'
#include <lauxlib.h>
#include <lualib.h>
#include <stddef.h>
#include <vantor/vantor.h>
int main(void) {
    lua_State *L = luaL_newstate();
    vantor_lua lua = {NULL, NULL};
    lua.state = L;
    luaL_openlibs(L);
    lua_pushinteger(L, 7);
    if (vantor_open(lua.state) != 0 || lua_gettop(L) != 1) return 1;
    return luaL_dostring(L, "assert(type(gl.Clear) == 'function')"
                            "assert(require('vantor.constants').name(0x0B71) == 'DEPTH_TEST')");
}
C
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$prefix/host-c" "$prefix/host.c" \
    $(pkg-config --cflags --libs vantor)
with_library "$prefix/host-c" || { echo "C: vantor_open failed" >&2; exit 1; }
echo "C: the header compiles, links and opens gl"
