#!/usr/bin/env python3
"""Makes the page as one self-contained .html file: its style sheet, icon,
scripts, worker and WebAssembly module inside it, so that it works opened
from disk (file://), offline, and can be kept or sent on as one file.

  make_single_page.py PAGE-SOURCE-FOLDER MODULE.wasm OUTPUT.html

Its Content-Security-Policy allows only what it holds: the inline scripts
by their hashes, the worker started from a blob of the page's own worker
script, the module compiled from its bytes; no connection at all.
"""
import base64
import hashlib
import re
import sys
from pathlib import Path


def inline_script(source, element_id=None):
    if "</script" in source.lower():
        raise SystemExit("a script holds </script>, which would end its element")
    attribute = f' id="{element_id}"' if element_id else ""
    return f"<script{attribute}>{source}</script>"


def script_hash(source):
    digest = hashlib.sha256(source.encode()).digest()
    return "'sha256-" + base64.b64encode(digest).decode() + "'"


def main():
    folder, module, output = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    html = (folder / "index.html").read_text()
    css = (folder / "page.css").read_text()
    icon = base64.b64encode((folder / "icon.svg").read_bytes()).decode()
    worker = (folder / "worker.js").read_text()
    scripts = [(folder / name).read_text() for name in ("virtual_list.js", "page.js", "editing.js")]
    wasm = base64.b64encode(module.read_bytes()).decode()

    policy = ("default-src 'none'; script-src " +
              " ".join(script_hash(source) for source in [worker, *scripts]) +
              " 'wasm-unsafe-eval'; worker-src blob:; connect-src 'none'; style-src " +
              script_hash(css) + "; img-src data:; base-uri 'none'; form-action 'none'")
    html, count = re.subn(r'<meta http-equiv="Content-Security-Policy"\s+content="[^"]*">',
                          f'<meta http-equiv="Content-Security-Policy" content="{policy}">', html)
    assert count == 1, "the page's policy"
    replacements = [
        ('<link rel="icon" href="icon.svg" type="image/svg+xml">',
         f'<link rel="icon" href="data:image/svg+xml;base64,{icon}" type="image/svg+xml">'),
        ('<link rel="stylesheet" href="page.css">', f"<style>{css}</style>"),
        ('<script src="virtual_list.js"></script>',
         # The worker's script runs in the page too: where no worker starts,
         # the page answers its own requests with it.
         inline_script(worker, "worker-source") +
         f'\n<script type="application/octet-stream" id="qorv-wasm">{wasm}</script>\n' +
         inline_script(scripts[0])),
        ('<script src="page.js"></script>', inline_script(scripts[1])),
        ('<script src="editing.js"></script>', inline_script(scripts[2])),
    ]
    for old, new in replacements:
        assert html.count(old) == 1, old
        html = html.replace(old, new)
    output.write_text(html)


if __name__ == "__main__":
    main()
