#!/usr/bin/env bash
# Runs every test suite three times, each time shuffled with a seed of its own and repeated twice
# (--gtest_repeat=2), while two other suites run beside it in a loop as load. A test that leans on the
# clock, on a quiet machine or on another test's leftovers shows here; run it before you stop.
#
#   scripts/soak-tests.sh [SUITE...]     suites by name (test_shell, test_platform_desktop, ...); all when none
#
# CORVALE_SOAK_ROUNDS (3) rounds per suite; CORVALE_SOAK_SEED=<n> makes the seeds n, n+1, ... (replay a
# run: the seeds are printed); CORVALE_SOAK_TIMEOUT (1800) seconds end a hung run; CORVALE_SOAK_JOBS (1)
# measured runs go at once, each with its own two suites beside it. The suites are those ctest knows
# in build/ (or $CORVALE_BUILD_DIR), which must be built; the script builds nothing. Each run's output is kept in the
# log folder it prints. Exits non-zero when any run (measured or load) failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALE_BUILD_DIR:-$root/build}
rounds=${CORVALE_SOAK_ROUNDS:-3}
jobs=${CORVALE_SOAK_JOBS:-1}
limit=${CORVALE_SOAK_TIMEOUT:-1800}
logs=$(mktemp -d "${TMPDIR:-/tmp}/corvale-soak-XXXXXX")

# The suites are those ctest knows in the build folder, each found as the executable of its name.
mapfile -t known < <(ctest --test-dir "$build" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: *//p' | sort)
all=()
for name in "${known[@]}"; do
  path=$(find "$build/tests" -type f -perm -u+x -name "$name" | head -n 1)
  if [ -z "$path" ]; then
    echo "soak-tests.sh: ctest knows $name but it is not built in $build/tests; build first (scripts/build.sh)" >&2
    exit 2
  fi
  all+=("$path")
done
if [ ${#all[@]} -lt 3 ]; then
  echo "soak-tests.sh: ctest knows fewer than three test suites in $build; build first (scripts/build.sh)" >&2
  exit 2
fi
suites=()
if [ $# -eq 0 ]; then
  suites=("${all[@]}")
else
  for name in "$@"; do
    found=
    for path in "${all[@]}"; do
      [ "$(basename "$path")" = "$name" ] && found=$path
    done
    if [ -z "$found" ]; then
      echo "soak-tests.sh: no suite named $name in $build/tests" >&2
      exit 2
    fi
    suites+=("$found")
  done
fi

next_seed=${CORVALE_SOAK_SEED:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
failures=()
load_failures=()
runs=0
started=$(date +%s)
echo "soak-tests.sh: ${#suites[@]} suites, $rounds rounds each (--gtest_shuffle, --gtest_repeat=2), two suites beside each run; seeds from $next_seed (CORVALE_SOAK_SEED=$next_seed replays); logs in $logs"

# Runs one suite over and over, as load, until its stop file appears; a run that fails on its own notes
# itself. Each run is a process group of its own (the suite and what it starts: an X server, the program),
# so the measured run's end can stop the one under way without leaving anything behind.
load_loop() {
  local suite=$1 stop=$2 tag=$3 slot=$4 n=0 status
  while [ ! -e "$stop" ]; do
    n=$((n + 1))
    local log="$logs/$tag-load-$(basename "$suite")-$n.log"
    setsid -w timeout "$limit" "$suite" --gtest_color=no --gtest_shuffle >"$log" 2>&1 &
    echo $! >"$stop.$slot"
    wait $!
    status=$?
    if [ "$status" != 0 ] && [ ! -e "$stop" ]; then
      echo "$(basename "$suite") (beside $tag, run $n): $(grep -h '^\[  FAILED  \] [^ ]*\.' "$log" | sed 's/^\[  FAILED  \] //; s/ (.*//' | sort -u | tr '\n' ' ')(exit $status)" \
        >>"$logs/load-failures"
    fi
  done
}

count=${#all[@]}

# One measured run: the suite shuffled with its seed and repeated twice, two others looping beside it.
# Its result line goes to a file of its own, so runs that go at once do not mix their lines.
measure() {
  local suite=$1 index=$2 round=$3 seed=$4 name tag stop log begin status seconds failed
  name=$(basename "$suite")
  tag="$name-$round"
  stop="$logs/$tag.stop"
  local loaders=()
  for offset in 1 2; do
    local other=${all[$(( (index + offset + round - 1) % count ))]}
    [ "$other" = "$suite" ] && other=${all[$(( (index + offset + round) % count ))]}
    load_loop "$other" "$stop" "$tag" "$offset" &
    loaders+=($!)
  done
  log="$logs/$tag.log"
  begin=$(date +%s)
  timeout "$limit" "$suite" --gtest_color=no --gtest_shuffle --gtest_random_seed="$seed" --gtest_repeat=2 >"$log" 2>&1
  status=$?
  touch "$stop"
  for offset in 1 2; do
    [ -s "$stop.$offset" ] && kill -TERM -- "-$(cat "$stop.$offset")" 2>/dev/null
  done
  wait "${loaders[@]}"
  seconds=$(( $(date +%s) - begin ))
  if [ "$status" = 0 ]; then
    echo "  ok    $name round $round seed $seed (${seconds}s)" >"$logs/$tag.result"
  else
    failed=$(grep -h '^\[  FAILED  \] [^ ]*\.' "$log" | sed 's/^\[  FAILED  \] //; s/ (.*//' | sort -u | tr '\n' ' ')
    [ "$status" = 124 ] && failed="$failed(hung: ended after ${limit}s)"
    [ -z "$failed" ] && failed="(exit $status; see $log)"
    echo "  FAIL  $name round $round seed $seed (${seconds}s): $failed" >"$logs/$tag.result"
    echo "$name seed $seed: $failed" >"$logs/$tag.failure"
  fi
  cat "$logs/$tag.result"
}

order=()
for suite in "${suites[@]}"; do
  index=0
  for i in "${!all[@]}"; do [ "${all[$i]}" = "$suite" ] && index=$i; done
  for round in $(seq 1 "$rounds"); do
    seed=$(( (next_seed - 1) % 99999 + 1 )) # gtest takes seeds 1 to 99999
    next_seed=$((next_seed + 1))
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
      wait -n
    done
    measure "$suite" "$index" "$round" "$seed" &
    order+=("$(basename "$suite")-$round")
    runs=$((runs + 1))
  done
done
wait
for tag in "${order[@]}"; do
  [ -s "$logs/$tag.failure" ] && failures+=("$(cat "$logs/$tag.failure")")
done
if [ -s "$logs/load-failures" ]; then
  mapfile -t load_failures <"$logs/load-failures"
fi

echo
echo "soak-tests.sh: $runs runs of ${#suites[@]} suites in $(( $(date +%s) - started ))s; logs in $logs"
if [ ${#failures[@]} -eq 0 ] && [ ${#load_failures[@]} -eq 0 ]; then
  echo "soak-tests.sh: all green"
  exit 0
fi
for line in "${failures[@]}"; do echo "  failed: $line"; done
for line in "${load_failures[@]}"; do echo "  failed as load: $line"; done
echo "soak-tests.sh: replay a failed run with: <build>/tests/<folder>/<suite> --gtest_shuffle --gtest_random_seed=<seed> --gtest_repeat=2"
exit 1
