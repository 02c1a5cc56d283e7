#!/usr/bin/env bash
# Configures and builds Corvale into build/ (or $CORVALE_BUILD_DIR). Extra arguments go to cmake --build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALE_BUILD_DIR:-$root/build}
jobs=${CORVALE_JOBS:-$(nproc)}
# Let ccache serve compiles that use the precompiled Qt headers, and share hits between checkouts.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts
fi
cmake --build "$build" -j "$jobs" "$@"
