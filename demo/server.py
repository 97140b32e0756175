#!/usr/bin/python3
"""Local demo web application for Lindevaart: HTTPS on loopback.

Serves the Dutch demo page at /new (and /) and answers the update manifest
request /downloads/latest.json with 204 (no update). The certificate comes from
the local development CA that scripts/local-ca.sh made and the system trusts.

  server.py [--ports 8443,8444] [--log FILE] [--ready FILE]

--log appends one line per request ("GET /new"); --ready is written once
every port listens (tests wait for it).
"""
import argparse
import http.server
import os
import socket
import ssl
import sys
import threading

CA_DIR = "/usr/local/share/lindevaart-dev-ca"
SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "LindevaartDemo/1"
    log_path = None

    def record(self):
        if Handler.log_path:
            with log_lock, open(Handler.log_path, "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path} {self.server.server_port}\n")

    def send_body(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        self.record()
        path = self.path.split("?", 1)[0]
        if path in ("/", "/new"):
            with open(os.path.join(SITE, "new.html"), "rb") as page:
                self.send_body(200, page.read(), "text/html; charset=utf-8")
        elif path == "/downloads/latest.json":
            self.send_response(204)
            self.end_headers()
        elif path == "/voorbeeld.txt":
            self.send_body(200, "Een voorbeeldbestand.\n".encode(), "text/plain; charset=utf-8")
        else:
            self.send_body(404, "Niet gevonden\n".encode(), "text/plain; charset=utf-8")

    do_HEAD = do_GET

    def log_message(self, format, *args):
        pass  # requests go to --log, not to the terminal


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class Server6(Server):
    address_family = socket.AF_INET6


def serve(port, context, family_server, address):
    server = family_server((address, port), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports", default="8443,8444")
    parser.add_argument("--log")
    parser.add_argument("--ready")
    args = parser.parse_args()
    Handler.log_path = args.log
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(CA_DIR, "server.crt"), os.path.join(CA_DIR, "server.key"))
    servers = []
    for port in (int(p) for p in args.ports.split(",")):
        servers.append(serve(port, context, Server, "127.0.0.1"))
        try:  # "localhost" may resolve to ::1 first
            servers.append(serve(port, context, Server6, "::1"))
        except OSError:
            pass
    if args.ready:
        with open(args.ready, "w") as ready:
            ready.write("ready\n")
    print("demo: serving https://localhost:" + args.ports.replace(",", ", https://localhost:"),
          file=sys.stderr, flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
