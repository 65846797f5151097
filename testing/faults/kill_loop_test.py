#!/usr/bin/env python3
"""Every write of qorv (and the Python module's save) killed at any moment.

Each writing command runs again and again on a fresh folder and is sent
SIGKILL after a random delay (seeded) between 0 and its usual run time. After
each kill the target holds its old bytes or the new ones (a new file is
absent or complete), and `qorv show` opens it; what else is in the folder is
at most a temporary file named ".NAME.XXXXXXXX" (eight letters and digits),
which no edit reads; and the next edit of the target succeeds (the kill
released the edit lock) and removes such a file.

Usage: kill_loop_test.py QORV [PYTHONPATH-of-the-module]
"""

import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_table_test import CASES, Runner  # noqa: E402  (the same commands and inputs)

SEED = 20270104
RUNS_PER_CASE = 50
TIME_LIMIT = 90.0  # seconds for the whole loop; rows left over are said


def main():
    qorv = sys.argv[1]
    module_path = sys.argv[2] if len(sys.argv) > 2 else None
    runner = Runner(qorv, None, module_path)
    chance = random.Random(SEED)
    started = time.monotonic()
    faults, kills, finished, leftovers = [], 0, 0, 0
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    if module_path:
        env["PYTHONPATH"] = module_path
    try:
        for case in CASES:
            if case.python and not module_path:
                print(f"{case.name}: skipped (the Python module is not built)")
                continue
            durations = []
            for _ in range(3):
                begun = time.monotonic()
                status, err, new, _, _, _, _ = runner.run(case)
                durations.append(time.monotonic() - begun)
                if status != 0:
                    sys.exit(f"{case.name} fails without a kill: {err}")
            usual = statistics.median(durations)
            temporary = re.compile(r"\." + re.escape(case.target) + r"\.[a-z0-9]{8}")
            old = runner.old if case.exists else None
            for run in range(RUNS_PER_CASE):
                if time.monotonic() - started > TIME_LIMIT:
                    print(f"time limit: {case.name} stopped after {run} runs")
                    break
                target = runner.fresh(case)
                delay = chance.uniform(0, usual)
                process = subprocess.Popen(runner.command(case), env=env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(delay)
                process.send_signal(signal.SIGKILL)
                status = process.wait()
                if status == -signal.SIGKILL:
                    kills += 1
                else:
                    finished += 1
                where = f"{case.name}: run {run} (killed after {delay * 1000:.1f} ms, exit {status})"
                data = None
                if os.path.lexists(target):
                    with open(target, "rb") as f:
                        data = f.read()
                if data != old and data != new:
                    faults.append(f"{where}: the target holds neither the old nor the new bytes")
                if status == 0 and data != new:
                    faults.append(f"{where}: finished, but the target holds other bytes")
                if data is not None:
                    shown = subprocess.run([qorv, "show", target], capture_output=True, timeout=60)
                    if shown.returncode != 0:
                        faults.append(f"{where}: show refuses it: {shown.stderr!r}")
                others = [n for n in os.listdir(runner.folder) if n != case.target]
                strays = [n for n in others if not temporary.fullmatch(n)]
                if strays:
                    faults.append(f"{where}: the folder holds {strays}")
                leftovers += len(others) - len(strays)
                # The next edit: not held up by the killed one's lock, and
                # rid of its temporary file.
                if data is not None:
                    try:
                        again = subprocess.run([qorv, "set", "--int", target, "s", "next", "1"],
                                               capture_output=True, timeout=20)
                    except subprocess.TimeoutExpired:
                        faults.append(f"{where}: the next edit waits (the lock was kept)")
                        continue
                    if again.returncode != 0:
                        faults.append(f"{where}: the next edit fails: {again.stderr!r}")
                    now = [n for n in os.listdir(runner.folder) if n != case.target]
                    if now:
                        faults.append(f"{where}: the next edit left {now}")
    finally:
        shutil.rmtree(runner.root, ignore_errors=True)
    print(f"{kills} kills, {finished} runs done before the kill, {leftovers} temporary files left, "
          f"in {time.monotonic() - started:.1f} s")
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
