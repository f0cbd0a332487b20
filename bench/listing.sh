#!/usr/bin/env bash
# Folder load benchmark: list + hidden filter + sort by name of a 100k-entry folder, against find
# and ls in one hyperfine run with warm caches, then against find with cold caches (every run
# after dropping the page, dentry and inode caches, which needs root). Results go to
# build/bench/listing.{md,json} and build/bench/listing-cold.{md,json}.
#
#   BUILD_DIR  Release build holding bench/list-folder (default build/release)
#   FOLDER     the test folder (default /tmp/kavo-list-100k; made when missing)
#   ENTRIES    entries of a new test folder (default 100000)
#   RUNS       hyperfine runs per command, warm (default 30)
#   COLD_RUNS  hyperfine runs per command, cold (default 10; 0 skips the cold row)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build/release}
folder=${FOLDER:-/tmp/kavo-list-100k}
entries=${ENTRIES:-100000}
runs=${RUNS:-30}
cold_runs=${COLD_RUNS:-10}
list_folder="$build_dir/bench/list-folder"
out_dir=build/bench

if [[ ! -x $list_folder ]]; then
  echo "listing.sh: $list_folder is missing; build it first:" >&2
  echo "  cmake -S . -B $build_dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVO_BUILD_TESTS=OFF" >&2
  echo "  cmake --build $build_dir -j2 --target list-folder" >&2
  exit 1
fi
command -v hyperfine >/dev/null || { echo "listing.sh: hyperfine is not installed" >&2; exit 1; }

# Made under a temporary name and renamed when complete, so an interrupted run is not reused.
if [[ ! -d $folder ]]; then
  echo "listing.sh: creating $folder with $entries entries" >&2
  rm -rf -- "$folder.partial"
  bench/make_folder.sh "$folder.partial" "$entries"
  mv -- "$folder.partial" "$folder"
fi

# Warm the dentry and inode caches the same way for every command.
for _ in 1 2; do
  find "$folder" -maxdepth 1 -printf '%y %s %T@ %f\n' >/dev/null
  "$list_folder" "$folder" >/dev/null
done

mkdir -p "$out_dir"
hyperfine --shell=none --warmup 3 --runs "$runs" --output=null \
  --export-markdown "$out_dir/listing.md" --export-json "$out_dir/listing.json" \
  --command-name list-folder "$list_folder $folder" \
  --command-name find "find $folder -maxdepth 1 -printf '%y %s %T@ %f\n'" \
  --command-name "ls -l -f" "ls -l -f $folder" \
  --command-name "ls -f -l" "ls -f -l $folder" \
  --command-name "list-folder by value" "$list_folder --numbers-by-value $folder"

# Medians in command order.
medians() { grep -o '"median": *[0-9.eE+-]*' "$1" | sed 's/.*: *//'; }
mapfile -t warm < <(medians "$out_dir/listing.json")
# GNU ls lets a later -f switch the long format off again, so "ls -l -f" lists names without
# reading a single status; "ls -f -l" is the long listing of the same unsorted folder, the peer.
awk -v ours="${warm[0]}" -v find="${warm[1]}" -v ls="${warm[2]}" -v lsl="${warm[3]}" -v value="${warm[4]}" 'BEGIN {
  printf "warm    list-folder %.1f ms   find %.1f ms   ls -l -f %.1f ms   ls -f -l %.1f ms\n", ours * 1000, find * 1000, ls * 1000, lsl * 1000
  printf "ratio   ours/find %.2f (target <= 0.5)   ours/(ls -f -l) %.2f (target <= 0.3)   ours/(ls -l -f) %.2f\n", ours / find, ours / lsl, ours / ls
  printf "value   list-folder --numbers-by-value %.1f ms   ratio to ls -f -l %.2f (target <= 0.3)\n", value * 1000, value / lsl
}'

drop_caches=/proc/sys/vm/drop_caches
if [[ $cold_runs -eq 0 ]]; then
  echo "cold    skipped (COLD_RUNS=0)"
elif ! { : >>"$drop_caches"; } 2>/dev/null; then
  echo "cold    skipped: $drop_caches is not writable (run as root for the cold row)"
else
  hyperfine --shell=none --runs "$cold_runs" --output=null \
    --prepare "sh -c 'sync; echo 3 > $drop_caches'" \
    --export-markdown "$out_dir/listing-cold.md" --export-json "$out_dir/listing-cold.json" \
    --command-name list-folder "$list_folder $folder" \
    --command-name find "find $folder -maxdepth 1 -printf '%y %s %T@ %f\n'"
  mapfile -t cold < <(medians "$out_dir/listing-cold.json")
  awk -v ours="${cold[0]}" -v find="${cold[1]}" 'BEGIN {
    printf "cold    list-folder %.1f ms   find %.1f ms\n", ours * 1000, find * 1000
    printf "ratio   ours/find %.2f (target <= 0.9)\n", ours / find
  }'
fi
