#!/usr/bin/env bash
# Builds the packages (scripts/package.sh), runs lintian on them and checks what they hold: the
# files and links of the layout, their owners and modes, the conffile, the unit, and that the
# service's package needs no Qt. Installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/packages"

bash "$root/scripts/package.sh"
service=$(ls "$out"/trevalon_*.deb)
manager=$(ls "$out"/trevalon-manager_*.deb)

failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

lintian --fail-on error,warning --display-info "$service" "$manager" || fail "lintian reports errors or warnings"

# "mode owner/group path[ -> target]" of every entry, as dpkg-deb lists it.
entries() {
  dpkg-deb -c "$1" | awk '{ $3 = $4 = $5 = ""; print }' | tr -s ' '
}
expect() {
  local package=$1 entry=$2
  grep -qxF -- "$entry" <(entries "$package") || fail "$(basename "$package") lacks: $entry"
}

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect "$service" "-rwxr-xr-x root/root ./opt/trevalon/bin/TrevalonService"
expect "$service" "lrwxrwxrwx root/root ./opt/trevalon/conf -> /etc/trevalon"
expect "$service" "lrwxrwxrwx root/root ./opt/trevalon/log -> /var/log/trevalon"
expect "$service" \
  "lrwxrwxrwx root/root ./opt/trevalon/dll/libmariadb.so.3 -> /usr/lib/$multiarch/libmariadb.so.3"
expect "$service" "-rw-r--r-- root/root ./etc/trevalon/SysInit.ini"
expect "$service" "-rw-r--r-- root/root ./lib/systemd/system/trevalon.service"
expect "$service" "-rwxr-xr-x root/root ./usr/share/trevalon/database-account.sh"
expect "$manager" "-rwxr-xr-x root/root ./opt/trevalon/bin/TrevalonManager"
expect "$manager" "-rw-r--r-- root/root ./opt/trevalon/bin/Varnholt.gif"
expect "$manager" "-rw-r--r-- root/root ./opt/trevalon/help/index.htm"
expect "$manager" "-rw-r--r-- root/root ./usr/share/applications/trevalon-manager.desktop"
expect "$manager" "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/trevalon-manager.svg"

dpkg-deb -I "$service" conffiles | grep -qx /etc/trevalon/SysInit.ini ||
  fail "SysInit.ini is no conffile"
depends=$(dpkg-deb -f "$service" Depends)
[[ "$depends" != *libqt* && "$depends" == *libmariadb3* ]] ||
  fail "trevalon depends on: $depends"
[[ "$(dpkg-deb -f "$manager" Depends)" == *"trevalon (= "* ]] ||
  fail "trevalon-manager does not depend on trevalon"

# The unit is the one TrevalonService /INSTALL writes for an installation in /opt/trevalon.
unit=$(dpkg-deb --fsys-tarfile "$service" | tar -xOf - ./lib/systemd/system/trevalon.service)
for line in 'ExecStart="/opt/trevalon/bin/TrevalonService"' 'User=trevalon' \
  'AmbientCapabilities=CAP_NET_BIND_SERVICE' 'ProtectSystem=strict' \
  'ReadWritePaths="/opt/trevalon/log/"' 'RestartPreventExitStatus=78'; do
  grep -qxF "$line" <<<"$unit" || fail "the unit lacks $line"
done

ls -l "$service" "$manager"
if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures failures" >&2
  exit 1
fi
echo "check-package: both packages as designed"
