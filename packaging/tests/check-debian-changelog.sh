#!/usr/bin/env bash
# The Debian changelog's newest entry is a release of the programs' version, and dpkg reads it.
#   check-debian-changelog.sh VERSION CHANGELOG
set -uo pipefail
version=$1
changelog=$2
if ! command -v dpkg-parsechangelog >/dev/null; then
  echo "SKIPPED: dpkg-parsechangelog is missing (install the package dpkg-dev, or run scripts/install-deps)"
  exit 77
fi
if ! newest=$(dpkg-parsechangelog -l "$changelog" -S Version 2>&1); then
  echo "FAIL: dpkg-parsechangelog cannot read $changelog: $newest"
  exit 1
fi
if [[ ${newest%-*} != "$version" ]]; then
  echo "FAIL: the newest entry of $changelog is $newest, the programs' version is $version"
  exit 1
fi
echo "the Debian changelog's newest entry is $newest"
