#!/usr/bin/env bash
# run_fuzzer.sh TARGET SEEDS SECONDS: runs one libFuzzer target for SECONDS from its seed corpus
# (tests/fuzz/corpus/SEEDS) and dictionary (tests/fuzz/SEEDS.dict), from the source tree's top;
# new inputs go to a scratch folder. Fails where the target finds a fault, leaving the input that
# shows it in fuzz-findings/.
set -euo pipefail
target=$1 seeds=$2 seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p fuzz-findings
export LSAN_OPTIONS="suppressions=$(pwd)/tests/fuzz/lsan.supp"
status=0
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=fuzz-findings/ \
    -dict="tests/fuzz/$seeds.dict" "$scratch" "tests/fuzz/corpus/$seeds" > "$scratch/log" 2>&1 || status=$?
grep -E "^(Done|stat::number_of_executed_units)|ERROR|SUMMARY" "$scratch/log" || true
if [ "$status" -ne 0 ]; then
    tail -40 "$scratch/log"
    exit 1
fi
