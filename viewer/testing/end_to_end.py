#!/usr/bin/python3
"""QORV Viewer end to end, as a user meets it, in a private Wine session.

Test (what ctest runs as viewer_end_to_end):

    end_to_end.py --session DIR --viewer qorv_viewer.exe --probe qorv_viewer_probe.exe
                  --container scrambled.qorv --pass-file scrambled.pass
                  --expected scrambled_expected.txt --screenshot out.png

  Starts qorv_viewer.exe in the session started by `wine-session start DIR`
  (code page 932), drops the container onto its window from outside through
  XDND, as a Linux file manager does, types the pass into the prompt with
  real X key events and presses Enter (without --pass-file, no prompt may
  open). Then it checks through the probe the
  path shown (Z:\\... form), one '*' per pass character, the section list (in
  the byte order of the names' code page 932 bytes), the first section's
  entries and the section name field, saves a screenshot of the display,
  presses Escape and requires the program to exit with code 0, leaving no
  viewer behind.

  --expected is the container's content as `qorv show` prints it:
      build/bin/qorv show --pass-file examples/scrambled.pass \\
          examples/scrambled.qorv > viewer/testing/scrambled_expected.txt

Demo (to look at the viewer with a file in it):

    end_to_end.py --build build-e2e --demo FILE [--pass-file F]
                  --screenshot out.png [--keep-running] [--session DIR]

  Starts the viewer (and a session in DIR first if none runs there; default
  /tmp/qorv-viewer-demo), drops FILE, answers the pass prompt when a pass
  file is given, and saves the screenshot. Then it closes the viewer and the
  session it started, or with --keep-running leaves both running and says
  how to stop them.

--build DIR stands for --viewer DIR/bin/qorv_viewer.exe and
--probe DIR/bin/qorv_viewer_probe.exe. --time-scale F multiplies every
limit by F (under an emulator each probe run takes seconds). Exit code 0 on success, 1 on a
failed check (the messages say which), 2 on bad usage.
"""

import argparse
import os
import re
import shlex
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The Wine harness that every Windows test shares.
WINE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "testing", "wine")
WINE_SESSION = os.path.join(WINE, "wine-session")
WINE_RUN = os.path.join(WINE, "wine-run")
XDND_DROP = os.path.join(HERE, "xdnd_drop.py")

MAIN_TITLE = "QORV Viewer"
PROMPT_TITLE = "Pass入力"
ERROR_TITLE = "エラー"
PASS_EDIT_ID = 3
ENTRY_LIST_ID = 1
CODE_PAGE = "932"
MASK = "*"

# Generous limits: they only keep a broken run from hanging, never measure.
WINDOW_WAIT = 60
STATE_WAIT = 30
EXIT_WAIT = 30
PROBE_MARGIN = 30


class Failure(Exception):
    """A check failed; the message says what was expected and what was seen."""


# ---- the session and the programs in it --------------------------------------

