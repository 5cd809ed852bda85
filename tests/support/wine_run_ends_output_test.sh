#!/usr/bin/env bash
# A console program run through scripts/wine-run.sh ends its output when it ends, even while
# another program of the same prefix runs on. Wine's server and service processes outlive the
# programs; if they held a program's output open, CTest would wait on that test until every
# other test of the prefix had ended, and a long run would time out with every test passed.
#   wine_run_ends_output_test.sh <wine-run.sh> <wine prefix folder of this test's own>
set -euo pipefail
wine_run=$1
prefix=$2
work=$(mktemp -d)
trap 'touch "$work/release" "$work/release-other"; wait; rm -rf "$work"' EXIT

# Waits, bounded, for a condition; fails the test with the given reason if it never holds.
await() {
  local reason=$1
  shift
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  echo "$reason" >&2
  exit 1
}
# The input of a program that waits for a key: the key comes once the given file exists.
key_when() {
  for _ in $(seq 600); do
    if [ -e "$1" ]; then break; fi
    sleep 0.1
  done
  echo
}

# Start from a prefix with no server, so that the checked program is the one that starts it.
WINEPREFIX=$(realpath -m -- "$prefix") TMPDIR=$(realpath -m -- "$prefix").tmp \
  timeout 60 wineserver --wait 2>/dev/null || true

key_when "$work/release" |
  bash "$wine_run" --prefix "$prefix" cmd /c "echo started& pause" 2>&1 |
  { cat >"$work/out"; touch "$work/ended"; } &
await "the first program never started" grep -q started "$work/out"

# A second program of the prefix, which runs on after the first has ended.
key_when "$work/release-other" |
  bash "$wine_run" --prefix "$prefix" cmd /c "echo started& pause" >"$work/other" 2>&1 &
await "the second program never started" grep -q started "$work/other"

touch "$work/release"
await "the first program's output stayed open after it ended, while the second ran" \
  test -e "$work/ended"
echo "the first program's output ended with it"
