#!/usr/bin/env bash
# Every manual page renders without a single warning, through groff with all warnings on and
# through man itself, and says in its NAME section which program it describes.
#   check-manual-pages.sh PAGE...
set -uo pipefail
for tool in groff man; do
  if ! command -v "$tool" >/dev/null; then
    package=$([[ $tool == man ]] && echo man-db || echo groff)
    echo "SKIPPED: $tool is missing (install the package $package, or run scripts/install-deps)"
    exit 77
  fi
done
[[ $# -gt 0 ]] || { echo "FAIL: no manual pages given"; exit 1; }

failures=0
for page in "$@"; do
  name=$(basename "$page")
  name=${name%.*}
  if [[ ! -s $page ]]; then
    echo "FAIL: $page is missing or empty"
    failures=$((failures + 1))
    continue
  fi
  warnings=$(groff -ww -man -z -K utf8 "$page" 2>&1)
  warnings+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page renders with warnings:"
    echo "$warnings"
    failures=$((failures + 1))
  fi
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
  if ! grep -qE "^ +$name - " <<<"$rendered"; then
    echo "FAIL: $page does not name $name in its NAME section"
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] || exit 1
echo "$# manual pages render without warnings"
