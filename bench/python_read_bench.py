#!/usr/bin/env python3
"""Opening a container and reading every value from Python, against the
standard library reading the same content: json.load of its `qorv export`
JSON, and configparser of its `qorv export` INI. Each side reads the file and
visits every value; the figures are medians of the repetitions, and the
ratios are taken within this one run. CPU time of the process, as the C++
benchmarks measure, so that other work on a shared machine moves both sides
alike.

    PYTHONPATH=build/python python3 bench/python_read_bench.py [--entries N]
        [--repetitions R] [--data DIR]

Goals: qorv at least 2x as fast as json.load and 10x as fast as configparser
at 1 000 000 entries. The data (about twenty entries to a section: integers,
reals and texts under keys that repeat from section to section, compressed
and scrambled with a pass) is made once and kept in DIR.
"""
import argparse
import configparser
import gc
import json
import os
import statistics
import sys
import time
from pathlib import Path
from typing import Callable

import qorv

PASS = b"bench"
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]


def make_container(entries: int) -> qorv.Container:
    container = qorv.new(compress=True, scramble=True, pass_=PASS)
    per_section = 20
    for first in range(0, entries, per_section):
        section = container.section(f"Section{first // per_section:06d}", create=True)
        for i in range(first, min(first + per_section, entries)):
            kind = i % 4
            key = f"{WORDS[i % len(WORDS)]}{i % per_section:02d}"
            if kind == 0:
                section[key] = i * 7919 - 123456
            elif kind == 1:
                section[key] = i / 64.0
            elif kind == 2:
                section[key] = f"C:\\data\\{WORDS[i % 8]}\\{i}.dat"
            else:
                section[key] = " ".join(WORDS[(i + j) % 8] for j in range(4))
    return container


def prepare(data: Path, entries: int) -> tuple[Path, Path, Path]:
    data.mkdir(parents=True, exist_ok=True)
    paths = tuple(data / f"python-{entries}.{ext}" for ext in ("qorv", "json", "ini"))
    if not all(path.exists() for path in paths):
        container = make_container(entries)
        container.save(paths[0], force=True)
        paths[1].write_text(container.to_json(), encoding="utf-8")
        paths[2].write_text(container.to_ini(), encoding="utf-8")
    return paths  # type: ignore[return-value]


def read_qorv(path: Path) -> int:
    container = qorv.open(path, PASS)
    count = 0
    for name in container:
        for value in container[name].values():
            count += value is not None
    return count


def read_json(path: Path) -> int:
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    count = 0
    for section in document["sections"]:
        for entry in section["entries"]:
            count += entry["value"] is not None
    return count


def read_ini(path: Path) -> int:
    parser = configparser.RawConfigParser(strict=False, interpolation=None)
    parser.optionxform = str  # type: ignore[assignment,method-assign]
    parser.read(path, encoding="utf-8")
    count = 0
    for name in parser.sections():
        for _, value in parser.items(name):
            count += value is not None
    return count


def measure(read: Callable[[Path], int], path: Path, repetitions: int, entries: int) -> float:
    times = []
    for _ in range(repetitions):
        gc.collect()
        start = time.process_time()
        count = read(path)
        times.append(time.process_time() - start)
        if count != entries:
            raise SystemExit(f"{read.__name__} read {count} values, not {entries}")
    return statistics.median(times)


def main() -> int:
    parser = argparse.ArgumentParser(description="qorv against json.load and configparser")
    parser.add_argument("--entries", type=int, default=1_000_000)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--data", type=Path,
                        default=Path(os.environ.get("QORV_BENCH_DATA", "build-perf/bench-data")))
    args = parser.parse_args()
    container, json_path, ini_path = prepare(args.data, args.entries)

    qorv_time = measure(read_qorv, container, args.repetitions, args.entries)
    json_time = measure(read_json, json_path, args.repetitions, args.entries)
    ini_time = measure(read_ini, ini_path, args.repetitions, args.entries)

    print(f"| Read every value of {args.entries} entries | median | qorv is |")
    print("|---|---:|---:|")
    print(f"| qorv.open, then every value | {qorv_time * 1000:.1f} ms | |")
    print(f"| json.load of the JSON export | {json_time * 1000:.1f} ms | "
          f"{json_time / qorv_time:.1f}x faster (goal 2x) |")
    print(f"| configparser of the INI export | {ini_time * 1000:.1f} ms | "
          f"{ini_time / qorv_time:.1f}x faster (goal 10x) |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
