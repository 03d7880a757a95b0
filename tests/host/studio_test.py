"""The studio in the real program against the stand-in: the voice studio opened from the shell with
a seeded voice session, a text voiced with the chosen voice, the recording shown with the audio
player; the picture studio drawing a picture, its area painted in the mask editor, and the media
library and the characters screen showing it. Each window is photographed (build/host-shots keeps
the pictures) and must not be one flat colour. The stand-in's request log shows what the pages
posted."""

import json
import os
import sys
import unittest

from chat_test import Service
from qelt_host import Program, Standin, StandinProgram, photograph, sign_in, standin_control, wait_settled

HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = os.path.join(HERE, "..", "..", "build", "host-shots")

# Sets the text area's value the way typing does (React reads it from the input event).
TYPE = """
const field = document.querySelector("textarea.st-text");
if (!field) return false;
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
return true;
"""

CLICK = """
const button = [...document.querySelectorAll(%s)].find((b) => b.textContent.trim() === %s);
if (!button || button.disabled) return false;
button.click();
return true;
"""

PICK_VOICE = """
const name = [...document.querySelectorAll(".st-voice-name")].find((n) => n.textContent === %s);
if (!name) return false;
name.closest("button").click();
return true;
"""


class VoiceStudio(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.standin = Standin("--test")
        cls.service = Service(cls.standin)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file,
                               "QELT_SERVICE_ORIGIN": f"https://app.localhost:{cls.standin.port}"})
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()

    def js(self, script, timeout=30):
        return self.app.eval("main", script, timeout=timeout)

    def wait_js(self, condition, what, timeout=30):
        return self.app.wait_for(lambda: self.js("return " + condition), timeout=timeout, what=what)

    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        figures = photograph(self.app, "main", os.path.join(SHOTS, name))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")

    def test_open_voice_a_text_and_photograph(self):
        recording = {"type": "audio", "url": "/api/media/studio/voice.mp3", "title": "Привет"}
        _, user = self.service.call("POST", "/__standin/seed", {
            "email": "studio@example.org",
            "name": "Анна",
            "chats": [{"kind": "chat", "title": "Приветствие", "model_id": "gemini-tts", "messages": [
                {"role": "user", "content": "Привет! Это Квелт.", "params": {"voice": "Puck"}},
                {"role": "assistant", "content": "", "model_id": "gemini-tts", "media": [recording]},
            ]}],
        })
        self.js("await window.__qeltHost.invoke('token_set', { token: %s }); window.__beforeReload = true;"
                "setTimeout(() => location.reload(), 20); return true;" % json.dumps(user["token"]))
        self.wait_js("!window.__beforeReload && !!document.querySelector('.main-area')", "the signed-in shell")
        # Asked again while the form is not there: the signed-in shell seen above may be the page
        # that the reload is about to replace.
        self.app.wait_for(lambda: self.js(
            "if (document.querySelector('.st-voiceform')) return true;"
            "window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'studio-voice' } })); return false"),
            what="the voice studio")
        self.wait_js("document.querySelectorAll('.st-voiceform .st-rec .aplayer').length === 1", "the seeded recording")
        self.assertNotEqual(self.js("return getComputedStyle(document.querySelector('.st-voiceform')).backgroundColor"),
                            "rgba(0, 0, 0, 0)", "the screen paints an opaque background")
        self.assertIn("Puck · Gemini TTS", self.js("return document.querySelector('.st-rec .ap-meta').textContent"))
        self.shot("studio-voice-session.png")

        self.app.wait_for(lambda: self.js(PICK_VOICE % json.dumps("Leda")), what="the voice Leda")
        self.assertTrue(self.js(TYPE % json.dumps("Добрый вечер, это проверка озвучки.")))
        self.app.wait_for(lambda: self.js(CLICK % (json.dumps(".st-go"), json.dumps("Озвучить"))), what="«Озвучить»")
        self.wait_js("document.querySelectorAll('.st-rec .aplayer').length === 2", "the new recording")
        posts = [r for r in self.service.log() if r["method"] == "POST" and r["path"] == "/api/chat"]
        self.assertEqual(len(posts), 1)
        body = posts[0]["json"]
        self.assertEqual(body["models"], ["gemini-tts"])
        self.assertEqual(body["media"], {"voice": "Leda"})
        self.assertEqual(body["content"], "Добрый вечер, это проверка озвучки.")
        self.assertEqual(body["chatId"], user["chats"][0]["id"])
        self.shot("studio-voice-recorded.png")


