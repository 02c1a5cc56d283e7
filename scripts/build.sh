#!/usr/bin/env bash
# Configures and builds Corvale into build/ (or $CORVALE_BUILD_DIR). Extra arguments go to cmake --build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALE_BUILD_DIR:-$root/build}
jobs=${CORVALE_JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts
fi
cmake --build "$build" -j "$jobs" "$@"
