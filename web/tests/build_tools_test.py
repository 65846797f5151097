#!/usr/bin/env python3
"""The page's build tools on cases of their own: make_single_page.py's
joining of modules (run under Node beside the same modules loaded as
modules, and refused where it cannot be right), and check_page_abi.py's
comparison of the header with abi.js.

  build_tools_test.py --node NODE [unittest options]
"""
import argparse
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import check_page_abi  # noqa: E402
import make_single_page  # noqa: E402

node = None  # from the command line

# Module sets that join, each run both ways: {file: source}, entry first. The
# entry prints what it sees with report(...).
JOINED = [
    ("private names alike, and hoisted functions", {
        "main.js": "import {twice} from './twice.js';\nconst limit = 'main';\n"
                   "report([twice(limit), describe()]);\nfunction describe() { return limit; }\n",
        "twice.js": "const limit = 2;\nexport function twice(text) { return text.repeat(limit); }\n",
    }, ["mainmain", "main"]),
    ("a module imported twice runs once, before both", {
        "main.js": "import {count} from './counter.js';\nimport {seen} from './user.js';\n"
                   "report([count(), seen]);\n",
        "user.js": "import {count} from './counter.js';\nexport const seen = count();\n",
        "counter.js": "let calls = 0;\nexport function count() { return ++calls; }\n",
    }, [2, 1]),
    ("imports over several lines, classes and async functions", {
        "main.js": "import {\n  Box,\n  later,\n} from './box.js';\n"
                   "later().then((value) => report([new Box(value).value]));\n",
        "box.js": "export class Box { constructor(value) { this.value = value; } }\n"
                  "export async function later() { return 7; }\n",
    }, [7]),
]

# Module sets that must not join: (what, {file: source}, words of the refusal).
REFUSED = [
    ("a name not exported", {"main.js": "import {gone} from './lib.js';\n",
                             "lib.js": "export const here = 1;\n"},
     "imports gone from lib.js, which does not export it"),
    ("a cycle", {"main.js": "import {b} from './b.js';\nexport const a = 1;\n",
                 "b.js": "import {a} from './main.js';\nexport const b = 2;\n"},
     "an import cycle: main.js -> b.js -> main.js"),
    ("a binding that changes", {"main.js": "import {queue} from './lib.js';\n",
                                "lib.js": "export let queue = 1;\n"},
     "declared with let"),
    ("a module not there", {"main.js": "import {x} from './missing.js';\n"}, "missing.js: no such module"),
    ("a renamed import", {"main.js": "import {a as b} from './lib.js';\n",
                          "lib.js": "export const a = 1;\n"}, "not a plain name"),
    ("a default export", {"main.js": "export default 1;\n"}, "not handled"),
    ("an export list", {"main.js": "const a = 1;\nexport {a};\n"}, "not handled"),
    ("a namespace import", {"main.js": "import * as lib from './lib.js';\n",
                            "lib.js": "export const a = 1;\n"}, "not handled"),
    ("an import at run time", {"main.js": "const lib = await import('./lib.js');\n"}, "not handled"),
    ("the joined code's own name", {"main.js": "const pageModules = 1;\n"}, "uses the name"),
]


def write_modules(folder, sources):
    for name, source in sources.items():
        (folder / name).write_text(source)


def run_node(path):
    done = subprocess.run([node, str(path)], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)


REPORT = "globalThis.report = (value) => console.log(JSON.stringify(value));\n"


class JoiningModulesTest(unittest.TestCase):
    def test_joined_modules_do_what_the_modules_do(self):
        for what, sources, expected in JOINED:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                folder = Path(folder)
                write_modules(folder, sources)
                (folder / "package.json").write_text('{"type": "module"}')
                entry = next(iter(sources))
                (folder / "as_modules.mjs").write_text(REPORT + f"await import('./{entry}');\n")
                joined = make_single_page.joined_modules(folder, [entry])
                (folder / "joined.mjs").write_text(REPORT + joined)
                self.assertEqual(run_node(folder / "as_modules.mjs"), expected)
                self.assertEqual(run_node(folder / "joined.mjs"), expected)

    def test_what_cannot_be_joined_stops_the_build(self):
        for what, sources, words in REFUSED:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                folder = Path(folder)
                write_modules(folder, sources)
                with self.assertRaises(make_single_page.BundleError) as refused:
                    make_single_page.joined_modules(folder, [next(iter(sources))])
                self.assertIn(words, str(refused.exception))


HEADER = """
enum class Kind : std::int32_t { Keep = 0, Int = 1 };
inline constexpr std::int32_t kNewThing = -1;
"""
SCRIPT = """
export const kind = Object.freeze({keep: 0, int: 1});
export const newThing = -1;
"""


class PageAbiCheckTest(unittest.TestCase):
    def test_differences_are_named(self):
        cases = [
            ("the same", HEADER, SCRIPT, []),
            ("comments left out", HEADER + "// enum class Old : int { A };\n",
             SCRIPT + "/* export const old = 1; */\n", []),
            ("a member's number", HEADER, SCRIPT.replace("int: 1", "int: 2"),
             ["kind.int: 1 in the header, 2 in abi.js"]),
            ("a member on one side", HEADER.replace("Int = 1", "Int = 1, Real = 2"), SCRIPT,
             ["kind.real: in the header, not in abi.js"]),
            ("a member on the other", HEADER, SCRIPT.replace("int: 1", "int: 1, text: 3"),
             ["kind.text: in abi.js, not in the header"]),
            ("a constant on one side", HEADER, SCRIPT.replace("export const newThing = -1;", ""),
             ["newThing: in the header, not in abi.js"]),
            ("a name on the other", HEADER, SCRIPT + "export const extra = 3;\n",
             ["extra: in abi.js, not in the header"]),
            ("a constant's number", HEADER.replace("-1", "-2"), SCRIPT,
             ["newThing: -2 in the header, -1 in abi.js"]),
        ]
        for what, header, script, expected in cases:
            with self.subTest(what):
                self.assertEqual(check_page_abi.differences(
                    check_page_abi.header_numbers(header), check_page_abi.script_numbers(script)),
                    expected)

    def test_a_declaration_it_cannot_read_fails(self):
        cases = [
            ("an enum without its numbers", check_page_abi.header_numbers,
             HEADER + "enum class Form : int { Tell, Json };\n"),
            ("a constant that is no int", check_page_abi.header_numbers,
             HEADER + "inline constexpr double kHalf = 0.5;\n"),
            ("a changing export", check_page_abi.script_numbers, SCRIPT + "export let count = 1;\n"),
            ("a member without a number", check_page_abi.script_numbers,
             SCRIPT + "export const form = Object.freeze({tell: 0, json});\n"),
        ]
        for what, read, source in cases:
            with self.subTest(what), self.assertRaises(ValueError):
                read(source)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--node", required=True, help="Node, to run the joined modules")
    options, rest = parser.parse_known_args()
    node = options.node
    unittest.main(argv=[sys.argv[0], *rest])