# Paints a stroke across the mask editor's canvas with pointer events, as a drag does.
PAINT = """
const canvas = document.querySelector(".st-mask-canvas canvas:last-child");
if (!canvas || canvas.getBoundingClientRect().width === 0) return false;
const r = canvas.getBoundingClientRect();
const at = (fx, fy, type) => canvas.dispatchEvent(new PointerEvent(type, {
  bubbles: true, pointerId: 7, clientX: r.left + r.width * fx, clientY: r.top + r.height * fy, buttons: 1 }));
at(0.2, 0.5, "pointerdown");
for (let i = 1; i <= 6; i++) at(0.2 + i * 0.1, 0.5, "pointermove");
at(0.8, 0.5, "pointerup");
return true;
"""


class PictureStudio(StandinProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {"email": "pictures@example.org", "name": "Анна"})
        sign_in(cls.app, user['token'])

    def js(self, script):
        return self.app.eval("main", script)

    def wait_js(self, condition, what, timeout=30):
        return self.app.wait_for(lambda: self.js("return " + condition), timeout=timeout, what=what)

    def click(self, selector, text):
        self.app.wait_for(lambda: self.js(CLICK % (json.dumps(selector), json.dumps(text))), what=f"«{text}»")

    def open_view(self, action, root, ready, what):
        # Asked again while the view is not there, in case the shell was still starting.
        self.app.wait_for(lambda: self.js(
            f"if (document.querySelector({json.dumps(ready)})) return true;"
            f"if (!document.querySelector({json.dumps(root)})) window.dispatchEvent(new CustomEvent('qelt:cmd', {{ detail: {{ id: {json.dumps(action)} }} }}));"
            "return false"), what=what)

    def posts(self, path):
        return [r for r in self.control("GET", "/__standin/log")["requests"] if r["method"] == "POST" and r["path"] == path]

    def shot(self, name, root):
        wait_settled(self.app, "main", root)
        self.assertNotEqual(self.js(f"return getComputedStyle(document.querySelector({json.dumps(root)})).backgroundColor"),
                            "rgba(0, 0, 0, 0)", f"{name}: the screen paints an opaque background")
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")

    def test_draw_mask_and_find_it_in_the_library(self):
        self.open_view("studio-image", ".st-imageform", ".st-imageform textarea", "the picture studio")
        self.assertTrue(self.js(TYPE.replace("textarea.st-text", ".st-imageform textarea") % json.dumps("Кот-астронавт")))
        self.click(".st-go", "Нарисовать")
        self.wait_js("document.querySelector('.st-pic-tile img')?.complete && document.querySelector('.st-pic-tile img').naturalWidth > 0",
                     "the drawn picture")
        [post] = self.posts("/api/chat")
        self.assertEqual(post["json"]["models"], ["nano-banana-2-lite"])
        self.assertEqual(post["json"]["content"], "Кот-астронавт")
        self.assertEqual(post["json"]["media"], {"count": 1, "aspect": "1:1"})
        self.shot("studio-image", ".st-imageform")

        self.js("document.querySelector('.st-pic-tile').click(); return true")
        self.click(".st-nextstep", "Заменить фрагментзакрасить область и описать")
        self.wait_js("document.querySelector('.st-mask-canvas')?.getBoundingClientRect().width > 0", "the photo in the mask editor")
        self.app.wait_for(lambda: self.js(PAINT), what="a painted stroke")
        self.click(".st-mask .st-go", "Готово")
        self.wait_js("document.querySelector('.st-photo-badge')?.textContent === 'область выделена'", "the painted area")
        self.shot("studio-image-mask", ".st-imageform")

        self.open_view("media", ".library-view", ".library-view .library-card:not(.placeholder) img", "the library's picture")
        self.assertEqual(self.js("return document.querySelector('.library-card .library-name').textContent"), "Кот-астронавт")
        self.shot("media-library", ".library-view")

        self.open_view("heroes", ".heroes-view", ".heroes-view .empty-state h2", "the characters screen")
        self.assertEqual(self.js("return document.querySelector('.heroes-view .empty-state h2').textContent"), "Пока ни одного героя")
        self.shot("heroes", ".heroes-view")

        # A new character's editor: each field's label names its control, each group its choices.
        self.click(".heroes-view button.primary", "Создать героя")
        self.wait_js("!!document.querySelector('.hero-editor select')", "the character editor")
        self.assertEqual(self.js("""return [...document.querySelectorAll('.hero-editor label.field-label')]
            .map((l) => l.textContent + ' ' + (l.control?.tagName ?? '-'))"""),
                         ["Имя INPUT", "Образ и одежда необязательно INPUT"])
        self.assertEqual(self.js("""return [...document.querySelectorAll('.hero-editor [role=group]')]
            .map((g) => document.getElementById(g.getAttribute('aria-labelledby')).textContent)"""),
                         ["Фото или короткое видео", "Голос героя"])
        self.shot("hero-editor", ".hero-editor")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
