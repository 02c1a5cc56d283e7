#!/usr/bin/env bash
# Installs what Corvale needs, builds everything and runs every test. Exits non-zero when a test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALE_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "${CORVALE_JOBS:-$(nproc)}" "$@"
