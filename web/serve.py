#!/usr/bin/env python3
"""Serves the built web page from a folder on 127.0.0.1 and nowhere else.

Static files only, each with the page's Content-Security-Policy (so that the
worker, which the page's own <meta> does not cover, may connect nowhere
either) and .wasm as application/wasm. The tests use PageServer directly and
read the paths it served.
"""
import argparse
import functools
import http.server
import threading

CONTENT_SECURITY_POLICY = (
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; "
    "connect-src 'self'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'"
)


class PageRequestHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }

    def end_headers(self):
        self.send_header("Content-Security-Policy", CONTENT_SECURITY_POLICY)
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        self.server.served.append(self.path)
        if self.server.verbose:
            super().log_message(format, *args)


class PageServer:
    """The page's folder on http://127.0.0.1:PORT/ (PORT 0: any free one),
    served from a thread until stop()."""

    def __init__(self, folder, port=0, verbose=False, wasm_type="application/wasm"):
        # A test may serve .wasm as a careless static host does.
        handler_class = type("Handler", (PageRequestHandler,), {"extensions_map": {
            **PageRequestHandler.extensions_map, ".wasm": wasm_type}})
        handler = functools.partial(handler_class, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.httpd.served = []
        self.httpd.verbose = verbose
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    @property
    def address(self):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/"

    @property
    def served(self):
        """Every path asked for, in order."""
        return list(self.httpd.served)

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the built page (build-wasm/page)")
    parser.add_argument("--port", type=int, default=8080, help="0 for any free port")
    options = parser.parse_args()
    server = PageServer(options.folder, options.port, verbose=True)
    print(f"QORV Viewer page: {server.address}  (Ctrl+C ends)", flush=True)
    try:
        server.httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.httpd.server_close()


if __name__ == "__main__":
    main()
