"""HTTPS servers on loopback for the bridge's real-engine tests and benchmark.

Each server listens on one port on every loopback address (IPv4 and IPv6)
with the development certificate, serves the stage pages and the check
script, and takes reports at POST /report.
"""
import errno
import http.server
import json
import socket
import ssl
import subprocess
import threading
import time

CERT_DIR = "/usr/local/share/lindevaart-dev-ca"


class _Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6
    daemon_threads = True

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        super().server_bind()


def _bind(port, handler, deadline_seconds=180):
    """Binds the port, waiting while another test of the machine holds it."""
    deadline = time.monotonic() + deadline_seconds
    while True:
        try:
            return _Server(("::", port), handler)
        except OSError as error:
            if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def page(stage, next_url):
    nxt = ' data-next="%s"' % next_url if next_url else ""
    return ('<!doctype html><html data-stage="%s"%s><head><meta charset="utf-8">'
            '<title>%s</title></head><body><p>%s</p><script src="/script.js"></script></body></html>'
            % (stage, nxt, stage, stage)).encode("utf-8")


def start_servers(ports, stages, script, on_report):
    """stages: list of (stage name, url) in walking order."""
    order = [url for _, url in stages]

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def _send(self, status, body=b"", content_type="text/plain", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            host = self.headers.get("Host", "")
            url = "https://" + host + self.path.split("?")[0]
            if self.path == "/script.js":
                return self._send(200, script.encode("utf-8"), "text/javascript; charset=utf-8")
            if url in order:
                index = order.index(url)
                stage = stages[index][0]
                nxt = order[index + 1] if index + 1 < len(order) else None
                headers = []
                if stage.startswith("fallback"):
                    # The page's own content policy refuses the private
                    # scheme, so the bridge falls back to the message channel.
                    headers.append(("Content-Security-Policy", "connect-src 'self'"))
                return self._send(200, page(stage, nxt), "text/html; charset=utf-8", headers)
            return self._send(404, b"not found")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if self.path == "/report":
                on_report(json.loads(body))
                return self._send(204)
            return self._send(404, b"not found")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT_DIR + "/server.crt", CERT_DIR + "/server.key")
    servers = []
    for port in ports:
        server = _bind(port, Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
    return servers


def run_pages(host_argv, ports, stages, script, deadline_seconds, stdout=subprocess.PIPE):
    """Serves the stages, starts the host on the first one and waits, with a
    deadline, until every stage has reported and the host has ended (the last
    stage asks it to quit). Answers (reports, stdout lines, stderr lines,
    problems)."""
    reports = []
    reported = threading.Condition()

    def on_report(report):
        with reported:
            reports.append(report)
            reported.notify_all()

    servers = start_servers(ports, stages, script, on_report)
    host = subprocess.Popen(host_argv, stdout=stdout,
                            stderr=subprocess.PIPE, text=True, errors="replace")
    out_lines, err_lines, problems = [], [], []
    readers = [threading.Thread(target=lambda: err_lines.extend(host.stderr), daemon=True)]
    if stdout == subprocess.PIPE:
        readers.append(threading.Thread(target=lambda: out_lines.extend(host.stdout), daemon=True))
    for reader in readers:
        reader.start()
    try:
        deadline = time.monotonic() + deadline_seconds
        with reported:
            while len(reports) < len(stages) and time.monotonic() < deadline and host.poll() is None:
                reported.wait(timeout=0.5)
        if len(reports) < len(stages):
            problems.append("only %d of %d stages reported (host %s)" %
                            (len(reports), len(stages), "running" if host.poll() is None else "ended"))
        try:
            host.wait(timeout=15)
        except subprocess.TimeoutExpired:
            problems.append("the host did not quit when asked")
    finally:
        if host.poll() is None:
            host.kill()
            host.wait()
        for server in servers:
            server.shutdown()
    for reader in readers:
        reader.join(timeout=5)
    return reports, out_lines, err_lines, problems
