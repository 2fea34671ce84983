#!/usr/bin/env bash
# Prints a checksum of every table of the database `trevalon` on the local MariaDB server, one
# line a table, or "trevalon: none" when the database does not exist. The test command compares
# what it prints before and after the tests: they must leave an installation's data alone.
#
# It logs in as the server's administrator the way the `mariadb` client does by default: as root
# over the unix socket, or as ~/.my.cnf says.
set -euo pipefail

fail() {
    echo "database-checksum: $*" >&2
    exit 1
}

admin() {
    mariadb --connect-timeout=5 --batch --skip-column-names -e "$1" ||
        fail "cannot read the database trevalon as the local MariaDB server's administrator"
}

tables=$(admin "SELECT CONCAT('trevalon.\`', REPLACE(table_name, '\`', '\`\`'), '\`')
    FROM information_schema.tables WHERE table_schema = 'trevalon' ORDER BY table_name")
if [[ -z "$tables" ]]; then
    exists=$(admin "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'trevalon'")
    [[ "$exists" == 0 ]] && echo "trevalon: none" || echo "trevalon: no tables"
    exit 0
fi
admin "CHECKSUM TABLE $(paste -sd, <<<"$tables") EXTENDED"
