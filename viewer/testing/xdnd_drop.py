#!/usr/bin/python3
"""Drops files onto an X window the way a Linux file manager does (XDND).

    xdnd_drop.py --display :N --x X --y Y [--timeout SECONDS]
                 [--target innermost|outermost] FILE...

X and Y are root coordinates. The drag offers one type, text/uri-list, with
file:// URIs each ending in CRLF, and the action XdndActionCopy. It sends
XdndEnter and XdndPosition, answers selection requests for the data whenever
they come (Wine asks early, at Enter or Position), drops after an accepting
XdndStatus and waits for XdndFinished.

The target is an XdndAware window under the point (XdndProxy followed):
  innermost (default)  the deepest one. Under a Wine virtual desktop each
                       program's window is an X child of the desktop's
                       window, and only the program's own window hands the
                       program a drop it can read.
  outermost            the first one below the root, as a file manager
                       without a window manager picks it. Under a Wine
                       virtual desktop that is the desktop's window, owned by
                       explorer.exe, whose drop handle means nothing in the
                       program that gets it.

Exit codes: 0 the target finished the drop; 1 the target refused, did not
answer, or never finished (a program that exits while it handles the drop
never sends XdndFinished); 2 bad usage or no drop target at the point.
The pointer is not moved.
"""

import argparse
import os
import select
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

XDND_VERSION = 5
URI_LIST = "text/uri-list"
# While the target keeps refusing, the position is sent again this often: a
# window that was just created may not take drops yet.
POSITION_RETRY_SECONDS = 0.2


class DropFailed(Exception):
    """The drop did not complete; the message says how far it got."""

    def __init__(self, message, code=1):
        super().__init__(message)
        self.code = code


def uri_list(paths):
    """The text/uri-list body: one percent-encoded file:// URI per line, CRLF."""
    lines = []
    for path in paths:
        absolute = os.path.abspath(path)
        lines.append("file://" + urllib.parse.quote(absolute, safe="/") + "\r\n")
    return "".join(lines).encode("utf-8")


