#!/usr/bin/env bash
# Installs the packages of build/packages/ (scripts/package.sh) on this machine and takes them
# through their life: the layout, owners and modes as designed, the unit accepted by systemd, the
# service started as its unit starts it and receiving a datagram into its text file, an edited
# SysInit.ini kept over a reinstall and an upgrade, and a purge that leaves no file, user or unit
# behind and the database alone. Run as root on a machine without Trevalon packages; the machine
# hive is put back as it was. The service creates the database trevalon when it is missing, and
# it stays; the edit switches the table off, so the check stores no row into it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/packages"
service_deb=$(ls "$out"/trevalon_*.deb)
manager_deb=$(ls "$out"/trevalon-manager_*.deb)
hive=/etc/varnholt/registry.ini
settings=/etc/trevalon/SysInit.ini
work=$(mktemp -d)
export DEBIAN_FRONTEND=noninteractive

failures=0
fail() {
  echo "check-package-install: $*" >&2
  failures=$((failures + 1))
}
stop() {
  echo "check-package-install: $*" >&2
  exit 1
}

if dpkg-query -W -f='${Status}' trevalon 2>/dev/null | grep -q installed || getent passwd trevalon >/dev/null ||
  [ -e /opt/trevalon ]; then
  stop "Trevalon is installed here already (package, user trevalon or /opt/trevalon); not touched"
fi

# The hive names another installation, maybe: put it back however the check ends, after taking
# away the packages when the check ended before their purge.
[ -f "$hive" ] && cp -p "$hive" "$work/hive"
service_pid=
restore() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  if dpkg-query -W -f='${Status}' trevalon 2>/dev/null | grep -q installed; then
    apt-get purge -y -qq trevalon-manager trevalon >/dev/null 2>&1 ||
      echo "check-package-install: purge the packages trevalon and trevalon-manager" >&2
  fi
  if [ -f "$work/hive" ]; then
    mkdir -p "$(dirname "$hive")" && cp -p "$work/hive" "$hive"
  fi
  rm -rf "$work"
}
trap restore EXIT

database_before=$(mariadb -N -e "SHOW DATABASES LIKE 'trevalon'" 2>/dev/null || true)

apt-get install -y -qq "$service_deb" "$manager_deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; stop "installing failed"; }
sed -n '/^trevalon:/p' "$work/install.log"
# What the operator runs once the database server lets root in: the set-up of the installation again.
dpkg-reconfigure -f noninteractive trevalon >/dev/null || fail "dpkg-reconfigure trevalon failed"

# "owner:group mode" of each path, as designed.
for expected in "/etc/trevalon root:trevalon 750" "$settings root:trevalon 640" \
  "/var/log/trevalon trevalon:trevalon 750" "/opt/trevalon/bin/TrevalonService root:root 755"; do
  read -r path owner mode <<<"$expected"
  actual=$(stat -c '%U:%G %a' "$path" 2>/dev/null || echo missing)
  [ "$actual" = "$owner $mode" ] || fail "$path is $actual, not $owner $mode"
done
[ "$(getent passwd trevalon | cut -d: -f6,7)" = /nonexistent:/usr/sbin/nologin ] ||
  fail "the user trevalon is not a system user without home and shell"
grep -qx 'AppPath=/opt/trevalon' "$hive" || fail "$hive does not name /opt/trevalon"
getcap /opt/trevalon/bin/TrevalonManager | grep -q cap_net_bind_service || fail "the manager lacks its capability"
[ -L /etc/systemd/system/multi-user.target.wants/trevalon.service ] || fail "the unit is not enabled"
systemd-analyze verify /lib/systemd/system/trevalon.service || fail "systemd-analyze rejects the unit"
grep -q '^DBPassword=.' "$settings" || echo "check-package-install: no database account was set up"

printf '[SysLog DB Backup]\nEnable=0\n' >>"$settings"

# The service as its unit runs it: its user, the capability for port 514 and nothing else.
if [ -d /run/systemd/system ]; then
  systemctl restart trevalon.service
