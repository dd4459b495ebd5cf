#!/bin/sh
# make crash: runs the fault sweep and the kill test of BUILD's fich_tests
# and prints what they tried and found. Usage: run_crash.sh BUILD KILLS SEED
set -u
build=$1
kills=$2
seed=$3
status=0
echo "== fault sweep: every read, write and sync of every command that writes"
"$build/fich_tests" --gtest_filter='Commands/FaultSweepTest.*' --gtest_brief=1 >"$build/crash-sweep.txt" 2>&1 || status=1
grep -E '^[a-z][a-z -]*: ' "$build/crash-sweep.txt"
echo "== kills: $kills, seed $seed"
FICH_KILLS=$kills FICH_KILL_SEED=$seed "$build/fich_tests" --gtest_filter='KillTest.*' \
  --gtest_brief=1 >"$build/crash-kills.txt" 2>&1 || status=1
grep -E '^[a-z][a-z -]*: |^seed |^awaiting' "$build/crash-kills.txt"
if [ $status -ne 0 ]; then
  echo "== failures (see $build/crash-sweep.txt and $build/crash-kills.txt):"
  grep -E 'Failure|FAILED' "$build/crash-sweep.txt" "$build/crash-kills.txt"
fi
exit $status
