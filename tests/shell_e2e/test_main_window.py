"""The real application under X: its window, its menu bar and quitting."""
import os
import subprocess
import sys
import unittest

import harness

APP = None  # set from the command line
SINGLE_INSTANCE_SOCKET = "/tmp/nl_lindevaart_app_si.sock"

SIZE_PAGE = harness.page(
    "<h1>Venster</h1>",
    """
    function size(kind) { report(kind, {w: innerWidth, h: innerHeight}); }
    size('size');
    addEventListener('resize', () => size('resize-' + innerWidth + 'x' + innerHeight));
    """)

MENU_BAR = [
    ("Lindevaart", [("About Lindevaart", True), ("-", True),
                    ("Zoeken naar updates\u2026", False), ("-", True),
                    ("Services", True), ("-", True), ("Hide Lindevaart", True),
                    ("Hide Others", True), ("Show All", True), ("-", True),
                    ("Quit Lindevaart", True)]),
    ("Wijzig", [("Undo", True), ("Redo", True), ("-", True), ("Cut", True), ("Copy", True),
                ("Paste", True), ("Select All", True)]),
    ("Venster", [("Minimize", True), ("Zoom", True), ("Toggle Full Screen", True), ("-", True),
                 ("Close Window", True)]),
]


class Session(unittest.TestCase):
    window_manager = False
    pages = {"/new": SIZE_PAGE}

    def setUp(self):
        # The update manifest answers "no update" (204) once the test lets it.
        self.site = harness.Site(dict(self.pages, **{"/downloads/latest.json": (None, b"")}),
                                 held=["/downloads/latest.json"])
        self.addCleanup(self.site.close)
        self.home = harness.Home()
        self.addCleanup(self.home.remove)
        if self.window_manager:
            wm = harness.start_window_manager()
            self.addCleanup(wm.stop)
        self.app = harness.Process([APP], env=self.home.environment())
        self.addCleanup(self.app.stop)
        self.window = harness.main_window(self.app)
        self.assertTrue(os.path.exists(SINGLE_INSTANCE_SOCKET))

    def expect_clean_exit(self):
        self.assertEqual(self.app.wait(), 0, self.app.stderr())
        # The exit handling ran: "single-instance" removed its socket.
        self.assertFalse(os.path.exists(SINGLE_INSTANCE_SOCKET))


class MainWindowTest(Session):
    def test_window_page_menu_bar_and_quit_shortcut(self):
        # The page of the configured production host is requested.
        harness.wait_until(lambda: "/new" in self.site.paths(), what="GET /new")
        self.assertIn(("GET", "/new", 8443), self.site.requests)

        self.assertEqual(len(harness.toplevel_windows(self.app.pid)), 1)
        self.assertEqual(harness.window_name(self.window), "Lindevaart")
        # The content area is what the page sees as its viewport.
        size = self.site.report("size")
        self.assertEqual((int(size["w"]), int(size["h"])), (1280, 832))
        width, height = harness.window_geometry(self.window)
        self.assertEqual(width, 1280)
        menu_bar_height = height - 832
        self.assertGreater(menu_bar_height, 0)
        # The lower bounds, as the window system is told them (the menu bar
        # sits above the content area).
        self.assertEqual(harness.min_size_hint(self.window), (420, 600 + menu_bar_height))

        # The menu bar, read from the running application's widgets, while
        # the start-up update check waits for its manifest.
        app = harness.accessible_application("Lindevaart")
        outline = harness.wait_until(
            lambda: (lambda o: o if o and o[0][0] == "Lindevaart" else None)(
                harness.menu_bar_outline(app)), what="the application's menu bar")
        self.assertEqual(outline, MENU_BAR)

        # The start-up update check asks the same host for its manifest; once
        # it has its answer (no update) the item says so, still greyed out.
        harness.wait_until(lambda: "/downloads/latest.json" in self.site.paths(),
                           what="the update check")
        self.site.release("/downloads/latest.json")
        harness.wait_until(lambda: harness.menu_bar_outline(app)[0][1][2] ==
                           ("Lindevaart is up-to-date", False), what="the item's new label")

        harness.key(self.window, "ctrl+q")
        self.expect_clean_exit()


