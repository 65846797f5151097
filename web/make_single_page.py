#!/usr/bin/env python3
"""Makes the page as one self-contained .html file: its style sheet, icon,
scripts, worker and WebAssembly module inside it, so that it works opened
from disk (file://), offline, and can be kept or sent on as one file.

  make_single_page.py PAGE-SOURCE-FOLDER MODULE.wasm OUTPUT.html [--node NODE]

A browser loads no module from file://, so the page's modules are joined
into one inline module here: each module's code in a function of its own (its
names stay its own), in the order of their imports, each import a name taken
from a module before it. A name imported that its module does not export, an
import cycle, or a form of import or export not handled here stops the build;
with --node, Node also parses what was made. The worker's modules are joined
the same way into one plain script, which the page starts as a worker from a
blob.

Its Content-Security-Policy allows only what it holds: the inline module by
its hash, the worker started from a blob, the WebAssembly module compiled
from its bytes; no connection at all.
"""
import argparse
import base64
import hashlib
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# The forms of import and export the page's modules use, and all that is
# handled: named imports from a module beside them, and exported
# declarations.
IMPORT = re.compile(r"^import\s*\{([^}]*)\}\s*from\s*'\./([\w-]+\.js)';[ \t]*\n?", re.M)
EXPORT = re.compile(r"^export\s+(async\s+function|function|class|const|let|var)\s+([A-Za-z_$][\w$]*)",
                    re.M)
NAME = re.compile(r"[A-Za-z_$][\w$]*")
# Where the joined code keeps each module's exports.
MODULES = "pageModules"


class BundleError(Exception):
    pass


class Module:
    def __init__(self, folder, name):
        path = folder / name
        if not path.is_file():
            raise BundleError(f"{name}: no such module in {folder}")
        source = path.read_text()
        if MODULES in source:
            raise BundleError(f"{name}: uses the name {MODULES}, which joining the modules takes")
        self.name = name
        self.imports = []  # (module name, [names])
        for names, module in IMPORT.findall(source):
            listed = [part.strip() for part in names.split(",") if part.strip()]
            for imported in listed:
                if not NAME.fullmatch(imported):
                    raise BundleError(f"{name}: imports '{imported}', not a plain name")
            self.imports.append((module, listed))
        body = IMPORT.sub("", source)
        self.exports = {}  # name: declared as
        for kind, exported in EXPORT.findall(body):
            self.exports[exported] = kind.split()[-1]
        body = EXPORT.sub(lambda match: match.group(0)[len("export"):].lstrip(), body)
        for line in body.splitlines():
            if re.match(r"\s*(import|export)\b", line) or re.search(r"\bimport\s*(\(|\.meta)", line):
                raise BundleError(f"{name}: '{line.strip()}' is an import or export not handled here")
        self.body = body if body.endswith("\n") else body + "\n"


def modules_in_order(folder, entries):
    """The modules that entries import, and those they import, each after
    the modules it imports."""
    ordered, done, visiting = [], {}, []

    def visit(name):
        if name in done:
            return done[name]
        if name in visiting:
            raise BundleError("an import cycle: " + " -> ".join([*visiting, name]))
        visiting.append(name)
        module = Module(folder, name)
        for source, names in module.imports:
            exporter = visit(source)
            for imported in names:
                kind = exporter.exports.get(imported)
                if kind is None:
                    raise BundleError(f"{name}: imports {imported} from {source}, "
                                      "which does not export it")
                # Joined, an import is a copy taken once the exporter has
                # run: a binding that changes would not be followed.
                if kind in ("let", "var"):
                    raise BundleError(f"{name}: imports {imported} from {source}, declared "
                                      f"with {kind}; only a const, function or class is copied")
        visiting.pop()
        done[name] = module
        ordered.append(module)
        return module

    for entry in entries:
        visit(entry)
    return ordered


