#!/bin/sh
# Runs every fuzz target of a fuzz build for a set time and tells, per
# target, the inputs tried and what was found.
# Usage: fuzz/run_fuzz.sh BUILD_FOLDER SECONDS
# Each target keeps its corpus in BUILD_FOLDER/corpus/<target> (started
# from the seeds) and leaves what it finds in BUILD_FOLDER/findings/<target>:
# a finding worth keeping goes to fuzz/regressions/<target>/ with the fix.
set -u
build=$1
seconds=$2
"$build/fich_fuzz_seeds" "$build/seeds" || exit 1
found_any=0
for program in "$build"/fich_fuzz_*; do
  target=${program##*/fich_fuzz_}
  [ "$target" = seeds ] && continue
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$build/seeds/$target" >"$log" 2>&1
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$findings" -type f | wc -l)
  [ "$found" -gt 0 ] && found_any=1
  printf '%-12s %12s execs  %d found\n' "$target" "${execs:-?}" "$found"
done
[ "$found_any" -eq 0 ] || { echo "findings are in $build/findings (logs in $build/logs)"; exit 1; }
