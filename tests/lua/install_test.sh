#!/bin/sh
# cmake --install into a scratch prefix; then the installed runner finds its plugin by itself, the
# installed modules load in lua5.1 and luajit, the installed busted example passes, and man finds
# vantor-run's page, which names every option of its --help.
#   install_test.sh BUILD_DIR BINDIR PLUGIN_DIR LUA_CMOD_DIR DOCDIR LUA_LMOD_DIR MANDIR INCLUDEDIR
#                   CMAKE_DIR PKGCONFIG_DIR
#   (directories relative to the prefix)
set -eu
# With a sanitizer build the interpreters need its runtimes preloaded, cmake does not.
with_modules() { LD_PRELOAD="${VANTOR_LUA_PRELOAD:-}" "$@"; }
build=$1 bindir=$2 plugindir=$3 cmoddir=$4 docdir=$5 lmoddir=$6 mandir=$7 includedir=$8
cmakedir=$9 pkgconfigdir=${10}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in "$bindir/vantor-run" "$plugindir/vantor.so" "$cmoddir/gl.so" \
            "$cmoddir/vantor/headless.so" "$cmoddir/vantor/constants.so" \
            "$cmoddir/vantor/image.so" \
            "$lmoddir/vantor/modes.lua" "$lmoddir/vantor/strict.lua" "$lmoddir/vantor/trace.lua" \
            "$lmoddir/vantor/functions.lua" "$lmoddir/vantor/teapot_patches.lua" \
            "$lmoddir/vantor/ffi.lua" "$lmoddir/vantor/ffi_arrays.lua" \
            "$plugindir/libvantor-host.so" "$includedir/vantor/vantor.h" \
            "$cmakedir/vantorConfig.cmake" "$cmakedir/vantorConfigVersion.cmake" \
            "$pkgconfigdir/vantor.pc" "$mandir/man1/vantor-run.1" \
            "$docdir/guide.md" "$docdir/README.md" "$docdir/LICENSE" \
            "$docdir/examples/scene.lua" "$docdir/examples/scene_test.lua" \
            "$docdir/examples/golden/scene.png"; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done

# The runner without --library: the plugin is found where it was installed.
"$prefix/$bindir/vantor-run" --size 32x24 --output "$prefix/scene.png" \
    "$prefix/$docdir/examples/scene.lua" 32 24
[ -s "$prefix/scene.png" ] || { echo "the installed runner wrote no image" >&2; exit 1; }
# And the runner on LuaJIT, where the build made one.
if [ -e "$build/vantor-run-luajit" ]; then
    echo 'assert(jit and require("ffi")) gl.Clear("COLOR_BUFFER_BIT") print(jit.version)' |
        "$prefix/$bindir/vantor-run-luajit" --size 4x4 --output "$prefix/luajit.png" -
    [ -s "$prefix/luajit.png" ] || { echo "the installed LuaJIT runner wrote no image" >&2; exit 1; }
fi

# man vantor-run, as man finds it in the prefix.
page=$(MANPATH="$prefix/$mandir" MANWIDTH=200 man vantor-run 2>&1) ||
    { echo "man vantor-run: $page" >&2; exit 1; }
for option in $("$prefix/$bindir/vantor-run" --help | sed -n 's/^  \(--[a-z]*\).*/\1/p'); do
    printf '%s\n' "$page" | grep -q -- "^ *$option\( \|,\|$\)" ||
        { echo "man vantor-run does not describe $option" >&2; exit 1; }
done

cpath="$prefix/$cmoddir/?.so"
path="$prefix/$lmoddir/?.lua"
for lua in lua5.1 luajit; do
    command -v "$lua" >/dev/null || continue
    LUA_CPATH="$cpath" LUA_PATH="$path" with_modules "$lua" -e '
        local context = assert(require("vantor.headless").open(4, 4))
        require "gl"
        local fast = jit and require("vantor.ffi")
        if fast then fast.Enable("DEPTH_TEST") assert(fast.IsEnabled("DEPTH_TEST")) end
        gl.ClearColor(1, 0, 0, 1) gl.Clear("COLOR_BUFFER_BIT")
        assert(select(1, context:pixel(0, 0)) == 255, "nothing drawn")
        assert(type(require("vantor.image").load) == "function")
        assert(require("vantor.strict") == gl and require("vantor.trace") == gl)
        require("vantor.modes").write = function() end
        local ok, message = pcall(gl.Enable, "TEXTURE_ENV")
        assert(not ok and message:find("gl.Enable: INVALID_ENUM", 1, true), message)
        print(((jit and jit.version) or _VERSION) .. ": installed modules load")'
done
if command -v busted >/dev/null; then
    (cd "$prefix" && LUA_CPATH="$cpath;;" with_modules busted -o plainTerminal "$docdir/examples/scene_test.lua")
fi
