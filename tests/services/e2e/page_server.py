#!/usr/bin/python3
"""HTTPS test server on loopback for pages that drive the application.

GET /new (and /new?...) answers the page file; POST /report appends the
request body (one JSON value) as a line to the report file; GET
/downloads/latest.json answers 204 (no update); everything else 404.
The server prints "ready" on standard output once it listens.
"""
import argparse
import errno
import http.server
import ssl
import sys
import threading
import time

CERT_DIR = "/usr/local/share/lindevaart-dev-ca"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--report", required=True)
    args = parser.parse_args()
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def answer(self, status, body=b"", content_type="text/plain"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/new":
                with open(args.page, "rb") as page:
                    self.answer(200, page.read(), "text/html; charset=utf-8")
            elif path == "/downloads/latest.json":
                self.answer(204)
            else:
                self.answer(404, b"not found")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length)
            if self.path != "/report":
                self.answer(404, b"not found")
                return
            with lock, open(args.report, "ab") as report:
                report.write(body.replace(b"\n", b" ") + b"\n")
            self.answer(204)

    # Another test group may still be letting go of the port.
    deadline = time.monotonic() + 60
    while True:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
            break
        except OSError as error:
            if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                raise
            time.sleep(0.2)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT_DIR + "/server.crt", CERT_DIR + "/server.key")
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
