#!/usr/bin/env bash
# Runs one Windows program of the Windows build under Wine, for CTest and for the build itself:
#   scripts/wine-run.sh --prefix <folder> [--display] [--dpi <dots per inch>] program.exe [arguments...]
# --display runs the program on a virtual X display of its own (xvfb-run), for programs with
# windows; --dpi sets the desktop's resolution in the prefix (96 is 100 %, 144 is 150 %). Both
# take effect when the prefix is made, so give each kind of run a prefix of its own.
# The Wine prefix is the given folder, made on first use (quietly, within a bounded time); Wine
# prints nothing of its own and asks for neither Mono nor Gecko, and no display is needed for
# console programs. The locale is the caller's (LC_ALL, else LANG): zh_CN.UTF-8 gives the ANSI
# code page 936, en_US.UTF-8 gives 1252. The program's exit status is this script's.
set -euo pipefail

if [ "${1:-}" != "--prefix" ] || [ $# -lt 3 ]; then
  echo "usage: $0 --prefix <wine prefix folder> program.exe [arguments...]" >&2
  exit 2
fi
prefix=$(realpath -m -- "$2")
shift 2
display=
dpi=
while [ $# -gt 0 ]; do
  case "$1" in
    --display) display=1; shift ;;
    --dpi) dpi=$2; shift 2 ;;
    *) break ;;
  esac
done

export WINEPREFIX=$prefix
# Wine keeps its server's folder under TMPDIR and leaves it behind; a folder beside the prefix
# keeps the system's temporary folder as the tests found it.
export TMPDIR=$prefix.tmp
mkdir -p "$TMPDIR"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs need no display; without one, Wine can show no dialog either.
unset DISPLAY WAYLAND_DISPLAY

# A locale that glibc does not have makes Wine fall back to code page 1252 without a word. Where
# the code page matters, the tests say which one they expect (QUELVO_EXPECTED_ACP).
wanted=${LC_ALL:-${LANG:-}}
if [ -n "${QUELVO_EXPECTED_ACP:-}" ] && [ -n "$wanted" ]; then
  if [ "$(LC_ALL=$wanted locale charmap 2>/dev/null)" != "UTF-8" ]; then
    echo "wine-run: the locale $wanted is not installed (scripts/install-deps.sh makes it)" >&2
    exit 1
  fi
fi

# The first program makes the prefix; the others wait for it. The stamp is written last, so a
# prefix left half-made by an interrupted start is made again.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
# Bounded: making a prefix takes at most the time-outs below.
flock -w 600 9
if [ ! -e "$prefix/.quelvo-ready" ]; then
  rm -rf "$prefix"
  echo "wine-run: making the Wine prefix $prefix" >&2
  log="$prefix.log"
  if ! timeout 300 wine wineboot --init >"$log" 2>&1; then
    echo "wine-run: wineboot failed or took more than 300 s; see $log" >&2
    exit 1
  fi
  # A crashing program prints Wine's backtrace and fails, with no dialog to wait on.
  timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$log" 2>&1
  if [ -n "$display" ]; then
    # With no window manager on the virtual display, Wine draws the windows' frames and captions
    # itself, and hides and closes windows without waiting for a manager that never answers.
    timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      >>"$log" 2>&1
  fi
  if [ -n "$dpi" ]; then
    timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
      >>"$log" 2>&1
  fi
  timeout 120 wineserver --wait || true
  touch "$prefix/.quelvo-ready"
fi
flock -u 9
exec 9>&-

if [ -n "$display" ]; then
  # The program's windows, and the clipboard it shares with X programs, live on this display.
  # Wine's own processes stay connected to it for a moment after the program ends; the display
  # stays until they are gone, so that the next program of this prefix never meets a dead one.
  exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash -c 'wine "$@"; status=$?; wineserver --wait; exit $status' wine-run "$@"
fi
# Wine's server, and the service processes that the first program of a prefix starts, outlive
# the program and keep open whatever output it was given. A caller that reads the output to its
# end (CTest) would then wait for every other program of the prefix as well. So they are started
# here first, with no output of the caller's, and kept for a few seconds with no program, which
# bridges the moment between this start and the program's.
wineserver -p5 </dev/null >/dev/null 2>&1 || true
timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
exec wine "$@"
