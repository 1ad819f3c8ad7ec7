#!/usr/bin/env python3
"""Speed-test service of the shaped-link benchmark (plain HTTP/1.1,
keep-alive): GET /__down?bytes=N streams N bytes, POST /__up reads the body
and discards it.

    speed_server.py PORT [--compress]

With --compress the server gzips the download whenever the request accepts
gzip, as a CDN in front of a speed test may: a client that asks for
identity must see no difference.
"""
import sys
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT = int(sys.argv[1])
COMPRESS = "--compress" in sys.argv[2:]
CHUNK = memoryview(bytes(1 << 20))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_GET(self):
        size = 0
        q = self.path.split("?", 1)[1] if "?" in self.path else ""
        for kv in q.split("&"):
            if kv.startswith("bytes="):
                size = max(0, int(kv[6:] or 0))
        gz = COMPRESS and "gzip" in (self.headers.get("Accept-Encoding") or "")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if gz:
            z = zlib.compressobj(6, zlib.DEFLATED, 31)
            body = b""
            left = size
            while left > 0:
                k = min(left, len(CHUNK))
                body += z.compress(CHUNK[:k])
                left -= k
            body += z.flush()
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            while size > 0:
                k = min(size, len(CHUNK))
                self.wfile.write(CHUNK[:k])
                size -= k
        except OSError:
            self.close_connection = True

    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        while n > 0:
            got = self.rfile.read(min(n, 1 << 20))
            if not got:
                self.close_connection = True
                return
            n -= len(got)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


Server(("0.0.0.0", PORT), Handler).serve_forever()
