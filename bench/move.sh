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

if [[ ! -x $copy_item ]]; then
  echo "move.sh: $copy_item is missing; build it first:" >&2
  echo "  cmake -S . -B $build_dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVO_BUILD_TESTS=OFF" >&2
  echo "  cmake --build $build_dir -j2 --target copy-item" >&2
  exit 1
fi
command -v hyperfine >/dev/null || { echo "move.sh: hyperfine is not installed" >&2; exit 1; }
if [[ $(stat -c %d "$from") == $(stat -c %d "$work") ]]; then
  echo "move.sh: $from and $work are on one file system; a move there is a rename" >&2
  exit 1
fi

if [[ ! -f $big ]]; then
  echo "move.sh: creating $big" >&2
  head -c 1G /dev/urandom >"$big.partial"
  mv -- "$big.partial" "$big"
fi
if [[ ! -d $tree ]]; then
  echo "move.sh: creating $tree with 10000 files in 100 folders" >&2
  rm -rf -- "$tree.partial"
  mkdir -p -- "$tree.partial"
  awk 'BEGIN { for (i = 0; i < 10000; i++) printf "%s/f%d %d\n", "d" int(i / 100), i, (i * 7919) % 16384 }' |
    (cd "$tree.partial" && while read -r name size; do
       mkdir -p "${name%/*}"
       head -c "$size" /dev/urandom >"$name"
     done)
  mv -- "$tree.partial" "$tree"
fi

mkdir -p "$out_dir"
measure() { # NAME RUNS WARMUP MASTER
  local name=$1 count=$2 warmup=$3 master=$4
  local prepare="rm -rf $dest $source && mkdir $dest && cp -a $master $source && sync"
  local ours="$copy_item --move $source $dest" peer="mv $source $dest/"
  hyperfine --warmup "$warmup" --runs "$count" --prepare "$prepare" \
    --export-markdown "$out_dir/$name-a.md" --export-json "$out_dir/$name-a.json" \
    --command-name copy-item "$ours" --command-name mv "$peer"
  hyperfine --warmup "$warmup" --runs "$count" --prepare "$prepare" \
    --export-markdown "$out_dir/$name-b.md" --export-json "$out_dir/$name-b.json" \
    --command-name mv "$peer" --command-name copy-item "$ours"
}
measure move-file "$runs" 1 "$big"
measure move-tree "$runs" 1 "$tree"
rm -rf -- "$dest" "$source"

median() { # WORKLOAD COMMAND_NAME
  awk -v want="$2" '
    /"command":/ { name = $0; sub(/^[^:]*: *"/, "", name); sub(/",?$/, "", name) }
    /"times": *\[/ { inside = (name == want); next }
    inside && /\]/ { inside = 0 }
    inside { gsub(/[ ,]/, ""); print }' "$out_dir/$1-a.json" "$out_dir/$1-b.json" |
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
awk -v ours="$(median move-file copy-item)" -v mv="$(median move-file mv)" \
    -v tours="$(median move-tree copy-item)" -v tmv="$(median move-tree mv)" 'BEGIN {
  printf "1 GiB file    copy-item %.1f ms   mv %.1f ms   ratio %.3f\n", ours * 1000, mv * 1000, ours / mv
  printf "10k files     copy-item %.1f ms   mv %.1f ms   ratio %.3f\n", tours * 1000, tmv * 1000, tours / tmv
}'
