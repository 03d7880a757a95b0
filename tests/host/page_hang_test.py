"""Content that never returns, in the real program against the stand-in: a loop in the code
workspace's «Просмотр» and in an artefact's preview runs in the windows' shared web process; the
program ends that process and reloads the window, which answers again within 10 seconds, names
what hung and still holds the chat's draft. Twenty alert() calls in «Просмотр» show at most three
dialogs, which the program shows itself."""

import json
import subprocess
import time
import unittest

from code_test import TYPE, WorkspacePage
from qelt_host import StandinProgram, poll, sign_in

LOOP_PAGE = "<!doctype html>\n<html><body><h1>Цикл</h1>\n<script>for (;;) {}</script>\n</body></html>"
ALERTS_PAGE = ("<!doctype html>\n<html><body><h1>Окна</h1>\n"
               "<script>for (let i = 1; i <= 20; i++) alert('Окно ' + i); document.title = 'done';</script>\n"
               "</body></html>")
ARTEFACT = ("<!doctype html>\n<html><head><title>Вечный цикл</title></head><body>\n<p>Считаем…</p>\n"
            "<script>for (;;) {}</script>\n</body></html>")
NOTICE = "return { href: location.href, notice: document.querySelector('.restart-notice')?.textContent ?? null }"
CHAT_FIELD = "textarea[aria-label='Сообщение']"


def answers(app, script="return 1"):
    """The view's answer to a short script, or None while it does not answer."""
    try:
        return app.eval("main", script, timeout=1)
    except Exception:  # a timeout, or the view being reloaded
        return None


class PageHang(WorkspacePage, StandinProgram):

    def wait_restart(self, started, what):
        """Waits, without any input, until the window answers with the notice; its text."""
        seen = []

        def back():
            state = answers(self.app, NOTICE)
            seen.append(state)
            return state and state["notice"]
        text = poll(back, timeout=25, what=f"the window back after {what}", interval=0.3,
                    detail=lambda: f"\nseen: {seen[:3]}…{seen[-3:]}\nstderr:\n" + self.app.stderr())
        self.assertLess(time.monotonic() - started, 10, f"the window answered only after {time.monotonic() - started:.1f} s")
        return text

    def test_a_loop_in_the_code_preview_and_in_an_artefact(self):
        user = self.control("POST", "/__standin/seed", {
            "email": "hang@example.org",
            "name": "Анна",
            "chats": [
                {"title": "Цикл", "kind": "code",
                 "messages": ["Сделай страницу", "Страница.\n\n```html index.html\n" + LOOP_PAGE + "\n```"]},
                {"title": "Артефакт", "kind": "chat", "messages": ["Сделай страницу", "Вот она.\n\n```html\n" + ARTEFACT + "\n```"]},
            ],
        })
        sign_in(self.app, user["token"])

        # «Просмотр» of the code workspace, with a draft in the workspace's chat.
        self.open_from_history("Цикл")
        self.click(".ide-tree button", "index.html")
        self.wait_page("document.querySelector('.ide-crumbs')?.textContent === 'index.html'", "index.html in the editor")
        self.assertTrue(self.page(TYPE % json.dumps("Черновик: сделай кнопку")))
        self.click(".ide-run", "Запустить")
        started = time.monotonic()
        text = self.wait_restart(started, "«Просмотр»")
        self.assertIn("«Просмотр» не отвечает", text)
        self.assertIn("Черновики, чаты и файлы на месте", text)
        self.wait_page("!!document.querySelector('.main-area')", "the signed-in shell")
        self.app.wait_for(lambda: self.app.eval("main", "await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 300))); return true"),
                          what="a painted frame")
        self.photograph("hang-notice")
        self.open_from_history("Цикл")
        self.wait_page("document.querySelector('.code-chat textarea')?.value === 'Черновик: сделай кнопку'",
                       "the workspace chat's draft")
        self.click(".restart-notice button", "Закрыть")
        self.wait_page("!document.querySelector('.restart-notice')", "the notice closed")

        # An artefact's preview, with a draft in the chat.
        self.page("window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'new-chat' } })); return true")
        self.click(".side-row", "Артефакт")
        self.wait_page("!!document.querySelector('.msg-bot.done .art-card')", "the artefact card")
        self.assertTrue(self.page(TYPE.replace(".code-chat textarea", CHAT_FIELD) % json.dumps("Черновик чата")))
        self.click(".art-card", "Вечный цикл")
        started = time.monotonic()
        text = self.wait_restart(started, "the artefact")
        self.assertIn("Артефакт «Вечный цикл» не отвечает", text)
        self.click(".side-row", "Артефакт")
        self.wait_page(f"document.querySelector({json.dumps(CHAT_FIELD)})?.value === 'Черновик чата'", "the chat's draft")

    def test_twenty_alerts_show_at_most_three_dialogs(self):
        user = self.control("POST", "/__standin/seed", {
            "email": "alerts@example.org",
            "name": "Анна",
            "chats": [{"title": "Окна", "kind": "code",
                       "messages": ["Сделай страницу", "Страница.\n\n```html index.html\n" + ALERTS_PAGE + "\n```"]}],
        })
        sign_in(self.app, user["token"])
        self.open_from_history("Окна")
        self.click(".ide-tree button", "index.html")
        self.wait_page("document.querySelector('.ide-crumbs')?.textContent === 'index.html'", "index.html in the editor")
        self.click(".ide-run", "Запустить")

        shown = set()
        deadline = time.monotonic() + 30
        quiet_since = time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - quiet_since < 4:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Сообщение страницы$"],
                                   capture_output=True, text=True, timeout=10).stdout.split()
            for window in found:
                if window not in shown:
                    shown.add(window)
                    quiet_since = time.monotonic()
                # The dialog's default button, as a person presses it.
                subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
                subprocess.run(["xdotool", "key", "--window", window, "Return"], timeout=10)
            time.sleep(0.2)
        self.assertEqual(len(shown), 3, "dialogs shown")
        # The page ran to its end, and the window answers.
        self.assertEqual(answers(self.app), 1)


if __name__ == "__main__":
    unittest.main()
