#!/usr/bin/env bash
# The collaborative search over 100,000 records: indexed from memory (the search alone), then in
# a window on a kavo-platformd workspace whose root publishes the index in v3 pages, frame by
# frame. BUILD_DIR is a Release build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/release}
count=${RECORDS:-100000}

"$BUILD_DIR/bench/record-search" "$count"

work=$(mktemp -d)
daemon=
cleanup() {
  [[ -n $daemon ]] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null || true
  fusermount3 -u "$work/mount" 2>/dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -p "$work/backing" "$work/mount" "$work/runtime"
# 100 folders of count/100 empty files; the daemon gives each a record when it starts.
(cd "$work/backing" && for f in $(seq 0 99); do
  mkdir "area-$f"
  seq -f "area-$f/note-%.0f.txt" 0 $((count / 100 - 1)) | xargs truncate -s 0 --
done)
coproc PLATFORMD { "$BUILD_DIR/tools/kavo-platformd" serve --backing "$work/backing" --mount "$work/mount" --runtime "$work/runtime"; }
daemon=$PLATFORMD_PID
read -r ready <&"${PLATFORMD[0]}"
[[ $ready == ready* ]] || { echo "kavo-platformd did not start" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/record-search" "$count" "$work/mount" 2>/dev/null
