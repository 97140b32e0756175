#!/usr/bin/env bash
# A local certificate authority for the demo web application and the tests,
# added to the system trust store so that TLS stays verified as in release.
# The authority is name-constrained to loopback names, so even its key could
# not vouch for any other host. Idempotent.
set -euo pipefail

dir=/usr/local/share/lindevaart-dev-ca
anchor=/usr/local/share/ca-certificates/lindevaart-dev-ca.crt
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if [ -f "$dir/server.crt" ] && [ -f "$anchor" ] && cmp -s "$dir/ca.crt" "$anchor" \
   && openssl verify -CAfile /etc/ssl/certs/ca-certificates.crt "$dir/server.crt" >/dev/null 2>&1; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
x509_extensions = ca_ext
[dn]
CN = Lindevaart local development CA
[ca_ext]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
nameConstraints = critical, permitted;DNS:localhost, permitted;IP:127.0.0.0/255.0.0.0, permitted;IP:0:0:0:0:0:0:0:1/FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF
CNF

cat >"$work/server.cnf" <<'CNF'
[ext]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:127.0.0.2, IP:::1
CNF

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
  -keyout "$work/ca.key" -out "$work/ca.crt" -config "$work/ca.cnf" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
  -CAcreateserial -days 825 -extfile "$work/server.cnf" -extensions ext \
  -out "$work/server.crt" 2>/dev/null

$sudo mkdir -p "$dir"
$sudo install -m 0600 "$work/ca.key" "$dir/ca.key"
$sudo install -m 0644 "$work/ca.crt" "$dir/ca.crt"
# The loopback server key is readable by the tests of any local user.
$sudo install -m 0644 "$work/server.key" "$dir/server.key"
$sudo install -m 0644 "$work/server.crt" "$dir/server.crt"
$sudo install -m 0644 "$work/ca.crt" "$anchor"
$sudo update-ca-certificates >/dev/null 2>&1
echo "local-ca: trusted $dir/ca.crt for loopback names"
