#!/usr/bin/env bash
# Page commands and the single-instance hand-over; see services_bench.py.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
python3 "$(dirname "$0")/services_bench.py" "$build"
