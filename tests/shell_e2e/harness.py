"""Helpers for driving the real application under an X display.

Every wait has a deadline; nothing sleeps for a fixed time to let something
happen. The tests run inside scripts/with-display.sh (display, session bus,
accessibility bus).
"""
import errno
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.parse

CA_DIR = "/usr/local/share/lindevaart-dev-ca"
DEFAULT_TIMEOUT = 30.0


class TimeoutError_(AssertionError):
    pass


def wait_until(condition, timeout=DEFAULT_TIMEOUT, what="condition", poll=0.02):
    """Returns the first truthy value of condition() before the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError_("timed out waiting for " + what)
        time.sleep(poll)


# ------------------------------------------------------------------ web server

class Site:
    """An HTTPS server on loopback for the dev hosts (localhost:8443, :8444).

    pages: path -> (content type, body bytes). Every request is recorded as
    (method, path with query, port); GET /report?... records the page's own
    reports in `reports` (a list of dicts of the query).
    """

    def __init__(self, pages, ports=(8443, 8444), held=()):
        self.pages = dict(pages)
        # Requests of these paths are answered only once released.
        self.held = {path: threading.Event() for path in held}
        self.requests = []
        self.reports = []
        self.lock = threading.Lock()
        self.servers = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path, _, query = self.path.partition("?")
                with site.lock:
                    site.requests.append((self.command, self.path, self.server.server_port))
                    if path == "/report":
                        site.reports.append(
                            {k: v[0] for k, v in urllib.parse.parse_qs(query).items()})
                if path in site.held:
                    site.held[path].wait(120)
                if path == "/report":
                    self.reply(204, b"", "text/plain")
                elif path in site.pages:
                    content_type, body = site.pages[path]
                    if content_type is None:
                        self.reply(204, b"", "text/plain")  # no content
                    else:
                        self.reply(200, body, content_type)
                else:
                    self.reply(404, b"not found", "text/plain")

            def reply(self, status, body, content_type):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        class Server6(Server):
            address_family = socket.AF_INET6

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(CA_DIR, "server.crt"),
                                os.path.join(CA_DIR, "server.key"))
        def bind(cls, address, port):
            # Another test run on this machine may hold the dev ports a while.
            def attempt():
                try:
                    return cls((address, port), Handler)
                except OSError as error:
                    if error.errno != errno.EADDRINUSE:
                        raise
                    return None
            return wait_until(attempt, 300, "port %d to be free" % port, poll=0.5)

        for port in ports:
            for cls, address in ((Server, "127.0.0.1"), (Server6, "::1")):
                try:
                    server = bind(cls, address, port)
                except OSError:
                    if cls is Server:
                        raise
                    continue
                server.socket = context.wrap_socket(server.socket, server_side=True)
                threading.Thread(target=server.serve_forever, daemon=True).start()
                self.servers.append(server)

    def release(self, path):
        self.held[path].set()

    def close(self):
        for event in self.held.values():
            event.set()
        for server in self.servers:
            server.shutdown()
            server.server_close()

    def paths(self):
        with self.lock:
            return [path for _, path, _ in self.requests]

    def report(self, kind, timeout=DEFAULT_TIMEOUT):
        """Waits for the page's report of this kind and returns it."""
        def find():
            with self.lock:
                for r in self.reports:
                    if r.get("kind") == kind:
                        return r
            return None
        return wait_until(find, timeout, "the page's report " + kind)


def page(body_html, script=""):
    """A Dutch test page; `report(kind, fields)` sends a report to the site."""
    text = ("<!doctype html><html lang=\"nl\"><head><meta charset=\"utf-8\">"
            "<title>Testpagina</title></head><body>" + body_html +
            "<script>\nfunction report(kind, fields) {\n"
            "  const q = new URLSearchParams(Object.assign({kind}, fields || {}));\n"
            "  return fetch('/report?' + q.toString());\n}\n" + script + "\n</script></body></html>")
    return ("text/html; charset=utf-8", text.encode())


# ------------------------------------------------------------------ processes

