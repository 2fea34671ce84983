#!/usr/bin/env bash
# scripts/clang-build.sh <target ...>: builds the targets in build/clang, the one Clang build that
# both the fuzz targets and the lock analysis use: libraries with libFuzzer's coverage, ASan and
# -Wthread-safety at once, so that the suite compiles them once rather than twice.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/clang"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTREVALON_FUZZ=ON -DTREVALON_SANITIZE=address -DTREVALON_THREAD_SAFETY=ON \
    -DTREVALON_WERROR=ON -DTREVALON_TESTS=OFF -DTREVALON_MANAGER=OFF >/dev/null
cmake --build "$build" -j2 --target "$@"
