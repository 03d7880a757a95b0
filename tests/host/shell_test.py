"""The desktop side around the windows: the tray menu, the global shortcuts on X11, notifications
through a test server on the session bus, one instance per user, deep links and the qelt scheme."""

import glob
import json
import os
import queue
import stat
import subprocess
import sys
import threading
import time
import unittest

from desktop_helper import Folders, KeyGrab, program_env, second_launch, tray_activate
from qelt_host import Program, binary, end_process, holds

QUICK_TEXT = "Быстрый вопрос (Ctrl + Shift + Пробел)"
MENU_IDS = ["toggle", "new_chat", "quick", "screen_ask", "screenshot", "", "studio", "code", "", "settings", "quit"]


def visible(app, label):
    return app.request("state", label=label)["visible"]


def events_of(app, name, label="main"):
    return [e["payload"] for e in app.request("events") if e["event"] == name and e["label"] == label]


def invoke(app, command, args="{}"):
    return app.eval("main", f"return await window.__qeltHost.invoke({json.dumps(command)}, {args})")


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


class Tray(unittest.TestCase):
    def test_menu_order_and_texts_and_quit_ends_with_zero(self):
        with Program("--hidden") as app:
            app.wait_loaded()
            menu = app.request("tray")
            self.assertEqual([item["id"] for item in menu], MENU_IDS)
            texts = {item["id"]: item["text"] for item in menu if item["id"]}
            self.assertEqual(texts["toggle"], "Показать / скрыть Квелт")
            self.assertEqual(texts["quick"], QUICK_TEXT)
            self.assertEqual(texts["quit"], "Выход")
            # Page menu ids do nothing here; "toggle" shows the hidden main window.
            tray_activate(app, "toggle")
            app.wait_for(lambda: visible(app, "main"), what="main to show")
            tray_activate(app, "quit")
            self.assertEqual(app.process.wait(timeout=30), 0)

    def test_quick_item_without_a_quick_shortcut(self):
        folders = Folders()
        self.addCleanup(folders.remove)
        folders.write("shortcuts.json", {"quick": ""})
        with Program("--hidden", env=folders.env()) as app:
            app.wait_loaded()
            texts = {item["id"]: item["text"] for item in app.request("tray")}
            self.assertEqual(texts["quick"], "Быстрый вопрос")
            self.assertNotIn("[shortcut] quick", app.stderr())
            # The other actions keep their defaults when their keys are missing.
            app.wait_for(lambda: "[shortcut] dictate: Alt+Shift+D" in app.stderr(), what="the dictate line")


class Shortcuts(unittest.TestCase):
    def test_defaults_are_grabbed_and_reported(self):
        with Program("--hidden") as app:
            app.wait_loaded()
            for line in (
                "[shortcut] quick: CommandOrControl+Shift+Space",
                "[shortcut] screen: Control+Alt+Space",
                "[shortcut] dictate: Alt+Shift+D",
            ):
                app.wait_for(lambda line=line: line in app.stderr().splitlines(), what=line)

            # An XTest press of the quick shortcut toggles the popup.
            xdotool("key", "ctrl+shift+space")
            app.wait_for(lambda: visible(app, "quick"), what="quick to show")
            xdotool("key", "ctrl+shift+space")
            app.wait_for(
                lambda: not (s := app.request("state", label="quick"))["visible"] and not s["focused"],
                what="quick to hide",
            )

            # Holding the dictation keys shows the pill and sends "start", releasing them "stop".
            xdotool("keydown", "alt+shift+d")
            try:
                app.wait_for(lambda: events_of(app, "dictate", "dictate") == ["start"], what="dictate start")
                self.assertTrue(visible(app, "dictate"))
                # Held past the server's key-repeat delay (660 ms): the repeats are no new presses.
                holds(lambda: events_of(app, "dictate", "dictate") == ["start"], 1.2, what="one start while held")
            finally:
                xdotool("keyup", "alt+shift+d")
            app.wait_for(lambda: events_of(app, "dictate", "dictate")[-1:] == ["stop"], what="dictate stop")
            self.assertEqual(events_of(app, "dictate", "dictate"), ["start", "stop"])

    def test_a_taken_quick_shortcut_falls_back(self):
        grab = KeyGrab("space", KeyGrab.CONTROL | KeyGrab.SHIFT)
        self.addCleanup(grab.close)
        with Program("--hidden") as app:
            app.wait_loaded()
            taken = "Сочетание занято системой или другой программой - выберите другое"
            app.wait_for(
                lambda: "[shortcut] quick: Control+Alt+Space" in app.stderr().splitlines(), what="the fallback"
            )
            lines = app.stderr().splitlines()
            self.assertIn(f"[shortcut] quick CommandOrControl+Shift+Space: {taken}", lines)
            # The fallback is the screen shortcut's default, which then finds its keys taken.
            self.assertIn(f"[shortcut] screen Control+Alt+Space: {taken}", lines)
            texts = {item["id"]: item["text"] for item in app.request("tray")}
            self.assertEqual(texts["quick"], "Быстрый вопрос (Ctrl + Alt + Пробел)")
            xdotool("key", "ctrl+alt+space")
            app.wait_for(lambda: visible(app, "quick"), what="quick to show on the fallback")