class Session:
    """The environment that `wine-session start DIR` wrote to DIR/env."""

    def __init__(self, directory):
        self.directory = os.path.abspath(directory)
        env_file = os.path.join(self.directory, "env")
        if not os.path.exists(env_file):
            raise Failure(f"no Wine session in {self.directory} (wine-session start it)")
        self.values = {}
        with open(env_file, encoding="utf-8") as lines:
            for line in lines:
                match = re.match(r"export (\w+)=(.*)$", line.strip())
                if match:
                    self.values[match.group(1)] = shlex.split(match.group(2))[0]
        self.display = self.values["DISPLAY"]
        self.prefix = self.values["WINEPREFIX"]
        self.logs = os.path.join(self.directory, "end-to-end")
        os.makedirs(self.logs, exist_ok=True)

    def x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def run_x(self, *command, timeout=60):
        """Runs an X client (xdotool, import) on the session's display."""
        done = subprocess.run(list(command), env=self.x_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, check=False)
        return done.returncode, done.stdout

    def viewer_processes(self, exe_name):
        """Live processes of this prefix whose command line names exe_name."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = f.read()
                with open(f"/proc/{pid}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
                with open(f"/proc/{pid}/stat", "rb") as f:
                    state = f.read().rsplit(b")", 1)[1].split()[0]
            except OSError:
                continue
            if state == b"Z" or exe_name.encode() not in cmdline:
                continue
            if ("WINEPREFIX=" + self.prefix).encode() in environ:
                found.append(int(pid))
        return found


class Probe:
    """qorv_viewer_probe.exe, run in the session."""

    def __init__(self, session, exe):
        self.session = session
        self.exe = exe

    def call(self, *args, wait_ms=0):
        command = [WINE_RUN, self.session.directory, self.exe, *map(str, args)]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=wait_ms / 1000 + PROBE_MARGIN, check=False)
        return done.returncode, done.stdout.decode("utf-8", "replace"), \
            done.stderr.decode("utf-8", "replace")

    def wait(self, title, seconds):
        return self.call("wait", title, int(seconds * 1000), wait_ms=seconds * 1000)[0] == 0

    def gone(self, title, seconds):
        return self.call("gone", title, int(seconds * 1000), wait_ms=seconds * 1000)[0] == 0

    def shown(self, title):
        return self.wait(title, 0)

    def control_rect(self, title, control_id):
        code, out, err = self.call("rect", title, control_id)
        match = re.search(rf"^control {control_id} (-?\d+) (-?\d+) (-?\d+) (-?\d+)$", out, re.M)
        if code != 0 or not match:
            raise Failure(f"no control {control_id} in \"{title}\": {out}{err}")
        return tuple(int(v) for v in match.groups())

    def window_rect(self, title):
        code, out, err = self.call("rect", title)
        match = re.search(r"^window (-?\d+) (-?\d+) (-?\d+) (-?\d+)$", out, re.M)
        if code != 0 or not match:
            raise Failure(f"no window \"{title}\": {out}{err}")
        return tuple(int(v) for v in match.groups())

    def focus(self, title):
        return self.call("focus", title)[1].strip()

    def repaint(self, title, seconds):
        return self.call("repaint", title, int(seconds * 1000), wait_ms=seconds * 1000)[0] == 0

    def dump(self):
        code, out, err = self.call("dump")
        if code != 0:
            raise Failure(f"the probe could not read the viewer: {err.strip()}")
        return ViewerDump(out)


def unescape(field):
    """Undoes the probe's escapes: \\\\, \\t, \\r, \\n and \\xNN."""
    simple = {"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}

    def one(match):
        text = match.group(1)
        return simple[text] if text in simple else chr(int(text[1:], 16))
    return re.sub(r"\\(x[0-9A-Fa-f]{2}|[\\trn])", one, field)


class ViewerDump:
    """What the probe's dump says the main window shows."""

    def __init__(self, text):
        self.text = text
        self.fields = {}
        self.columns, self.sections, self.entries = [], [], []
        for line in text.splitlines():
            label, *rest = [unescape(f) for f in line.split("\t")]
            if label == "column":
                self.columns.append(rest[0])
            elif label == "section":
                self.sections.append(rest[0])
            elif label == "entry":
                self.entries.append(tuple(rest))
            else:
                self.fields[label] = rest[0] if rest else ""


class Viewer:
    """qorv_viewer.exe started in the session; its output goes to a log."""

    def __init__(self, session, exe):
        self.session = session
        self.exe = exe
        self.log_path = os.path.join(session.logs, "viewer.log")
        log = open(self.log_path, "wb")
        self.process = subprocess.Popen([WINE_RUN, session.directory, exe],
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        start_new_session=True)
        log.close()

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read().strip()

    def exit_code(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        """Ends the viewer this object started, if it still runs."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=EXIT_WAIT)


class Keyboard:
    """Real X key events (XTEST, through xdotool) into a Wine window. Under the
    Wine desktop each top-level window has an X window of its own, and it
    needs the X input focus to get the keys."""

    def __init__(self, session):
        self.session = session

    def x_window(self, title):
        """The one mapped X window of that title; waits for Wine to map it."""
        pattern = "^" + re.sub(r"([.\[\](){}*+?|^$\\])", r"\\\1", title) + "$"
        deadline = time.monotonic() + WINDOW_WAIT
        while True:
            out = self.session.run_x("xdotool", "search", "--onlyvisible", "--name", pattern)[1]
            windows = out.split()
            if len(windows) == 1:
                return windows[0]
            if len(windows) > 1 or time.monotonic() >= deadline:
                raise Failure(f"expected one X window named \"{title}\", found {len(windows)}")
            time.sleep(0.1)

    def focus(self, title):
        window = self.x_window(title)
        if self.session.run_x("xdotool", "windowfocus", "--sync", window)[0] != 0:
            raise Failure(f"could not give the X input focus to \"{title}\"")

    def type(self, text):
        if self.session.run_x("xdotool", "type", "--delay", "40", "--", text)[0] != 0:
            raise Failure("xdotool type failed")

    def key(self, name):
        if self.session.run_x("xdotool", "key", name)[0] != 0:
            raise Failure(f"xdotool key {name} failed")


# ---- expectations ----------------------------------------------------------

def read_pass(path):
    """The pass as `qorv show --pass-file` takes it: one trailing newline
    dropped, ending at a zero byte."""
    with open(path, "rb") as f:
        data = f.read()
    if data.endswith(b"\r\n"):
        data = data[:-2]
    elif data.endswith(b"\n"):
        data = data[:-1]
    return data.split(b"\0", 1)[0].decode("utf-8")


def cp932_order(name):
    return name.encode("cp932")


def read_expected(path):
    """`qorv show` output: [SECTION] lines, each followed by KEY=VALUE lines.
    Returns the sections in the viewer's order, each with its entries."""
    sections = {}
    current = None
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], [])
            elif current is not None and "=" in line:
                current.append(tuple(line.split("=", 1)))
            elif line:
                raise Failure(f"{path}: not `qorv show` output: {line!r}")
    if not sections:
        raise Failure(f"{path}: no sections")
    return [(name, sorted(sections[name], key=lambda e: cp932_order(e[0])))
            for name in sorted(sections, key=cp932_order)]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def differences(seen, container, pass_text, expected):
    """Every way the dump differs from what the drop should show."""
    first_name, first_entries = expected[0]
    wanted = [
        ("code page", seen.fields.get("codepage"), CODE_PAGE),
        ("path", seen.fields.get("path"), windows_path(container)),
        ("masked pass", seen.fields.get("pass"), MASK * len(pass_text)),
        ("section name field", seen.fields.get("section-name"), first_name),
        ("entry list columns", seen.columns, ["Key", "Value"]),
        ("section list", seen.sections, [name for name, _ in expected]),
        ("entries of the first section", seen.entries, first_entries),
    ]
    return [f"{what}: expected {want!r}, shown {got!r}"
            for what, got, want in wanted if got != want]


