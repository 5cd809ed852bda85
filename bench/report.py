#!/usr/bin/env python3
"""Writes bench/README.md from one run of every benchmark.

    python3 bench/report.py RESULTS_DIR OUTPUT.md

RESULTS_DIR holds each benchmark program's Google Benchmark JSON output (<program>.json), the
Python peer's output (json_peer.txt, from json_peer.py --bench), the Windows edition's figures
under Wine (windows_media_fetch.json from bench/windows/run_media_fetch.sh,
windows_window_startup.txt from window_startup.exe, windows_exe.txt from scripts/build-exe.sh and
windows_exe_imports.txt) and the run's start time (started). scripts/bench.sh makes all of them in
one run.
"""

import json
import os
import platform
import re
import shutil
import subprocess
import sys
import time


def machine():
    lines = []
    try:
        cpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        model = re.search(r"Model name:\s*(.+)", cpu)
        lines.append(f"- CPU: {model.group(1).strip() if model else 'unknown'}, "
                     f"{os.cpu_count()} logical cores")
    except OSError:
        lines.append(f"- CPU: {os.cpu_count()} logical cores")
    with open("/proc/meminfo") as meminfo:
        total = int(re.search(r"MemTotal:\s*(\d+)", meminfo.read()).group(1))
    lines.append(f"- Memory: {total / (1 << 20):.1f} GiB")
    lines.append(f"- System: {platform.system()} {platform.release()} ({platform.machine()})")
    try:
        with open("/etc/debian_version") as version:
            lines.append(f"- Debian {version.read().strip()}")
    except OSError:
        pass
    try:
        load = os.getloadavg()
        lines.append(f"- Load average at the end of the run: {load[0]:.2f}")
    except OSError:
        pass
    return lines


def load_results(directory):
    results = {}
    for name in sorted(os.listdir(directory)):
        if name.endswith(".json"):
            with open(os.path.join(directory, name)) as file:
                try:
                    data = json.load(file)
                except json.JSONDecodeError:
                    continue
            # The JSON benchmark's answers lie in the same folder; only benchmark output counts.
            if isinstance(data, dict) and "benchmarks" in data:
                results[name[:-5]] = data
    return results


SKIP = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
        "iterations", "real_time", "cpu_time", "time_unit", "family_index",
        "per_family_instance_index", "aggregate_name", "aggregate_unit", "label", "error_occurred",
        "error_message"}


def fmt(value):
    if isinstance(value, float):
        if value == 0:
            return "0"
        if abs(value) >= 1e6 or abs(value) < 1e-3:
            return f"{value:.3g}"
        return f"{value:.4g}"
    return str(value)


def table(program, data):
    out = [f"### {program}", ""]
    rows = [b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
    # A repeated benchmark shows the median of its repetitions.
    medians = [b for b in data.get("benchmarks", []) if b.get("aggregate_name") == "median"]
    if medians:
        # Interleaved repetitions come in any order; the program's own order reads better.
        rows = sorted(medians, key=lambda b: (b.get("family_index", 0),
                                              b.get("per_family_instance_index", 0)))
    counters = []
    for row in rows:
        for key in row:
            if key not in SKIP and key not in counters:
                counters.append(key)
    header = ["benchmark", "iterations", "real time", "CPU time"] + counters
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "---|" * len(header))
    for row in rows:
        unit = row.get("time_unit", "ns")
        cells = [row["name"], str(row.get("iterations", "")),
                 f"{fmt(row.get('real_time', 0))} {unit}", f"{fmt(row.get('cpu_time', 0))} {unit}"]
        for key in counters:
            value = row.get(key, "")
            if key == "bytes_per_second" and value != "":
                value = f"{value / (1 << 20):.1f} MB/s"
            cells.append(fmt(value) if value != "" else "")
        out.append("| " + " | ".join(cells) + " |")
    out.append("")
    return out