class NotifyServer:
    """The test notification server (qelt_notify_helper) beside the program under test."""

    def __init__(self):
        path = os.path.join(os.path.dirname(binary()), "..", "..", "tests", "host", "qelt_notify_helper")
        self.process = subprocess.Popen(
            [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
        )
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.next_line(what="the server to own its name")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def next_line(self, timeout=30, what="a line"):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the notification server sent no {what}: {self.process.stderr.read()!r}")
        return line if line == "ready" else json.loads(line)

    def invoke(self, ident, action):
        self.process.stdin.write(f"invoke {ident} {action}\n")
        self.process.stdin.flush()
        self.next_line(what="invoke answer")

    def close(self):
        end_process(self.process)
        self.process.stdout.close()
        self.process.stderr.close()


class Notifications(unittest.TestCase):
    def test_the_default_action_shows_main_and_sends_the_stored_action(self):
        server = NotifyServer()
        self.addCleanup(server.close)
        with Program("--hidden") as app:
            app.wait_loaded()
            invoke(app, "notify_open", '{title: "Видео готово", body: "Откройте чат", action: "go-7", arg: "x"}')
            shown = server.next_line(what="notification")
            self.assertEqual((shown["summary"], shown["body"]), ("Видео готово", "Откройте чат"))
            self.assertIn("default", shown["actions"][::2])
            self.assertFalse(visible(app, "main"))
            server.invoke(shown["id"], "default")
            app.wait_for(lambda: visible(app, "main"), what="main to show")
            app.wait_for(lambda: events_of(app, "app-action") == [{"action": "go-7", "arg": "x"}], what="app-action")

            # The first close of main tells once that the program goes on in the tray.
            app.request("close", label="main")
            hint = server.next_line(what="the first-close hint")
            self.assertEqual(hint["summary"], "Квелт работает в фоне")
            self.assertIn("Ctrl + Shift + Пробел", hint["body"])
            self.assertTrue(os.path.exists(os.path.join(app.root, "data", "ai.qelt.desktop", "tray-hint")))
            tray_activate(app, "@left-click")
            app.wait_for(lambda: visible(app, "main"), what="main to show")
            app.request("close", label="main")
            app.wait_for(lambda: not visible(app, "main"), what="main to hide")
            invoke(app, "notify_open", '{title: "Второе", body: "уведомление"}')
            self.assertEqual(server.next_line(what="the next notification")["summary"], "Второе")


class SingleInstance(unittest.TestCase):
    def test_a_second_launch_hands_over_and_shows_main(self):
        with Program("--hidden") as app:
            app.wait_loaded()
            code, err = second_launch(app)
            self.assertEqual(code, 0, err)
            app.wait_for(lambda: visible(app, "main"), what="main to show")
            self.assertIsNone(app.process.poll())
            # The instance's socket sits in a folder only this user may enter.
            folder = os.path.join(app.root, "runtime", "ai.qelt.desktop")
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
            self.assertTrue(any(stat.S_ISSOCK(os.stat(os.path.join(folder, n)).st_mode) for n in os.listdir(folder)))

    def test_a_sign_in_link_is_kept_for_main_once(self):
        link = "qelt://auth?state=x&code=y"
        with Program("--hidden") as app:
            app.wait_loaded()
            code, err = second_launch(app, link)
            self.assertEqual(code, 0, err)
            app.wait_for(lambda: visible(app, "main"), what="main to show")
            app.wait_for(lambda: events_of(app, "auth-callback") == [link], what="auth-callback")
            # The login screen takes the link (no sign-in was started here, so it calls it stale), and
            # none is left for a second taker.
            stale = "Ссылка входа устарела или открыта не из этого окна - нажмите «Войти через…» ещё раз"
            app.wait_for(
                lambda: app.eval("main", "return document.querySelector('.login-error')?.textContent || ''") == stale,
                what="the login screen to take the link",
            )
            self.assertIsNone(invoke(app, "auth_callback_take"))

    def test_the_qelt_scheme_is_registered_for_the_user(self):
        with Program("--hidden") as app:
            app.wait_loaded()
            applications = os.path.join(app.root, "data", "applications")

            def entry():
                for path in glob.glob(os.path.join(applications, "*.desktop")):
                    with open(path, encoding="utf-8") as f:
                        if "x-scheme-handler/qelt" in f.read():
                            return path
                return None

            path = app.wait_for(entry, what="the scheme's desktop entry")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            self.assertIn("[Desktop Entry]", text)
            self.assertRegex(text, r"(?m)^Exec=.*%u")
            query = subprocess.run(
                ["xdg-mime", "query", "default", "x-scheme-handler/qelt"],
                env=program_env(app),
                capture_output=True,
                text=True,
                timeout=30,
            )
            self.assertEqual(query.stdout.strip(), os.path.basename(path), query.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
