#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given number of seconds.
set -euo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
status=0
while IFS= read -r target; do
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name ($seconds s)"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 12 \
    || { echo "fuzz target $name failed" >&2; status=1; }
done < <(find "$build/fuzz" -type f -perm -u+x -name '*_fuzzer' | sort)
exit $status
