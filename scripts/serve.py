#!/usr/bin/env python3
"""Serves the browser build the way a phone needs it: the precompressed .br or .gz copy that the browser
accepts (Accept-Encoding), application/wasm for the game, no-cache for the page and the service worker so
that an update is seen at once, and a year's lifetime for files whose names carry their content's hash.

    serve.py DIR [--port N] [--bind ADDRESS] [--max-age S] [--tls CERT KEY]

--port 0 takes a free port; the first line printed names the address. --max-age S sends
"Cache-Control: max-age=S" for every file instead, as a plain static host would (the update test uses it).
--tls serves HTTPS with that certificate and key (browsers ask for brotli only over HTTPS).
"""
import argparse
import email.utils
import http.server
import os
import re
import ssl
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".ttf": "font/ttf",
    ".txt": "text/plain; charset=utf-8",
}
# What is worth sending compressed (the build puts .br and .gz beside these).
COMPRESSIBLE = {".html", ".js", ".mjs", ".wasm", ".webmanifest", ".json", ".ttf", ".txt"}
# A name such as kalo.3f2a9c1d.wasm: its content never changes under that name.
HASHED = re.compile(r"\.[0-9a-f]{8,}\.[a-z0-9]+$")
ALWAYS_FRESH = {"index.html", "sw.js"}


def accepted(header):
    """The content codings a request accepts (q=0 refuses one)."""
    codings = set()
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        name = fields[0].lower()
        q = 1.0
        for f in fields[1:]:
            if f.startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if name and q > 0:
            codings.add(name)
    return codings


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    max_age = None
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet: the tests read stdout for the address only
        if os.environ.get("KALO_SERVE_LOG"):
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    def do_HEAD(self):
        self.serve(body=False)

    def do_GET(self):
        self.serve(body=True)

    def refuse(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def serve(self, body):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if full != self.root and not full.startswith(self.root + os.sep):
            return self.refuse(403)
        if not os.path.isfile(full):
            return self.refuse(404)
        name = os.path.basename(full)
        ext = os.path.splitext(name)[1].lower()
        chosen, coding = full, None
        if ext in COMPRESSIBLE:
            codings = accepted(self.headers.get("Accept-Encoding"))
            for c, suffix in (("br", ".br"), ("gzip", ".gz")):
                if c in codings and os.path.isfile(full + suffix) and os.path.getmtime(full + suffix) >= os.path.getmtime(full):
                    chosen, coding = full + suffix, c
                    break
        stat = os.stat(chosen)
        etag = '"%x-%x%s"' % (int(stat.st_mtime_ns), stat.st_size, "-" + coding if coding else "")
        if self.max_age is not None:
            cache = "max-age=%d" % self.max_age
        elif HASHED.search(name):
            cache = "public, max-age=31536000, immutable"
        else:
            # Revalidated each time (a 304 when unchanged); the offline copy keeps repeat starts fast.
            cache = "no-cache"
        self.send_response(200 if self.headers.get("If-None-Match") != etag else 304)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        self.send_header("Cache-Control", cache)
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        if ext in COMPRESSIBLE:
            self.send_header("Vary", "Accept-Encoding")
        if coding:
            self.send_header("Content-Encoding", coding)
            # The page's progress bar counts the bytes it reads, which are the decoded ones.
            self.send_header("X-Decoded-Length", str(os.path.getsize(full)))
        if self.headers.get("If-None-Match") == etag:
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        if not body:
            return
        with open(chosen, "rb") as f:
            while True:
                chunk = f.read(1 << 16)
                if not chunk:
                    break
                self.wfile.write(chunk)


def main():
    parser = argparse.ArgumentParser(description="Serves the browser build precompressed, with cache headers.")
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--max-age", type=int, default=None)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    a = parser.parse_args()
    if not os.path.isdir(a.root):
        parser.error("no folder %s (build it with scripts/web.sh --build)" % a.root)
    if not 0 <= a.port <= 65535:
        parser.error("--port needs a number from 0 to 65535")
    Handler.root = os.path.realpath(a.root)
    Handler.max_age = a.max_age
    server = http.server.ThreadingHTTPServer((a.bind, a.port), Handler)
    server.daemon_threads = True
    scheme = "http"
    if a.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.tls[0], a.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    print("Serving %s at %s://%s:%d/" % (a.root, scheme, a.bind, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
