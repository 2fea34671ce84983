#!/usr/bin/env bash
# The whole test suite: set-up, a short run of every fuzz target, Clang's check of which lock
# guards what, then the tests under ASan+UBSan and the threaded tests again under TSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/install-test-peers.sh"
# The tests' own account: scratch databases named trevalon_test_* only. Tests that need the
# system's database start a private server. Every checkout on this machine shares the account,
# as it shares the server.
account_file=${TREVALON_TEST_DATABASE_INI:-${XDG_CONFIG_HOME:-$HOME/.config}/varnholt/test-database.ini}
bash "$root/scripts/database-account.sh" trevalon_test "$account_file" 'trevalon\_test\_%'

# An installation on this machine keeps its data in trevalon on the same server: the tests must
# leave it as it was. Checked at the end however the run ends; a failed run keeps its status.
checksums_before=$(bash "$root/scripts/database-checksum.sh")
check_installation_data() {
    local status=$? checksums_after
    checksums_after=$(bash "$root/scripts/database-checksum.sh") || exit 1
    if [[ "$checksums_after" != "$checksums_before" ]]; then
        echo "test: the database trevalon of the local MariaDB server changed during the tests" \
            "(a test, or a program of this machine storing into it meanwhile):" >&2
        diff <(echo "$checksums_before") <(echo "$checksums_after") >&2 || true
        exit 1
    fi
    exit "$status"
}
trap check_installation_data EXIT

bash "$root/scripts/run-fuzz.sh" 15
# The libraries only: under a minute from scratch, seconds once built or in ccache.
bash "$root/scripts/check-thread-safety.sh"

bash "$root/scripts/build.sh" asan -DCMAKE_BUILD_TYPE=Debug -DTREVALON_SANITIZE=address \
  -DTREVALON_WERROR=ON
ctest --test-dir "$root/build/asan" --output-on-failure -j2

# Only the threaded tests run under TSan, so only they and what they run are built.
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTREVALON_SANITIZE=thread -DTREVALON_WERROR=ON >/dev/null
cmake --build "$root/build/tsan" -j"$(nproc)" --target threaded_tests
ctest --test-dir "$root/build/tsan" --output-on-failure -j2 -L threaded
