"""The quick-question window and the dictation pill in the real program through a local stand-in:
the quick shortcut (an XTest press) shows the window, a question gets the stand-in's streamed
answer, Escape hides it; the dictation keys show the pill, and held, record the test build's
stand-in microphone, transcribe and paste into the window in front through XTest, which reads the
transcript from the clipboard. Each window is photographed and must not be one flat colour."""

import json
import os
import subprocess
import sys
import unittest

from chat_test import SHOTS, Service
from paste_capture_test import ClipboardOwner, TestWindow, clipboard_text
from qelt_host import Program, Standin, holds, photograph, poll

TYPE = """
const field = document.querySelector('textarea.quick-field');
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
return true;
"""

ENTER = """
const field = document.querySelector('textarea.quick-field');
field.focus();
field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
return true;
"""


NEW_QUESTION = """
document.dispatchEvent(new KeyboardEvent("keydown", { key: "n", code: "KeyN", ctrlKey: true, bubbles: true,
                                                     cancelable: true }));
return true;
"""

# What the page asks the host for (the card's height rounded up, plus 24, within 120..640) beside
# the height its view has.
FIT = """
const card = document.querySelector('.quick-card');
const asked = Math.min(640, Math.max(120, Math.ceil(card.getBoundingClientRect().height) + 24));
return { asked, view: innerHeight, error: !!document.querySelector('.quick-error'),
         answer: !!document.querySelector('.quick-answer-text') };
"""


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


def visible(app, label):
    return app.request("state", label=label)["visible"]


class QuickWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.standin = Standin("--test")
        cls.service = Service(cls.standin)
        cls.app = Program("--hidden", env={"QELT_CA_FILE": cls.standin.ca_file,
                                           "QELT_SERVICE_ORIGIN": f"https://app.localhost:{cls.standin.port}"})
        cls.app.wait_loaded()
        cls.app.wait_loaded("quick")
        cls.app.wait_loaded("dictate")
        cls.app.wait_for(lambda: "[shortcut] quick: CommandOrControl+Shift+Space" in cls.app.stderr(),
                         what="the quick shortcut")
        token = cls.service.guest_token()
        cls.app.eval("main", "await window.__qeltHost.invoke('token_set', { token: %s }); return true;"
                     % json.dumps(token))

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()

    def js(self, label, script):
        return self.app.eval(label, script)

    def shot(self, label, name):
        os.makedirs(SHOTS, exist_ok=True)
        path = os.path.join(SHOTS, name)
        # A window that has just been shown can be photographed before its first frame is drawn,
        # so the picture is taken again until the page shows; a window that stays one flat colour
        # fails here.
        last = {}

        def drawn():
            last.update(photograph(self.app, label, path))
            return last["colours"] > 8 and last["top"] < 0.97

        poll(drawn, timeout=10, what=f"{name} to show more than one flat colour",
             detail=lambda: f" {last}")

    def test_1_shortcut_question_streamed_answer_and_escape(self):
        app = self.app
        self.service.call("DELETE", "/__standin/log")
        xdotool("key", "ctrl+shift+space")
        app.wait_for(lambda: visible(app, "quick"), what="the quick window")
        app.wait_for(lambda: self.js("quick", "return !!document.querySelector('.quick-card')"), what="the card")
        self.shot("quick", "quick-empty.png")

        self.assertTrue(self.js("quick", TYPE % json.dumps("Как устроен быстрый вопрос?")))
        self.assertTrue(self.js("quick", ENTER))
        app.wait_for(lambda: self.js("quick", "const t = document.querySelector('.quick-answer-text');"
                                              "return !!t && t.innerText.includes('Вы написали')"
                                              " && !!document.querySelector('.quick-actions')"),
                     what="the streamed answer")
        post = next(r for r in self.service.log() if r["method"] == "POST" and r["path"] == "/api/chat")
        self.assertEqual(post["json"]["content"], "Как устроен быстрый вопрос?")
        self.assertEqual(post["json"]["models"], ["auto"])
        self.assertIsNone(post["json"]["chatId"])
        # The window grew to the card: the page asked for its height and the host applied it.
        height = app.wait_for(lambda: (h := app.request("state", label="quick")["innerHeight"]) > 140 and h,
                              what="the window to follow the card")
        self.assertLessEqual(height, 640)
        self.shot("quick", "quick-answered.png")

        # The window shrinks with its card, too, where it stands: a question that fails leaves
        # the field and a short error line, a reset the field alone.
        answered = app.request("state", label="quick")
        self.service.call("POST", "/__standin/script", {"path": "/api/chat", "method": "POST", "status": 500})
        self.assertTrue(self.js("quick", NEW_QUESTION))
        self.assertTrue(self.js("quick", TYPE % json.dumps("Короткий вопрос")))
        self.assertTrue(self.js("quick", ENTER))
        for step, error in (("error", True), ("reset", False)):
            with self.subTest(step=step):
                if step == "reset":
                    self.assertTrue(self.js("quick", NEW_QUESTION))
                seen = {}

                def fitted():
                    seen.update(page=self.js("quick", FIT), state=app.request("state", label="quick"))
                    page, state = seen["page"], seen["state"]
                    return (not page["answer"] and page["error"] == error
                            and state["innerHeight"] == page["asked"] == page["view"])

                poll(fitted, what=f"the window to take the card's height ({step})", detail=lambda: f" {seen}")
                page, state = seen["page"], seen["state"]
                self.assertEqual(state["innerWidth"], 720)
                self.assertEqual((state["x"], state["y"]), (answered["x"], answered["y"]))
                self.assertLess(page["asked"], answered["innerHeight"])
                self.assertEqual(page["asked"] == 120, not error, page)
                self.shot("quick", f"quick-{step}.png")

        # Escape, pressed in the window with the focus, hides it.
        app.wait_for(lambda: app.request("state", label="quick")["focused"], what="the quick window's focus")
        xdotool("key", "Escape")
        app.wait_for(lambda: not visible(app, "quick"), what="Escape to hide the window")

    def test_2_dictation_keys_show_the_pill(self):
        app = self.app
        xdotool("keydown", "alt+shift+d")
        try:
            app.wait_for(lambda: visible(app, "dictate"), what="the pill")
            app.wait_for(lambda: self.js("dictate", "return !!document.querySelector('.dictate-pill')"),
                         what="the pill's capsule")
            self.shot("dictate", "dictate-pill.png")
        finally:
            xdotool("keyup", "alt+shift+d")

    def test_2b_dictation_records_transcribes_and_pastes_into_the_window_in_front(self):
        app = self.app
        window = TestWindow()
        owner = ClipboardOwner("было в буфере")
        try:
            window.focus()
            app.wait_for(window.has_focus, what="the test window's focus")
            window.clear()
            recording = lambda: self.js("dictate", "return !!document.querySelector('.dictate-pill.rec')")
            xdotool("keydown", "alt+shift+d")
            try:
                app.wait_for(recording, what="the pill recording")
                holds(recording, 1.2, what="the recording to go on while the keys are held")
            finally:
                xdotool("keyup", "alt+shift+d")
            control, v = window.keycode("Control_L"), window.keycode("v")

            def pasted():
                keys = window.pump()
                return any(keys[i:i + 2] == [(True, control), (True, v)] for i in range(len(keys)))

            # Asked often: the window reads the clipboard on Control+V, and the dictated text stays
            # there only 700 ms before the copied one comes back.
            poll(pasted, what="Control+V in the window in front", interval=0.01)
            poll(lambda: window.pump() is not None and window.pasted, what="the window to read the paste",
                 interval=0.01)
            sent = [r for r in self.service.log() if r["path"] == "/api/transcribe"][-1]
            self.assertEqual(sent["fields"]["dictation"], "1")
            recorded = sent["files"][0]
            self.assertGreater(recorded["size"], 2000)
            # What the window received is the stand-in's transcript of that very recording.
            self.assertEqual(window.pasted, [f"Расшифровка «{recorded['filename']}»: {recorded['size']} байт."])
            app.wait_for(lambda: not visible(app, "dictate"), what="the pill to hide")
            self.assertTrue(window.has_focus())
            # The pasted text was on the clipboard only for the paste: the copied one comes back.
            app.wait_for(lambda: clipboard_text() == "было в буфере", what="the clipboard given back")
        finally:
            owner.close()
            window.close()

    def test_3_a_microphone_error_is_read_whole_in_the_pill(self):
        app = self.app
        # The microphone refused, as the system's permission does: the pill says what to do on Linux.
        # Refused on the prototype: a property set on navigator.mediaDevices itself lives on its script
        # wrapper, which a full collection (the page's memory release after the pill hides) may drop.
        self.js("dictate", "const p = MediaDevices.prototype; window.__getUserMedia ??= p.getUserMedia;"
                           "p.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));"
                           "return true")
        xdotool("keydown", "alt+shift+d")
        try:
            # On a time-out: what the pill shows instead, and whether its page is still the one told
            # to refuse (not restarted), beside the program's stderr.
            state = ("return [document.querySelector('.dictate-pill')?.className, "
                     "String(MediaDevices.prototype.getUserMedia).includes('denied'), "
                     "location.search, Math.round(performance.now())]")
            poll(lambda: self.js("dictate", "return document.querySelector('.dictate-pill.err .dictate-text')"
                                            "?.textContent"), what="the pill's error", interval=0.1,
                 detail=lambda: f"\npill, refusing, query, page age (ms): {self.js('dictate', state)}"
                                f"\nstderr:\n{app.stderr()}")
            text = self.js("dictate", "return document.querySelector('.dictate-text').textContent")
            self.assertEqual(text, "Нет доступа к микрофону - проверьте, что он подключён и не выключен в "
                                   "настройках звука системы")
            # Nothing of it is cut: the text fits its pill, and the pill its window.
            fits = self.js("dictate", """
                const t = document.querySelector('.dictate-text'), p = document.querySelector('.dictate-pill');
                const r = t.getBoundingClientRect(), q = p.getBoundingClientRect();
                return t.scrollWidth <= t.clientWidth && t.scrollHeight <= t.clientHeight + 1 &&
                  r.top >= q.top && r.bottom <= q.bottom && q.bottom <= innerHeight && q.right <= innerWidth;""")
            self.assertTrue(fits, "the message is read whole")
            self.shot("dictate", "dictate-error.png")
        finally:
            xdotool("keyup", "alt+shift+d")
            self.js("dictate", "MediaDevices.prototype.getUserMedia = window.__getUserMedia; return true")

    def test_4_without_a_compositor_the_windows_are_square_and_opaque(self):
        # Xvfb runs no compositor: transparent corners would show black there.
        for label, box in (("quick", ".quick-card"), ("dictate", ".dictate-pill")):
            with self.subTest(label=label):
                look = self.js(label, f"""
                    const box = document.querySelector({json.dumps(box)});
                    return [window.__qeltHost.config.composited, getComputedStyle(box).borderTopLeftRadius,
                            getComputedStyle(document.documentElement).backgroundColor];""")
                self.assertEqual(look[:2], [False, "0px"])
                self.assertNotEqual(look[2], "rgba(0, 0, 0, 0)", "the window is painted opaque")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
