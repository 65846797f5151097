#!/usr/bin/env python3
"""Every write of qorv (and the Python module's save) under a failed call.

For each writing command, each family of file-system calls and each errno,
the Nth call of the family on the target's folder fails, for N = 1, 2, ...
until the command makes no Nth call. After each run the target holds its old
bytes, or the new ones only when the command said it succeeded; no other file
is in the folder; the mode is kept; a failure exits 1 with one line on
standard error that names the target and the reason; EINTR is retried, so
the command succeeds as it does without the fault.

Usage: fault_table_test.py QORV INJECTOR [PYTHONPATH-of-the-module]
"""

import errno
import os
import shutil
import subprocess
import sys
import tempfile
import time

FAMILIES = ["open", "write", "fsync", "rename", "link", "fchmod", "close", "unlink", "flock",
            "read", "mmap"]
ERRNOS = ["ENOSPC", "EIO", "EDQUOT", "EINTR", "EACCES"]
MODE = 0o640  # of a replaced target, which must keep it
UMASK = 0o022  # a new file gets 0666 less this

CONTAINER_INI = '[s]\nn = 7\nt = "text"\n'
CHANGES_INI = "[s]\nn = 9\n[u]\nk = 1\n"
THEIRS_INI = '[s]\nn = 7\nt = "theirs"\n'

PYTHON_SAVE = """
import sys, qorv
try:
    c = qorv.open(sys.argv[1])
    c["s"]["n"] = 8
    c.save()
except qorv.Error as e:
    print(e, file=sys.stderr)
    sys.exit(1)
"""


class Case:
    """One writing command: its arguments (with {W} the watched folder, {I} the
    inputs), the target it writes, whether that exists before, and the
    program (qorv, or python3 for the module)."""

    def __init__(self, name, args, target, exists=True, python=False, lines=(1,), names=None,
                 watch="{W}"):
        self.name = name
        self.args = args
        self.target = target
        self.exists = exists
        self.python = python
        self.lines = lines  # how many lines on standard error a failure may give
        self.names = names  # what the first names: the target's path unless given
        self.watch = watch  # the folder whose calls fail: the target's, or the inputs' ({I})


CASES = [
    Case("set", ["set", "{W}/c.qorv", "s", "n", "8"], "c.qorv"),
    Case("delete", ["delete", "{W}/c.qorv", "s", "t"], "c.qorv"),
    Case("rename", ["rename", "{W}/c.qorv", "s", "t", "u"], "c.qorv"),
    Case("merge", ["merge", "{W}/c.qorv", "{I}/changes.ini"], "c.qorv"),
    Case("set -o new", ["set", "-o", "{W}/out.qorv", "{I}/c.qorv", "s", "n", "8"], "out.qorv",
         exists=False),
    Case("set -o --force", ["set", "-o", "{W}/c.qorv", "--force", "{I}/c.qorv", "s", "n", "8"],
         "c.qorv"),
    Case("pack new", ["pack", "{I}/changes.ini", "{W}/new.qorv"], "new.qorv", exists=False),
    Case("pack --force", ["pack", "--force", "{I}/changes.ini", "{W}/c.qorv"], "c.qorv"),
    # merge-file names ours by PATH where it does not open, and after a
    # failed replace says in a second line that the merge is left undone.
    Case("merge-file", ["merge-file", "{I}/base.qorv", "{W}/c.qorv", "{I}/theirs.qorv", "c.qorv"],
         "c.qorv", lines=(1, 2), names="c.qorv"),
    Case("python save", ["{W}/c.qorv"], "c.qorv", python=True),
    # Failed reads of what the writes read, which must name what they read.
    Case("merge, reading the changes", ["merge", "{W}/c.qorv", "{I}/changes.ini"], "c.qorv",
         names="{I}/changes.ini", watch="{I}"),
    Case("pack, reading the input", ["pack", "{I}/changes.ini", "{W}/new.qorv"], "new.qorv",
         exists=False, names="{I}/changes.ini", watch="{I}"),
    Case("set -o, reading the container", ["set", "-o", "{W}/out.qorv", "{I}/c.qorv", "s", "n", "8"],
         "out.qorv", exists=False, names="{I}/c.qorv", watch="{I}"),
]


