"""What the main window does with the page's own requests, in the real engine:
downloads, new windows, navigation, file inputs and media capture."""
import os
import subprocess
import sys
import tempfile
import unittest

import harness

APP = HOST = None  # set from the command line

# Runs once on load: a window.open, a "_blank" link and a `download` link, then
# a round trip, then a navigation to another origin.
REQUESTS_PAGE = harness.page(
    "<h1>Verzoeken</h1><input id='bestand' type='file' multiple>",
    """
    const token = String(Math.random());
    (async () => {
      const opened = window.open('https://localhost:8443/opened-by-window-open');
      await report('window-open', {result: opened === null ? 'null' : 'window', token});
      const blank = document.createElement('a');
      blank.href = '/opened-by-blank-link';
      blank.target = '_blank';
      document.body.append(blank);
      blank.click();
      const download = document.createElement('a');
      download.href = '/file.bin';
      download.download = 'file.bin';
      document.body.append(download);
      download.click();
      await fetch('/round-trip');
      await report('after', {href: location.href, token});
    })();
    """)

ELSEWHERE_PAGE = harness.page("<h1>Elders</h1>", "report('elsewhere', {href: location.href});")

FILE_PAGE = harness.page(
    "<input id='meer' type='file' multiple style='position:absolute;left:0;top:0;width:400px;height:100px'>"
    "<input id='een' type='file' style='position:absolute;left:0;top:200px;width:400px;height:100px'>",
    """
    for (const input of document.querySelectorAll('input')) {
      input.addEventListener('change', () =>
        report('chosen-' + input.id, {names: [...input.files].map(f => f.name).join(',')}));
      input.addEventListener('cancel', () => report('cancel-' + input.id, {count: input.files.length}));
    }
    report('ready');
    """)

MEDIA_PAGE = harness.page(
    "<h1>Media</h1>",
    """
    navigator.mediaDevices.getUserMedia({audio: true, video: true})
      .then(stream => report('media', {result: 'granted',
                                        kinds: stream.getTracks().map(t => t.kind).sort().join(',')}))
      .catch(error => report('media', {result: error.name}));
    """)


class WebContentTest(unittest.TestCase):
    def start(self, argv, pages, window_manager=False):
        self.site = harness.Site(pages)
        self.addCleanup(self.site.close)
        self.home = harness.Home()
        self.addCleanup(self.home.remove)
        if window_manager:
            wm = harness.start_window_manager()
            self.addCleanup(wm.stop)
        self.app = harness.Process(argv, env=self.home.environment())
        self.addCleanup(self.app.stop)
        self.window = harness.main_window(self.app, what="the window")

    def quit(self):
        harness.key(self.window, "ctrl+q")
        self.assertEqual(self.app.wait(), 0, self.app.stderr())

    REQUESTS = {"/new": REQUESTS_PAGE, "/file.bin": ("application/octet-stream", b"x" * 4096),
                "/round-trip": ("text/plain", b"ok")}

    def test_downloads_and_new_windows_are_refused(self):
        self.start([APP], self.REQUESTS)
        opened = self.site.report("window-open")
        self.assertEqual(opened["result"], "null")
        # The page stays where it was: the same document reports again.
        after = self.site.report("after")
        self.assertEqual(after["href"], "https://localhost:8443/new")
        self.assertEqual(after["token"], opened["token"])
        self.assertEqual(len(harness.toplevel_windows(self.app.pid)), 1)
        self.quit()
        # No window was made for either request, nothing was saved.
        self.assertNotIn("/opened-by-window-open", self.site.paths())
        self.assertNotIn("/opened-by-blank-link", self.site.paths())
        self.assertEqual(self.home.files_outside_app_data(), [])

    def test_the_same_download_link_saves_a_file_where_downloads_are_allowed(self):
        # The control for the test above: the page's link does start a
        # download in this engine.
        self.start([HOST, "https://localhost:8443/new", "--allow-downloads"], self.REQUESTS)
        saved = harness.wait_until(lambda: [f for f in self.home.files_outside_app_data()
                                            if os.path.basename(f) == "file.bin"],
                                   what="the allowed download")
        self.assertEqual(os.path.dirname(saved[0]), self.home.downloads)

    def test_navigation_to_another_origin_is_allowed(self):
        page = harness.page("", "location.href = 'https://127.0.0.1:8444/elsewhere';")
        self.start([APP], {"/new": page, "/elsewhere": ELSEWHERE_PAGE})
        self.assertEqual(self.site.report("elsewhere")["href"], "https://127.0.0.1:8444/elsewhere")
        self.quit()

    def test_media_capture_is_granted_without_a_prompt(self):
        self.start([HOST, "https://localhost:8443/media"], {"/media": MEDIA_PAGE})
        self.assertEqual(self.site.report("media"), {"kind": "media", "result": "granted",
                                                     "kinds": "audio,video"})

    def test_a_refusing_policy_is_seen_by_the_page(self):
        # The same page when the policy refuses: the test tells both apart.
        self.start([HOST, "https://localhost:8443/media", "--refuse-media"], {"/media": MEDIA_PAGE})
        self.assertEqual(self.site.report("media")["result"], "NotAllowedError")

    def test_file_inputs_get_the_open_panel(self):
        import pyatspi
        self.start([APP], {"/new": FILE_PAGE}, window_manager=True)
        self.site.report("ready")
        app = harness.accessible_application("Lindevaart")

        def panel():
            return harness.find_role(app, pyatspi.ROLE_FILE_CHOOSER)

        def open_panel(y):
            subprocess.run(["xdotool", "mousemove", "--window", str(self.window), "200",
                            str(y + 60), "click", "1"], check=True)
            chooser = harness.wait_until(panel, what="the open panel")
            dialog = harness.wait_until(
                lambda: [w for w in harness.toplevel_windows(self.app.pid) if w != self.window],
                what="the panel's window")[0]
            return chooser, dialog

        def press(chooser, name):
            button = [b for b in harness.find_all(chooser, pyatspi.ROLE_PUSH_BUTTON)
                      if b.name == name][0]
            button.queryAction().doAction(0)

        # Both inputs get the system's open panel, shown over the window.
        for y in (0, 200):
            chooser, _ = open_panel(y)
            self.assertEqual(len(harness.toplevel_windows(self.app.pid)), 2)
            # Cancelling leaves the input empty: the page sees no change.
            press(chooser, "Cancel")
            harness.wait_until(lambda: not panel(), what="the panel to close")
        self.quit()
        kinds = [r["kind"] for r in self.site.reports]
        self.assertNotIn("chosen-meer", kinds)
        self.assertNotIn("chosen-een", kinds)


def main():
    global APP, HOST
    APP, HOST = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
