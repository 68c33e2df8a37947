#!/bin/sh
# luarocks make of a copy of the source into a scratch tree (offline: no dependency but Lua itself);
# then the tree's runner finds its plugin by itself, its modules load, and the example host builds
# with the rock's vantor.pc and opens gl with vantor_open.
#   luarocks_test.sh SOURCE_DIR
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The build directories in the source tree stay out of the copy.
mkdir "$scratch/source"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$scratch/source" -xf -
(cd "$scratch/source" &&
    CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} \
    luarocks make --tree "$scratch/tree" vantor-scm-1.rockspec >"$scratch/luarocks.log" 2>&1) ||
    { cat "$scratch/luarocks.log" >&2; exit 1; }

tree=$scratch/tree
for file in bin/vantor-run lib/lua/5.1/gl.so lib/lua/5.1/vantor/headless.so \
            lib/lua/5.1/vantor/vantor.so lib/lua/5.1/vantor/libvantor-host.so \
            share/lua/5.1/vantor/strict.lua \
            share/lua/5.1/vantor/trace.lua share/lua/5.1/vantor/modes.lua \
            share/lua/5.1/vantor/functions.lua share/lua/5.1/vantor/teapot_patches.lua; do
    [ -f "$tree/$file" ] || { echo "not installed by luarocks: $file" >&2; exit 1; }
done
"$tree/bin/vantor-run" --size 32x24 --output "$scratch/scene.png" \
    "$source_dir/examples/scene.lua" 32 24
[ -s "$scratch/scene.png" ] || { echo "the rock's runner wrote no image" >&2; exit 1; }
# The runner on LuaJIT, which a build with LuaJIT's development files makes too.
if [ -e "$tree/bin/vantor-run-luajit" ]; then
    echo 'assert(jit) require("vantor.image")' | "$tree/bin/vantor-run-luajit" -
fi
LUA_CPATH="$tree/lib/lua/5.1/?.so" LUA_PATH="$tree/share/lua/5.1/?.lua" lua5.1 -e '
    local context = assert(require("vantor.headless").open(4, 4))
    require "gl"
    require "vantor.strict"
    assert(require("vantor.image").load)
    gl.ClearColor(0, 0, 1, 1) gl.Clear("COLOR_BUFFER_BIT")
    assert(select(3, context:pixel(0, 0)) == 255, "nothing drawn")
    print("luarocks tree: runner and modules work")'

rock=$(luarocks --tree "$tree" show --rock-dir vantor)
for file in include/vantor/vantor.h share/cmake/vantor/vantorConfig.cmake \
            share/pkgconfig/vantor.pc share/man/man1/vantor-run.1; do
    [ -f "$rock/$file" ] || { echo "not installed by luarocks: $rock/$file" >&2; exit 1; }
done
# shellcheck disable=SC2046
c++ -o "$scratch/host" "$source_dir/examples/host/host.cpp" \
    $(PKG_CONFIG_PATH="$rock/share/pkgconfig" pkg-config --cflags --libs vantor egl gl)
cmake -S "$source_dir/examples/host" -B "$scratch/host-cmake" -DCMAKE_PREFIX_PATH="$rock" \
    >"$scratch/host.log" 2>&1 && cmake --build "$scratch/host-cmake" >>"$scratch/host.log" 2>&1 ||
    { cat "$scratch/host.log" >&2; exit 1; }
for host in "$scratch/host" "$scratch/host-cmake/host"; do
    output=$(LUA_PATH="$scratch/nothing/?.lua" LUA_CPATH="$scratch/nothing/?.so" \
        "$host" "$source_dir/examples/host/scene.lua")
    [ "$output" = "pixel at (32, 32): 255 0 0 255" ] ||
        { echo "the rock's host $host: '$output'" >&2; exit 1; }
done
echo "luarocks tree: hosts built with vantor.pc and vantorConfig.cmake draw"