class Home:
    """A private home folder with XDG folders, so that a run leaves nothing
    behind and sees no earlier website data."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="lindevaart-e2e-")
        self.downloads = os.path.join(self.root, "Downloads")
        os.makedirs(self.downloads)
        os.makedirs(os.path.join(self.root, ".config"))
        with open(os.path.join(self.root, ".config", "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def environment(self):
        env = dict(os.environ)
        env.update({
            "HOME": self.root,
            "XDG_CONFIG_HOME": os.path.join(self.root, ".config"),
            "XDG_DATA_HOME": os.path.join(self.root, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.root, ".cache"),
        })
        return env

    def files_outside_app_data(self):
        found = []
        for folder, dirs, files in os.walk(self.root):
            dirs[:] = [d for d in dirs if d not in (".local", ".cache", ".config")]
            found += [os.path.join(folder, f) for f in files]
        return found

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Process:
    def __init__(self, argv, env=None):
        self.stderr_path = tempfile.mktemp(prefix="lindevaart-stderr-")
        self.stderr_file = open(self.stderr_path, "w+b")
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr_file, start_new_session=True)

    @property
    def pid(self):
        return self.proc.pid

    def wait(self, timeout=DEFAULT_TIMEOUT):
        return self.proc.wait(timeout=timeout)

    def stderr(self):
        self.stderr_file.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        """Ends the process group it started (the app and its web processes)."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.stderr_file.close()
        if os.path.exists(self.stderr_path):
            os.unlink(self.stderr_path)


def start_window_manager():
    """Openbox, for what only a window manager does (user resizes, closing
    through the window's frame). Returns once it manages the screen."""
    wm = Process(["openbox", "--sm-disable"])
    wait_until(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                      capture_output=True, text=True).stdout.count("window id") > 0,
               timeout=90, what="the window manager")
    return wm


# ------------------------------------------------------------------ X windows

def toplevel_windows(pid):
    """Mapped toplevel X windows of `pid`."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def main_window(process, timeout=DEFAULT_TIMEOUT, what="the main window"):
    """The first mapped toplevel window of `process`. Fails at once, with the
    exit status and what the process wrote to stderr, when it ends first."""
    def shown():
        if process.proc.poll() is not None:
            raise AssertionError("%s ended (status %d) before showing %s:\n%s"
                                 % (process.proc.args[0], process.proc.returncode, what,
                                    process.stderr()))
        return toplevel_windows(process.pid)
    return wait_until(shown, timeout=timeout, what=what)[0]


def window_geometry(window):
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    fields = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return int(fields["Width"]), int(fields["Height"])


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True,
                          text=True).stdout.rstrip("\n")


def min_size_hint(window):
    out = subprocess.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        if "minimum size" in line:
            numbers = [int(t) for t in line.replace("by", " ").split() if t.isdigit()]
            return numbers[0], numbers[1]
    return None


def key(window, keys):
    """Gives the window the keyboard focus, then types `keys` as a person would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=False,
                   capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)


# ------------------------------------------------------------------ accessibility

def accessible_application(name, timeout=DEFAULT_TIMEOUT):
    import pyatspi

    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        return None
    return wait_until(find, timeout, "the application on the accessibility bus", poll=0.1)


def children(node):
    """The node's children; objects that vanish while we look are skipped."""
    try:
        count = node.childCount
    except Exception:
        return []
    found = []
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            found.append(child)
    return found


def role_of(node):
    try:
        return node.getRole()
    except Exception:
        return None


def find_role(node, role):
    if role_of(node) == role:
        return node
    for child in children(node):
        found = find_role(child, role)
        if found is not None:
            return found
    return None


def menu_bar_outline(app):
    """[(menu title, [(item name or '-', enabled)])] read from the widgets."""
    import pyatspi
    bar = find_role(app, pyatspi.ROLE_MENU_BAR)
    if bar is None:
        return None
    outline = []
    for i in range(bar.childCount):
        menu = bar.getChildAtIndex(i)
        items = []
        for j in range(menu.childCount):
            item = menu.getChildAtIndex(j)
            if item.getRole() == pyatspi.ROLE_SEPARATOR:
                items.append(("-", True))
            else:
                items.append((item.name, item.getState().contains(pyatspi.STATE_SENSITIVE)))
        outline.append((menu.name, items))
    return outline



def find_all(node, role):
    found = [node] if role_of(node) == role else []
    for child in children(node):
        found += find_all(child, role)
    return found


def choose_menu_item(app, menu_title, item_name):
    """Chooses a menu item through the accessibility interface, as a screen
    reader's user would."""
    import pyatspi
    bar = find_role(app, pyatspi.ROLE_MENU_BAR)
    menu = [m for m in children(bar) if m.name == menu_title][0]
    item = [i for i in children(menu) if i.name == item_name][0]
    action = item.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("click") if "click" in names else 0)


def clipboard_text():
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk
    return Gtk.Clipboard.get_default(__import__("gi.repository.Gdk", fromlist=["Gdk"]).Display
                                     .get_default()).wait_for_text()
