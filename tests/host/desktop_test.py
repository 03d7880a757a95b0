"""The program's own windows on a 1024x768 Xvfb screen: sizes, flags, the hidden start, the
remembered place of main, close requests, the navigation guards and the session token's files."""

import glob
import http.server
import json
import os
import socket
import stat
import sys
import tempfile
import threading
import unittest

import subprocess

from desktop_helper import Folders, map_state, tray_activate, xprop
from qelt_host import Program, SharedProgram


def visible(app, label):
    return app.request("state", label=label)["visible"]


def shown_or_focused(app, label):
    state = app.request("state", label=label)
    return state["visible"] or state["focused"]


class Windows(SharedProgram):
    def test_main_fills_nine_tenths_of_the_screen_with_its_title(self):
        app = self.app
        # The second fitting pass runs 400 ms after start; the size holds after it.
        app.wait_for(lambda: visible(app, "main"), what="main to show")
        state = app.wait_for(
            lambda: (s := app.request("state", label="main"))["innerWidth"] == 921 and s, what="main's size"
        )
        self.assertEqual((state["innerWidth"], state["innerHeight"]), (921, 691))
        self.assertEqual(app.request("windows")[0]["title"], "Квелт")
        self.assertIn('"Квелт"', xprop(state["nativeId"], "_NET_WM_NAME"))

    def test_quick_popup_is_720_wide_above_others_and_off_the_taskbar(self):
        app = self.app
        tray_activate(app, "quick")
        state = app.wait_for(lambda: (s := app.request("state", label="quick"))["visible"] and s, what="quick")
        self.assertEqual(state["innerWidth"], 720)
        flags = xprop(state["nativeId"], "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_ABOVE", flags)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", flags)
        # A close request only hides the popup: the tray brings it back.
        app.request("close", label="quick")
        # The focus leaves with the unmapping, a moment after the hide: the popup hides on focus loss.
        app.wait_for(lambda: not shown_or_focused(app, "quick"), what="quick to hide")
        tray_activate(app, "quick")
        app.wait_for(lambda: visible(app, "quick"), what="quick to show again")
        tray_activate(app, "quick")
        app.wait_for(lambda: not visible(app, "quick"), what="quick to hide again")

    def test_dictation_pill_does_not_take_the_focus(self):
        app = self.app
        tray_activate(app, "@left-click")
        app.wait_for(lambda: visible(app, "main"), what="main to show")
        subprocess.run(["xdotool", "keydown", "alt+shift+d"], check=True, timeout=10)
        try:
            state = app.wait_for(
                lambda: (s := app.request("state", label="dictate"))["visible"] and s, what="the pill to show"
            )
        finally:
            subprocess.run(["xdotool", "keyup", "alt+shift+d"], check=True, timeout=10)
        self.assertFalse(state["focused"])
        self.assertIn("Client accepts input or input focus: False", xprop(state["nativeId"], "WM_HINTS"))
        flags = xprop(state["nativeId"], "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_ABOVE", flags)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", flags)
        app.request("close", label="dictate")
        app.wait_for(lambda: not visible(app, "dictate"), what="the pill to hide")

    def test_closing_main_hides_it_and_the_program_keeps_running(self):
        app = self.app
        app.wait_for(lambda: visible(app, "main"), what="main to show")
        app.request("close", label="main")
        app.wait_for(lambda: not visible(app, "main"), what="main to hide")
        self.assertIsNone(app.process.poll())
        self.assertEqual(app.eval("main", "return 6 * 7"), 42)
        tray_activate(app, "@left-click")
        app.wait_for(lambda: visible(app, "main"), what="main to show again")


class HiddenStart(unittest.TestCase):
    def test_hidden_maps_no_window_and_a_plain_start_shows_main(self):
        with Program("--hidden") as app:
            app.wait_loaded()
            for label in ("main", "quick", "dictate"):
                state = app.request("state", label=label)
                self.assertFalse(state["visible"], label)
                # An unrealised window has no X window at all yet.
                if state["nativeId"]:
                    self.assertEqual(map_state(state["nativeId"]), "IsUnMapped", label)
        with Program() as app:
            app.wait_loaded()
            native = app.wait_for(
                lambda: (s := app.request("state", label="main"))["visible"] and s["nativeId"], what="main to show"
            )
            app.wait_for(lambda: map_state(native) == "IsViewable", what="main to be mapped")