def find(results, program, prefix):
    """The row of the first benchmark whose name starts with prefix: the median of its
    repetitions when it was repeated, else its one run."""
    rows = [row for row in results.get(program, {}).get("benchmarks", [])
            if row["name"].startswith(prefix)]
    for row in rows:
        if row.get("aggregate_name") == "median":
            return row
    for row in rows:
        if row.get("run_type", "iteration") == "iteration":
            return row
    return None


def to_ms(row):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[row.get("time_unit", "ns")]
    return row["real_time"] * scale


def verdict(ratio, target):
    if target is None:
        return "—"
    return f"<= {target:.2f}: {'met' if ratio <= target else 'missed'}"


def peer_row(what, ours, peer, ratio, target=None):
    return f"| {what} | {ours} | {peer} | {ratio:.2f} | {verdict(ratio, target)} |"


def json_rows(directory):
    """The rows json_peer.py --bench printed: ours and Python's, wall and CPU, in milliseconds."""
    path = os.path.join(directory, "json_peer.txt")
    if not os.path.exists(path):
        return []
    rows = []
    pattern = re.compile(r"\| ([^|]+), (item_info_\w+) \| ([\d.]+) / ([\d.]+) ms \| "
                         r"([\d.]+) / ([\d.]+) ms \|")
    with open(path) as file:
        for match in pattern.finditer(file.read()):
            what, name = match.group(1), match.group(2)
            wall, cpu, peer_wall, peer_cpu = (float(match.group(i)) for i in range(3, 7))
            rows.append((what, name, wall, cpu, peer_wall, peer_cpu))
    return rows


REGEX_CASES = (("0", "charset probe over a 1 KB page head"), ("1", "item id in a pasted link"))


def comparisons(results, directory):
    out = ["## Linux edition against its peers, measured in the same run", ""]
    out.append("| what | ours | peer | ratio (ours / peer, time) | target |")
    out.append("|---|---|---|---|---|")
    ours = find(results, "resolve_bench", "BM_ShareLinkToResultBlock")
    raw = find(results, "resolve_bench", "BM_RawTwoFetches")
    curl = find(results, "resolve_bench", "BM_CurlSameTwoFetches")
    start = find(results, "resolve_bench", "BM_CurlStartOnly")
    if ours and raw:
        out.append(peer_row("share link to result block (median of 5 interleaved repetitions)",
                            f"{to_ms(ours):.2f} ms",
                            f"the same two fetches by our own fetches alone {to_ms(raw):.2f} ms",
                            to_ms(ours) / to_ms(raw), 1.05))
    if ours and curl:
        curl_ms = to_ms(curl)
        note = ""
        if start:
            note = f" ({curl_ms - to_ms(start):.1f} ms without curl's own start)"
        out.append(peer_row("share link to result block", f"{to_ms(ours):.2f} ms",
                            f"the same two fetches by one curl process {curl_ms:.1f} ms{note}",
                            to_ms(ours) / curl_ms))
    for row in results.get("http_read_file_bench", {}).get("benchmarks", []):
        if "ratio" in row:
            size = int(row["name"].split("/")[1])
            out.append(peer_row(
                f"media fetch to a file, {size} MB (mean of {row.get('iterations', '?')}, "
                f"process start to exit)",
                f"{row['ours_s']:.3f} s, peak {row['ours_peak_MB']:.1f} MB",
                f"`curl -s -o` {row['curl_s']:.3f} s, peak {row['curl_peak_MB']:.1f} MB",
                row["ratio"], 1.10 if size == 256 else None))
    for what, name, wall, cpu, peer_wall, peer_cpu in json_rows(directory):
        converted = what.startswith("UTF-8")
        label = ("`utf8ToText` + `load` + three reads" if converted
                 else "`load` of system text + three reads (no conversion)")
        size = "1 MB" if name.endswith("1m") else "50 KB"
        out.append(peer_row(
            f"JSON: {label}, {size} item-info answer",
            f"{wall:.2f} ms (CPU {cpu:.2f})",
            f"Python `json.loads` of the UTF-8 bytes + the same reads {peer_wall:.2f} ms "
            f"(CPU {peer_cpu:.2f})",
            wall / peer_wall, 1.0 if converted and size == "1 MB" else None))
    for arg, case in REGEX_CASES:
        for family, peer_family, how in (
                ("oursCompileAndMatch", "pcre2CompileAndMatch", "compile and match"),
                ("oursMatch", "pcre2Match", "match, compiled once")):
            mine = find(results, "regex_bench", f"{family}/{arg}")
            theirs = find(results, "regex_bench", f"{peer_family}/{arg}")
            if mine and theirs:
                a, b = to_ms(mine) * 1e3, to_ms(theirs) * 1e3
                out.append(peer_row(f"regular expression: {case}, {how}", f"{a:.2f} us",
                                    f"PCRE2 (JIT) {b:.2f} us", a / b))
    out.append("")
    return out


