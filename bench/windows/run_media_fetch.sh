#!/usr/bin/env bash
# The 256 MB media fetch to a file: the Windows edition's download (media_fetch_timing.exe) under
# Wine, as it saves and as a plain stream into a file, against `curl -o` on the same loopback
# server, a few runs each. Progress goes to stderr;
# stdout gets one JSON object with every run, the best times, their ratio (ours / curl) and the
# peak memory of each side, for bench/report.py.
#
#   run_media_fetch.sh --prefix <wine prefix folder> <media_fetch_timing.exe> [runs]
set -euo pipefail
if [ "${1:-}" != "--prefix" ] || [ $# -lt 3 ]; then
  echo "usage: $0 --prefix <wine prefix folder> media_fetch_timing.exe [runs]" >&2
  exit 2
fi
prefix=$(realpath -m -- "$2")
exe=$(realpath -- "$3")
runs=${4:-5}
size_mb=256
here="$(dirname "$(realpath -- "$0")")"
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/media.bin"
mkdir "$work/saved"
python3 "$here/serve_file.py" "$work/media.bin" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")/media.bin"

# curl: its own transfer time, and its peak resident set as the kernel counts it.
curl_runs=()
for _ in $(seq "$runs"); do
  seconds=$(/usr/bin/time -f '%M' -o "$work/rss" curl -s -o "$work/saved/curl.bin" \
    -w '%{time_total}' "$url")
  [ "$(stat -c %s "$work/saved/curl.bin")" -eq $((size_mb * 1024 * 1024)) ]
  rm -f "$work/saved/curl.bin"
  peak_kb=$(tail -1 "$work/rss")
  echo "curl -o: seconds $seconds peak-MB $(echo "$peak_kb / 1024" | bc -l | cut -c1-5)" >&2
  curl_runs+=("{\"seconds\": $seconds, \"peak_MB\": $(echo "scale=2; $peak_kb / 1024" | bc)}")
done

# Ours: one process, every run in it, each run a save as the download makes it and a plain
# stream into a file; the peak working set from the first run to the last shows whether the body
# piles up.
ours=$(cd "$work" && bash "$here/../../scripts/wine-run.sh" --prefix "$prefix" "$exe" "$url" \
  "Z:$work/saved" "$runs")
echo "$ours" | sed 's/^/media_fetch_timing: /' >&2

python3 - "$size_mb" "$ours" "${curl_runs[@]}" <<'PY'
import json, re, sys
size_mb, ours_text, curl = int(sys.argv[1]), sys.argv[2], [json.loads(r) for r in sys.argv[3:]]
paths = {"save": [], "stream": []}
for line in ours_text.splitlines():
    m = re.match(r"path (\w+) bytes (\d+) seconds ([\d.]+) MB/s ([\d.]+) "
                 r"peak-MB ([\d.]+) -> ([\d.]+)", line)
    if m and m[1] in paths:
        paths[m[1]].append({"bytes": int(m[2]), "seconds": float(m[3]),
                            "peak_before_MB": float(m[5]), "peak_after_MB": float(m[6])})
runs = [run for fetches in paths.values() for run in fetches]
if not paths["save"] or not paths["stream"] or any(r["bytes"] != size_mb << 20 for r in runs):
    sys.exit("media_fetch_timing did not fetch the whole file")
best_curl = min(r["seconds"] for r in curl)
out = {"size_MB": size_mb, "curl": curl, "best_curl_s": best_curl,
       "curl_peak_MB": max(r["peak_MB"] for r in curl)}
for path, fetches in paths.items():
    best = min(r["seconds"] for r in fetches)
    out[path] = {"runs": fetches, "best_s": best, "ratio": best / best_curl}
print(json.dumps(out, indent=1))
PY
