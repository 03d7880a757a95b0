"""The main window shows the embedded index page under the content-security policy."""

import sys
import unittest

from desktop_helper import tray_activate
from qelt_host import Program, SharedProgram


class MainWindow(SharedProgram):
    def test_title_and_window_list(self):
        self.assertEqual(self.app.eval("main", "return document.title"), "Квелт")
        windows = self.app.request("windows")
        self.assertEqual(
            windows,
            [
                {"label": "main", "url": "qelt-app://localhost/index.html", "title": "Квелт", "visible": True},
                {"label": "quick", "url": "qelt-app://localhost/quick.html", "title": "Квелт - быстрый вопрос", "visible": False},
                {
                    "label": "dictate",
                    "url": "qelt-app://localhost/quick.html?mode=dictate",
                    "title": "Квелт - диктовка",
                    "visible": False,
                },
            ],
        )
        self.assertEqual(self.app.eval("main", "return document.documentElement.lang"), "ru")
        state = self.app.request("state", label="main")
        self.assertTrue(state["visible"] and not state["minimized"], state)
        self.assertGreater(state["nativeId"], 0)
        self.assertGreaterEqual(state["innerWidth"], 400)

    def test_page_responses_carry_the_policy(self):
        headers = self.app.eval(
            "main",
            """
            const page = await fetch("qelt-app://localhost/index.html");
            const missing = await fetch("qelt-app://localhost/INDEX.html");
            return {
              status: page.status,
              type: page.headers.get("content-type"),
              csp: page.headers.get("content-security-policy"),
              missing: missing.status,
              missingCsp: missing.headers.get("content-security-policy"),
            };
            """,
        )
        self.assertEqual(headers["status"], 200)
        self.assertTrue(headers["type"].startswith("text/html"), headers["type"])
        self.assertEqual(headers["missing"], 404)
        for policy in (headers["csp"], headers["missingCsp"]):
            self.assertIn("object-src 'none'", policy)
            self.assertIn("script-src 'self' 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval' blob: https://", policy)
            self.assertIn("worker-src 'self' blob:", policy)

    def test_the_policy_is_enforced(self):
        # worker-src has no https: a worker from an https address is refused, one from a blob runs.
        outcome = self.app.eval(
            "main",
            """
            const violations = [];
            document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
            let remote = "created";
            try { new Worker("https://example.com/worker.js"); } catch (e) { remote = e.name; }
            const blob = new Blob(["postMessage(6 * 7)"], { type: "text/javascript" });
            const local = await new Promise((resolve) => {
              const w = new Worker(URL.createObjectURL(blob));
              w.onmessage = (e) => resolve(e.data);
              w.onerror = () => resolve("error");
            });
            await new Promise((r) => setTimeout(r, 100));
            return { remote, local, violations };
            """,
        )
        self.assertEqual(outcome["local"], 42)
        self.assertTrue(outcome["remote"] != "created" or "worker-src" in outcome["violations"], outcome)


class HiddenStart(unittest.TestCase):
    def test_hidden_starts_with_the_main_window_loaded_but_not_shown(self):
        with Program("--hidden") as app:
            app.wait_loaded()
            self.assertEqual(app.eval("main", "return document.title"), "Квелт")
            self.assertFalse(app.request("windows")[0]["visible"])


LOAD_TIMES = "return [performance.timing.navigationStart, performance.timing.loadEventEnd]"


class PopupPages(unittest.TestCase):
    """The quick popup and the pill share the main page's web process: their pages start after the
    main page has loaded, unless one is asked for first."""

    def test_popups_start_once_the_main_page_has_loaded(self):
        with Program() as app:
            for label in ("main", "quick", "dictate"):
                app.wait_loaded(label)
            _, main_loaded = app.wait_for(lambda: (t := app.eval("main", LOAD_TIMES))[1] and t, what="main's load")
            for label in ("quick", "dictate"):
                started, _ = app.eval(label, LOAD_TIMES)
                self.assertGreaterEqual(started, main_loaded, label)

    def test_a_popup_shown_before_the_main_page_has_loaded_loads_at_once(self):
        with Program() as app:
            tray_activate(app, "quick")
            app.wait_loaded("quick")
            self.assertTrue(app.request("state", label="quick")["visible"])
            self.assertEqual(app.eval("quick", "return document.title"), "Быстрый вопрос")
            _, main_loaded = app.wait_for(lambda: (t := app.eval("main", LOAD_TIMES))[1] and t, what="main's load")
            started, _ = app.eval("quick", LOAD_TIMES)
            self.assertLess(started, main_loaded)
            # The pill still waited for the main page.
            app.wait_loaded("dictate")
            self.assertGreaterEqual(app.eval("dictate", LOAD_TIMES)[0], main_loaded)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
