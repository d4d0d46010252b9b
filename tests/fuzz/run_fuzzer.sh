#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SECONDS CORPUS CRASHES
# Runs a libFuzzer target for a fixed time over a scratch copy of the corpus,
# so the committed corpus is only read. A finding is copied to CRASHES/new-*.
set -euo pipefail
fuzzer=$1 seconds=$2 corpus=$3 crashes=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp -r "$corpus"/. "$work/corpus/" 2>/dev/null || true
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$crashes" || status=$?
if [ $status -ne 0 ]; then
  for f in "$work"/artifacts/*; do
    [ -e "$f" ] && cp "$f" "$crashes/new-$(basename "$f")" && echo "finding saved as $crashes/new-$(basename "$f")"
  done
fi
exit $status
