#!/usr/bin/env bash
# Builds the Debian package file-explorer from a release build tree: installs it with the same
# CMake install rules as `make install` into a staging root under /usr, completes what Debian
# wants beside it (compressed manual pages and changelogs, the copyright file, md5sums), computes
# the dependencies on shared libraries with dpkg-shlibdeps, writes the control file with
# dpkg-gencontrol and packs it with dpkg-deb. lintian then checks it; an error fails the build.
#   build-deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(dirname "$here")
package=file-explorer

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "build-deb: no project version in $build/CMakeCache.txt" >&2; exit 1; }
debian_version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
if [[ ${debian_version%-*} != "$version" ]]; then
  echo "build-deb: packaging/debian/changelog starts with $debian_version, but the version is $version:" >&2
  echo "build-deb: add an entry for $version-1 to it" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)

rm -rf "$out/root" "$out/work"
mkdir -p "$out/root" "$out/work/debian"
root=$out/root
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null

doc=$root/usr/share/doc/$package
mkdir -p "$doc"
install -m 0644 "$here/debian/copyright" "$doc/copyright"
gzip -9n -c "$here/debian/changelog" >"$doc/changelog.Debian.gz"
gzip -9n -c "$source_root/CHANGELOG.md" >"$doc/changelog.gz"
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9nf {} +
mkdir -p "$root/usr/share/lintian/overrides"
install -m 0644 "$here/debian/lintian-overrides" "$root/usr/share/lintian/overrides/$package"

# Whatever the umask of the build was: directories and programs 0755, everything else 0644.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

# dpkg-shlibdeps and dpkg-gencontrol work on a source tree's debian/ folder.
cp "$here/debian/control" "$here/debian/changelog" "$out/work/debian/"
mkdir -p "$root/DEBIAN"
(
  cd "$out/work"
  dpkg-shlibdeps -T"debian/substvars" "$root"/usr/bin/*
  dpkg-gencontrol -p"$package" -P"$root" -T"debian/substvars" -f"debian/files" -v"$debian_version"
)
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$out/${package}_${debian_version}_${arch}.deb
rm -f "$out"/*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" >&2
else
  echo "build-deb: lintian is missing (package lintian): the package is not checked" >&2
fi
