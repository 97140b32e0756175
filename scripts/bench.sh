#!/usr/bin/env bash
# Runs every benchmark group (bench/<group>/run.sh) against the given build
# folder and prints their reports. Each group measures its own baseline in
# the same run and reports ratios.
set -euo pipefail
build=$(cd "${1:?usage: bench.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for runner in "$root"/bench/*/run.sh; do
  [ -e "$runner" ] || continue
  group=$(basename "$(dirname "$runner")")
  echo "== $group"
  bash "$runner" "$build" || { echo "bench group $group failed" >&2; status=1; }
done
exit $status
