#!/usr/bin/env python3
"""The work of json_document_bench done with Python's json module, for comparison.

Reads the answers that `json_document_bench --write-answers=DIR` writes, and for each one
repeatedly parses its UTF-8 bytes and reads the video address, the title and the music address,
then prints the throughput in MB/s (bytes of the UTF-8 answer, 2**20 bytes to the MB, as Google
Benchmark counts them).

    build/bench/json_document_bench --write-answers=/tmp/answers
    python3 bench/json_peer.py /tmp/answers

With --bench=PROGRAM it does both sides in one run: it has the benchmark program write the
answers into a temporary folder and measure loadAndRead (conversion from UTF-8 included) and
loadAndReadText (from system text), measures Python on the same bytes right after, and prints
each pair with the ratio of times (ours / Python; below 1 is faster), by wall-clock and by CPU.

    python3 bench/json_peer.py --bench=build-release/bench/json_document_bench
"""

import json
import os
import subprocess
import sys
import tempfile
import time

ANSWERS = ("item_info_50k", "item_info_1m")


def load_and_read(data):
    answer = json.loads(data)
    item = answer["item_list"][0]
    video = item["video"]["play_addr"]["url_list"][0]
    desc = item["desc"]
    music = item["music"]["play_url"]["url_list"][0]
    if not (video and desc and music):
        raise ValueError("a read came back empty")
    return video, desc, music


def measure(data, min_seconds=1.0):
    """Iterations, wall-clock seconds and CPU seconds of repeated load_and_read."""
    iterations = 0
    start = time.perf_counter()
    start_cpu = time.process_time()
    elapsed = 0.0
    while elapsed < min_seconds:
        load_and_read(data)
        iterations += 1
        elapsed = time.perf_counter() - start
    return iterations, elapsed, time.process_time() - start_cpu


def python_rows(directory):
    rows = {}
    for name in ANSWERS:
        path = os.path.join(directory, name + ".json")
        with open(path, "rb") as file:
            data = file.read()
        iterations, elapsed, cpu = measure(data)
        rows[name] = (len(data), iterations, elapsed / iterations, cpu / iterations)
    return rows


def print_python(rows):
    for name, (size, iterations, wall, _cpu) in rows.items():
        rate = size / wall / (1 << 20)
        print(f"{name}: {size} bytes, {iterations} iterations, "
              f"{wall * 1e6:.0f} us each, {rate:.1f} MB/s")


def compare(program):
    with tempfile.TemporaryDirectory() as directory:
        out = os.path.join(directory, "bench.json")
        subprocess.run([program, f"--write-answers={directory}",
                        "--benchmark_filter=loadAndRead", f"--benchmark_out={out}",
                        "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL)
        with open(out) as file:
            ours = json.load(file)["benchmarks"]
        python = python_rows(directory)
    print_python(python)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    print()
    print("| what | ours (wall / CPU) | Python json.loads (wall / CPU) | ratio wall | ratio CPU |")
    print("|---|---|---|---|---|")
    for row in ours:
        family, _, arg = row["name"].partition("/")
        name = ANSWERS[int(arg)]
        unit = scale[row.get("time_unit", "ns")]
        wall, cpu = row["real_time"] * unit, row["cpu_time"] * unit
        _size, _iterations, peer_wall, peer_cpu = python[name]
        what = "UTF-8 to text, load, three reads" if family == "loadAndRead" else \
            "load from text, three reads"
        print(f"| {what}, {name} | {wall * 1e3:.2f} / {cpu * 1e3:.2f} ms | "
              f"{peer_wall * 1e3:.2f} / {peer_cpu * 1e3:.2f} ms | {wall / peer_wall:.2f} | "
              f"{cpu / peer_cpu:.2f} |")


def main(argv):
    if len(argv) == 2 and argv[1].startswith("--bench="):
        compare(argv[1][len("--bench="):])
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    print_python(python_rows(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
