#!/usr/bin/env bash
# Builds the engine and foundation libraries with Clang's -Wthread-safety (in build/clang, beside
# the fuzz targets), so that a guarded member touched without its lock, or a lock a function needs
# and its caller does not hold, stops the build. Any warning fails it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The libraries whose locks say what they guard are named, so that none leaves the check when the
# layers above them change; the engine's top brings every other layer it builds on, and the alarm
# test stands beside it.
bash "$root/scripts/clang-build.sh" trevalon_foundation trevalon_pool trevalon_rows \
    trevalon_alarms trevalon_watch trevalon_incidents trevalon_reception trevalon_smpp trevalon_engine \
    trevalon_alarm_test
