#!/usr/bin/env bash
# Builds the Debian packages trevalon and trevalon-manager with debhelper from a clean copy of
# the checkout (the files git tracks or would track, as they are in the working tree), so no
# build folder of the checkout takes part. The .deb files end up in build/packages/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build/package-tree"
out="$root/build/packages"
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version 2>/dev/null || true)
tree="$work/trevalon-${version:-0}"

# The packaging tools, then whatever debian/control asks for that is missing.
needed=()
for tool in dpkg-dev debhelper fakeroot lintian ccache; do
  dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q "install ok installed" ||
    needed+=("$tool")
done
if [ ${#needed[@]} -gt 0 ]; then
  echo "package: installing ${needed[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${needed[@]}"
fi
if ! missing=$(cd "$root" && dpkg-checkbuilddeps 2>&1); then
  missing=$(sed -n 's/.*Unmet build dependencies: //p' <<<"$missing" | sed 's/([^)]*)//g')
  echo "package: installing $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086 # a list of package names
  apt-get install -y -qq --no-install-recommends $missing
fi

rm -rf "$work"
mkdir -p "$tree" "$out"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$tree"

# ccache keeps the object files of the last package build; the tree's path is the same each time,
# so they are found again. debhelper gives the build a HOME of its own: name the cache outright.
export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
export CCACHE_BASEDIR="$tree"
export DEB_BUILD_OPTIONS="parallel=${TREVALON_PACKAGE_JOBS:-2} ${DEB_BUILD_OPTIONS:-}"
(cd "$tree" && dpkg-buildpackage -b -us -uc)

rm -f "$out"/*.deb
mv "$work"/*.deb "$out"/
rm -rf "$work"
ls -l "$out"
