#!/bin/sh
# Runs every fuzz target of a fuzz build for SECONDS each, side by side (one process each),
# from its seed corpus in the tree and what earlier runs of this build added (kept in the
# build, never in the tree). Prints for each how long it ran, what it covered and what it
# found; exits 1 when any target found a fault (its inputs are kept in the build to repeat it).
# Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -u
build=$(cd "$1" && pwd) || exit 2
seconds=$2
# libFuzzer takes 0 for no limit at all.
case $seconds in '' | *[!0-9]*) seconds=0 ;; esac
if [ "$seconds" -eq 0 ]; then
  echo "FUZZ_SECONDS must be a whole number of seconds above 0, not '$2'"
  exit 2
fi
tree=$(cd "$(dirname "$0")" && pwd)
runs=$build/fuzz-runs

targets=""
for bin in "$build"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  targets="$targets $name"
  mkdir -p "$runs/$name/corpus" "$runs/$name/found"
  rm -f "$runs/$name/found/"*
  (
    start=$(date +%s)
    "$bin" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$runs/$name/found/" "$runs/$name/corpus" "$tree/$name/corpus" \
      >"$runs/$name/log" 2>&1
    status=$?
    echo "$status $(($(date +%s) - start))" >"$runs/$name/result"
  ) &
done
[ -n "$targets" ] || { echo "No fuzz targets in $build/fuzz"; exit 2; }
echo "Fuzzing$targets for $seconds s each, side by side ..."
wait

faults=""
for name in $targets; do
  log=$runs/$name/log
  set -- $(cat "$runs/$name/result" 2>/dev/null || echo "1 0")
  status=$1 ran=$2
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corp=$(echo "$last" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')
  # A run cut short by a fault may end before its statistics: its last report counts then.
  [ -n "$executed" ] || executed=$(echo "$last" | sed -n 's/^#\([0-9]*\).*/\1/p')
  printf '%-14s ran %5s s, %10s inputs (%s/s), coverage %s edges, %s features, corpus %s\n' \
    "$name" "$ran" "${executed:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
  found=$(ls "$runs/$name/found" 2>/dev/null)
  if [ "$status" -eq 0 ] && [ -z "$found" ]; then
    echo "               found nothing"
  else
    faults="$faults $name"
    grep -m 3 -E '^(SUMMARY|fuzz target|==[0-9]+==ERROR|ERROR: libFuzzer)' "$log" | sed 's/^/               /'
    for f in $found; do echo "               input: $runs/$name/found/$f"; done
    echo "               log: $log"
  fi
done
if [ -n "$faults" ]; then
  echo "Faults found by:$faults"
  exit 1
fi
echo "No fuzz target found a fault."
