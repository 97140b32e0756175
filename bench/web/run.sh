#!/usr/bin/env bash
# Benchmarks of the web standards library. Each prints its own baseline,
# measured in the same run, and the ratio against it.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}

# URL Pattern: matching an origin pattern against origins vs parsing them.
"$build/bench/web/url_pattern_bench"
