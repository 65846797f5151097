#!/usr/bin/env python3
"""Prints the table of docs/performance.md from Google Benchmark JSON files:
the median of each benchmark, and its ratio to its anchor in the same run."""
import json
import re
import platform
import sys

rows = {}  # benchmark name -> median row
context = None
for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)
    context = context or data["context"]
    # The open benchmarks run a second time with the INI side first; their
    # names get a prefix so that both orders stay apart.
    prefix = "ini-first:" if "ini_first" in path else ""
    for b in data["benchmarks"]:
        # A benchmark with a fixed iteration count carries it in its name.
        for key in ("name", "run_name"):
            if key in b:
                b[key] = re.sub(r"/iterations:\d+$", "", b[key])
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                rows[prefix + b["run_name"]] = b
        else:
            rows.setdefault(prefix + b.get("run_name", b["name"]), b)

MiB = 1 << 20


def rate(name, field):
    return rows[name][field]


def human(value, unit):
    for scale, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= scale:
            return f"{value / scale:.2f} {prefix}{unit}"
    return f"{value:.0f} {unit}"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


# The rows that hold a goal, and the others, printed as two tables: what a
# reader needs first, then the detail.
goal_lines = []
lines = []
def row(what, name, anchor, field, unit, goal=None):
    value = rate(name, field)
    base = rate(anchor, field)
    ratio = value / base
    verdict = ""
    if goal is not None:
        verdict = f"≥ {goal:g}× " + ("met" if ratio >= goal else "**not met**")
    (goal_lines if goal is not None else lines).append(
        f"| {what} | {human(value, unit)} | {anchor} | {human(base, unit)} | "
        f"{ratio:.2f}× | {verdict} |")


print(f"Machine: {cpu_model()}, {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz, "
      f"{platform.system()} {platform.release()}, load average "
      f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', []))} at the start; "
      f"shared with other work. Date: {context['date']}.")
for size in (1 * MiB, 16 * MiB, 256 * MiB):
    goal = 0.9 if size == 16 * MiB else None
    row(f"ComputeCheckValue {size // MiB} MiB", f"BM_ComputeCheckValue/{size}",
        f"BM_ReadPass/{size}", "bytes_per_second", "B/s", goal)
    row(f"ComputeCheckValue {size // MiB} MiB", f"BM_ComputeCheckValue/{size}",
        f"BM_Memcpy/{size}", "bytes_per_second", "B/s")
for size in (1 * MiB, 16 * MiB, 256 * MiB):
    goal = 2 if size == 16 * MiB else None
    row(f"Descramble {size // MiB} MiB", f"BM_Descramble/{size}", f"BM_Memcpy/{size}",
        "bytes_per_second", "B/s", goal)
    row(f"Descramble {size // MiB} MiB", f"BM_Descramble/{size}", f"BM_ReadPass/{size}",
        "bytes_per_second", "B/s")
for kernel, label in enumerate(("plain", "portable", "sse2", "avx2")):
    name = f"BM_CheckValueKernel/{kernel}"
    if name in rows:
        row(f"ComputeCheckValue 16 MiB, {label} kernel", name, f"BM_ReadPass/{16 * MiB}",
            "bytes_per_second", "B/s")
for kernel, label in enumerate(("plain", "portable", "sse2", "avx2")):
    name = f"BM_DescrambleKernel/{kernel}"
    if name in rows:
        row(f"Descramble 16 MiB, {label} kernel", name, f"BM_Memcpy/{16 * MiB}",
            "bytes_per_second", "B/s")
encoders = ("the writer's encoder (fast, the default)", "hash-based greedy, minimum match 4",
            "lazy, many short matches", "the writer's best mode", "the first, exhaustive encoder")
for encoder, label in enumerate(encoders):
    row(f"Expand, config-like body, {label}", f"BM_ExpandConfig/{encoder}", "BM_Lz4Config",
        "bytes_per_second", "B/s", 1.0)
worst_cases = ("all literals", "all escaped markers", "all distance 1, length 255",
               "all length 0 (stream bytes)")
