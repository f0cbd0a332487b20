# Shared by copy.sh and move.sh (sourced, not run): the copy-item check, the source data made once
# and reused, the paired hyperfine runs and the medians over them. Expects out_dir to be set.

# Exits with build instructions when the Release build lacks bench/copy-item.
require_copy_item() { # SCRIPT BUILD_DIR
  local script=$1 build_dir=$2
  if [[ ! -x $build_dir/bench/copy-item ]]; then
    echo "$script: $build_dir/bench/copy-item is missing; build it first:" >&2
    echo "  cmake -S . -B $build_dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVO_BUILD_TESTS=OFF" >&2
    echo "  cmake --build $build_dir -j2 --target copy-item" >&2
    exit 1
  fi
  command -v hyperfine >/dev/null || { echo "$script: hyperfine is not installed" >&2; exit 1; }
}

# Sources are made under a temporary name and renamed when complete, so an interrupted run is
# not reused.
make_big_file() { # SCRIPT PATH
  [[ -f $2 ]] && return
  echo "$1: creating $2" >&2
  head -c 1G /dev/urandom >"$2.partial"
  mv -- "$2.partial" "$2"
}

make_small_files() { # SCRIPT PATH
  [[ -d $2 ]] && return
  echo "$1: creating $2 with 10000 files in 100 folders" >&2
  rm -rf -- "$2.partial"
  mkdir -p -- "$2.partial"
  # Sizes from empty to 16 KiB, as in a source tree or a folder of documents.
  awk 'BEGIN { for (i = 0; i < 10000; i++) printf "%s/f%d %d\n", "d" int(i / 100), i, (i * 7919) % 16384 }' |
    (cd "$2.partial" && while read -r name size; do
       mkdir -p "${name%/*}"
       head -c "$size" /dev/urandom >"$name"
     done)
  mv -- "$2.partial" "$2"
}

# hyperfine runs one command's runs before the next one's, and the second command of a pair
# pays for the page cache and journal work the first one left behind; each pair is therefore
# measured in both orders, and median takes the median over both runs.
measure_pair() { # NAME RUNS WARMUP PREPARE OURS PEER_NAME PEER
  local name=$1 count=$2 warmup=$3 prepare=$4 ours=$5 peer_name=$6 peer=$7
  mkdir -p "$out_dir"
  hyperfine --warmup "$warmup" --runs "$count" --prepare "$prepare" \
    --export-markdown "$out_dir/$name-a.md" --export-json "$out_dir/$name-a.json" \
    --command-name copy-item "$ours" --command-name "$peer_name" "$peer"
  hyperfine --warmup "$warmup" --runs "$count" --prepare "$prepare" \
    --export-markdown "$out_dir/$name-b.md" --export-json "$out_dir/$name-b.json" \
    --command-name "$peer_name" "$peer" --command-name copy-item "$ours"
}

# The median over every run of one command in both exports of a workload, in seconds.
median() { # WORKLOAD COMMAND_NAME
  awk -v want="$2" '
    /"command":/ { name = $0; sub(/^[^:]*: *"/, "", name); sub(/",?$/, "", name) }
    /"times": *\[/ { inside = (name == want); next }
    inside && /\]/ { inside = 0 }
    inside { gsub(/[ ,]/, ""); print }' "$out_dir/$1-a.json" "$out_dir/$1-b.json" |
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
