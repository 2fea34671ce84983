#!/usr/bin/env bash
# Builds the engine and foundation libraries in build/thread-safety with Clang's -Wthread-safety,
# so that a guarded member touched without its lock, or a lock a function needs and its caller
# does not hold, stops the build. Any warning fails it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/thread-safety"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTREVALON_THREAD_SAFETY=ON -DTREVALON_WERROR=ON -DTREVALON_TESTS=OFF \
    -DTREVALON_MANAGER=OFF >/dev/null
cmake --build "$build" --target trevalon_engine -j2
