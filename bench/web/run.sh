#!/usr/bin/env bash
# Web standards benchmarks. Usage: run.sh BUILD_DIR
# URL parsing: our parser against Node.js's built-in URL (`new URL(input,
# base)`) on every input of urltestdata.json, measured in the same run;
# prints ns/URL for both, the ratio (Node.js time / ours: above 1 means
# faster than Node.js) and our heap allocations per parse.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
value() { awk -v key="$1" '$1 == key { print $2 }' <<<"$2"; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

# Both sides run three times, alternating, and keep their best figures, so
# that load from other processes on a shared machine hits both alike.
# The binary knows where the build found the conformance data.
declare -A best
for turn in 1 2 3; do
  ours=$("$build/bench/web/url_bench")
  node_out=$(node "$here/url_bench.mjs" "$(value data "$ours")")
  for set in all valid; do
    best[ours_$set]=$(min "${best[ours_$set]:-}" "$(value "ns_per_url_$set" "$ours")")
    best[node_$set]=$(min "${best[node_$set]:-}" "$(value "ns_per_url_$set" "$node_out")")
  done
done

echo "URL parsing, $(value cases "$ours") inputs of urltestdata.json with their bases:"
for set in all valid; do
  ns=${best[ours_$set]}
  node_ns=${best[node_$set]}
  ratio=$(awk -v a="$node_ns" -v b="$ns" 'BEGIN { printf "%.2f", a / b }')
  printf '  %-6s inputs: lindevaart %8s ns/URL   node %8s ns/URL   node/lindevaart %sx\n' \
    "$set" "$ns" "$node_ns" "$ratio"
done
echo "  heap allocations per parse (base already parsed): $(value allocations_per_parse "$ours")" \
  "average, $(value max_allocations_per_parse "$ours") at most," \
  "$(value allocations_per_successful_parse "$ours") per successful parse"
echo "  heap allocations per parse with the base as text: $(value allocations_per_parse_with_base_text "$ours") average"

# URL Pattern: matching a pattern "https://" + host against 10,000 origin
# URLs, with parsing those URLs as the baseline of the same run.
"$build/bench/web/url_pattern_bench"
