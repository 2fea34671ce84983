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
# The libraries whose locks say what they guard are named, so that none leaves the check when the
# layers above them change; the engine's top brings every other layer it builds on, and the alarm
# test stands beside it.
cmake --build "$build" -j2 --target trevalon_foundation trevalon_pool trevalon_rows \
    trevalon_alarms trevalon_watch trevalon_incidents trevalon_reception trevalon_smpp trevalon_engine \
    trevalon_alarm_test
