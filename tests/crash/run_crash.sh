#!/bin/sh
# make crash: runs the fault sweep, the power-loss sweep and the kill test of BUILD's fich_tests
# and prints what they tried and found. Usage: run_crash.sh BUILD KILLS SEED
# [POWER_SEEDS]
set -u
build=$1
kills=$2
seed=$3
powerSeeds=${4:-100}
status=0
echo "== fault sweep: every read, write and sync of every command that writes"
"$build/fich_tests" --gtest_filter='Commands/FaultSweepTest.*' --gtest_brief=1 >"$build/crash-sweep.txt" 2>&1 || status=1
grep -E '^[a-z][a-z -]*: ' "$build/crash-sweep.txt"
echo "== power cuts: at every write and sync of every command that writes, $powerSeeds seeded fates where trying every one is too many"
FICH_POWER_SEEDS=$powerSeeds "$build/fich_tests" --gtest_filter='Commands/PowerLossSweepTest.*' \
  --gtest_brief=1 >"$build/crash-power.txt" 2>&1 || status=1
grep -E '^[a-z][a-z -]*: ' "$build/crash-power.txt"
echo "== kills: $kills, seed $seed"
FICH_KILLS=$kills FICH_KILL_SEED=$seed "$build/fich_tests" --gtest_filter='KillTest.*' \
  --gtest_brief=1 >"$build/crash-kills.txt" 2>&1 || status=1
grep -E '^[a-z][a-z -]*: |^seed |^awaiting' "$build/crash-kills.txt"
if [ $status -ne 0 ]; then
  echo "== failures (see $build/crash-sweep.txt, crash-power.txt and crash-kills.txt):"
  grep -E 'Failure|FAILED' "$build/crash-sweep.txt" "$build/crash-power.txt" "$build/crash-kills.txt"
fi
exit $status