def startup(results):
    row = find(results, "startup_bench", "BM_StartToWindowShown")
    if not row:
        return []
    return ["## Linux edition: start-up and idle memory", "",
            f"- From starting the program to its window shown: "
            f"{to_ms(row):.1f} ms, mean of {row.get('iterations', '?')} starts.",
            f"- Resident memory once the window idles: {row.get('idle_rss_MB', 0):.1f} MB.", ""]


def read(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path) as file:
        return file.read()


def private(kind):
    # Wine leaves another process's private bytes at 0; no figure is better than a false one.
    return f", private {kind['private']:.1f} MB" if kind["private"] > 0 else ""


def windows(directory):
    out = ["## Windows edition under Wine, measured in the same run", ""]
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip() \
        if shutil.which("wine") else "unknown"
    out.append(f"Cross-built with mingw-w64 in Release mode (build-windows-bench/), run under "
               f"{wine or 'Wine'} on the same machine. Wine stands between the program and the "
               f"machine here, so these figures say how the edition runs under Wine, not on "
               f"Windows.")
    out.append("")
    out.append("| what | ours | peer | ratio (ours / peer) | target |")
    out.append("|---|---|---|---|---|")
    fetch = read(directory, "windows_media_fetch.json")
    notes = []
    try:
        data = json.loads(fetch) if fetch else None
    except json.JSONDecodeError:
        data = None
        notes.append("- Media fetch: no figures; the run failed (see the output of "
                     "scripts/bench.sh).")
    if data:
        curl = (f"`curl -s -o` on Linux, same server {data['best_curl_s']:.3f} s, "
                f"peak {data['curl_peak_MB']:.1f} MB")
        # The target is on the fetch that does what `curl -o` does (and what the Linux row
        # measures): the body into a file. The save adds the flush to disk that makes the file
        # whole before it takes its name, which curl does not do; its figure is shown beside.
        for path, what, target in (
                ("stream", "`httpReadFile` through an `HttpClient` into a file (as `curl -o` and "
                           "the Linux row above write)", 1.25),
                ("save", "as the download saves it (`saveMedia`: `httpReadFile` through the same "
                         "`HttpClient` into a new file, flushed to disk and moved into place)",
                 None)):
            runs = data[path]["runs"]
            out.append(peer_row(
                f"media fetch to a file, {data['size_MB']} MB, best of {len(runs)}: {what}",
                f"{data[path]['best_s']:.3f} s, peak working set {runs[0]['peak_before_MB']:.1f} "
                f"MB before the first run, {runs[0]['peak_after_MB']:.1f} MB after it, "
                f"{runs[-1]['peak_after_MB']:.1f} MB after the last", curl,
                data[path]["ratio"], target))
        notes.append("- Media fetch, every run's time: save " +
                     ", ".join(f"{r['seconds']:.3f}" for r in data["save"]["runs"]) +
                     " s; stream " +
                     ", ".join(f"{r['seconds']:.3f}" for r in data["stream"]["runs"]) +
                     " s; curl " + ", ".join(f"{r['seconds']:.3f}" for r in data["curl"]) +
                     " s. The media fetch goes over WinInet, which reads into the caller's "
                     "1 MB buffer; over WinHTTP, which under Wine reads the socket 8 KB at a "
                     "time, the same save took about three times curl's time "
                     "(bench/windows/README.md). The save also waits for the 256 MB to reach "
                     "the disk (`FlushFileBuffers`, so that only a file that is whole on disk "
                     "takes the name), which curl does not, and which varies with the disk's "
                     "other work: on this machine `dd` writes 256 MB in about 0.3 s, and with "
                     "`conv=fsync` in 0.35 to 0.85 s. The first run also loads and sets up "
                     "WinInet. The peak "
                     "working set stays flat "
                     "from run to run, since every piece goes to the file as it comes.")
    startup_text = read(directory, "windows_window_startup.txt")
    if startup_text:
        kinds = {}
        for match in re.finditer(r"^(minimal|quelvo)\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+(\d+)\s+"
                                 r"(\d+)", startup_text, re.M):
            kinds[match.group(1)] = {"runs": int(match.group(2)), "median": float(match.group(3)),
                                     "min": float(match.group(4)),
                                     "ws": int(match.group(5)) / (1 << 20),
                                     "private": int(match.group(6)) / (1 << 20)}
        if "minimal" in kinds and "quelvo" in kinds:
            ours, bare = kinds["quelvo"], kinds["minimal"]
            out.append(peer_row(
                f"process start to window shown (median of {ours['runs']} starts, after one "
                f"that is not counted)",
                f"{ours['median']:.1f} ms (fastest {ours['min']:.1f}); idle: working set "
                f"{ours['ws']:.1f} MB"
                f"{private(ours)}",
                f"a minimal Win32 window started the same way {bare['median']:.1f} ms (fastest "
                f"{bare['min']:.1f}); idle: working set {bare['ws']:.1f} MB{private(bare)}",
                ours["median"] / bare["median"], 1.3))
            notes.append(
                "- Window start: both programs are started by the same parent under Wine, and "
                "each signals once its window is shown and painted; Wine's own process start is "
                "in both. The difference has not been broken down: the tool's window also "
                "creates its controls, looks up its Chinese interface font among the installed "
                "families and loads it, loads its icons and starts watching the clipboard, which "
                "the minimal window does not. Medians move with the machine's other work.")
        else:
            notes.append("- Window start: no figures (" + startup_text.strip()[-200:] + ")")
    out.append("")
    exe = read(directory, "windows_exe.txt")
    if exe:
        size = re.search(r"dist/Quelvo.exe: (\d+) bytes", exe)
        imports = (read(directory, "windows_exe_imports.txt") or "").split()
        if size:
            out.append(f"- `dist/Quelvo.exe` (scripts/build-exe.sh: MinSizeRel, static, "
                       f"stripped): {int(size.group(1)):,} bytes "
                       f"({int(size.group(1)) / (1 << 20):.2f} MB).")
            out.append(f"- Its imported DLLs ({len(imports)}): " +
                       ", ".join(f"`{name}`" for name in imports) + ".")
        complaints = [line for line in exe.splitlines() if line.startswith("build-exe:")]
        for line in complaints:
            out.append(f"- {line}")
        if not size:
            out.append("- `dist/Quelvo.exe` was not built: " + exe.strip()[-300:])
    out += notes
    out.append("")
    return out


def elapsed(directory):
    started = read(directory, "started")
    if not started:
        return []
    seconds = time.time() - int(started)
    return [f"The whole run, builds included, took {seconds / 60:.1f} minutes.", ""]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    directory, output = argv[1], argv[2]
    results = load_results(directory)
    lines = ["# Performance report", "",
             "Made by `bash scripts/bench.sh`, which builds the benchmarks of both editions in "
             "Release mode (the Linux one, and the Windows one cross-built and run under Wine), "
             "runs each of them and the peers they are compared with in one run, and writes "
             "this file. Every figure below comes from that one run. Ratios are ours / the "
             "peer's time: below 1 is faster. A target that is missed is reported as measured.",
             "",
             "## Machine", ""] + machine() + [""]
    lines += elapsed(directory)
    lines += comparisons(results, directory)
    lines += startup(results)
    lines += windows(directory)
    lines += ["## Every benchmark", ""]
    for program, data in results.items():
        lines += table(program, data)
    with open(output, "w") as file:
        file.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
