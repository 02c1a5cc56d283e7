#!/usr/bin/env bash
# Builds a library of many items with their files on disk, for trying the program on a large library:
#   scripts/make-large-library.sh FOLDER [ITEMS]
# FOLDER (missing or empty) becomes the library folder; ITEMS defaults to 100,000 text documents in the
# library group, with one of 150 tags each and 50 groups. Open it with `build/shell/corvale FOLDER/<name>.cvlibrary`.
# The maker runs with a throwaway home, so the library is made known to no settings of yours.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALE_BUILD_DIR:-$root/build}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 FOLDER [ITEMS]" >&2
  exit 2
fi
maker=$build/bench/shell/corvale_make_large_library
if [ ! -x "$maker" ]; then
  "$root/scripts/build.sh" --target corvale_make_large_library
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME HOME="$home" "$maker" "$@"