class UserResizeAndCloseTest(Session):
    window_manager = True

    def test_content_stays_at_least_420_by_600_and_closing_quits(self):
        first = self.site.report("size")
        self.assertEqual((int(first["w"]), int(first["h"])), (1280, 832))
        menu_bar_height = harness.window_geometry(self.window)[1] - 832
        # Resize requests handled by the window manager as a user's drag would
        # be: far below the bounds, then larger than at the start (no upper
        # bound).
        subprocess.run(["xdotool", "windowsize", str(self.window), "200", "200"], check=True)
        self.site.report("resize-420x600")
        subprocess.run(["xdotool", "windowsize", str(self.window), "1600", "1100"], check=True)
        self.site.report("resize-1600x" + str(1100 - menu_bar_height))
        # Closing the window through the window manager (Alt+F4) ends the
        # application.
        harness.key(self.window, "alt+F4")
        self.expect_clean_exit()


EDIT_PAGE = harness.page(
    "<input id='bron' value='Kopieer mij'><input id='doel'>",
    """
    const bron = document.getElementById('bron'), doel = document.getElementById('doel');
    doel.addEventListener('focus', () => report('focus-doel'));
    doel.addEventListener('input', () => report('input-doel', {value: doel.value}));
    bron.focus();
    report('ready');
    """)


class EditAndAboutItemsTest(Session):
    pages = {"/new": EDIT_PAGE}

    def test_edit_items_act_on_the_pages_focused_field_and_about_opens_its_panel(self):
        import pyatspi
        self.site.report("ready")
        app = harness.accessible_application("Lindevaart")
        harness.wait_until(lambda: harness.menu_bar_outline(app), what="the menu bar")
        harness.choose_menu_item(app, "Wijzig", "Select All")
        harness.choose_menu_item(app, "Wijzig", "Copy")
        harness.wait_until(lambda: harness.clipboard_text() == "Kopieer mij", what="the copy")
        harness.key(self.window, "Tab")
        self.site.report("focus-doel")
        harness.choose_menu_item(app, "Wijzig", "Paste")
        self.assertEqual(self.site.report("input-doel")["value"], "Kopieer mij")

        harness.choose_menu_item(app, "Lindevaart", "About Lindevaart")
        harness.wait_until(
            lambda: [d for d in harness.find_all(app, pyatspi.ROLE_DIALOG)
                     if "Lindevaart" in (d.name or "")], what="the About panel")
        harness.key(self.window, "ctrl+q")
        self.expect_clean_exit()


def instance_listening():
    """Whether a running instance takes hand-overs (a stale socket file of an
    ended one does not count)."""
    import socket
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(SINGLE_INSTANCE_SOCKET)
        return True
    except OSError:
        return False
    finally:
        probe.close()


class StartupFailureTest(unittest.TestCase):
    def test_without_a_display_the_build_fails_with_101_and_one_line(self):
        if instance_listening():
            # Another instance runs on this machine: this launch would hand
            # over to it (status 0) before it ever needs a display.
            self.skipTest("an instance of the application is running")
        home = harness.Home()
        self.addCleanup(home.remove)
        env = home.environment()
        env["DISPLAY"] = ":4095"  # no server there
        env.pop("WAYLAND_DISPLAY", None)
        ended = subprocess.run([APP], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(ended.returncode, 101)
        self.assertTrue(ended.stderr.startswith("error while running zelto application: "),
                        ended.stderr)
        self.assertEqual(ended.stderr.count("\n"), 1, ended.stderr)
        self.assertTrue(ended.stderr.endswith("\n"))


def main():
    global APP
    APP = sys.argv.pop(1)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
