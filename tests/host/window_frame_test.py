"""Frameless windows under a real window manager (Openbox on a display of its own): the page's
caption buttons minimise, maximise and restore, and close (the main window hides to the tray, a
chat window closes); a press near an edge resizes; a drag on a bare drag region moves the window
and one on the model picker's text does not; Ctrl+W closes a chat window; the quick window takes
the height the program asks for and no other. Each step is photographed (QELT_SHOT_DIR keeps the
pictures) and must not be one flat colour."""

import json
import os
import shutil
import sys
import tempfile
import time
import unittest

from qelt_host import Program, Standin, photograph_drawn, poll, sign_in, standin_control, wait_quick_listening
from window_manager import ManagedDisplay

RECT = """
const el = %s;
if (!el) return null;
const r = el.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];
"""


class WindowFrame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screen = ManagedDisplay()
        cls.standin = Standin("--test")
        cls.origin = f"https://app.localhost:{cls.standin.port}"
        cls.shots = os.environ.get("QELT_SHOT_DIR") or tempfile.mkdtemp(prefix="qelt-shots-")
        os.makedirs(cls.shots, exist_ok=True)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file, "QELT_SERVICE_ORIGIN": cls.origin,
                               **cls.screen.env})
        cls.app.wait_loaded()
        cls.main = poll(lambda: cls.screen.window_id("Квелт"), what="the main window on the screen")

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()
        cls.screen.close()
        if not os.environ.get("QELT_SHOT_DIR"):
            shutil.rmtree(cls.shots, ignore_errors=True)

    def photograph(self, label, name):
        # A page that has just been shown may not have drawn its first frame: the picture is taken
        # again until it shows; a window that stays one flat colour fails.
        figures = photograph_drawn(self.app, label, os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        return figures

    def point(self, label, window, selector_js):
        """The screen point at the middle of the element that `selector_js` finds in the view."""
        at = self.app.wait_for(lambda: self.app.eval(label, RECT % selector_js), what=f"{selector_js} in {label}")
        x, y, _w, _h = self.screen.geometry(window)
        return int(x + at[0]), int(y + at[1])

    def click(self, x, y):
        self.screen.xdotool("mousemove", str(x), str(y))
        time.sleep(0.1)
        self.screen.xdotool("click", "1")

    def settled(self, window):
        """The window's geometry once it has stopped changing."""
        last = None
        for _ in range(40):
            now = self.screen.geometry(window)
            if now == last:
                return now
            last = now
            time.sleep(0.15)
        return last

    def drag(self, x, y, dx, dy, steps=8):
        self.screen.xdotool("mousemove", str(x), str(y))
        time.sleep(0.1)
        self.screen.xdotool("mousedown", "1")
        for i in range(1, steps + 1):
            time.sleep(0.05)
            self.screen.xdotool("mousemove", str(x + dx * i // steps), str(y + dy * i // steps))
        time.sleep(0.2)
        self.screen.xdotool("mouseup", "1")
        time.sleep(0.3)

    def button(self, label, window, name):
        return self.point(label, window, f"[...document.querySelectorAll('.caption-buttons button')]"
                                         f".find((b) => b.getAttribute('aria-label') === {json.dumps(name)})")

    def visible(self, label):
        return [w["visible"] for w in self.app.request("windows") if w["label"] == label]

    def restore_main(self):
        if self.visible("main") != [True] or "HIDDEN" in self.screen.net_state(self.main):
            self.app.request("tray_activate", id="toggle")
        self.app.wait_for(lambda: self.visible("main") == [True] and "HIDDEN" not in self.screen.net_state(self.main),
                          what="the main window back")
        if "MAXIMIZED" in self.screen.net_state(self.main):
            self.screen.xdotool("windowsize", self.main, "900", "640")

    def test_1_caption_buttons_maximise_restore_minimise_and_close_main_to_the_tray(self):
        self.app.wait_for(lambda: self.app.eval("main", "return document.documentElement.getAttribute('data-caps')") == "1",
                          what="the page's caption buttons")
        self.photograph("main", "frame-main")
        self.click(*self.button("main", self.main, "Развернуть"))
        self.app.wait_for(lambda: "MAXIMIZED_VERT" in self.screen.net_state(self.main), what="the window maximised")
        self.click(*self.button("main", self.main, "Свернуть в окно"))
        self.app.wait_for(lambda: "MAXIMIZED" not in self.screen.net_state(self.main), what="the window restored")
        self.click(*self.button("main", self.main, "Свернуть"))
        self.app.wait_for(lambda: "HIDDEN" in self.screen.net_state(self.main), what="the window minimised")
        self.restore_main()
        self.click(*self.button("main", self.main, "Закрыть"))
        self.app.wait_for(lambda: self.visible("main") == [False], what="the main window hidden")
        self.assertIsNone(self.app.process.poll(), "the program keeps running in the tray")
        self.restore_main()

    def test_2_a_press_near_an_edge_or_corner_resizes(self):
        self.restore_main()
        # Room on every side, so that the pointer stays on the screen.
        self.screen.xdotool("windowsize", self.main, "900", "600")
        self.screen.xdotool("windowmove", self.main, "150", "80")
        x, y, w, h = self.settled(self.main)
        self.drag(x + w - 2, y + h - 2, 90, 70)
        self.app.wait_for(lambda: self.screen.geometry(self.main)[2:] != (w, h), what="the window resized")
        x2, y2, w2, h2 = self.settled(self.main)
        self.assertEqual((x2, y2), (x, y), "the corner drag keeps the top-left corner")
        self.assertAlmostEqual(w2 - w, 90, delta=12)
        self.assertAlmostEqual(h2 - h, 70, delta=12)
        # The left edge moves the window's left side.
        self.drag(x2 + 2, y2 + h2 // 2, -60, 0)
        self.app.wait_for(lambda: self.screen.geometry(self.main)[2] != w2, what="the left edge dragged")
        x3, _y3, w3, _h3 = self.settled(self.main)
        self.assertAlmostEqual(x3, x2 - 60, delta=12)
        self.assertAlmostEqual(w3, w2 + 60, delta=12)
        # Further in, the same press is the page's: a drag on a bare drag region moves the window.
        self.drag(x3 + 30, y2 + h2 - 30, 50, 40)
        self.app.wait_for(lambda: self.screen.geometry(self.main)[:2] != (x3, y2), what="the window moved")
        self.assertEqual(self.screen.geometry(self.main)[2:], (w3, h2), "a move keeps the size")
        self.photograph("main", "frame-resized")

    def test_3_a_drag_on_the_pickers_text_does_not_move_the_window(self):
        self.restore_main()
        user = standin_control(self.standin, "POST", "/__standin/seed", {"email": "frame@example.org", "name": "Анна"})
        sign_in(self.app, user["token"])
        self.app.wait_for(lambda: self.app.eval("main", "return !!document.querySelector('.chat-head')"),
                          what="the chat header")
        opener = "document.querySelector('.chat-head button.ch-model')"
        self.click(*self.point("main", self.main, opener))
        self.app.wait_for(lambda: self.app.eval("main", "return !!document.querySelector('.picker')"), what="the picker")
        where = self.screen.geometry(self.main)[:2]
        self.drag(*self.point("main", self.main, "document.querySelector('.picker .pk-t small')"), 60, 50)
        self.drag(*self.point("main", self.main, "document.querySelector('.picker .pk-search')"), 60, 50)
        self.assertEqual(self.screen.geometry(self.main)[:2], where, "the window stayed")
        self.photograph("main", "frame-picker")
        self.screen.xdotool("key", "Escape")

    def test_4_a_chat_window_closes_from_its_button_and_by_ctrl_w(self):
        for way in ("button", "ctrl+w"):
            with self.subTest(way=way):
                got = self.app.eval("main", "return await window.__qeltHost.invoke('open_chat_window', "
                                            "{chatId: 'frame', title: null})")
                self.assertIsNone(got)
                self.app.wait_loaded("chat-frame")
                self.assertTrue(self.app.request("close", label="chat-frame"), "a chat window may close")
                chat = self.app.wait_for(lambda: self.screen.window_id("Квелт - чат"), what="the chat window")
                self.app.wait_for(lambda: self.app.eval("chat-frame", "return !!document.querySelector('.caption-buttons')"),
                                  what="the chat window's caption buttons")
                if way == "button":
                    self.app.wait_for(lambda: self.app.eval("chat-frame", "return !!document.querySelector('.solo-chat textarea')"),
                                      what="the chat screen")
                    time.sleep(0.5)
                    self.photograph("chat-frame", "frame-chat")
                if way == "button":
                    self.click(*self.button("chat-frame", chat, "Закрыть"))
                else:
                    self.screen.xdotool("windowactivate", "--sync", chat)
                    self.click(*self.point("chat-frame", chat, "document.querySelector('.solo-chat')"))
                    self.screen.xdotool("key", "ctrl+w")
                self.app.wait_for(lambda: self.visible("chat-frame") == [], what="the chat window closed")

    def test_5_the_quick_window_takes_the_asked_height_and_nothing_else_resizes_it(self):
        self.app.wait_loaded("quick")
        # The page mounted and listening: its own first fit to the card comes before the sizes asked here.
        wait_quick_listening(self.app)
        self.screen.xdotool("key", "ctrl+shift+space")
        quick = self.app.wait_for(lambda: self.screen.window_id("Квелт - быстрый вопрос"), what="the quick window")
        x, y, _w, _h = self.settled(quick)
        for asked, got in ((500, 500), (150, 150), (1000, 640), (300, 300)):
            with self.subTest(asked=asked):
                self.app.eval("quick", "await window.__qeltHost.invoke('quick_resize', { height: %d }); return true"
                              % asked)
                self.app.wait_for(lambda: self.screen.geometry(quick)[3] == got, what=f"the window {got} high")
                self.assertEqual(self.settled(quick), (x, y, 720, got), "the place and the width stay")
                self.assertEqual(self.app.eval("quick", "return innerHeight"), got)
        # Only the program sizes it: neither its edge nor the window manager does.
        self.drag(x + 718, y + 298, 60, 60)
        self.screen.xdotool("windowsize", quick, "900", "400")
        time.sleep(0.5)
        self.assertEqual(self.settled(quick)[2:], (720, 300))
        self.photograph("quick", "frame-quick")
        self.app.eval("quick", "await window.__qeltHost.invoke('quick_hide'); return true")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
