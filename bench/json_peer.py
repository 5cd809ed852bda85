#!/usr/bin/env python3
"""The work of json_document_bench done with Python's json module, for comparison.

Reads the answers that `json_document_bench --write-answers=DIR` writes, and for each one
repeatedly parses it and reads the video address, the title and the music address, then prints
the throughput in MB/s (bytes of the UTF-8 answer, 2**20 bytes to the MB, as Google Benchmark
counts them).

    build/bench/json_document_bench --write-answers=/tmp/answers
    python3 bench/json_peer.py /tmp/answers
"""

import json
import os
import sys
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
    iterations = 0
    start = time.perf_counter()
    elapsed = 0.0
    while elapsed < min_seconds:
        load_and_read(data)
        iterations += 1
        elapsed = time.perf_counter() - start
    return iterations, elapsed


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    for name in ANSWERS:
        path = os.path.join(argv[1], name + ".json")
        with open(path, "rb") as file:
            data = file.read()
        iterations, elapsed = measure(data)
        rate = len(data) * iterations / elapsed / (1 << 20)
        print(f"{name}: {len(data)} bytes, {iterations} iterations, "
              f"{elapsed / iterations * 1e6:.0f} us each, {rate:.1f} MB/s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
