#!/usr/bin/env bash
# The window while a long job runs: a 2 GiB paste and a 100k-entry ZIP extraction, each with its
# longest frame and automation ping round trip, and the job's own time against cp and unzip -q on
# the same data (fresh destinations, synced before each run).
#
#   BUILD_DIR  Release build holding bench/window-during-job (default build/release)
#   BIG        the 2 GiB file (default /tmp/kavo-window-2g.bin; made when missing)
#   ZIP        the 100k-entry ZIP made by bench/archives.sh (default /tmp/kavo-archive-100k.zip)
#   WORK       where copies and extractions go (default /tmp/kavo-window-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build/release}
big=${BIG:-/tmp/kavo-window-2g.bin}
zip=${ZIP:-/tmp/kavo-archive-100k.zip}
work=${WORK:-/tmp/kavo-window-bench}
program="$build_dir/bench/window-during-job"

if [[ ! -x $program ]]; then
  echo "window_jobs.sh: $program is missing; build it first:" >&2
  echo "  cmake -S . -B $build_dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVO_BUILD_TESTS=OFF" >&2
  echo "  cmake --build $build_dir -j2 --target window-during-job" >&2
  exit 1
fi
[[ -f $zip ]] || { echo "window_jobs.sh: $zip is missing; bench/archives.sh makes it" >&2; exit 1; }
for tool in unzip cp; do
  command -v "$tool" >/dev/null || { echo "window_jobs.sh: $tool is not installed" >&2; exit 1; }
done
if [[ ! -f $big ]]; then
  echo "window_jobs.sh: creating $big" >&2
  head -c 2G /dev/urandom >"$big.partial"
  mv -- "$big.partial" "$big"
fi

runs=${RUNS:-3}
fresh() { rm -rf -- "$work" && mkdir -p -- "$work/dest" && sync; }
millis() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N); echo $(((t1 - t0) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | sed -n "$(((${#} + 1) / 2))p"; }

# The peer and the window alternate, each on a fresh, synced destination; the window's lines of
# its last run are shown, the job times of all runs go into the median.
peer=() window=()
for ((i = 0; i < runs; i++)); do
  fresh
  peer+=("$(millis cp -- "$big" "$work/dest/")")
  fresh
  out=$("$program" paste "$big" "$work/dest" 2>/dev/null)
  window+=("$(sed -n 's/^paste: job \([0-9]*\) ms.*/\1/p' <<<"$out")")
done
echo "$out"
p=$(median "${peer[@]}") w=$(median "${window[@]}")
echo "paste job median ${w} ms, cp median ${p} ms: ratio $(echo "scale=2; $w / $p" | bc) (target <= 1.05)"

peer=() window=()
for ((i = 0; i < runs; i++)); do
  fresh
  cp -- "$zip" "$work/archive.zip"
  sync
  peer+=("$(millis unzip -q "$work/archive.zip" -d "$work/unzipped")")
  rm -rf -- "$work/unzipped" && sync
  out=$("$program" extract "$work/archive.zip" 2>/dev/null)
  window+=("$(sed -n 's/^extract: job \([0-9]*\) ms.*/\1/p' <<<"$out")")
done
echo "$out"
p=$(median "${peer[@]}") w=$(median "${window[@]}")
echo "extraction job median ${w} ms, unzip -q median ${p} ms: ratio $(echo "scale=2; $w / $p" | bc) (target <= 0.9)"
rm -rf -- "$work"
