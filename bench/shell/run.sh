#!/usr/bin/env bash
# Start-up time and resident memory of Lindevaart against a minimal WebKitGTK
# program on the same local page (needs a display: scripts/bench.sh runs
# under scripts/with-display.sh).
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 "$here/bench.py" "$build/Lindevaart.app/Contents/MacOS/Lindevaart" \
  "$build/bench/shell/minimal_webview"
