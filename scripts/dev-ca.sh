#!/usr/bin/env bash
# Makes the development certificate authority and the stand-in's server certificate (SANs localhost,
# app.localhost, other.localhost, 127.0.0.1) into build/dev-ca/ or $QELT_DEV_CA_DIR. Files that exist
# and are still valid are kept, so running it again changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QELT_DEV_CA_DIR:-$PWD/build/dev-ca}
mkdir -p "$dir"
chmod 700 "$dir"
cd "$dir"
# Test files and host tests start stand-ins at once: one run at a time makes or checks the files, so
# no run reads a key that another is halfway through replacing.
exec 9>.lock
flock 9

valid() { [ -s "$1" ] && openssl x509 -in "$1" -noout -checkend 86400 >/dev/null 2>&1; }

if ! valid ca.pem || [ ! -s ca.key ]; then
  rm -f server.pem server.key
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
    -keyout ca.key -out ca.pem -subj "/CN=Qelt development CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  chmod 600 ca.key
fi

if ! valid server.pem || [ ! -s server.key ] ||
  ! openssl verify -CAfile ca.pem server.pem >/dev/null 2>&1; then
  cat >server.ext <<'EXT'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,DNS:app.localhost,DNS:other.localhost,IP:127.0.0.1
EXT
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout server.key -out server.csr \
    -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 825 \
    -extfile server.ext -out server.pem 2>/dev/null
  rm -f server.csr server.ext
  chmod 600 server.key
fi
echo "$dir"
