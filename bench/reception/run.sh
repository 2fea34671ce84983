#!/usr/bin/env bash
# The reception benchmark: TrevalonService, rsyslog and syslog-ng side by side against the local
# MariaDB, file only and file plus table, each climbing a ladder of UDP message rates.
#
#   bash bench/reception/run.sh [--installation DIR] [options of reception_bench.py]
#
# Without --installation, a release build is made in build/reception-bench and installed into
# build/reception-bench/install. Needs root (the MariaDB start script, rsyslog's packages).
# Takes 30 to 60 minutes with the defaults; reception_bench.py --help lists the knobs.
# --modes outage: file plus table at 20,000 msg/s for 60 s on a MariaDB server of the run's own,
# stopped for the middle 20 s (rows stored of sent, catch-up after its return, peak memory);
# --outage-kind stall holds every insert instead, --outage-kind kill kills it with SIGKILL five
# times during the send, each time started again after 3 s (duplicate and missing rows counted),
# --outage-length 0 leaves the server alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/reception-bench"

installation=""
if [[ "${1:-}" == "--installation" ]]; then
    installation=$(cd "$2" && pwd)
    shift 2
fi

bash "$root/scripts/install-deps.sh"
# ommysql feeds rsyslog's table; its package would offer to set up a database of its own.
if ! dpkg-query -W -f='${Status}' rsyslog-mysql 2>/dev/null | grep -q "install ok installed"; then
    echo "rsyslog-mysql rsyslog-mysql/dbconfig-install boolean false" | debconf-set-selections
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends rsyslog-mysql ||
        echo "run: rsyslog-mysql could not be installed; rsyslog is measured with its file only"
fi
bash "$root/scripts/start-mariadb.sh" >/dev/null

# syslog-ng conflicts with rsyslog as a package, so it runs from its packages unpacked here. Its
# database layer looks for its drivers in one fixed folder; the unpacked copy looks in a link in
# /tmp instead, whose path fits in place of that folder's.
syslog_ng="$build/syslog-ng"
if [[ ! -x "$syslog_ng/root/usr/sbin/syslog-ng" ]]; then
    mkdir -p "$syslog_ng/debs" "$syslog_ng/root"
    (cd "$syslog_ng/debs" && apt-get download -qq syslog-ng-core syslog-ng-mod-sql libivykis0 \
        libnet1 libdbi1 libdbd-mysql)
    for package in "$syslog_ng"/debs/*.deb; do dpkg -x "$package" "$syslog_ng/root"; done
    python3 - "$syslog_ng"/root/usr/lib/x86_64-linux-gnu/libdbi.so.1.* <<'PATCH'
import sys
fixed, private = b"/usr/lib/x86_64-linux-gnu/dbd", b"/tmp/trevalon-syslog-ng-dbd"
library = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(library.replace(fixed, private.ljust(len(fixed), b"\0")))
PATCH
fi
ln -sfn "$syslog_ng/root/usr/lib/x86_64-linux-gnu/dbd" /tmp/trevalon-syslog-ng-dbd

generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
# Only the service is built and installed here: an installation with the manager's install
# rules but without its binary cannot be installed.
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTREVALON_TESTS=OFF \
    -DTREVALON_BENCH=ON -DTREVALON_MANAGER=OFF >/dev/null
if [[ -z "$installation" ]]; then
    cmake --build "$build" -j2 --target TrevalonService udp_rate_sender
    cmake --install "$build" --prefix "$build/install" >/dev/null
    installation="$build/install"
else
    cmake --build "$build" -j2 --target udp_rate_sender
fi

mkdir -p "$build/runs"
exec python3 "$root/bench/reception/reception_bench.py" --installation "$installation" \
    --sender "$build/bench/udp_rate_sender" --work "$build/runs" --syslog-ng "$syslog_ng/root" "$@"
