"""The agent browser in the real program, against loopback sites that the test serves: a tab view
lies exactly over the panel's rectangle in `main`, new-window links load in the same tab,
window.open() loads in the same tab through the address policy, downloads write nothing, agent
pages have no bridge and no capture device, browser data goes to "agent-browser" in the
data folder, and the separate agent window (child views switched off) hands control back to the
agent when it is closed."""

import json
import os
import sys
import tempfile
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from qelt_host import Program, decode_png, holds

# The fixture page: magenta to its edges, with blocks of other colours inside, a new-window link,
# two kinds of download, and a cookie and site storage of its own.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Фикстура агента</title>
<style>html,body{margin:0;height:100%;background:#ff00ff}
.b{position:absolute;width:60px;height:60px} a{display:block;font:16px sans-serif}</style></head>
<body><div class="b" style="left:40px;top:60px;background:#00c000"></div>
<div class="b" style="left:140px;top:60px;background:#0000e0"></div>
<a id="blank" href="/second.html" target="_blank">второе окно</a>
<a id="dl" href="/file.bin" download>файл</a>
<a id="att" href="/attachment">вложение</a>
<button id="open" onclick="window.open('/second.html')">открыть</button>
<button id="open-local" onclick="window.open(location.protocol + '//app.localhost:' + location.port + '/local.html')">локальный</button>
<button id="open-data" onclick="window.open('data:text/html,<title>data</title>')">данные</button>
<script>document.cookie = "agent=1; max-age=3600; path=/"; localStorage.setItem("agent", "1");</script>
</body></html>"""
SECOND = """<!doctype html><html><head><meta charset="utf-8"><title>Второе</title></head>
<body style="background:#ffff00">second</body></html>"""

CALL = """
try { return { ok: true, value: await window.__qeltHost.invoke(%r, %s) }; }
catch (e) { return { ok: false, error: String(e) }; }
"""

PANEL = {"x": 120, "y": 90, "width": 480, "height": 360}
MAGENTA = (255, 0, 255)


class Fixture(BaseHTTPRequestHandler):
    served = []  # the paths asked for, in order

    def do_GET(self):
        Fixture.served.append(self.path)
        if self.path in ("/", "/index.html"):
            self.send(PAGE.encode(), "text/html; charset=utf-8")
        elif self.path == "/second.html":
            self.send(SECOND.encode(), "text/html; charset=utf-8")
        elif self.path == "/file.bin":
            self.send(b"\0\1\2binary" * 100, "application/octet-stream")
        elif self.path == "/attachment":
            self.send(b"attached", "text/plain", {"Content-Disposition": 'attachment; filename="attached.txt"'})
        else:
            self.send_error(404)

    def send(self, body, kind, headers=None):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a refused download stops reading

    def log_message(self, *args):
        pass


def serve():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Fixture)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def pixel(image, x, y):
    width, _, _, rgba = image
    i = (y * width + x) * 4
    return tuple(rgba[i:i + 3])


class AgentBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = serve()
        cls.port = cls.server.server_address[1]
        cls.app = Program()
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.server.shutdown()
        cls.server.server_close()

    def call(self, name, args=None):
        return self.app.eval("main", CALL % (name, json.dumps(args or {}, ensure_ascii=False)))

    def agent_events(self):
        """What the main window's page received; no agent view receives anything."""
        events = [e for e in self.app.request("events") if e["event"] == "agent-browser"]
        self.assertFalse([e for e in events if e["label"].startswith("agent-")])
        return [e for e in events if e["label"] == "main"]

    def tab_url(self, label="agent-tab-1"):
        return self.app.eval(label, "return location.href")

    def snapshot(self, label):
        path = os.path.join(self.app.root, f"{label}.png")
        self.app.request("snapshot", label=label, path=path)
        with open(path, "rb") as f:
            width, height, _, rgba = decode_png(f.read())
        return width, height, None, rgba

    def test_1_open_lays_the_tab_exactly_over_the_panel(self):
        self.assertEqual(self.call("agent_browser_panel", {**PANEL, "visible": True}), {"ok": True, "value": None})
        before = len(self.agent_events())
        opened = self.call("agent_browser_open", {"url": f"http://localhost:{self.port}"})
        self.assertEqual(opened, {"ok": True, "value": {"url": f"http://localhost:{self.port}/", "readOnly": False}})
        # The opening itself: "tabs", then "open" with nothing else, only to the program's pages.
        events = self.agent_events()[before:]
        self.assertEqual([e["payload"]["kind"] for e in events[:2]], ["tabs", "open"])
        self.assertEqual(events[1]["payload"], {"kind": "open"})
        self.assertEqual(events[0]["payload"]["tabs"][0]["id"], "agent-tab-1")
        self.app.wait_for(lambda: any(e["payload"] == {"kind": "load", "tab": "agent-tab-1",
                                                       "url": f"http://localhost:{self.port}/"}
                                      for e in self.agent_events()), what="the load notice")
        self.app.wait_for(lambda: self.app.eval("agent-tab-1", "return document.readyState") == "complete",
                          what="the fixture page")
        # The tab's page reaches the screen a frame after its load.
        x, y, w, h = PANEL["x"], PANEL["y"], PANEL["width"], PANEL["height"]
        image = self.app.wait_for(lambda: (lambda i: i if pixel(i, x, y) == MAGENTA else None)(
            self.snapshot("main")), timeout=10, what="the tab's page on screen")
        width, height = image[0], image[1]
        self.assertGreater(width, PANEL["x"] + PANEL["width"] + 4)
        colours = {pixel(image, x, y) for x in range(0, width, 16) for y in range(0, height, 16)}
        self.assertGreater(len(colours), 2, "the window is one flat colour")
        # The tab's page fills the panel to its edges, and nothing beyond them.
        for inside in [(x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1), (x + w // 2, y + h - 2)]:
            self.assertEqual(pixel(image, *inside), MAGENTA, inside)
        for outside in [(x - 1, y + h // 2), (x + w, y + h // 2), (x + w // 2, y - 1), (x + w // 2, y + h)]:
            self.assertNotEqual(pixel(image, *outside), MAGENTA, outside)
        self.assertEqual(pixel(image, x + 40 + 30, y + 60 + 30), (0, 192, 0))

    def test_2_agent_pages_have_no_bridge(self):
        self.assertEqual(self.app.eval("agent-tab-1", "return typeof window.__qeltHost"), "undefined")
        self.assertEqual(self.app.eval("agent-tab-1", "return !!(window.webkit && window.webkit.messageHandlers"
                                                      " && window.webkit.messageHandlers.qelt)"), False)

    def test_3_a_blank_target_link_loads_in_the_same_tab(self):
        windows = [w["label"] for w in self.app.request("windows")]
        self.app.eval("agent-tab-1", "document.getElementById('blank').click(); return null")
        self.app.wait_for(lambda: self.tab_url().endswith("/second.html"), what="the link in the same tab")
        self.assertEqual([w["label"] for w in self.app.request("windows")], windows)
        state = self.call("agent_browser_tab", {"op": "list"})["value"]
        self.assertEqual([t["id"] for t in state["tabs"]], ["agent-tab-1"])
        self.app.wait_for(lambda: self.call("agent_browser_tab", {"op": "list"})["value"]["tabs"][0]["title"]
                          == "Второе", what="the new title")

    def test_3b_window_open_loads_in_the_same_tab_through_the_address_policy(self):
        root = f"http://127.0.0.1:{self.port}/"
        self.call("agent_browser_go", {"url": root})
        self.app.wait_for(lambda: self.tab_url() == root
                          and self.app.eval("agent-tab-1", "return document.readyState") == "complete",
                          what="the fixture page")
        windows = [w["label"] for w in self.app.request("windows")]
        Fixture.served.clear()
        # A local host of the program, a data document and a blob of the program's origins (in a new
        # window or in the tab itself) are refused: the page stays.
        self.app.eval("agent-tab-1", "document.getElementById('open-local').click(); "
                                     "document.getElementById('open-data').click(); "
                                     "const own = 'blob:' + location.protocol + '//app.localhost:' + location.port;"
                                     "window.open(own + '/1d2e'); location.href = own + '/3f4a'; return null")
        holds(lambda: self.tab_url() == root, 1.5, what="the page to stay")
        self.assertNotIn("/local.html", Fixture.served)
        self.app.eval("agent-tab-1", "document.getElementById('open').click(); return null")
        self.app.wait_for(lambda: self.tab_url() == root + "second.html", what="window.open in the same tab")
        self.assertEqual([w["label"] for w in self.app.request("windows")], windows)
        self.assertEqual([t["id"] for t in self.call("agent_browser_tab", {"op": "list"})["value"]["tabs"]],
                         ["agent-tab-1"])
        self.assertEqual([p for p in Fixture.served if p != "/favicon.ico"], ["/second.html"], "loaded once, nothing else")

    def test_3c_agent_pages_get_no_microphone_camera_or_screen(self):
        asked = self.app.eval("agent-tab-1", """
            const out = {};
            for (const [name, ask] of [["audio", { audio: true }], ["video", { video: true }]]) {
              try { await navigator.mediaDevices.getUserMedia(ask); out[name] = "granted"; }
              catch (e) { out[name] = "refused"; }
            }
            try { await navigator.mediaDevices.getDisplayMedia({ video: true }); out.screen = "granted"; }
            catch (e) { out.screen = "refused"; }
            return out;""")
        self.assertEqual(asked, {"audio": "refused", "video": "refused", "screen": "refused"})

    def test_4_downloads_write_nothing(self):
        self.call("agent_browser_go", {"url": f"http://127.0.0.1:{self.port}/"})
        self.app.wait_for(lambda: self.tab_url() == f"http://127.0.0.1:{self.port}/"
                          and self.app.eval("agent-tab-1", "return document.readyState") == "complete",
                          what="the fixture page")
        Fixture.served.clear()
        self.app.eval("agent-tab-1", "document.getElementById('dl').click(); return null")
        self.app.eval("agent-tab-1", "document.getElementById('att').click(); return null")
        self.app.wait_for(lambda: {"/file.bin", "/attachment"} <= set(Fixture.served), what="both downloads served")

        def nothing_written():
            written = [name for _, _, files in os.walk(self.app.root) for name in files
                       if name.startswith(("file.bin", "attached"))]
            return written == [] and self.tab_url() == f"http://127.0.0.1:{self.port}/"
        # Once both replies are out, the tab stays on its page and no file appears.
        holds(nothing_written, 1.0, what="no download written, the page kept")

    def test_5_browser_data_goes_to_its_own_folder(self):
        folder = os.path.join(self.app.root, "data", "ai.qelt.desktop", "agent-browser")
        self.app.wait_for(lambda: os.path.isdir(folder) and any(files for _, _, files in os.walk(folder)),
                          what="browser data under agent-browser")
        self.assertTrue(os.path.exists(os.path.join(folder, "cookies.sqlite")))

    def test_6_the_tabs_move_to_the_window_that_shows_the_panel(self):
        self.app.eval("agent-tab-1", "window.__kept = 'same page'; return null")
        self.assertTrue(self.call("open_chat_window", {"chatId": "move"})["ok"])
        self.app.wait_loaded("chat-move")
        rect = {"x": 40, "y": 50, "width": 300, "height": 200}
        moved = self.app.eval("chat-move", CALL % ("agent_browser_panel", json.dumps({**rect, "visible": True})))
        self.assertEqual(moved, {"ok": True, "value": None})
        self.assertEqual(self.app.eval("agent-tab-1", "return window.__kept"), "same page")
        image = self.app.wait_for(lambda: (lambda i: i if pixel(i, 45, 55) == MAGENTA else None)(
            self.snapshot("chat-move")), timeout=10, what="the tab over the chat window's panel")
        self.assertEqual(pixel(image, 40 + 299, 50 + 199), MAGENTA)
        self.assertNotEqual(pixel(image, 40 + 300, 50 + 100), MAGENTA)
        self.assertNotEqual(pixel(self.snapshot("main"), PANEL["x"] + 5, PANEL["y"] + 5), MAGENTA)
        # Back to the main window for the tests that follow.
        self.assertTrue(self.call("agent_browser_panel", {**PANEL, "visible": True})["ok"])

    def test_7_a_new_tab_hides_the_first(self):
        self.assertTrue(self.call("agent_browser_open", {"url": f"http://127.0.0.1:{self.port}/second.html",
                                                         "newTab": True})["ok"])
        self.app.wait_for(lambda: self.app.eval("agent-tab-2", "return document.readyState") == "complete",
                          what="the second tab")
        self.app.wait_for(lambda: pixel(self.snapshot("main"), PANEL["x"] + 5, PANEL["y"] + 5) == (255, 255, 0),
                          timeout=10, what="the second tab over the first")
        self.assertEqual(self.call("agent_browser_close")["ok"], True)
        self.app.wait_for(lambda: self.call("agent_browser_tab", {"op": "list"})["value"]["tabs"] == [],
                          what="no tabs")


class AgentWindow(unittest.TestCase):
    """Without child views the agent browser runs in its own window."""

    @classmethod
    def setUpClass(cls):
        cls.server = serve()
        cls.port = cls.server.server_address[1]
        cls.app = Program(env={"QELT_TEST_NO_CHILD_VIEWS": "1"})
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.server.shutdown()
        cls.server.server_close()

    def call(self, name, args=None):
        return self.app.eval("main", CALL % (name, json.dumps(args or {}, ensure_ascii=False)))

    def test_closing_the_window_under_human_control_hands_it_back(self):
        opened = self.call("agent_browser_open", {"url": f"http://127.0.0.1:{self.port}/"})
        self.assertTrue(opened["ok"], opened)
        self.assertIn("[agent-browser] дочерний WebView не создался (child views are switched off for this test)"
                      " - отдельное окно", self.app.stderr())
        window = self.app.wait_for(lambda: next((w for w in self.app.request("windows")
                                                 if w["label"] == "agent-browser" and w["visible"]), None),
                                   what="the agent window")
        self.assertEqual(window["title"], "Квелт - браузер агента")
        self.app.wait_for(lambda: self.app.eval("agent-browser", "return document.readyState") == "complete",
                          what="the page in the agent window")
        self.assertEqual(self.app.eval("agent-browser", "return typeof window.__qeltHost"), "undefined")
        # The page shows once it has been painted.
        image = self.app.wait_for(lambda: (lambda i: i if pixel(i, 10, 10) == MAGENTA else None)(self.snapshot()),
                                  timeout=10, what="the page painted in the agent window")
        self.assertGreater(len({pixel(image, x, y) for x in range(0, image[0], 16) for y in range(0, image[1], 16)}), 1)

        self.assertTrue(self.call("agent_browser_human", {"on": True})["ok"])
        titles = {w["label"]: w["title"] for w in self.app.request("windows")}
        self.assertEqual(titles["agent-browser"], "Квелт - браузер: управляете вы")
        def main_events():
            return [e["payload"] for e in self.app.request("events")
                    if e["event"] == "agent-browser" and e["label"] == "main"]

        before = len(main_events())
        self.app.request("window_close", label="agent-browser")

        def after():
            events = main_events()[before:]
            return events if len(events) >= 2 else None

        events = self.app.wait_for(after, what="closed and tabs")
        self.assertEqual(events[0], {"kind": "closed"})
        self.assertEqual(events[1]["kind"], "tabs")
        self.assertFalse(events[1]["human"])
        self.assertNotIn("agent-browser", [w["label"] for w in self.app.request("windows")])

    def snapshot(self):
        path = os.path.join(self.app.root, "agent-window.png")
        self.app.request("snapshot", label="agent-browser", path=path)
        with open(path, "rb") as f:
            return decode_png(f.read())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