else
  (cd / && exec setpriv --reuid=trevalon --regid=trevalon --init-groups \
    --inh-caps=-all,+net_bind_service --ambient-caps=-all,+net_bind_service \
    --bounding-set=-all,+net_bind_service --no-new-privs \
    env -i HOME=/nonexistent USER=trevalon LOGNAME=trevalon PATH=/usr/bin:/bin \
    /opt/trevalon/bin/TrevalonService) &
  service_pid=$!
fi
listening=
for _ in $(seq 30); do
  if ss -lunp 'sport = :514' | grep -q TrevalonService; then listening=yes && break; fi
  sleep 1
done
[ -n "$listening" ] || fail "the service does not listen on UDP 514"
ss -lunp 'sport = :514'
mark="package-check-$$-$RANDOM"
printf '<13>Dec 13 11:00:00 checkhost check: %s' "$mark" >/dev/udp/127.0.0.1/514
received=
for _ in $(seq 10); do
  if grep -qs "$mark" /var/log/trevalon/syslog_*.log; then received=yes && break; fi
  sleep 1
done
[ -n "$received" ] || fail "the datagram did not reach /var/log/trevalon/syslog_*.log"
if [ -d /run/systemd/system ]; then
  systemctl stop trevalon.service
else
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" || true
  service_pid=
fi

# The program registers the same unit for this installation as the package installs; its
# UNINSTALL takes the registration away again, and with it the package unit's enabling. Run after
# the service, whose diagnostic log of the day it appends to: a log file root made would be root's.
(cd / && /opt/trevalon/bin/TrevalonService /INSTALL /SILENT) || fail "TrevalonService /INSTALL failed"
diff /etc/systemd/system/trevalon.service /lib/systemd/system/trevalon.service ||
  fail "TrevalonService /INSTALL writes another unit than the package's"
(cd / && /opt/trevalon/bin/TrevalonService /UNINSTALL /SILENT) || fail "TrevalonService /UNINSTALL failed"

kept() {
  grep -qx 'Enable=0' "$settings" || fail "$1 lost the edit of SysInit.ini"
  [ -z "$(ls /etc/trevalon/*.dpkg-* 2>/dev/null)" ] || fail "$1 left $(ls /etc/trevalon/*.dpkg-*)"
}
apt-get install -y -qq --reinstall "$service_deb" >/dev/null 2>&1 || fail "reinstalling failed"
kept "the reinstall"

# An upgrade: the same packages with a higher version.
version=$(dpkg-deb -f "$service_deb" Version)
for deb in "$service_deb" "$manager_deb"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -R "$deb" "$work/$name"
  sed -i "s/$version/$version+check/g" "$work/$name/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$work/$name" "$work/$name.deb" >/dev/null
done
apt-get install -y -qq "$work/trevalon.deb" "$work/trevalon-manager.deb" >/dev/null 2>&1 ||
  fail "upgrading failed"
[ "$(dpkg-query -W -f='${Version}' trevalon)" = "$version+check" ] || fail "no upgrade took place"
kept "the upgrade"

apt-get purge -y -qq trevalon-manager trevalon >/dev/null 2>&1 || fail "purging failed"
for path in /opt/trevalon /etc/trevalon /var/log/trevalon /lib/systemd/system/trevalon.service \
  /etc/systemd/system/multi-user.target.wants/trevalon.service; do
  if [ -e "$path" ] || [ -L "$path" ]; then fail "the purge left $path"; fi
done
getent passwd trevalon >/dev/null && fail "the purge left the user trevalon"
getent group trevalon >/dev/null && fail "the purge left the group trevalon"
grep -qs 'AppPath=/opt/trevalon' "$hive" && fail "the purge left AppPath=/opt/trevalon in $hive"
pgrep -f '^/opt/trevalon/bin/TrevalonService' >/dev/null && fail "a service of the package still runs"
database_after=$(mariadb -N -e "SHOW DATABASES LIKE 'trevalon'" 2>/dev/null || true)
if [ -n "$database_before" ] && [ -z "$database_after" ]; then fail "the database trevalon is gone"; fi

if [ "$failures" -ne 0 ]; then
  echo "check-package-install: $failures failures" >&2
  exit 1
fi
echo "check-package-install: installed, ran, received, kept the settings and purged as designed"
