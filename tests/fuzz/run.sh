#!/usr/bin/env bash
# The runs of vantor_fuzz (tests/fuzz/). Each builds what it needs in its own build directory.
#
#   tests/fuzz/run.sh ci [BUILD_DIR]                  bounded run under AddressSanitizer and
#                                                     UndefinedBehaviorSanitizer (LeakSanitizer
#                                                     at exit): seed 1, 4000 rounds of 64 calls,
#                                                     then 300 rounds on each of two threads
#   tests/fuzz/run.sh valgrind [BUILD_DIR]            shorter run under valgrind memcheck, which
#                                                     sees GL itself read past an array
#   tests/fuzz/run.sh threads SEED ROUNDS [N] [BUILD_DIR]  N threads (2 if not given) under the
#                                                     sanitizers, each its own Lua state and
#                                                     context, ROUNDS rounds each
#   tests/fuzz/run.sh long SEED ROUNDS [BUILD_DIR]    long run under the sanitizers with a chosen
#                                                     seed and count, resident memory printed
#   tests/fuzz/run.sh memory SEED ROUNDS [BUILD_DIR]  long plain run (no sanitizer allocator): RSS
#                                                     and the heap vantor.so holds are printed; it
#                                                     fails if vantor.so holds over 64 blocks
#   tests/fuzz/run.sh soak SEED [MILLIONS] [BUILD_DIR] MILLIONS million calls (10 if not given)
#                                                     under the sanitizers, LeakSanitizer checks
#                                                     and resident memory at intervals
#   tests/fuzz/run.sh differential SEED ROUNDS [BUILD_DIR]  LuaJIT build: each round again
#                                                     through the C functions and vantor.ffi,
#                                                     compared call by call (--differential)
#
# Every run arms a share of calls with a finalizer that runs inside the call and makes rounds of
# stateful sequences (see docs/fuzzing.md); --reentry-share 0 --sequences 0 turns both
# off. The runs here also make a share of those rounds in several contexts, moves with values
# beyond the constant names, lists of ArrayElement primitives, and (but under valgrind, where
# large shapes take minutes) rounds of vantor.glu calls: the options new_kinds and glu below.
# Extra vantor_fuzz options can follow in VANTOR_FUZZ_ARGS, e.g.
# VANTOR_FUZZ_ARGS='--exclude Map --reentry-actions pack,query'.
# Exit status: 0 when every invariant held, 1 on findings, 2 when the run could not start.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mode=${1:-}
read -r -a extra <<< "${VANTOR_FUZZ_ARGS:-}"
new_kinds=(--contexts 0.15 --joined-values 0.03 --element-lists 0.03)
glu=(--glu 0.03)

build() {
    local dir=$1
    shift
    cmake -S "$source_dir" -B "$dir" "$@" > /dev/null
    cmake --build "$dir" -j "$(nproc)" --target vantor_fuzz vantor vantor-run > /dev/null
}

# ASan reports every allocation it refuses (the size cases make many on purpose): drop those lines.
without_refusals() { grep -v 'WARNING: AddressSanitizer failed to allocate' >&2 || true; }

case "$mode" in
    ci)
        dir=${2:-$source_dir/build-fuzz-asan}
        build "$dir" -DVANTOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "$dir/tests/fuzz/vantor_fuzz" --seed 1 --rounds 4000 --rss-every 1000 "${new_kinds[@]}" \
            "${glu[@]}" "${extra[@]}" 2> >(without_refusals)
        "$dir/tests/fuzz/vantor_fuzz" --seed 1 --rounds 300 --threads 2 --sequences 0.8 \
            --no-size-cases "${extra[@]}" 2> >(without_refusals)
        ;;
    threads)
        seed=${2:?"usage: $0 threads SEED ROUNDS [N] [BUILD_DIR]"}
        rounds=${3:?"usage: $0 threads SEED ROUNDS [N] [BUILD_DIR]"}
        dir=${5:-$source_dir/build-fuzz-asan}
        build "$dir" -DVANTOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "$dir/tests/fuzz/vantor_fuzz" --seed "$seed" --rounds "$rounds" --threads "${4:-2}" \
            --sequences 0.8 --no-size-cases "${new_kinds[@]}" "${extra[@]}" \
            2> >(without_refusals)
        ;;
    valgrind)
        dir=${2:-$source_dir/build-fuzz}
        build "$dir" -DVANTOR_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
        # New instances of the library and a new GL context cost seconds under valgrind: a few.
        valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,possible \
            --keep-debuginfo=yes --suppressions="$source_dir/.ci/valgrind.supp" \
            "$dir/tests/fuzz/vantor_fuzz" --seed 1 --rounds 150 --fresh-library-every 50 \
            "${new_kinds[@]}" "${extra[@]}"
        ;;
    long | memory)
        seed=${2:?"usage: $0 $mode SEED ROUNDS [BUILD_DIR]"}
        rounds=${3:?"usage: $0 $mode SEED ROUNDS [BUILD_DIR]"}
        every=$(( rounds >= 20 ? rounds / 20 : 1 ))
        if [ "$mode" = long ]; then
            dir=${4:-$source_dir/build-fuzz-asan}
            build "$dir" -DVANTOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
            "$dir/tests/fuzz/vantor_fuzz" --seed "$seed" --rounds "$rounds" --rss-every "$every" \
                --size-cases-every "$(( rounds >= 10 ? rounds / 10 : 1 ))" "${new_kinds[@]}" \
                "${glu[@]}" "${extra[@]}" \
                2> >(without_refusals)
        else
            dir=${4:-$source_dir/build-fuzz}
            build "$dir" -DVANTOR_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
            "$dir/tests/fuzz/vantor_fuzz" --seed "$seed" --rounds "$rounds" --rss-every "$every" \
                --max-library-blocks 64 "${new_kinds[@]}" "${glu[@]}" "${extra[@]}"
        fi
        ;;
    soak)
        seed=${2:?"usage: $0 soak SEED [MILLIONS] [BUILD_DIR]"}
        calls=$(( ${3:-10} * 1000000 ))
        dir=${4:-$source_dir/build-fuzz-asan}
        build "$dir" -DVANTOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "$dir/tests/fuzz/vantor_fuzz" --seed "$seed" --calls "$calls" \
            --rss-every $(( calls / 64 / 50 + 1 )) --leak-check-every $(( calls / 64 / 10 + 1 )) \
            --size-cases-every $(( calls / 64 / 10 + 1 )) "${new_kinds[@]}" "${glu[@]}" \
            "${extra[@]}" 2> >(without_refusals)
        ;;
    differential)
        seed=${2:?"usage: $0 differential SEED ROUNDS [BUILD_DIR]"}
        rounds=${3:?"usage: $0 differential SEED ROUNDS [BUILD_DIR]"}
        dir=${4:-$source_dir/build-fuzz-luajit}
        build "$dir" -DVANTOR_LUA=luajit -DVANTOR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "$dir/tests/fuzz/vantor_fuzz" --differential --seed "$seed" --rounds "$rounds" \
            --sequences 0.5 --joined-values 0.03 --element-lists 0.03 "${extra[@]}"
        ;;
    *)
        sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
