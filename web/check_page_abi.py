#!/usr/bin/env python3
"""Fails when the numbers that the page's scripts pass to the WebAssembly
module differ between the two sides: the C++ header the bindings use and the
page's abi.js.

  check_page_abi.py web/bindings/page_abi.h web/page/abi.js

The header declares enums with every number written out, and int constants
named kName; abi.js has the same under each name with its first letter in
lower case: frozen objects for the enums, consts for the constants. A
declaration in either file that is not in one of these forms fails too, so
that nothing is left out of the comparison unseen.
"""
import re
import sys
from pathlib import Path

IDENTIFIER = r"[A-Za-z_]\w*"
NUMBER = r"-?\d+"


def lower_first(name):
    return name[:1].lower() + name[1:]


def without_comments(source):
    return re.sub(r"//[^\n]*|/\*.*?\*/", "", source, flags=re.S)


def members(listed, pattern, where):
    found = {}
    for part in filter(None, (part.strip() for part in listed.split(","))):
        match = re.fullmatch(pattern, part)
        if not match:
            raise ValueError(f"{where}: '{part}' has no number written out")
        found[match.group(1)] = int(match.group(2))
    return found


def header_numbers(source):
    """The header's declarations: {JavaScript name: number or {member: number}}."""
    source = without_comments(source)
    numbers = {}
    enums = re.findall(rf"\benum\s+class\s+({IDENTIFIER})\s*:\s*[\w:]+\s*\{{([^}}]*)\}}", source)
    for name, listed in enums:
        numbers[lower_first(name)] = {lower_first(member): number for member, number in members(
            listed, rf"({IDENTIFIER})\s*=\s*({NUMBER})", name).items()}
    constants = re.findall(rf"\binline\s+constexpr\s+[\w:]+\s+k({IDENTIFIER})\s*=\s*({NUMBER})\s*;",
                           source)
    for name, number in constants:
        numbers[lower_first(name)] = int(number)
    if len(enums) != len(re.findall(r"\benum\b", source)) or \
            len(constants) != len(re.findall(r"\bconstexpr\b", source)):
        raise ValueError("the header declares something that is not an enum with its numbers "
                         "or an int constant kName")
    return numbers


def script_numbers(source):
    """abi.js's exports: {name: number or {member: number}}."""
    source = without_comments(source)
    numbers = {}
    objects = re.findall(rf"^export\s+const\s+({IDENTIFIER})\s*=\s*Object\.freeze\(\{{([^}}]*)\}}\);",
                         source, re.M)
    for name, listed in objects:
        numbers[name] = members(listed, rf"({IDENTIFIER})\s*:\s*({NUMBER})", name)
    constants = re.findall(rf"^export\s+const\s+({IDENTIFIER})\s*=\s*({NUMBER})\s*;", source, re.M)
    for name, number in constants:
        numbers[name] = int(number)
    if len(objects) + len(constants) != len(re.findall(r"\bexport\b", source)):
        raise ValueError("abi.js exports something that is not a frozen object of numbers "
                         "or a number")
    return numbers


def differences(header, script):
    """What differs, one line each; none when the two agree."""
    found = []
    for name in sorted(header.keys() | script.keys()):
        if name not in script:
            found.append(f"{name}: in the header, not in abi.js")
        elif name not in header:
            found.append(f"{name}: in abi.js, not in the header")
        elif isinstance(header[name], dict) != isinstance(script[name], dict):
            found.append(f"{name}: a set of numbers on one side, one number on the other")
        elif isinstance(header[name], dict):
            for member in sorted(header[name].keys() | script[name].keys()):
                here, there = header[name].get(member), script[name].get(member)
                if there is None:
                    found.append(f"{name}.{member}: in the header, not in abi.js")
                elif here is None:
                    found.append(f"{name}.{member}: in abi.js, not in the header")
                elif here != there:
                    found.append(f"{name}.{member}: {here} in the header, {there} in abi.js")
        elif header[name] != script[name]:
            found.append(f"{name}: {header[name]} in the header, {script[name]} in abi.js")
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_page_abi.py HEADER ABI.JS")
    header_path, script_path = map(Path, sys.argv[1:])
    try:
        header = header_numbers(header_path.read_text())
        script = script_numbers(script_path.read_text())
    except ValueError as error:
        sys.exit(f"check_page_abi.py: {error}")
    if not header:
        sys.exit(f"check_page_abi.py: {header_path} declares no numbers")
    found = differences(header, script)
    if found:
        sys.exit("check_page_abi.py: the page's numbers differ:\n  " + "\n  ".join(found))
    print(f"check_page_abi.py: {len(header)} declarations agree")


if __name__ == "__main__":
    main()