class DragSource:
    def __init__(self, display_name, paths):
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self.data = uri_list(paths)
        atom = self.display.intern_atom
        self.atoms = {name: atom(name) for name in (
            "XdndAware", "XdndProxy", "XdndSelection", "XdndEnter", "XdndPosition",
            "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished", "XdndActionCopy",
            "XdndTypeList", "TARGETS", URI_LIST, "QORV_DRAG_TIME")}
        # An unmapped window of our own: the selection owner and the address
        # the target answers to.
        self.window = self.root.create_window(
            -10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
            event_mask=X.PropertyChangeMask)
        self.window.change_property(self.atoms["XdndTypeList"], Xatom.ATOM, 32,
                                    [self.atoms[URI_LIST]])
        self.time = self.server_time()
        self.target = None
        self.version = XDND_VERSION

    def server_time(self):
        """A real server timestamp, taken from a property change of our own."""
        self.window.change_property(self.atoms["QORV_DRAG_TIME"], Xatom.STRING, 8, b"")
        self.display.flush()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            for ev in self.events(0.1):
                if ev.type == X.PropertyNotify and ev.window.id == self.window.id:
                    return ev.time
        raise DropFailed("the X server sent no timestamp", 2)

    def events(self, wait):
        """The queued events, after waiting up to `wait` seconds for one."""
        if not self.display.pending_events():
            select.select([self.display.fileno()], [], [], wait)
        got = []
        while self.display.pending_events():
            got.append(self.display.next_event())
        return got

    def xdnd_version(self, window):
        prop = window.get_full_property(self.atoms["XdndAware"], X.AnyPropertyType)
        return int(prop.value[0]) if prop is not None and len(prop.value) else None

    def proxy_of(self, window):
        prop = window.get_full_property(self.atoms["XdndProxy"], X.AnyPropertyType)
        if prop is None or not len(prop.value):
            return window
        return self.display.create_resource_object("window", int(prop.value[0]))

    def find_target(self, x, y, innermost):
        """The XdndAware window to drop on at root x, y."""
        window = self.root
        while True:
            child = window.translate_coords(self.root, x, y).child
            if child == X.NONE or child is None:
                break
            candidate = self.proxy_of(child)
            version = self.xdnd_version(candidate)
            if version is not None:
                self.target = candidate
                self.version = min(version, XDND_VERSION)
                if not innermost:
                    break
            window = child
        if self.target is None:
            raise DropFailed(f"no XdndAware window at {x},{y}", 2)

    def send(self, name, data):
        words = [self.window.id] + list(data)
        words += [0] * (5 - len(words))
        message = event.ClientMessage(window=self.target, client_type=self.atoms[name],
                                      data=(32, words))
        self.target.send_event(message, event_mask=0, propagate=False)
        self.display.flush()

    def enter(self):
        self.window.set_selection_owner(self.atoms["XdndSelection"], self.time)
        self.send("XdndEnter", [self.version << 24, self.atoms[URI_LIST]])

    def position(self, x, y):
        self.send("XdndPosition", [0, (x << 16) | y, self.time, self.atoms["XdndActionCopy"]])

    def answer_request(self, request):
        """Hands the URI list to whoever converts the selection."""
        target = request.target
        prop = request.property if request.property != X.NONE else target
        if target == self.atoms[URI_LIST]:
            request.requestor.change_property(prop, target, 8, self.data)
        elif target == self.atoms["TARGETS"]:
            request.requestor.change_property(prop, Xatom.ATOM, 32,
                                              [self.atoms["TARGETS"], self.atoms[URI_LIST]])
        else:
            prop = X.NONE
        notify = event.SelectionNotify(time=request.time, requestor=request.requestor,
                                       selection=request.selection, target=target,
                                       property=prop)
        request.requestor.send_event(notify, event_mask=0, propagate=False)
        self.display.flush()

    def from_target(self, ev, name):
        return (ev.type == X.ClientMessage and ev.client_type == self.atoms[name]
                and ev.data[1][0] == self.target.id)

    def drop(self, x, y, timeout, innermost=True):
        """Runs the whole drag; returns a line that says how it ended."""
        self.find_target(x, y, innermost)
        deadline = time.monotonic() + timeout
        self.enter()
        self.position(x, y)
        last_position = time.monotonic()
        dropped = False
        while time.monotonic() < deadline:
            for ev in self.events(0.05):
                if ev.type == X.SelectionRequest:
                    self.answer_request(ev)
                elif self.from_target(ev, "XdndStatus") and not dropped:
                    if ev.data[1][1] & 1:
                        self.send("XdndDrop", [0, self.time])
                        dropped = True
                elif self.from_target(ev, "XdndFinished"):
                    return self.finished(ev)
            if not dropped and time.monotonic() - last_position >= POSITION_RETRY_SECONDS:
                self.position(x, y)
                last_position = time.monotonic()
        if not dropped:
            self.send("XdndLeave", [])
            raise DropFailed(f"window 0x{self.target.id:x} did not accept the drop "
                             f"within {timeout:g} s")
        raise DropFailed(f"window 0x{self.target.id:x} took the drop but sent no "
                         f"XdndFinished within {timeout:g} s (did the program exit?)")

    def finished(self, ev):
        accepted = self.version < 5 or bool(ev.data[1][1] & 1)
        if not accepted:
            raise DropFailed(f"window 0x{self.target.id:x} finished without accepting the drop")
        return f"dropped on window 0x{self.target.id:x}"

    def close(self):
        try:
            self.window.destroy()
            self.display.close()
        except error.XError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--display", required=True, help="X display, e.g. :91")
    parser.add_argument("--x", type=int, required=True, help="root x coordinate")
    parser.add_argument("--y", type=int, required=True, help="root y coordinate")
    parser.add_argument("--timeout", type=float, default=20.0,
                        help="seconds to wait for the target (default 20)")
    parser.add_argument("--target", choices=("innermost", "outermost"), default="innermost",
                        help="which XdndAware window under the point (default innermost)")
    parser.add_argument("files", nargs="+", metavar="FILE")
    args = parser.parse_args()

    try:
        source = DragSource(args.display, args.files)
    except (error.DisplayError, error.DisplayConnectionError, ConnectionError) as failure:
        print(f"xdnd_drop: cannot open display {args.display}: {failure}", file=sys.stderr)
        return 2
    try:
        print("xdnd_drop: " + source.drop(args.x, args.y, args.timeout,
                                              args.target == "innermost"))
        return 0
    except DropFailed as failure:
        print(f"xdnd_drop: {failure}", file=sys.stderr)
        return failure.code
    finally:
        source.close()


if __name__ == "__main__":
    sys.exit(main())
