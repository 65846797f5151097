#!/usr/bin/env python3
"""Opening a container and reading every value from Python, against the
standard library reading the same content: json.load of its `qorv export`
JSON, and configparser of its `qorv export` INI. Each reading is a fresh
process (this script with --read), which reads the file and visits every
value; the figures are medians of the repetitions of the process's CPU time
(user + system, from wait4, interpreter start included on every side) and
of its peak resident memory (ru_maxrss), and the ratios are taken within
this one run, the sides alternating, so that other work on a shared machine
moves them alike.

    PYTHONPATH=build/python python3 bench/python_read_bench.py [--entries N]
        [--repetitions R] [--data DIR]

Goals at 1 000 000 entries: qorv at least 2x as fast as json.load and 10x as
fast as configparser, and its peak at most 3x the file. The data (about
twenty entries to a section: integers, reals and texts under keys that
repeat from section to section) is made once and kept in DIR: one
container compressed and scrambled with a pass, one plain.
"""
import argparse
import configparser
import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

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


def prepare(data: Path, entries: int) -> tuple[Path, Path, Path, Path]:
    data.mkdir(parents=True, exist_ok=True)
    paths = tuple(data / f"python-{entries}{stem}" for stem in
                  (".qorv", "-plain.qorv", ".json", ".ini"))
    if not all(path.exists() for path in paths):
        container = make_container(entries)
        container.save(paths[0], force=True)
        container.configure(compress=False, scramble=False, pass_=b"")
        container.save(paths[1], force=True)
        paths[2].write_text(container.to_json(), encoding="utf-8")
        paths[3].write_text(container.to_ini(), encoding="utf-8")
    return paths  # type: ignore[return-value]


def read_qorv(path: Path) -> int:
    container = qorv.open(path, None if path.name.endswith("-plain.qorv") else PASS)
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


READERS = {"qorv": read_qorv, "json": read_json, "ini": read_ini}


def peak_rss() -> int:
    """The peak resident memory of this process's own image, in bytes. Not
    ru_maxrss, which a child started from a large parent inherits."""
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise SystemExit("no VmHWM in /proc/self/status")


def run_reader(kind: str, path: Path, entries: int) -> tuple[float, int]:
    """CPU seconds (wait4) and peak RSS in bytes of one fresh process
    reading path."""
    process = subprocess.Popen([sys.executable, __file__, "--read", kind, str(path),
                                "--entries", str(entries)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    assert process.stdout is not None and process.stderr is not None
    # The child writes one short line (or an error), which the pipe holds.
    _, status, usage = os.wait4(process.pid, 0)
    out, error = process.stdout.read(), process.stderr.read()
    process.stdout.close()
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{kind} {path}: {error.decode(errors='replace')}")
    return usage.ru_utime + usage.ru_stime, int(out)


def measure(sides: list[tuple[str, Path]], repetitions: int,
            entries: int) -> list[tuple[float, int]]:
    """Medians of CPU and peak RSS of each side, the sides alternating."""
    results: list[tuple[list[float], list[int]]] = [([], []) for _ in sides]
    for _ in range(repetitions):
        for (kind, path), (cpu, rss) in zip(sides, results):
            seconds, peak = run_reader(kind, path, entries)
            cpu.append(seconds)
            rss.append(peak)
    return [(statistics.median(cpu), int(statistics.median(rss))) for cpu, rss in results]


def main() -> int:
    parser = argparse.ArgumentParser(description="qorv against json.load and configparser")
    parser.add_argument("--entries", type=int, default=1_000_000)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--data", type=Path,
                        default=Path(os.environ.get("QORV_BENCH_DATA", "build-perf/bench-data")))
    parser.add_argument("--read", nargs=2, metavar=("KIND", "PATH"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.read:  # one fresh reading process
        kind, path = args.read
        if kind != "none":  # "none": the interpreter and the imports alone
            count = READERS[kind](Path(path))
            if count != args.entries:
                raise SystemExit(f"{kind} read {count} values, not {args.entries}")
        print(peak_rss())
        return 0

    sealed, plain, json_path, ini_path = prepare(args.data, args.entries)
    sides = [("qorv", sealed), ("qorv", plain), ("json", json_path), ("ini", ini_path),
             ("none", plain)]
    (sealed_cpu, sealed_rss), (plain_cpu, plain_rss), (json_cpu, json_rss), (ini_cpu, ini_rss), \
        (_, base_rss) = measure(sides, args.repetitions, args.entries)

    def row(what: str, cpu: float, rss: int, path: Path, goals: str) -> str:
        return (f"| {what} | {cpu * 1000:.0f} ms | {rss / 1e6:.1f} MB | "
                f"{path.stat().st_size / 1e6:.1f} MB | {rss / path.stat().st_size:.2f} | {goals} |")

    print(f"Every value of {args.entries} entries read in a fresh process; medians of "
          f"{args.repetitions}; the interpreter alone peaks at {base_rss / 1e6:.1f} MB.")
    print()
    print("| Reader | CPU | Peak RSS | File | Peak / file | Against |")
    print("|---|---:|---:|---:|---:|---|")
    for what, cpu, rss, path in (("qorv.open, compressed, scrambled, sealed", sealed_cpu,
                                  sealed_rss, sealed),
                                 ("qorv.open, plain", plain_cpu, plain_rss, plain)):
        print(row(what, cpu, rss, path,
                  f"json.load {json_cpu / cpu:.1f}x (goal 2x), "
                  f"configparser {ini_cpu / cpu:.1f}x (goal 10x), peak goal 3x"))
    print(row("json.load of the JSON export", json_cpu, json_rss, json_path, ""))
    print(row("configparser of the INI export", ini_cpu, ini_rss, ini_path, ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
