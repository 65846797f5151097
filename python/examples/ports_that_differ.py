#!/usr/bin/env python3
"""Lists every container under a folder whose [SECTION] KEY differs from a
given value, and those that cannot be read with the reason qorv gives.

    ports_that_differ.py FOLDER 8080 [--section Network] [--key Port]
                         [--pass-file FILE]
"""
import argparse
import sys
from pathlib import Path
from typing import Optional

import qorv


def read_pass(path: Optional[str]) -> Optional[bytes]:
    if path is None:
        return None
    data = Path(path).read_bytes()
    return data[:-1] if data.endswith(b"\n") else data


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("expected", type=int)
    parser.add_argument("--section", default="Network")
    parser.add_argument("--key", default="Port")
    parser.add_argument("--pass-file")
    args = parser.parse_args()
    pass_ = read_pass(args.pass_file)

    differing = 0
    for path in sorted(args.folder.rglob("*.qorv")):
        try:
            container = qorv.open(path, pass_)
        except qorv.Refused as refused:
            print(f"{path}: {refused.reason}", file=sys.stderr)
            continue
        section = container.get(args.section)
        value = section.get(args.key) if section is not None else None
        if value != args.expected:
            differing += 1
            print(f"{path}: [{args.section}] {args.key} = {value!r}")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
