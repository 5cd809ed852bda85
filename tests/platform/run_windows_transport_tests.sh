#!/bin/bash
# Runs the Windows transport tests under Wine, with the servers they need running outside the
# Windows process: TLS servers with certificates of a test authority (good, expired, self-signed,
# for another host) and an HTTP proxy that wants Basic credentials. Their ports go to the tests in
# the environment. The program runs through scripts/wine-run.sh, in the given Wine prefix.
#
#   run_windows_transport_tests.sh --prefix <wine prefix folder> <tests.exe> [test arguments...]
set -euo pipefail

if [ "${1:-}" != "--prefix" ] || [ $# -lt 3 ]; then
  echo "usage: $0 --prefix <wine prefix folder> tests.exe [test arguments...]" >&2
  exit 2
fi
prefix=$(realpath -m -- "$2")
exe=$(realpath -- "$3")
shift 3
wine_run="$(dirname "$(realpath -- "$0")")/../../scripts/wine-run.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
cd "$work"

# The test authority and the server certificates it signs. RSA, not EC: Wine's certificate
# checks reject an ECDSA signature whose r or s is shorter than the curve, about one signature in
# a hundred, which would fail a run now and then for no fault of ours.
key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }
key authority.key
openssl req -x509 -key authority.key -out authority.pem -days 2 -subj "/CN=Quelvo Test Authority" \
  2>/dev/null
names="subjectAltName=DNS:localhost,DNS:media.example,IP:127.0.0.1"
sign() {  # name days alt-names [self]
  key "$1.key"
  printf '%s\n' "$3" >"$1.ext"
  if [[ "${4:-}" == self ]]; then
    openssl req -x509 -key "$1.key" -out "$1.pem" -days "$2" -subj "/CN=$1" \
      -addext "$3" 2>/dev/null
  else
    openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
    openssl x509 -req -in "$1.csr" -CA authority.pem -CAkey authority.key -CAcreateserial \
      -days "$2" -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  fi
}
sign good 2 "$names"
sign expired -1 "$names"
sign self 2 "$names" self
sign other 2 "subjectAltName=DNS:other.example"

# Served as a whole response, so that the body ends where its length says.
mkdir www
printf 'HTTP/1.0 200 ok\r\nContent-Length: 6\r\n\r\nhello\n' >www/hello.txt
# A redirect that leaves https, to a port where nothing listens.
printf 'HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/final\r\nContent-Length: 4\r\n\r\ndown' \
  >www/down.txt

# One TLS server per certificate, each on a port of its own choosing.
serve_tls() {
  (cd www && exec openssl s_server -accept 0 -cert "../$1.pem" -key "../$1.key" -HTTP) \
    >"$1.out" 2>&1 &
  pids+=($!)
}
tls_port() {
  for _ in $(seq 100); do
    local port
    port=$(sed -n 's/^ACCEPT .*:\([0-9]*\)$/\1/p' "$1.out")
    if [[ -n "$port" ]]; then echo "$port"; return; fi
    sleep 0.05
  done
  echo "no port for the $1 server" >&2
  exit 1
}
for name in good expired self other; do serve_tls "$name"; done

free_port() {
  for _ in $(seq 50); do
    local port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  exit 1
}
proxy_port=$(free_port)
cat >tinyproxy.conf <<CONF
Port $proxy_port
Listen 127.0.0.1
Timeout 10
MaxClients 20
Allow 127.0.0.1
BasicAuth proxyuser proxypass
DisableViaHeader Yes
LogLevel Critical
CONF
tinyproxy -d -c tinyproxy.conf >tinyproxy.out 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null; then break; fi
  sleep 0.05
done

# Wine shows the whole Unix file system as drive Z:.
export QUELVO_TLS_AUTHORITY="Z:${work//\//\\}\\authority.pem"
good_port=$(tls_port good)
expired_port=$(tls_port expired)
self_port=$(tls_port self)
other_port=$(tls_port other)
export QUELVO_TLS_GOOD=$good_port QUELVO_TLS_EXPIRED=$expired_port
export QUELVO_TLS_SELF=$self_port QUELVO_TLS_OTHER=$other_port
export QUELVO_PROXY=$proxy_port
status=0
bash "$wine_run" --prefix "$prefix" "$exe" "$@" || status=$?
exit "$status"
