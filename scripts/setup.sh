#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo
# need. Idempotent: packages that are present are left alone, so a second run
# costs one dpkg query.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config g++ ccache clang-14 libclang-rt-14-dev
  # libraries
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev libsodium-dev
  libarchive-dev libbrotli-dev nlohmann-json3-dev libicu-dev libasio-dev
  libplist-dev libgtest-dev libgmock-dev libbenchmark-dev
  # tools the build, the fixtures and the tests run
  glib-networking brotli minisign tinyproxy openssl ca-certificates tar gzip time procps psmisc
  xvfb xauth xdotool openbox dbus dbus-x11 at-spi2-core python3 python3-gi
  python3-pyatspi gir1.2-atspi-2.0 libglib2.0-bin xdg-utils desktop-file-utils x11-utils
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The demo server and the tests serve HTTPS from a local certificate authority
# that the system trust store accepts, so TLS stays verified everywhere.
"$(dirname "$0")/local-ca.sh"
