#!/usr/bin/env bash
# What `make install` puts in place, installed from the build tree into a private root: the four
# programs with their manual pages, the desktop entry and the icon it names at every hicolor size,
# the AppStream metadata and the bus activation file. appstreamcli then checks the tree as a
# software centre reads it.
#   check-install-tree.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1
build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! log=$(DESTDIR="$root" "$cmake" --install "$build" --prefix /usr 2>&1); then
  echo "FAIL: cmake --install: $log"
  exit 1
fi

id=so.kavo.file-explorer
share=$root/usr/share
for program in file-explorer kavo-ctl kavo-accounts kavo-platformd; do
  [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program is not installed"
  [[ -s $share/man/man1/$program.1 ]] || fail "the manual page $program.1 is not installed"
done
[[ -s $share/applications/$id.desktop ]] || fail "the desktop entry is not installed"
[[ -s $share/metainfo/$id.metainfo.xml ]] || fail "the AppStream metadata is not installed"
grep -qx "Exec=/usr/bin/file-explorer" "$share/dbus-1/services/org.freedesktop.FileManager1.service" 2>/dev/null ||
  fail "the bus activation file does not start /usr/bin/file-explorer"

icon=$(sed -n 's/^Icon=//p' "$share/applications/$id.desktop")
[[ $icon == "$id" ]] || fail "the desktop entry names the icon \"$icon\", not $id"
for size in 16 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  if [[ ! -s $png ]]; then
    fail "the icon is not installed at ${size}x${size}"
    continue
  fi
  # The PNG signature, then the IHDR chunk with the width and height as 32-bit big-endian numbers.
  read -r -a bytes <<<"$(od -An -tu1 -w24 -N24 "$png")"
  signature="${bytes[*]:0:8}"
  width=$(((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]))
  height=$(((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]))
  [[ $signature == "137 80 78 71 13 10 26 10" ]] || fail "$png is no PNG"
  [[ $width -eq $size && $height -eq $size ]] || fail "$png is ${width}x${height}, not ${size}x${size}"
done
[[ -s $share/icons/hicolor/scalable/apps/$id.svg ]] || fail "the scalable icon is not installed"
[[ -s $share/icons/hicolor/symbolic/apps/$id-symbolic.svg ]] || fail "the symbolic icon is not installed"

if command -v appstreamcli >/dev/null; then
  if ! report=$(appstreamcli validate-tree --pedantic --no-net --no-color "$root" 2>&1); then
    fail "appstreamcli validate-tree: $report"
  fi
else
  echo "appstreamcli is missing (package appstream): the installed tree is not validated as a whole"
fi

[[ $failures -eq 0 ]] || exit 1
echo "the installed tree holds the programs, their manual pages, the icon at every size and the metadata"
