"""The voice studio in the real program against the stand-in: signed in, opened from the shell with
a seeded voice session, a text voiced with the chosen voice, the recording shown with the audio
player; the window is photographed (build/host-shots keeps the pictures) and must not be one flat
colour. The stand-in's request log shows what the page posted."""

import json
import os
import sys
import unittest

from chat_test import Service
from qelt_host import Program, Standin, photograph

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
        self.js("await window.__qeltHost.invoke('token_set', { token: %s }); setTimeout(() => location.reload(), 20);"
                "return true;" % json.dumps(user["token"]))
        self.wait_js("!!document.querySelector('.main-area')", "the signed-in shell")
        self.js("window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'studio-voice' } })); return true")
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