# ---- steps -----------------------------------------------------------------

def start_viewer(session, probe, viewer_exe):
    """Starts the viewer and waits for its window, on the Wine side and, as
    a drop needs it, mapped on the X side."""
    if probe.shown(MAIN_TITLE):
        raise Failure(f"a \"{MAIN_TITLE}\" window is already open in this session")
    viewer = Viewer(session, viewer_exe)
    if not probe.wait(MAIN_TITLE, WINDOW_WAIT):
        viewer.kill()
        raise Failure(f"no \"{MAIN_TITLE}\" window after {WINDOW_WAIT} s; "
                      f"viewer log: {viewer.log()!r}")
    try:
        Keyboard(session).x_window(MAIN_TITLE)
    except Failure:
        viewer.kill()
        raise
    return viewer


def start_drop(session, probe, path):
    """Drops path onto the middle of the entry list, with the pointer there
    as a user's would be. Runs in the background: the drop's handling opens
    the prompt, and Wine may finish the drag only after it."""
    left, top, right, bottom = probe.control_rect(MAIN_TITLE, ENTRY_LIST_ID)
    x, y = (left + right) // 2, (top + bottom) // 2
    drop_window = int(Keyboard(session).x_window(MAIN_TITLE))
    session.run_x("xdotool", "mousemove", str(x), str(y))
    log = open(os.path.join(session.logs, "drop.log"), "wb")
    drop = subprocess.Popen(
        [sys.executable, XDND_DROP, "--display", session.display, "--x", str(x), "--y", str(y),
         "--timeout", str(STATE_WAIT), os.path.abspath(path)],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    log.close()
    drop.x_window = drop_window
    return drop


def finish_drop(session, drop):
    try:
        code = drop.wait(timeout=STATE_WAIT + PROBE_MARGIN)
    except subprocess.TimeoutExpired:
        drop.kill()
        drop.wait()
        code = None
    with open(os.path.join(session.logs, "drop.log"), encoding="utf-8", errors="replace") as f:
        said = f.read().strip()
    if code != 0:
        raise Failure(f"the XDND drop did not finish (exit {code}): {said}")
    if f"dropped on window 0x{drop.x_window:x}" not in said:
        raise Failure(f"the drop went elsewhere than the viewer's X window "
                      f"0x{drop.x_window:x}: {said}")


def wait_for_prompt(probe):
    if not probe.wait(PROMPT_TITLE, WINDOW_WAIT):
        box = " (an error box is shown instead)" if probe.shown(ERROR_TITLE) else ""
        raise Failure(f"no \"{PROMPT_TITLE}\" prompt after the drop{box}")


def require_pass_field_focused(probe):
    deadline = time.monotonic() + STATE_WAIT
    while True:
        focus = probe.focus(PROMPT_TITLE)
        if focus == f"focus {PASS_EDIT_ID}":
            return
        if time.monotonic() >= deadline:
            raise Failure(f"the prompt's pass field (id {PASS_EDIT_ID}) has no keyboard focus: "
                          f"{focus!r}")
        time.sleep(0.1)


def answer_prompt(probe, keyboard, pass_text):
    keyboard.focus(PROMPT_TITLE)
    keyboard.type(pass_text)
    keyboard.key("Return")
    if not probe.gone(PROMPT_TITLE, WINDOW_WAIT):
        raise Failure("the prompt stayed open after Enter")


def wait_for_state(probe, container, pass_text, expected):
    """Polls the window until it shows the container; returns the last
    differences (empty when it does)."""
    deadline = time.monotonic() + STATE_WAIT
    while True:
        if probe.shown(ERROR_TITLE):
            return [f"an error box \"{ERROR_TITLE}\" is shown"]
        found = differences(probe.dump(), container, pass_text, expected)
        if not found or time.monotonic() >= deadline:
            return found
        time.sleep(0.2)


def capture(session):
    code, image = session.run_x("import", "-display", session.display, "-window", "root",
                                "ppm:-")
    if code != 0 or not image.startswith(b"P6"):
        raise Failure("import could not capture the display")
    return image


def distinct_colours(ppm, rect):
    """How many colours the window's area shows (a black or unpainted window
    shows one)."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = ppm[header.end():]
    left, top = max(rect[0], 0), max(rect[1], 0)
    right, bottom = min(rect[2], width), min(rect[3], height)
    colours = set()
    for y in range(top, bottom, 4):
        row = pixels[(y * width + left) * 3:(y * width + right) * 3]
        colours.update(row[i:i + 3] for i in range(0, len(row), 12))
    return len(colours)


def save_screenshot(session, probe, path):
    """Waits until the viewer is painted and the display stays still, then
    saves the whole display."""
    probe.repaint(MAIN_TITLE, STATE_WAIT)
    rect = probe.window_rect(MAIN_TITLE)
    deadline = time.monotonic() + STATE_WAIT
    previous = None
    while True:
        image = capture(session)
        settled = image == previous and distinct_colours(image, rect) > 8
        if settled or time.monotonic() >= deadline:
            break
        previous = image
        time.sleep(0.3)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    if session.run_x("import", "-display", session.display, "-window", "root", path)[0] != 0:
        raise Failure(f"import could not save {path}")
    if not settled:
        raise Failure(f"the viewer never showed painted and still; screenshot saved: {path}")


def close_with_escape(session, probe, keyboard, viewer):
    keyboard.focus(MAIN_TITLE)
    keyboard.key("Escape")
    code = viewer.exit_code(EXIT_WAIT)
    if code is None:
        raise Failure(f"the viewer still runs {EXIT_WAIT} s after Escape")
    if code != 0:
        raise Failure(f"the viewer exited with code {code}; log: {viewer.log()!r}")
    left = session.viewer_processes(os.path.basename(viewer.exe))
    if left:
        raise Failure(f"viewer processes left after exit: {left}")
    if not probe.gone(MAIN_TITLE, EXIT_WAIT):
        raise Failure(f"a \"{MAIN_TITLE}\" window is still open after exit")


# ---- the test and the demo --------------------------------------------------

def failure_screenshot(session, path):
    """The display as it was when a check failed, beside the real screenshot."""
    failed = os.path.splitext(path)[0] + "-failed.png"
    if session.run_x("import", "-display", session.display, "-window", "root", failed)[0] == 0:
        print(f"end_to_end: display at the failure: {failed}", file=sys.stderr)


def run_test(args, session, probe):
    keyboard = Keyboard(session)
    expected = read_expected(args.expected)
    pass_text = read_pass(args.pass_file) if args.pass_file else ""
    viewer = start_viewer(session, probe, args.viewer)
    drop = None
    try:
        drop = start_drop(session, probe, args.container)
        if args.pass_file:
            wait_for_prompt(probe)
            require_pass_field_focused(probe)
            answer_prompt(probe, keyboard, pass_text)
        finish_drop(session, drop)
        if probe.shown(PROMPT_TITLE):
            raise Failure(f"a \"{PROMPT_TITLE}\" prompt is shown for a container without a pass")
        found = wait_for_state(probe, args.container, pass_text, expected)
        if found:
            raise Failure("the window does not show the container:\n  " + "\n  ".join(found))
        print(probe.dump().text, end="")
        keyboard.focus(MAIN_TITLE)
        save_screenshot(session, probe, args.screenshot)
        close_with_escape(session, probe, keyboard, viewer)
    except Failure:
        failure_screenshot(session, args.screenshot)
        if viewer.log():
            print(f"end_to_end: viewer log: {viewer.log()}", file=sys.stderr)
        raise
    finally:
        if drop is not None and drop.poll() is None:
            drop.kill()
            drop.wait()
        viewer.kill()
    print(f"end_to_end: passed; screenshot {args.screenshot}")


def settle_demo(probe, keyboard, pass_file):
    """Answers the prompt if a pass was given; leaves anything else showing."""
    deadline = time.monotonic() + STATE_WAIT
    while time.monotonic() < deadline:
        if probe.shown(PROMPT_TITLE):
            if pass_file:
                answer_prompt(probe, keyboard, read_pass(pass_file))
            return
        if probe.shown(ERROR_TITLE) or probe.dump().fields.get("path"):
            return
        time.sleep(0.2)
    raise Failure("the dropped file never showed, nor did an error box")


def close_demo(probe, keyboard, viewer):
    """Closes whatever is open, front to back, until the viewer exits."""
    for _ in range(5):
        for title, key in ((PROMPT_TITLE, "Escape"), (ERROR_TITLE, "Return"),
                           (MAIN_TITLE, "Escape")):
            if probe.shown(title):
                keyboard.focus(title)
                keyboard.key(key)
                probe.gone(title, 5)
                break
        if viewer.exit_code(1) is not None:
            return
    viewer.kill()


def run_demo(args, session, probe, started_session):
    keyboard = Keyboard(session)
    viewer = start_viewer(session, probe, args.viewer)
    try:
        drop = start_drop(session, probe, args.demo)
        settle_demo(probe, keyboard, args.pass_file)
        drop.wait(timeout=STATE_WAIT + PROBE_MARGIN)
        keyboard.focus(PROMPT_TITLE if probe.shown(PROMPT_TITLE) else MAIN_TITLE)
        save_screenshot(session, probe, args.screenshot)
        print(f"end_to_end: screenshot {args.screenshot}")
        if args.keep_running:
            print(f"end_to_end: the viewer runs on display {session.display}; to stop it "
                  f"and the session: {WINE_SESSION} stop {session.directory}")
            return
        close_demo(probe, keyboard, viewer)
    finally:
        if not args.keep_running:
            viewer.kill()
            if started_session:
                subprocess.run([WINE_SESSION, "stop", session.directory], check=False)


def parse_args():
    parser = argparse.ArgumentParser(
        description="QORV Viewer end to end in a Wine session (see the module text).")
    parser.add_argument("--session", help="wine-session directory")
    parser.add_argument("--build", help="build directory with bin/qorv_viewer*.exe")
    parser.add_argument("--viewer", help="qorv_viewer.exe")
    parser.add_argument("--probe", help="qorv_viewer_probe.exe")
    parser.add_argument("--container", help="the scrambled container to drop (test)")
    parser.add_argument("--pass-file",
                        help="its pass, as for qorv show --pass-file (test: none for a "
                             "container without a pass, which must open without a prompt)")
    parser.add_argument("--expected", help="its content as `qorv show` prints it (test)")
    parser.add_argument("--screenshot", required=True, help="PNG of the display to save")
    parser.add_argument("--demo", metavar="FILE", help="demo mode: drop FILE and look")
    parser.add_argument("--time-scale", type=float, default=1.0,
                        help="multiply every limit by this (for Wine under an emulator, "
                             "where each program start takes seconds)")
    parser.add_argument("--keep-running", action="store_true",
                        help="demo: leave the viewer (and session) running")
    args = parser.parse_args()
    if args.build:
        args.viewer = args.viewer or os.path.join(args.build, "bin", "qorv_viewer.exe")
        args.probe = args.probe or os.path.join(args.build, "bin", "qorv_viewer_probe.exe")
    if args.demo:
        args.session = args.session or "/tmp/qorv-viewer-demo"
        needed = ("viewer", "probe")
    else:
        needed = ("session", "viewer", "probe", "container", "expected")
    missing = [name for name in needed if not getattr(args, name)]
    if missing:
        parser.error("missing: " + ", ".join("--" + m.replace("_", "-") for m in missing))
    if args.demo:
        args.demo = os.path.abspath(args.demo)
    for name in ("viewer", "probe"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def scale_limits(factor):
    global WINDOW_WAIT, STATE_WAIT, EXIT_WAIT, PROBE_MARGIN
    WINDOW_WAIT, STATE_WAIT, EXIT_WAIT, PROBE_MARGIN = (
        round(limit * factor) for limit in (WINDOW_WAIT, STATE_WAIT, EXIT_WAIT, PROBE_MARGIN))


def main():
    args = parse_args()
    scale_limits(args.time_scale)
    try:
        started_session = False
        if args.demo and not os.path.exists(os.path.join(args.session, "env")):
            subprocess.run([WINE_SESSION, "start", args.session], check=True,
                           stdin=subprocess.DEVNULL)
            started_session = True
        session = Session(args.session)
        probe = Probe(session, args.probe)
        if args.demo:
            run_demo(args, session, probe, started_session)
        else:
            run_test(args, session, probe)
        return 0
    except Failure as failure:
        print(f"end_to_end: FAILED: {failure}", file=sys.stderr)
        return 1
    except subprocess.TimeoutExpired as timeout:
        print(f"end_to_end: FAILED: {timeout.cmd[0]} did not finish", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
