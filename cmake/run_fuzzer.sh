#!/bin/sh
# Runs one libFuzzer target for $FUZZ_SECONDS (default 30) on a fresh copy of
# its seed corpus, so the repository's corpus never changes.
# Usage: run_fuzzer.sh FUZZER SEED_CORPUS WORK_CORPUS
set -e
fuzzer=$1 seeds=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
if [ -d "$seeds" ]; then cp -R "$seeds"/. "$work"/; fi
exec "$fuzzer" -max_total_time="${FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$work"
