#!/usr/bin/env bash
# Update path benchmark. Usage: run.sh BUILD_DIR
# On a 100 MiB package made by tar and signed by minisign, in one run:
#   - verification time against `minisign -V` on the same file and signature
#     (goal: ratio <= 1.0);
#   - unpack-and-install time against `tar -xzf` of the same package into the
#     same file system (goal: ratio <= 1.10);
#   - peak resident memory of download + verify + install against the
#     package size (goal: at most size + 32 MiB: no second full copy).
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/update/update_bench"
work=$(mktemp -d "$build/update-bench.XXXXXX")
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
value() { awk -v key="$1" '$1 == key { print $2 }' <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A bundle of incompressible files in nested folders, about 100 MiB packed.
bundle="$work/source/Lindevaart.app"
for d in 0 1 2 3; do
  mkdir -p "$bundle/Contents/Resources/part$d/nested"
  for f in $(seq 0 49); do
    head -c 524288 /dev/urandom >"$bundle/Contents/Resources/part$d/nested/file$f.bin"
  done
done
mkdir -p "$bundle/Contents/MacOS"
printf '#!/bin/sh\n' >"$bundle/Contents/MacOS/Lindevaart"
chmod 755 "$bundle/Contents/MacOS/Lindevaart"
ln -s ../Resources "$bundle/Contents/MacOS/resources"
tar -czf "$work/package.tar.gz" -C "$work/source" Lindevaart.app
minisign -G -W -f -p "$work/key.pub" -s "$work/key.key" </dev/null >/dev/null
minisign -S -s "$work/key.key" -m "$work/package.tar.gz" -x "$work/package.minisig" >/dev/null
base64 -w0 "$work/package.minisig" >"$work/package.minisig.b64"
base64 -w0 "$work/key.pub" >"$work/key.pub.b64"
size=$(stat -c %s "$work/package.tar.gz")

mkdir -p "$work/tmp" "$work/install"
export TMPDIR="$work/tmp"
verify=$("$bench" verify "$work/package.tar.gz" "$work/package.minisig" "$work/key.pub" \
  "$work/package.minisig.b64" "$work/key.pub.b64")
install=$("$bench" install "$work/package.tar.gz" "$work/install")

# The download from a local HTTPS server, as the flow does it.
printf '{"/package.tar.gz": {"body_file": "%s"}}' "$work/package.tar.gz" >"$work/routes.json"
exec 3< <(/usr/bin/python3 "$here/../../tests/update/fixtures/update_server.py" \
  --routes "$work/routes.json" --log /dev/null & echo "PID $!"; wait)
read -r _ server_pid <&3
read -r _ port <&3
mkdir -p "$work/installed/Lindevaart.app"
full=$("$bench" download "https://127.0.0.1:$port/package.tar.gz" "$work/package.minisig.b64" \
  "$work/key.pub.b64" "$work/installed/Lindevaart.app")

mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
peak_kib=$(value peak_rss_kib "$full")
peak_bytes=$((peak_kib * 1024))
echo "Package: $(mib "$size") MiB (tar -czf of $(du -sm "$work/source" | cut -f1) MiB, minisign prehashed)"
echo "Verification: ours $(value verify_ours "$verify") s, minisign -V $(value verify_minisign "$verify") s," \
  "ratio $(ratio "$(value verify_ours "$verify")" "$(value verify_minisign "$verify")") (goal <= 1.0)"
echo "Unpack and install: ours $(value install_ours "$install") s, tar -xzf $(value install_tar "$install") s," \
  "ratio $(ratio "$(value install_ours "$install")" "$(value install_tar "$install")") (goal <= 1.10)"
echo "Download + verify + install: peak RSS $(mib "$peak_bytes") MiB for a $(mib "$size") MiB package," \
  "excess $(mib $((peak_bytes - size))) MiB (goal <= 32 MiB), $(value full_seconds "$full") s"
