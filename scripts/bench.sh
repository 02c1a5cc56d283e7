#!/usr/bin/env bash
# Runs every benchmark under bench/ one after another and writes the table of docs/performance.md from
# their results, with the machine's one-minute load average when each started:
#   scripts/bench.sh [BENCHMARK...]
# With names (bench_open bench_items ...) only those run; the table's other rows then say "not run".
# The CORVALE_BENCH_* settings the benchmarks read (ITEMS, FILES, LIBRARY, PROGRAM, COMPARE_PROGRAM,
# BUSY_LIMIT) are passed on.
# Each benchmark runs in a throwaway home under the offscreen platform, on two cores of its own when
# CORVALE_BENCH_CPUS (default 6,7) names cores that exist, with nice; its JSON results and standard output
# are kept in $CORVALE_BENCH_RESULTS (default build/bench-results/<date>). The benchmarks are built first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALE_BUILD_DIR:-$root/build}
stamp=$(date -u +%Y-%m-%dT%H%MZ)
results=${CORVALE_BENCH_RESULTS:-$build/bench-results/$stamp}
cpus=${CORVALE_BENCH_CPUS:-6,7}
mkdir -p "$results"

all=(bench_open bench_items bench_thumbnails bench_search bench_smartgroups bench_migration bench_exchange
     bench_file_changes bench_model bench_computed_groups bench_store bench_store_insert bench_item_files
     bench_concurrency bench_core bench_ui bench_text bench_content bench_framework)
if [ $# -gt 0 ]; then selected=("$@"); else selected=("${all[@]}"); fi

# The benchmarks themselves (and what they start) are built first.
targets=()
for name in "${selected[@]}"; do
  [ "$name" = bench_store_insert ] && name=bench_store
  targets+=("$name")
done
"$root/scripts/build.sh" --target "${targets[@]}"

pin=()
if command -v taskset >/dev/null && taskset -c "$cpus" true 2>/dev/null; then pin=(taskset -c "$cpus"); fi

load() { cut -d' ' -f1 /proc/loadavg; }

{
  echo "Run by \`scripts/bench.sh\` from $(date -u '+%d %B %Y, %H:%M') UTC, commit $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD 2>/dev/null || echo ' with changes'),"
  echo "on $(nproc) cores of $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(. /etc/os-release && echo "$PRETTY_NAME"),"
  echo "build type $(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2), each benchmark in turn${pin:+ with \`${pin[*]}\`}, at a load"
  echo "(one-minute average when the benchmark started, column \"Load\") of $(load) at the start."
} > "$results/run.txt"

failed=()
for name in "${selected[@]}"; do
  binary=$name
  extra=()
  case $name in
    bench_store_insert) binary=bench_store; extra=(--benchmark_filter=BM_InsertAndSave --benchmark_repetitions=5) ;;
  esac
  path=$(find "$build/bench" -maxdepth 2 -type f -name "$binary" -perm -u+x | head -n1)
  if [ -z "$path" ]; then
    echo "bench.sh: $binary is not built" >&2
    failed+=("$name")
    continue
  fi
  home=$(mktemp -d)
  load > "$results/$name.load"
  echo "== $name (load $(cat "$results/$name.load"))"
  if ! env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home" \
         $(for v in CORVALE_BENCH_ITEMS CORVALE_BENCH_FILES CORVALE_BENCH_LIBRARY CORVALE_BENCH_PROGRAM CORVALE_BENCH_COMPARE_PROGRAM CORVALE_BENCH_BUSY_LIMIT; do
             [ -n "${!v:-}" ] && printf '%s=%s ' "$v" "${!v}"; done) \
         nice "${pin[@]}" "$path" "${extra[@]}" --benchmark_out="$results/$name.json" --benchmark_out_format=json \
         > "$results/$name.txt" 2>&1; then
    echo "bench.sh: $name failed (see $results/$name.txt)" >&2
    rm -f "$results/$name.json"
    failed+=("$name")
  fi
  rm -rf "$home"
done

python3 "$root/scripts/bench-table.py" "$results" "$root/docs/performance.md"
echo "bench.sh: table written to docs/performance.md; results in $results"
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench.sh: not measured: ${failed[*]}" >&2
  exit 1
fi
