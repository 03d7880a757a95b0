"""The main window's shell in the real program against the stand-in: the login screen, then signed in
with a chat history, in the light and the dark theme. Each screen is photographed (the pictures go
to QELT_SHOT_DIR when it is set) and must not be one flat colour."""

import json
import os
import sys
import time
import unittest

from collections import Counter

from desktop_helper import tray_activate
from qelt_host import StandinProgram, decode_png, settle


class MainShell(StandinProgram):

    def page(self, script):
        return self.app.eval("main", script)

    def photograph(self, name):
        """Takes a picture of the main window; fails when it is one flat colour. Returns its figures."""
        path = os.path.join(self.shots, name + ".png")
        # Fades and transitions end first, so the picture shows the screen as it settles.
        settle(self.app, "main")
        self.app.request("snapshot", label="main", path=path)
        with open(path, "rb") as f:
            width, height, _, rgba = decode_png(f.read())
        # Every fourth pixel of every fourth row is plenty to tell a drawn screen from a flat one.
        counts = Counter(rgba[i:i + 3] for y in range(0, height, 4) for i in range(y * width * 4, (y + 1) * width * 4, 16))
        top_colour, top = counts.most_common(1)[0]
        figures = {"colours": len(counts), "top": top / sum(counts.values()), "topColour": top_colour.hex()}
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")
        return figures

    def wait_page(self, condition, what):
        return self.app.wait_for(lambda: self.page("return " + condition), what=what)

    def test_login_then_signed_in_in_light_and_dark(self):
        self.wait_page("!!document.querySelector('.login-card')", "the login screen")
        self.assertEqual(
            self.page("return getComputedStyle(document.body).backgroundColor"),
            "rgb(244, 244, 241)",
            "the page paints the theme's opaque background",
        )
        self.photograph("login")
        log = self.control("GET", "/__standin/log")["requests"]
        self.assertFalse([r for r in log if r["path"].startswith(("/api/me", "/api/chats"))], log)

        now = int(time.time() * 1000)
        chats = [
            {"title": f"Разговор {i}: план запуска и тексты", "kind": "chat", "updated_at": now - i * 7_200_000, "pinned": i < 2}
            for i in range(24)
        ]
        user = self.control("POST", "/__standin/seed", {"email": "anna@example.org", "name": "Анна", "chats": chats})
        # The token goes where a sign-in puts it; the page starts again and boots signed in.
        self.page(f"await window.__qeltHost.invoke('token_set', {{ token: {json.dumps(user['token'])} }}); return true")
        self.page("localStorage.setItem('theme', 'light'); window.__beforeReload = true; setTimeout(() => location.reload(), 20); return true")
        self.wait_page("!window.__beforeReload && document.querySelectorAll('.side-row').length === 24", "the signed-in shell with its history")
        self.assertEqual(self.page("return document.documentElement.dataset.theme"), "light")
        light = self.photograph("shell-light")

        # Dark through the settings screen, as a user switches it.
        self.page(
            """
            document.dispatchEvent(new KeyboardEvent('keydown', { code: 'Comma', key: ',', ctrlKey: true, bubbles: true }));
            await new Promise((r) => setTimeout(r, 50));
            [...document.querySelectorAll('.set-tab')].find((b) => b.textContent === 'Приложение').click();
            await new Promise((r) => setTimeout(r, 50));
            [...document.querySelectorAll('.segmented button')].find((b) => b.textContent === 'Тёмное').click();
            document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
            return true
            """
        )
        self.wait_page("document.documentElement.dataset.theme === 'dark' && !document.querySelector('.settings')",
                       "the dark theme")
        self.assertEqual(self.page("return localStorage.getItem('theme')"), "dark")
        dark = self.photograph("shell-dark")
        self.assertNotEqual(light["topColour"], dark["topColour"], "the dark theme changes the window's colours")

        # The tray's items reach the page's one dispatcher: settings, then a new code workspace.
        tray_activate(self.app, "settings")
        self.wait_page("!!document.querySelector('.settings')", "settings from the tray")
        self.photograph("settings-dark")
        tray_activate(self.app, "code")
        self.wait_page("document.querySelector('main')?.dataset.view?.startsWith('code:code-')", "code from the tray")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
