#!/usr/bin/env bash
# Installs what Corvale needs, builds it and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target corvale
exec "${CORVALE_BUILD_DIR:-$root/build}/shell/corvale" "$@"
