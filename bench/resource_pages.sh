#!/usr/bin/env bash
# resources at scale: a window on a kavo-platformd workspace of 100 records and on one of 100,000
# (RECORDS), asked for its resources a page at a time. Prints the first page's time at both sizes,
# their ratio (the first page should cost the same), and the largest reply of the paging through
# 100,000 (no reply over 1 MiB). BUILD_DIR is a Release build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/release}
count=${RECORDS:-100000}

work=$(mktemp -d)
results=$(mktemp)
daemon=
stop_daemon() {
  [[ -n $daemon ]] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null || true
  daemon=
  fusermount3 -u "$work/mount" 2>/dev/null || true
}
cleanup() { stop_daemon; rm -rf -- "$work" "$results"; }
trap cleanup EXIT

# One run on a fresh workspace of $1 empty files in 100 folders; the daemon gives each a record.
run_on() {
  stop_daemon
  rm -rf "${work:?}"/*
  mkdir -p "$work/backing" "$work/mount" "$work/runtime"
  (cd "$work/backing" && for f in $(seq 0 99); do
    mkdir "area-$f"
    seq -f "area-$f/note-%.0f.txt" 0 $(($1 / 100 - 1)) | xargs truncate -s 0 --
  done)
  coproc PLATFORMD { "$BUILD_DIR/tools/kavo-platformd" serve --backing "$work/backing" --mount "$work/mount" --runtime "$work/runtime"; }
  daemon=$PLATFORMD_PID
  read -r ready <&"${PLATFORMD[0]}"
  [[ $ready == ready* ]] || { echo "kavo-platformd did not start" >&2; exit 1; }
  QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/resource-pages" "$work/mount" 2>/dev/null
}

run_on 100 >"$results"
small=$(<"$results")
run_on "$count" >"$results"
large=$(<"$results")
echo "100 records:    $small"
echo "$count records: $large"
field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p" <<<"$2"; }
awk -v s="$(field first-page-ms "$small")" -v l="$(field first-page-ms "$large")" -v n="$count" -v big="$(field largest-reply "$large")" 'BEGIN {
  printf "resources page   ours %8.3f ms at %d records   at 100 %8.3f ms   ratio %.2f (target: the same)   largest reply %d bytes (target <= 1048576)\n", l, n, s, l / s, big
}'
