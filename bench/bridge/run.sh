#!/usr/bin/env bash
# Bridge benchmark in the real web engine (needs a display: `make bench`
# runs it under scripts/with-display.sh). usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
host="$build/tests/bridge/bridge_host"
[ -x "$host" ] || { echo "bridge bench: $host is not built" >&2; exit 1; }
exec python3 "$(dirname "$0")/run_bench.py" "$host"
