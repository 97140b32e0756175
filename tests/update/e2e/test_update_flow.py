"""The update flow in the real application under X, against a local update
server on the production host (localhost:8443): each final label of the
update item read from the real menu, the click that installs the new bundle
and relaunches it, and a failed install.

Usage: test_update_flow.py APP_BUNDLE DEV_KEY_DIR
"""
import base64
import ctypes
import json
import os
import plistlib
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell_e2e"))
import harness  # noqa: E402

BUNDLE = None   # the built application bundle
KEY_DIR = None  # the development update key (the build's compiled-in key)

PAGE = harness.page("<h1>Lindevaart</h1>")


class FolderWatch:
    """inotify on one folder: which names were created and deleted, in
    order. The kernel queues the events, so nothing is missed between looks."""

    IN_CREATE, IN_DELETE = 0x100, 0x200

    def __init__(self, folder):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(
                self.fd, folder.encode(), self.IN_CREATE | self.IN_DELETE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.events = []

    def read(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.events
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                self.events.append(("created" if mask & self.IN_CREATE else "deleted", name))
                offset += 16 + length

    def close(self):
        os.close(self.fd)


def update_item(app):
    """The update item of the running application's menu bar (AT-SPI)."""
    import pyatspi
    bar = harness.find_role(app, pyatspi.ROLE_MENU_BAR)
    if bar is None or bar.childCount == 0:
        return None
    menu = bar.getChildAtIndex(0)
    if menu is None or menu.childCount < 3:
        return None
    return menu.getChildAtIndex(2)


def item_state(app):
    import pyatspi
    item = update_item(app)
    if item is None:
        return None
    return item.name, item.getState().contains(pyatspi.STATE_SENSITIVE)


def click(node):
    node.queryAction().doAction(0)


def about_item(app):
    import pyatspi
    bar = harness.find_role(app, pyatspi.ROLE_MENU_BAR)
    return bar.getChildAtIndex(0).getChildAtIndex(0)


def processes_running(executable):
    """Pids whose executable is `executable`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == executable:
                found.append(int(entry))
        except OSError:
            pass
    return found


class UpdateFlowTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="lindevaart-update-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.tmp = os.path.join(self.work, "tmp")
        os.makedirs(self.tmp)
        self.home = harness.Home()
        self.addCleanup(self.home.remove)

    # ---------------------------------------------------------------- fixtures

    def installed_copy(self, parent):
        """A copy of the built bundle where the user keeps the application."""
        bundle = os.path.join(parent, "Apps", "Lindevaart.app")
        shutil.copytree(BUNDLE, bundle, symlinks=True)
        return bundle

    def package(self):
        """The new version: the application again, with an executable of
        another name (CFBundleExecutable), packed by tar under another top
        folder name and signed with the build's key by minisign."""
        source = os.path.join(self.work, "release", "Lindevaart Nieuw.app")
        shutil.copytree(BUNDLE, source, symlinks=True)
        macos = os.path.join(source, "Contents", "MacOS")
        subprocess.run(["strip", "-o", os.path.join(macos, "Lindevaart-nieuw"),
                        os.path.join(macos, "Lindevaart")], check=True)
        os.unlink(os.path.join(macos, "Lindevaart"))
        info_path = os.path.join(source, "Contents", "Info.plist")
        with open(info_path, "rb") as f:
            info = plistlib.load(f)
        info["CFBundleExecutable"] = "Lindevaart-nieuw"
        with open(info_path, "wb") as f:
            plistlib.dump(info, f)
        archive = os.path.join(self.work, "package.tar.gz")
        subprocess.run(["tar", "-czf", archive, "-C", os.path.dirname(source),
                        os.path.basename(source)], check=True)
        subprocess.run(["minisign", "-S", "-s", os.path.join(KEY_DIR, "update.key"), "-m", archive,
                        "-x", archive + ".minisig"], check=True, stdout=subprocess.DEVNULL)
        with open(archive, "rb") as f:
            data = f.read()
        with open(archive + ".minisig", "rb") as f:
            signature = base64.b64encode(f.read()).decode()
        return data, signature

    def serve(self, manifest=None, package=None):
        pages = {"/new": PAGE}
        if manifest is not None:
            pages["/downloads/latest.json"] = ("application/json", json.dumps(manifest).encode())
        if package is not None:
            pages["/downloads/package.tar.gz"] = ("application/gzip", package)
        site = harness.Site(pages)
        self.addCleanup(site.close)
        return site

    @staticmethod
    def manifest(version, signature="c2ln"):
        return {"version": version, "notes": "Nieuwe versie",
                "platforms": {"darwin-aarch64-app": {
                    "url": "https://localhost:8443/downloads/package.tar.gz",
                    "signature": signature}}}

    def start(self, bundle):
        env = self.home.environment()
        env["TMPDIR"] = self.tmp
        app = harness.Process([os.path.join(bundle, "Contents", "MacOS", "Lindevaart")], env=env)
        self.addCleanup(app.stop)
        try:
            harness.main_window(app)
        except AssertionError:
            app.stop()
            raise
        return app, harness.accessible_application("Lindevaart")

    def expect_final_state(self, accessible, expected):
        """Waits until the item shows `expected` (label, enabled): the label
        and the enabled flag change one after the other."""
        seen = []

        def reached():
            seen.append(item_state(accessible))
            return seen[-1] == expected
        try:
            harness.wait_until(reached, what="the update item's final state")
        except AssertionError:
            self.fail("the update item shows %r, not %r" % (seen[-1], expected))

    def barrier(self, app, accessible):
        """Returns once the application has handled every menu action sent
        before: the About panel, asked for last through the same path, has
        opened (and is closed again)."""
        def about_windows():
            return [w for w in harness.toplevel_windows(app.pid)
                    if harness.window_name(w).startswith("About")]
        click(about_item(accessible))
        panel = harness.wait_until(about_windows, what="the About panel")
        harness.key(panel[0], "Escape")
        harness.wait_until(lambda: not about_windows(), what="the About panel to close")

    @staticmethod
    def end_all(executable):
        """Ends the processes of `executable` (each leads a session of its
        own) and waits until they are gone."""
        for pid in processes_running(executable):
            try:
                os.killpg(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        harness.wait_until(lambda: not processes_running(executable),
                           what="the relaunched application to end")

    # ---------------------------------------------------------------- labels

    def test_check_failed_up_to_date_and_download_failed(self):
        bundle = self.installed_copy(self.work)
        cases = [
            (None, ("Controle op updates mislukt", False)),          # 404
            (self.manifest("0.1.1"), ("Lindevaart is up-to-date", False)),
            (self.manifest("0.2.0", base64.b64encode(b"not a minisign file").decode()),
             ("Update downloaden mislukt", False)),
        ]
        for manifest, expected in cases:
            with self.subTest(manifest=manifest):
                site = self.serve(manifest, package=b"not a package")
                app = None
                try:
                    app, accessible = self.start(bundle)
                    self.expect_final_state(accessible, expected)
                    harness.wait_until(lambda: "/downloads/latest.json" in site.paths(),
                                       what="the manifest request")
                finally:
                    # A failed case leaves neither the guard's socket nor the
                    # ports taken for the next one.
                    if app is not None:
                        app.stop()
                    site.close()
        self.assertEqual(os.listdir(self.tmp), [])

    # ---------------------------------------------------------------- install

    def test_click_installs_the_new_bundle_and_relaunches_it(self):
        package, signature = self.package()
        self.serve(self.manifest("v0.2.0", signature), package)
        bundle = self.installed_copy(self.work)
        app, accessible = self.start(bundle)
        self.expect_final_state(accessible, ("Herstart om bij te werken naar v0.2.0", True))

        new_executable = os.path.join(bundle, "Contents", "MacOS", "Lindevaart-nieuw")
        click(update_item(accessible))
        self.assertEqual(app.wait(), 0, app.stderr())
        relaunched = harness.wait_until(lambda: processes_running(new_executable),
                                        what="the relaunched new executable")
        self.addCleanup(self.end_all, new_executable)
        # The new bundle sits at the old path, under the old name.
        self.assertFalse(os.path.exists(os.path.join(bundle, "Contents", "MacOS", "Lindevaart")))
        with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
            self.assertEqual(plistlib.load(f)["CFBundleExecutable"], "Lindevaart-nieuw")
        self.assertEqual(sorted(os.listdir(os.path.dirname(bundle))), ["Lindevaart.app"])
        # Both temporary folders are gone.
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("zelto_")], [])
        # The relaunched process runs with the same (no) arguments and shows
        # its own window.
        with open("/proc/%d/cmdline" % relaunched[0], "rb") as f:
            self.assertEqual(f.read().split(b"\0")[1:], [b""])
        harness.wait_until(lambda: harness.toplevel_windows(relaunched[0]),
                           what="the relaunched application's window")
        self.end_all(new_executable)

    def test_failed_install_keeps_the_item_and_a_second_click_does_nothing(self):
        package, signature = self.package()
        self.serve(self.manifest("0.2.0", signature), package)
        # On another volume than the temporary directory, moving the bundle
        # aside fails: the install fails and changes nothing.
        volume = tempfile.mkdtemp(prefix="lindevaart-update-e2e-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, volume, True)
        if os.stat(volume).st_dev == os.stat(self.tmp).st_dev:
            self.skipTest("no second volume")
        bundle = self.installed_copy(volume)
        app, accessible = self.start(bundle)
        ready = ("Herstart om bij te werken naar v0.2.0", True)
        self.expect_final_state(accessible, ready)

        watch = FolderWatch(self.tmp)
        self.addCleanup(watch.close)
        click(update_item(accessible))
        # The install ran (both temporary folders made and removed) and failed.
        harness.wait_until(lambda: len([e for e in watch.read() if e[0] == "deleted"]) >= 2,
                           what="the install's temporary folders to go")
        self.barrier(app, accessible)
        events = list(watch.read())
        created = [name for kind, name in events if kind == "created"]
        # mkdtemp's six random characters after each prefix.
        self.assertEqual(sorted(n[:-6] for n in created), ["zelto_current_app", "zelto_updated_app"])
        self.assertEqual(sorted(name for kind, name in events if kind == "deleted"), sorted(created))
        self.assertIsNone(app.proc.poll())
        self.assertEqual(item_state(accessible), ready)
        self.assertTrue(os.path.exists(os.path.join(bundle, "Contents", "MacOS", "Lindevaart")))

        # The slot is empty now: the second click starts no install.
        click(update_item(accessible))
        self.barrier(app, accessible)
        self.assertEqual(watch.read(), events)
        self.assertIsNone(app.proc.poll())
        self.assertEqual(item_state(accessible), ready)


if __name__ == "__main__":
    BUNDLE, KEY_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
