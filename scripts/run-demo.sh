#!/usr/bin/env bash
# Starts the local demo web application, runs Lindevaart against it and
# stops the server when the application ends.
set -euo pipefail
build=$(cd "${1:?usage: run-demo.sh BUILD_DIR}" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
app="$build/Lindevaart.app/Contents/MacOS/Lindevaart"
[ -x "$app" ] || { echo "run-demo: $app is not built" >&2; exit 1; }

ready=$(mktemp -u)
/usr/bin/python3 "$root/demo/server.py" --ready "$ready" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 100); do
  [ -e "$ready" ] && break
  kill -0 "$server" 2>/dev/null || { echo "run-demo: the demo server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -e "$ready" ] || { echo "run-demo: the demo server did not start in time" >&2; exit 1; }
status=0
"$app" "$@" || status=$?
exit $status
