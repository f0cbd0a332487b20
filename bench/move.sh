#!/usr/bin/env bash
# Cross-device move benchmark: one 1 GiB file and a tree of 10k small files moved from one file
# system to another through the transfer engine, against mv, each in one hyperfine run. Before
# every run the source is made afresh from a master copy and the destination emptied, with no
# dirty data left. The engine makes the moved data durable before it deletes the source; mv does
# not, so the ratio shows what that costs. Results go to build/bench/move-{file,tree}-{a,b}.{md,json}.
#
#   BUILD_DIR  Release build holding bench/copy-item (default build/release)
#   FROM       folder on the first file system, for the sources (default /dev/shm)
#   WORK       folder on the second file system, for the destination (default /tmp)
#   RUNS       hyperfine runs per command (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build/release}
from=${FROM:-/dev/shm}
work=${WORK:-/tmp}
runs=${RUNS:-10}
copy_item="$build_dir/bench/copy-item"
out_dir=build/bench
big="$from/kavo-move-1g.bin"
tree="$from/kavo-move-10k"
source="$from/kavo-move-src"
dest="$work/kavo-move-out"

source bench/transfer_common.sh
require_copy_item move.sh "$build_dir"
if [[ $(stat -c %d "$from") == $(stat -c %d "$work") ]]; then
  echo "move.sh: $from and $work are on one file system; a move there is a rename" >&2
  exit 1
fi

make_big_file move.sh "$big"
make_small_files move.sh "$tree"

measure() { # NAME MASTER
  local prepare="rm -rf $dest $source && mkdir $dest && cp -a $2 $source && sync"
  measure_pair "$1" "$runs" 1 "$prepare" "$copy_item --move $source $dest" mv "mv $source $dest/"
}
measure move-file "$big"
measure move-tree "$tree"
rm -rf -- "$dest" "$source"

awk -v ours="$(median move-file copy-item)" -v mv="$(median move-file mv)" \
    -v tours="$(median move-tree copy-item)" -v tmv="$(median move-tree mv)" 'BEGIN {
  printf "1 GiB file    copy-item %.1f ms   mv %.1f ms   ratio %.3f\n", ours * 1000, mv * 1000, ours / mv
  printf "10k files     copy-item %.1f ms   mv %.1f ms   ratio %.3f\n", tours * 1000, tmv * 1000, tours / tmv
}'
