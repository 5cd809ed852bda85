#!/usr/bin/env python3
"""Writes bench/README.md from one run of every benchmark.

    python3 bench/report.py RESULTS_DIR OUTPUT.md

RESULTS_DIR holds each benchmark program's Google Benchmark JSON output (<program>.json), the
Python peer's output (json_peer.txt). scripts/bench.sh makes all of them in one run.
"""

import json
import os
import platform
import re
import subprocess
import sys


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
    for row in results.get(program, {}).get("benchmarks", []):
        if row["name"].startswith(prefix):
            return row
    return None


def to_ms(row):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[row.get("time_unit", "ns")]
    return row["real_time"] * scale


def comparisons(results, directory):
    out = ["## Against the peers, measured in the same run", ""]
    out.append("| what | ours | peer | ratio (ours / peer) |")
    out.append("|---|---|---|---|")
    peer_path = os.path.join(directory, "json_peer.txt")
    if os.path.exists(peer_path):
        with open(peer_path) as file:
            peer = dict(re.findall(r"(item_info_\w+):.*?([\d.]+) MB/s", file.read()))
        for arg, name in (("0", "item_info_50k"), ("1", "item_info_1m")):
            row = find(results, "json_document_bench", f"loadAndRead/{arg}")
            if row and name in peer and row.get("bytes_per_second"):
                ours = row["bytes_per_second"] / (1 << 20)
                theirs = float(peer[name])
                out.append(f"| JSON load and three reads, {name} (throughput) | {ours:.1f} MB/s | "
                           f"Python json {theirs:.1f} MB/s | {theirs / ours:.2f} (time) |")
    for row in results.get("http_read_file_bench", {}).get("benchmarks", []):
        if "ratio" in row:
            out.append(f"| {row['name']}: media fetch to a file | {row['ours_s']:.3f} s, "
                       f"peak {row['ours_peak_MB']:.1f} MB | curl -s -o {row['curl_s']:.3f} s, "
                       f"peak {row['curl_peak_MB']:.1f} MB | {row['ratio']:.2f} |")
    ours = find(results, "resolve_bench", "BM_ShareLinkToResultBlock")
    curl = find(results, "resolve_bench", "BM_CurlSameTwoFetches")
    start = find(results, "resolve_bench", "BM_CurlStartOnly")
    if ours and curl:
        curl_ms = to_ms(curl)
        note = ""
        if start:
            curl_ms_net = curl_ms - to_ms(start)
            note = f" ({curl_ms_net:.1f} ms without curl's own start)"
        out.append(f"| share link to result block | {to_ms(ours):.2f} ms | the same two fetches "
                   f"by curl {curl_ms:.1f} ms{note} | {to_ms(ours) / curl_ms:.2f} |")
    raw = find(results, "resolve_bench", "BM_RawTwoFetches")
    if ours and raw:
        out.append(f"| share link to result block | {to_ms(ours):.2f} ms | the same two fetches "
                   f"by our own fetches alone {to_ms(raw):.2f} ms | {to_ms(ours) / to_ms(raw):.2f} |")
    out.append("")
    return out


def startup(results):
    row = find(results, "startup_bench", "BM_StartToWindowShown")
    if not row:
        return []
    return ["## Start-up and idle memory", "",
            f"- From starting the program to its window shown: "
            f"{to_ms(row):.1f} ms, mean of {row.get('iterations', '?')} starts.",
            f"- Resident memory once the window idles: {row.get('idle_rss_MB', 0):.1f} MB.", ""]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    directory, output = argv[1], argv[2]
    results = load_results(directory)
    lines = ["# Performance report", "",
             "Made by `bash scripts/bench.sh`, which builds the benchmarks in Release mode, runs "
             "each of them and the peers they are compared with in one run, and writes this "
             "file. Every figure below comes from that one run.", "",
             "## Machine", ""] + machine() + [""]
    lines += comparisons(results, directory)
    lines += startup(results)
    lines += ["## Every benchmark", ""]
    for program, data in results.items():
        lines += table(program, data)
    with open(output, "w") as file:
        file.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