class WindowStatePersistence(unittest.TestCase):
    def test_main_comes_back_to_its_place_and_the_popups_are_not_remembered(self):
        folders = Folders()
        self.addCleanup(folders.remove)
        with Program(env=folders.env()) as app:
            app.wait_loaded()
            app.wait_for(lambda: visible(app, "main"), what="main to show")
            tray_activate(app, "quick")  # a shown popup must still not be remembered
            app.wait_for(lambda: visible(app, "quick"), what="quick to show")
            app.request("move", label="main", x=37, y=41)
            app.wait_for(
                lambda: (s := app.request("state", label="main"))["x"] == 37 and s["y"] == 41, what="main to move"
            )
            tray_activate(app, "quit")
            self.assertEqual(app.process.wait(timeout=30), 0)
        with open(folders.path(".window-state.json"), encoding="utf-8") as f:
            saved = json.load(f)
        self.assertIn("main", saved)
        self.assertNotIn("quick", saved)
        self.assertNotIn("dictate", saved)

        with Program(env=folders.env()) as app:
            app.wait_loaded()
            state = app.wait_for(
                lambda: (s := app.request("state", label="main"))["visible"] and s, what="main to show"
            )
            self.assertEqual((state["x"], state["y"]), (37, 41))
            self.assertEqual((state["innerWidth"], state["innerHeight"]), (921, 691))
            self.assertFalse(visible(app, "quick"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NavigationGuards(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fd, cls.log = tempfile.mkstemp(prefix="qelt-opener-")
        os.close(fd)
        # Nothing listens on the port: a load that got through would fail, and nothing leaves
        # the machine.
        cls.site = f"https://localhost:{free_port()}/"
        cls.app = Program(env={"QELT_OPENER_LOG": cls.log, "QELT_SERVICE_ORIGIN": cls.site.rstrip("/")})
        cls.app.wait_loaded()
        cls.marks = 0

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        os.unlink(cls.log)

    def opened(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read().splitlines()

    def main_url(self):
        return self.app.request("windows")[0]["url"]

    def click(self, href):
        self.app.eval(
            "main",
            f"""
            const a = document.createElement("a");
            a.href = {json.dumps(href)};
            a.textContent = "link";
            document.body.appendChild(a);
            a.click();
            a.remove();
            return true;
            """,
        )

    def settle(self):
        """Clicks a marker link and waits for it: what came before it has reached the opener."""
        type(self).marks += 1
        mark = f"{self.site}mark-{self.marks}"
        self.click(mark)
        self.app.wait_for(lambda: mark in self.opened(), what="the marker link")
        return mark

    def test_a_link_to_the_service_reaches_the_opener_and_main_stays(self):
        before = len(self.opened())
        self.click(self.site + "pricing")
        self.app.wait_for(lambda: self.site + "pricing" in self.opened(), what="the link at the opener")
        self.assertEqual(self.opened()[before:], [self.site + "pricing"])
        self.assertEqual(self.main_url(), "qelt-app://localhost/index.html")

    def test_file_and_javascript_addresses_open_nothing(self):
        before = len(self.opened())
        self.click("file:///etc/hostname")
        self.click("javascript:void(0)")
        self.app.eval("main", 'location.href = "file:///etc/hostname"; return true')
        mark = self.settle()
        self.assertEqual(self.opened()[before:], [mark])
        self.assertEqual(self.main_url(), "qelt-app://localhost/index.html")
        self.assertTrue(self.app.eval("main", "return !!window.__qeltHost"))

    def test_the_page_leaving_for_an_outside_address_is_refused(self):
        before = len(self.opened())
        outside = "https://example.invalid/"
        self.app.eval("main", f"location.href = {json.dumps(outside)}; return true")
        self.app.wait_for(lambda: outside in self.opened(), what="the outside address at the opener")
        self.assertEqual(self.opened()[before:], [outside])
        self.assertEqual(self.main_url(), "qelt-app://localhost/index.html")
        self.assertTrue(self.app.eval("main", "return !!window.__qeltHost"))


    def test_a_frames_navigation_never_reaches_the_opener(self):
        before = len(self.opened())
        outside = "https://example.invalid/framed"
        # Made from a timer past the second for which a click's gesture carries over to timers:
        # nobody asked for this navigation.
        self.app.eval(
            "main",
            "setTimeout(() => { const f = document.createElement('iframe'); f.id = 'probe-frame';"
            f" f.src = {json.dumps(outside)}; document.body.appendChild(f); }}, 1500); return true",
        )
        self.app.wait_for(lambda: self.app.eval("main", "return !!document.getElementById('probe-frame')"), what="the frame")
        mark = self.settle()
        self.assertEqual(self.opened()[before:], [mark])
        self.assertEqual(self.main_url(), "qelt-app://localhost/index.html")
        self.app.eval("main", "document.getElementById('probe-frame').remove(); return true")

    def test_the_other_platforms_local_hosts_are_not_the_programs(self):
        # On Linux the program's pages are only on its page scheme: a server under these names
        # is someone else's, so main neither shows it nor hands it to the opener.
        requests = []

        class Record(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.end_headers()
                self.wfile.write(b"<title>outside</title>")

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Record)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        port = server.server_address[1]
        for host in ("app.localhost", "ipc.localhost", "asset.localhost"):
            with self.subTest(host=host):
                before = len(self.opened())
                self.app.eval("main", f"location.href = {json.dumps(f'http://{host}:{port}/')}; return true")
                mark = self.settle()
                self.assertEqual(self.opened()[before:], [mark])
                self.app.wait_for(
                    lambda: self.main_url() == "qelt-app://localhost/index.html", what="main's start page"
                )
                self.app.wait_loaded()
        self.assertEqual(requests, [])


class SessionToken(unittest.TestCase):
    def test_token_files_are_private_sealed_and_cleared(self):
        folders = Folders()
        self.addCleanup(folders.remove)
        folders.write("folders.json", [folders.root])
        with Program(env=folders.env()) as app:
            app.wait_loaded()
            invoke = "return await window.__qeltHost.invoke({}, {})"
            app.eval("main", invoke.format('"token_set"', '{token: "tok-123"}'))
            session = folders.path("session")
            mode = stat.S_IMODE(os.stat(session).st_mode)
            self.assertEqual(mode, 0o600)
            self.assertEqual(stat.S_IMODE(os.stat(folders.data).st_mode), 0o700)
            with open(session, "rb") as f:
                sealed = f.read()
            self.assertTrue(sealed)
            self.assertNotIn(b"tok-123", sealed)
            self.assertEqual(app.eval("main", invoke.format('"token_get"', "{}")), "tok-123")
            self.assertNotIn("tok-123", app.stderr())

            app.eval("main", invoke.format('"token_clear"', "{}"))
            self.assertEqual(os.path.getsize(session), 0)
            self.assertFalse(os.path.exists(folders.path("folders.json")))
            self.assertEqual(glob.glob(os.path.join(folders.data, "*.tmp")), [])
            self.assertIsNone(app.eval("main", invoke.format('"token_get"', "{}")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
