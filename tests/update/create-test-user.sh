#!/bin/sh
# The unprivileged account the install tests run their user's side as.
# Needs root; without it the tests that use the account skip themselves.
set -eu
user=lindevaart-test
[ "$(id -u)" -eq 0 ] || { echo "not root: $user not made"; exit 0; }
if ! getent passwd "$user" >/dev/null; then
  useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
fi
