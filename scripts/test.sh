#!/usr/bin/env bash
# Installs what Corvale needs, builds everything and runs every test. Exits non-zero when a test fails.
# Every suite runs in a shuffled order, so a test that leans on another's leftovers shows at once; the
# seed is printed, and CORVALE_TEST_SEED=<seed> replays that order (CORVALE_SHUFFLE=0 keeps the written one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALE_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
if [ "${CORVALE_SHUFFLE:-1}" != 0 ]; then
  seed=${CORVALE_TEST_SEED:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
  export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed
  echo "test.sh: suites shuffled with seed $seed (replay: CORVALE_TEST_SEED=$seed ./scripts/test.sh)"
fi
status=0
ctest --output-on-failure -j "${CORVALE_JOBS:-$(nproc)}" "$@" || status=$?
if [ "$status" != 0 ] && [ -n "${GTEST_RANDOM_SEED:-}" ]; then
  echo "test.sh: failed with suites shuffled by seed $GTEST_RANDOM_SEED (replay: CORVALE_TEST_SEED=$GTEST_RANDOM_SEED ./scripts/test.sh)"
fi
exit "$status"
