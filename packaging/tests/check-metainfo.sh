#!/usr/bin/env bash
# The AppStream metadata passes the pedantic validation (without network checks), its newest
# release is the version the programs report, and each screenshot is a scene file-explorer renders.
#   check-metainfo.sh VERSION METAINFO FILE_EXPLORER
set -uo pipefail
version=$1
metainfo=$2
file_explorer=$3
if ! command -v appstreamcli >/dev/null; then
  echo "SKIPPED: appstreamcli is missing (install the package appstream, or run scripts/install-deps)"
  exit 77
fi
failures=0

if ! report=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1); then
  echo "FAIL: appstreamcli validate --pedantic --no-net: $report"
  failures=$((failures + 1))
fi

newest=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*version="\([^"]*\)"/\1/')
if [[ $newest != "$version" ]]; then
  echo "FAIL: the newest release in $metainfo is \"$newest\", the programs' version is $version"
  failures=$((failures + 1))
fi

# The scenes follow "Scenes:" in the help, wrapped over lines up to the next blank one.
scenes=$(env -u DISPLAY -u WAYLAND_DISPLAY KAVO_UI_LOCALE=en-US "$file_explorer" --help |
  awk '/^Scenes: /{found=1} found && /^$/{exit} found' | sed 's/^Scenes: //' | tr -d ' \n' | tr ',' '\n')
shots=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" | sed 's/.*\/\([^/<]*\)\.png<\/image>/\1/')
[[ -n $shots ]] || { echo "FAIL: $metainfo has no screenshots"; failures=$((failures + 1)); }
for shot in $shots; do
  if ! grep -qx -- "$shot" <<<"$scenes"; then
    echo "FAIL: the screenshot $shot.png is no scene of file-explorer (scenes: $(echo $scenes))"
    failures=$((failures + 1))
  fi
done

[[ $failures -eq 0 ]] || exit 1
echo "the metadata validates, names release $version and shows scenes file-explorer renders"
