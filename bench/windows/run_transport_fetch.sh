#!/usr/bin/env bash
# The 256 MB media fetch: the Windows transport under Wine against curl -o on the same loopback
# server, a few runs each, and the ratio of their best times.
#
#   run_transport_fetch.sh --prefix <wine prefix folder> <transport_fetch_timing.exe> [runs]
set -euo pipefail
if [ "${1:-}" != "--prefix" ] || [ $# -lt 3 ]; then
  echo "usage: $0 --prefix <wine prefix folder> transport_fetch_timing.exe [runs]" >&2
  exit 2
fi
prefix=$2
exe=$(realpath -- "$3")
runs=${4:-5}
here="$(dirname "$(realpath -- "$0")")"
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

head -c $((256 * 1024 * 1024)) /dev/urandom >"$work/media.bin"
python3 "$here/serve_file.py" "$work/media.bin" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")/media.bin"

echo "curl -o /dev/null:"
best_curl=""
for _ in $(seq "$runs"); do
  t=$(curl -s -o /dev/null -w '%{time_total}' "$url")
  echo "  seconds $t"
  best_curl=$(printf '%s\n%s\n' "$t" "$best_curl" | sed '/^$/d' | sort -g | head -1)
done
echo "WinHTTP transport under Wine:"
out=$(bash "$here/../../scripts/wine-run.sh" --prefix "$prefix" "$exe" "$url" "$runs")
echo "$out" | sed 's/^/  /'
best_ours=$(echo "$out" | awk '{print $4}' | sort -g | head -1)
echo "best: curl $best_curl s, transport $best_ours s, ratio $(echo "$best_ours / $best_curl" | bc -l | cut -c1-5)"
