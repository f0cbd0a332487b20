#!/usr/bin/env bash
# Installs the package the way a user does, `apt-get install ./file-explorer_….deb`, into a fresh
# Debian 12 root made with mmdebstrap from the package mirror, runs file-explorer there (its
# version, and a scene rendered offscreen), then purges it with the dependencies it pulled in and
# checks that nothing of it is left. Needs root (for the chroot) and a few minutes.
#   package-test.sh DEB [MIRROR]
set -euo pipefail
deb=$(realpath "$1")
mirror=${2:-${MIRROR:-http://deb.debian.org/debian}}
security_mirror=${SECURITY_MIRROR:-http://deb.debian.org/debian-security}
[[ -f $deb ]] || { echo "package-test: no package at $1 (make deb builds it)" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
  exec sudo --preserve-env=MIRROR,SECURITY_MIRROR bash "$0" "$@"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/kavo-package-test.XXXXXX")
notes=$(mktemp -d "${TMPDIR:-/tmp}/kavo-package-test-notes.XXXXXX")
mounted=()
# Whatever happens, the mounts inside the root go first (innermost last mounted), then the root.
cleanup() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" || true
  done
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "package-test: something is still mounted under $root; it is left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  rm -rf "$notes"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { echo "package-test: $*"; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

# The smallest root a Debian 12 system has: the packages of priority required and apt, with
# ca-certificates, which apt recommends (apt's autoremove keeps a recommended package, so a root
# without it would count the certificates the package pulls in as its leftovers).
step "making a Debian 12 root in $root"
mmdebstrap --quiet --mode=root --variant=required --include=ca-certificates bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb $security_mirror bookworm-security main"

# Name resolution inside the root, for apt.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
for fs in proc sys dev; do
  case $fs in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sysfs "$root/sys" ;;
    dev) mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" ;;
  esac
  mounted+=("$root/$fs")
done

# What the root holds before: its packages, and its files outside the places that change by
# themselves (logs, apt's and dpkg's own bookkeeping, caches rebuilt by triggers).
snapshot() {
  in_root dpkg-query -W -f='${Package} ${Status}\n' | grep ' installed$' | LC_ALL=C sort >"$1.packages"
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
      -o -path ./var/log -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
      -o -path ./etc/ld.so.cache \) -prune -o -print | LC_ALL=C sort) >"$1.files"
}
before=$notes/before
after=$notes/after
snapshot "$before"

step "apt-get install ./$(basename "$deb")"
# mmdebstrap leaves no package lists behind.
in_root apt-get update -q >"$notes/update.log" || { cat "$notes/update.log"; exit 1; }
cp "$deb" "$root/tmp/"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./tmp/$(basename "$deb")" >"$notes/install.log" ||
  { cat "$notes/install.log"; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

step "file-explorer --version"
version=$(in_root file-explorer --version) || fail "file-explorer --version failed"
expected=$(dpkg-deb -f "$deb" Version)
[[ $version == "file-explorer ${expected%-*}" ]] || fail "file-explorer --version printed \"$version\""
for tool in kavo-ctl kavo-accounts kavo-platformd; do
  in_root "$tool" --version >/dev/null || fail "$tool --version failed"
done

step "file-explorer --shot thumbnails (offscreen)"
in_root env QT_QPA_PLATFORM=offscreen TMPDIR=/tmp file-explorer --shot thumbnails --shot-out /tmp/thumbnails.png \
  >/dev/null 2>"$root/tmp/shot.err" || fail "the scene did not render: $(cat "$root/tmp/shot.err")"
signature=$(od -An -tx1 -N8 "$root/tmp/thumbnails.png" 2>/dev/null | tr -d ' ')
[[ $signature == 89504e470d0a1a0a ]] || fail "the scene wrote no PNG"
installed_files=$(in_root dpkg-query -L file-explorer)
rm -rf "$root"/tmp/* "$root"/root/.config "$root"/root/.local "$root"/root/.cache

step "apt-get purge --autoremove file-explorer"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove file-explorer >/dev/null
in_root apt-get clean
snapshot "$after"

status=$(in_root dpkg-query -W -f='${Status}' file-explorer 2>/dev/null || true)
[[ -z $status || $status == "unknown ok not-installed" ]] || fail "dpkg still knows file-explorer: $status"
while IFS= read -r path; do
  [[ -n $path && ! -d $root$path && -e $root$path ]] && fail "left behind: $path"
done <<<"$installed_files"
if ! changes=$(diff "$before.packages" "$after.packages"); then
  fail "the packages differ from before the install: $changes"
fi
# Files that are new since before the install. The package itself has no maintainer scripts; what
# its dependencies' scripts leave after their purge is theirs: the backups of the user and group
# files made when one adds a system user, and what systemd's postinst and tmpfiles make (the
# machine id, /etc/mtab, root's credential folder, its state folders).
left=$(LC_ALL=C comm -13 "$before.files" "$after.files" |
  grep -Ev '^\./etc/(passwd|group|shadow|gshadow)-$|^\./etc/(machine-id|mtab)$|^\./root/\.ssh$|^\./var/lib/(private|systemd)(/|$)' || true)
[[ -z $left ]] || fail "left behind after the purge: $left"
gone=$(LC_ALL=C comm -23 "$before.files" "$after.files")
[[ -z $gone ]] || fail "gone after the purge: $gone"

if [[ $failures -ne 0 ]]; then
  echo "package-test: $failures check(s) failed"
  exit 1
fi
step "installed, ran and removed without a trace"