class Runner:
    def __init__(self, qorv, injector, module_path):
        self.qorv = qorv
        self.injector = injector
        self.module_path = module_path
        self.root = tempfile.mkdtemp(prefix="qorv-faults-")
        self.inputs = os.path.join(self.root, "inputs")
        self.folder = os.path.join(self.root, "w")
        self.report = os.path.join(self.root, "report")
        os.mkdir(self.inputs)
        self.old = self.make_inputs()

    def make_inputs(self):
        def write(name, text):
            with open(os.path.join(self.inputs, name), "w", encoding="utf-8") as f:
                f.write(text)
        write("c.ini", CONTAINER_INI)
        write("changes.ini", CHANGES_INI)
        write("theirs.ini", THEIRS_INI)
        for name in ["c", "theirs"]:
            subprocess.run([self.qorv, "pack", f"{self.inputs}/{name}.ini",
                            f"{self.inputs}/{name}.qorv"], check=True)
        shutil.copy(f"{self.inputs}/c.qorv", f"{self.inputs}/base.qorv")
        with open(f"{self.inputs}/c.qorv", "rb") as f:
            return f.read()

    def fresh(self, case):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.mkdir(self.folder)
        target = os.path.join(self.folder, case.target)
        if case.exists:
            with open(target, "wb") as f:
                f.write(self.old)
            os.chmod(target, MODE)
        return target

    def place(self, text):
        return text.replace("{W}", self.folder).replace("{I}", self.inputs)

    def command(self, case):
        args = [self.place(a) for a in case.args]
        if case.python:
            return [sys.executable, "-c", PYTHON_SAVE] + args
        return [self.qorv] + args

    def run(self, case, family=None, index=0, error="EIO"):
        """Runs case on a fresh folder; gives (status, stderr, target bytes or
        None, names in the folder, target mode, calls counted, injected)."""
        target = self.fresh(case)
        env = dict(os.environ)
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        if self.module_path:
            env["PYTHONPATH"] = self.module_path
        if family:
            env.update({"LD_PRELOAD": self.injector, "QORV_FAULT_DIR": self.place(case.watch),
                        "QORV_FAULT_CALL": family, "QORV_FAULT_INDEX": str(index),
                        "QORV_FAULT_ERRNO": error, "QORV_FAULT_REPORT": self.report})
            if os.path.exists(self.report):
                os.remove(self.report)
        done = subprocess.run(self.command(case), env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        calls, injected = 0, False
        if family and os.path.exists(self.report):
            with open(self.report, encoding="ascii") as f:
                counted, flag = f.read().split()
                calls, injected = int(counted), flag == "1"
        data, mode = None, None
        if os.path.lexists(target):
            with open(target, "rb") as f:
                data = f.read()
            mode = os.lstat(target).st_mode & 0o7777
        return (done.returncode, done.stderr.decode("utf-8", "replace"), data,
                sorted(os.listdir(self.folder)), mode, calls, injected)


def check(runner, case, new, family, error, index, result):
    """The faults of one run, as lines (none when it kept every promise)."""
    status, err, data, names, mode, _, _ = result
    where = f"{case.name}: {family} #{index} {error}"
    faults = []
    target = os.path.join(runner.folder, case.target)
    old = runner.old if case.exists else None
    expected_mode = MODE if case.exists else 0o666 & ~UMASK
    if error == "EINTR":
        if status != 0 or data != new or err:
            faults.append(f"{where}: EINTR not retried: exit {status}, {err.strip()!r}")
    elif status == 0:
        if data != new:
            faults.append(f"{where}: said it succeeded, but the target holds other bytes")
        if err:
            faults.append(f"{where}: succeeded with words on standard error: {err.strip()!r}")
    else:
        if data != old:
            faults.append(f"{where}: failed (exit {status}) and changed the target")
        if status != 1:
            faults.append(f"{where}: exit status {status}, not 1")
        lines = err.splitlines()
        reason = os.strerror(getattr(errno, error))
        if len(lines) not in case.lines:
            faults.append(f"{where}: {len(lines)} lines on standard error: {err!r}")
        elif not (runner.place(case.names or target) in lines[0] and reason in lines[0]
                  and (case.python or lines[0].startswith("qorv: "))):
            faults.append(f"{where}: the line names not the target and {reason!r}: {lines[0]!r}")
    wanted = [case.target] if data is not None else []
    if names != wanted:
        faults.append(f"{where}: the folder holds {names}")
    if data is not None and mode != expected_mode:
        faults.append(f"{where}: mode {mode:o}, not {expected_mode:o}")
    return faults


def main():
    qorv, injector = sys.argv[1], sys.argv[2]
    module_path = sys.argv[3] if len(sys.argv) > 3 else None
    os.umask(UMASK)
    runner = Runner(qorv, injector, module_path)
    started = time.monotonic()
    faults, runs = [], 0
    try:
        for case in CASES:
            if case.python and not module_path:
                print(f"{case.name}: skipped (the Python module is not built)")
                continue
            status, err, new, _, _, _, _ = runner.run(case)
            if status != 0:
                sys.exit(f"{case.name} fails without a fault: {err}")
            counts = {}
            for family in FAMILIES:
                for error in ERRNOS:
                    index = 1
                    while True:
                        result = runner.run(case, family, index, error)
                        runs += 1
                        counts[family] = max(counts.get(family, 0), result[5])
                        if not result[6]:
                            break  # past the last call
                        faults += check(runner, case, new, family, error, index, result)
                        index += 1
            print(f"{case.name}: calls " + ", ".join(f"{f} {n}" for f, n in counts.items() if n))
            # An injector that sees nothing would pass every row.
            for family in ["open", "write", "fsync", "close"] if case.watch == "{W}" else ["open", "read"]:
                if counts.get(family, 0) == 0:
                    faults.append(f"{case.name}: no {family} call was seen on the folder")
    finally:
        shutil.rmtree(runner.root, ignore_errors=True)
    print(f"{runs} runs in {time.monotonic() - started:.1f} s")
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
