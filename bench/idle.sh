#!/usr/bin/env bash
# Idle cost of the window: opens Files on a folder under Xvfb, lets it settle, then counts its CPU
# time and wake-ups (context switches) over a while. A watched folder is never listed again while
# nothing changes, so next to nothing should wake the window.
#
#   BUILD_DIR  build holding apps/file-explorer/file-explorer (default build/release)
#   SECONDS_IDLE  length of the measurement (default 10)
#   ENTRIES  entries of the folder (default 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build/release}
bin="$build_dir/apps/file-explorer/file-explorer"
idle=${SECONDS_IDLE:-10}
[[ -x $bin ]] || { echo "idle.sh: $bin is missing" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "idle.sh: xvfb-run is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
entries=${ENTRIES:-50}
bench/make_folder.sh "$work/folder" "$entries" >/dev/null

# Without the session bus: a window already open in the desktop would take this start over.
DBUS_SESSION_BUS_ADDRESS= KAVO_UI_AUTOMATION_SOCKET= XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  xvfb-run -a -s "-screen 0 1400x900x24" "$bin" "$work/folder" 2>/dev/null &
runner=$!
pid=""
for _ in $(seq 1 100); do
  pid=$(pgrep -n -f "^$bin $work/folder" || true)
  [[ -n $pid ]] && break
  sleep 0.1
done
[[ -n $pid ]] || { echo "idle.sh: the window did not start" >&2; kill $runner 2>/dev/null; exit 1; }
sleep $((6 + entries / 20000))  # start-up, the status bubble's fade-out, a big folder's listing

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
switches() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s}' "/proc/$pid/status"; }
# Context switches per thread, one "tid count" line each. Threads that end in between (the
# helpers of a big listing) would make a sum of all threads go down, so only the threads seen
# in both samples, and the ones started in between, are counted.
thread_switches() {
  for t in /proc/$pid/task/*; do
    echo "${t##*/} $(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {x += $2} END {print x}' "$t/status" 2>/dev/null)"
  done
}
t0=$(ticks); thread_switches > "$work/before"
sleep "$idle"
t1=$(ticks); thread_switches > "$work/after"
wakeups=$(awk 'NR == FNR {before[$1] = $2; next} {w += $2 - ($1 in before ? before[$1] : 0)} END {print w + 0}' "$work/before" "$work/after")
kill "$pid" 2>/dev/null || true
wait $runner 2>/dev/null || true

hz=$(getconf CLK_TCK)
awk -v n="$entries" -v t=$((t1 - t0)) -v hz="$hz" -v s="$idle" -v w="$wakeups" 'BEGIN {
  printf "idle window on %d entries over %d s: CPU %.3f s (%.2f%%), %d wake-ups (%.2f per second; budget: a few in all)\n",
         n, s, t / hz, 100 * t / hz / s, w, w / s
}'