worst_goals = (0.5, 0.45, 0.5, 0.5)
for case, label in enumerate(worst_cases):
    row(f"Expand, {label}", f"BM_ExpandWorst/{case}", f"BM_Lz4Worst/{case}",
        "bytes_per_second", "B/s", worst_goals[case])
for half, prefix in (("measuring", "BM_Measure"), ("writing", "BM_WriteBody")):
    for encoder, label in enumerate(encoders):
        row(f"Expand's {half} half alone, config-like body, {label}", f"{prefix}Config/{encoder}",
            "BM_Lz4Config", "bytes_per_second", "B/s")
    for case, label in enumerate(worst_cases):
        row(f"Expand's {half} half alone, {label}", f"{prefix}Worst/{case}",
            f"BM_Lz4Worst/{case}", "bytes_per_second", "B/s")
compress_bodies = ("config-like body, 1,000,000 entries", "random bytes, 8 MiB",
                   "base64 text, 8 MiB")
compressors = ("fast (default)", "best", "first, exhaustive")
size_lines = []
for body, body_label in enumerate(compress_bodies):
    lz4 = f"BM_Lz4Compress/{body}"
    if lz4 not in rows:
        continue
    exhaustive = rows[f"BM_Compress/{body}/2"]
    for compressor, label in enumerate(compressors):
        name = f"BM_Compress/{body}/{compressor}"
        row(f"Compress, {body_label}, {label}", name, lz4, "bytes_per_second", "B/s",
            1.0 if compressor == 0 else None)
        b = rows[name]
        size_lines.append(
            f"| {body_label} | {label} | {b['stream_bytes']:,.0f} | "
            f"{b['stream_bytes'] / exhaustive['stream_bytes']:.4f} | "
            f"{b['stream_bytes'] / b['literal_bound_bytes']:.4f} |")
    size_lines.append(f"| {body_label} | LZ4_compress_default | {rows[lz4]['stream_bytes']:,.0f} | "
                      f"{rows[lz4]['stream_bytes'] / exhaustive['stream_bytes']:.4f} | |")
open_goals = {1000: 1.3, 100000: 3.0, 1000000: 2.5}
for order, prefix in (("open first", ""), ("INI first", "ini-first:")):
    if prefix + "BM_OpenDocument/1000" not in rows:
        continue
    for entries in (1000, 100000, 1000000):
        row(f"OpenDocument and close, {entries:,} entries, {order}",
            f"{prefix}BM_OpenDocument/{entries}", f"{prefix}BM_IniParse/{entries}",
            "items_per_second", "entries/s", open_goals[entries])
    for entries in (100000, 1000000):
        for part in ("OpenOnly", "CloseOnly"):
            what = "open alone" if part == "OpenOnly" else "close alone"
            row(f"OpenDocument, {what}, {entries:,} entries, {order}",
                f"{prefix}BM_OpenDocument{part}/{entries}", f"{prefix}BM_IniParse{part}/{entries}",
                "items_per_second", "entries/s")

print()
print("| Goal | Median | Anchor (same run) | Anchor median | Ratio | Goal |")
print("|---|---|---|---|---|---|")
print("\n".join(goal_lines))
print()
print("| Detail | Median | Anchor (same run) | Anchor median | Ratio |")
print("|---|---|---|---|---|")
print("\n".join(line.rsplit(" |", 2)[0] + " |" for line in lines))

if size_lines:
    print()
    print("| Body | Compressor | Stream bytes | / first, exhaustive | / body + escapes + 1 |")
    print("|---|---|---|---|---|")
    print("\n".join(size_lines))

memory = rows.get("BM_OpenDocumentPeakHeap/1000000")
if memory:
    print()
    print("| OpenDocument, 1,000,000 entries | Bytes |")
    print("|---|---|")
    for key, label in (("file_bytes", "file size F"), ("body_bytes", "body size B"),
                       ("model_bytes", "model M (heap left by the open)"),
                       ("goal_bytes", "goal: F + B + M"),
                       ("peak_heap_bytes", "peak heap during the open")):
        print(f"| {label} | {memory[key]:,.0f} |")
    print(f"| peak / goal | {memory['peak_over_goal']:.2f} |")
    print(f"| allocations of at least F/2 bytes | {memory['allocations_over_half_file']:.0f} |")
