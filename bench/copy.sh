#!/usr/bin/env bash
# Copy benchmark: one 1 GiB file against cp, and a tree of 10k small files against cp -a, each
# in one hyperfine run with a fresh, empty destination and no dirty data before every run.
# Results go to build/bench/copy-{file,tree}-{a,b}.{md,json}.
#
#   BUILD_DIR  Release build holding bench/copy-item (default build/release)
#   WORK       folder for the sources and the destination (default /tmp); keep it on one file
#              system, as cp and the engine would otherwise measure a different copy
#   RUNS       hyperfine runs per command (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build/release}
work=${WORK:-/tmp}
runs=${RUNS:-10}
copy_item="$build_dir/bench/copy-item"
out_dir=build/bench
big="$work/kavo-copy-1g.bin"
tree="$work/kavo-copy-10k"
dest="$work/kavo-copy-out"

source bench/transfer_common.sh
require_copy_item copy.sh "$build_dir"
make_big_file copy.sh "$big"
make_small_files copy.sh "$tree"

# Warm the sources in the page cache the same way for every command.
cat "$big" >/dev/null
find "$tree" -type f -exec cat {} + >/dev/null

prepare="rm -rf $dest && mkdir $dest && sync"
measure_pair copy-file "$runs" 1 "$prepare" "$copy_item $big $dest" cp "cp $big $dest/"
measure_pair copy-tree "$((runs * 2))" 2 "$prepare" "$copy_item $tree $dest" "cp -a" "cp -a $tree $dest/"
rm -rf -- "$dest"

awk -v ours="$(median copy-file copy-item)" -v cp="$(median copy-file cp)" \
    -v tours="$(median copy-tree copy-item)" -v tcp="$(median copy-tree "cp -a")" 'BEGIN {
  printf "1 GiB file    copy-item %.1f ms   cp %.1f ms      ratio %.3f (target <= 1.05)\n", ours * 1000, cp * 1000, ours / cp
  printf "10k files     copy-item %.1f ms   cp -a %.1f ms   ratio %.3f (target <= 1.15)\n", tours * 1000, tcp * 1000, tours / tcp
}'
