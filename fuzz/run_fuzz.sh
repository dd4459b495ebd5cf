#!/bin/sh
# Runs every fuzz target of a fuzz build for a set time and tells, per
# target, the inputs tried and what was found.
# Usage: fuzz/run_fuzz.sh BUILD_FOLDER SECONDS [JOBS]
# Up to JOBS targets (default 1) run at once. Each target keeps its corpus
# in BUILD_FOLDER/corpus/<target> (started from the seeds) and leaves what
# it finds in BUILD_FOLDER/findings/<target>: a finding worth keeping goes
# to fuzz/regressions/<target>/ with the fix.
set -u
build=$1
seconds=$2
jobs=${3:-1}
"$build/fich_fuzz_seeds" "$build/seeds" || exit 1
mkdir -p "$build/logs"

# Runs one target; its log is BUILD_FOLDER/logs/<target>.log.
run_target() {
  target=$1
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  "$build/fich_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$target" \
    >"$build/logs/$target.log" 2>&1
}

targets=""
for program in "$build"/fich_fuzz_*; do
  target=${program##*/fich_fuzz_}
  [ "$target" = seeds ] || targets="$targets $target"
done
running=0
for target in $targets; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

found_any=0
for target in $targets; do
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" | tail -n 1)
  found=$(find "$build/findings/$target" -type f | wc -l)
  [ "$found" -gt 0 ] && found_any=1
  printf '%-12s %12s execs  %d found\n' "$target" "${execs:-?}" "$found"
done
[ "$found_any" -eq 0 ] || { echo "findings are in $build/findings (logs in $build/logs)"; exit 1; }