def joined_modules(folder, entries):
    """The code of the modules entries imports, with theirs, as one script."""
    parts = [f"const {MODULES} = {{}};\n"]
    for module in modules_in_order(folder, entries):
        parts.append(f"{MODULES}['{module.name}'] = (() => {{\n")
        for source, names in module.imports:
            parts.append(f"const {{{', '.join(names)}}} = {MODULES}['{source}'];\n")
        parts.append(module.body)
        parts.append(f"return {{{', '.join(module.exports)}}};\n}})();\n")
    return "".join(parts)


def check_syntax(node, source, suffix):
    """Node parses source (a module for .mjs, a script for .js)."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / f"joined{suffix}"
        path.write_text(source)
        done = subprocess.run([node, "--check", str(path)], capture_output=True, text=True)
        if done.returncode != 0:
            raise BundleError(f"the joined modules do not parse:\n{done.stderr}")


def inline_script(source, attributes=""):
    # Either would change where the HTML parser ends the element.
    for ending in ("</script", "<!--"):
        if ending in source.lower():
            raise BundleError(f"a script holds {ending}, which would change where its element ends")
    return f"<script{attributes}>{source}</script>"


def script_hash(source):
    digest = hashlib.sha256(source.encode()).digest()
    return "'sha256-" + base64.b64encode(digest).decode() + "'"


def single_page(folder, module, node=None):
    html = (folder / "index.html").read_text()
    css = (folder / "page.css").read_text()
    icon = base64.b64encode((folder / "icon.svg").read_bytes()).decode()
    wasm = base64.b64encode(module.read_bytes()).decode()

    tags = re.findall(r'<script type="module" src="([\w-]+\.js)"></script>\n', html)
    if not tags:
        raise BundleError("index.html loads no module")
    page = joined_modules(folder, tags)
    worker = "'use strict';\n" + joined_modules(folder, ["worker.js"])
    if node:
        check_syntax(node, page, ".mjs")
        check_syntax(node, worker, ".js")

    policy = ("default-src 'none'; script-src " + script_hash(page) +
              " 'wasm-unsafe-eval'; worker-src blob:; connect-src 'none'; style-src " +
              script_hash(css) + "; img-src data:; base-uri 'none'; form-action 'none'")
    html, count = re.subn(r'<meta http-equiv="Content-Security-Policy"\s+content="[^"]*">',
                          f'<meta http-equiv="Content-Security-Policy" content="{policy}">', html)
    if count != 1:
        raise BundleError("index.html: no Content-Security-Policy to replace")
    # The worker's script is data here, read by the page for the blob; the
    # page's own copy of it is in the joined modules.
    scripts = (inline_script(worker, ' type="text/plain" id="worker-source"') +
               f'\n<script type="application/octet-stream" id="qorv-wasm">{wasm}</script>\n' +
               inline_script(page, ' type="module"') + "\n")
    replacements = [
        ('<link rel="icon" href="icon.svg" type="image/svg+xml">',
         f'<link rel="icon" href="data:image/svg+xml;base64,{icon}" type="image/svg+xml">'),
        ('<link rel="stylesheet" href="page.css">', f"<style>{css}</style>"),
        (f'<script type="module" src="{tags[0]}"></script>\n', scripts),
        *((f'<script type="module" src="{tag}"></script>\n', "") for tag in tags[1:]),
        # Only for the page from its folder, whose modules may not load.
        ('<!-- A plain script, run after the modules: it says so where they did not load. -->\n'
         '<script defer src="start_check.js"></script>\n', ""),
    ]
    for old, new in replacements:
        if html.count(old) != 1:
            raise BundleError(f"index.html: expected once: {old}")
        html = html.replace(old, new)
    if re.search(r'<script[^>]*\ssrc=', html):
        raise BundleError("index.html loads a script that is not in the page")
    return html


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=Path, help="the page's source folder")
    parser.add_argument("module", type=Path, help="the WebAssembly module")
    parser.add_argument("output", type=Path, help="the .html file to make")
    parser.add_argument("--node", help="Node, to parse the joined modules")
    options = parser.parse_args()
    try:
        html = single_page(options.folder, options.module, options.node)
    except BundleError as error:
        sys.exit(f"make_single_page.py: {error}")
    options.output.write_text(html)


if __name__ == "__main__":
    main()
