"""Voice mode and the solo chat window in the real program against the stand-in. Under Xvfb no
microphone can be granted, so voice mode is driven to its microphone error; the solo window shows
a seeded chat, takes its title from the chat list into the native window, and is photographed."""

import json
import os
import sys
import unittest

from qelt_host import StandinProgram, photograph, sign_in, standin_control

NO_MIC = ("Нет доступа к микрофону. Разрешите его Квелт: Параметры - Конфиденциальность - Микрофон, "
          "затем откройте голосовой режим снова.")


class VoiceAndSoloChat(StandinProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {
            "email": "voice@example.org",
            "name": "Анна",
            "chats": [{"title": "Планы на квартал", "kind": "chat", "messages": [
                "Какие у нас цели на квартал?",
                {"role": "assistant", "model_id": "gpt-6.1",
                 "content": "## Цели\n\n1. **Запуск** доставки в трёх городах\n2. Выручка +20 %\n3. Новый сайт"},
            ]}],
        })
        cls.chat_id = user["chats"][0]["id"]
        sign_in(cls.app, user['token'])

    def shot(self, label, name):
        figures = photograph(self.app, label, os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")

    def test_voice_mode_shows_the_microphone_error_and_closes_on_escape(self):
        self.app.eval("main", "document.querySelector('button[title^=\"Голосовой режим\"]').click(); return true")
        self.app.wait_for(lambda: self.app.eval("main", "return document.querySelector('.voice-mode')?.dataset.phase"
                                                ) == "error", what="the microphone error")
        page = self.app.eval("main", """
            const root = document.querySelector('.voice-mode');
            return {
              error: root.querySelector('.vm-error')?.textContent,
              phase: root.querySelector('.vm-phase').textContent,
              again: [...root.querySelectorAll('button')].some((b) => b.textContent === 'Слушать снова'),
              pause: [...root.querySelectorAll('button')].find((b) => b.textContent.includes('Пауза')).disabled,
              background: getComputedStyle(root).backgroundColor,
            };""")
        self.assertEqual(page["error"], NO_MIC)
        self.assertEqual(page["phase"], "Что-то не так")
        self.assertFalse(page["again"], "no «Слушать снова» without a microphone")
        self.assertTrue(page["pause"], "the pause button is disabled in an error")
        self.assertNotEqual(page["background"], "rgba(0, 0, 0, 0)")
        self.assertEqual([r for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                          if r["path"] == "/api/voice/turn"], [])
        self.shot("main", "voice-mode")
        self.app.eval("main", "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true")
        self.app.wait_for(lambda: self.app.eval("main", "return !document.querySelector('.voice-mode')"), what="voice mode to close")

    def test_solo_window_shows_the_chat_under_its_title(self):
        label = "chat-" + self.chat_id
        opened = self.app.eval("main", f"await window.__qeltHost.invoke('open_chat_window', {{ chatId: {json.dumps(self.chat_id)}, title: null }}); return true")
        self.assertTrue(opened)
        self.app.wait_loaded(label)
        self.app.wait_for(lambda: self.app.eval(label, "return document.body.textContent.includes('Выручка +20 %')"),
                          what="the chat's answer in the solo window")
        self.app.wait_for(lambda: [w["title"] for w in self.app.request("windows") if w["label"] == label]
                          == ["Планы на квартал - Квелт"], what="the native title")
        page = self.app.eval(label, """return {
            title: document.title,
            rail: !!document.querySelector('.rail'),
            background: getComputedStyle(document.querySelector('.solo-chat')).backgroundColor,
        };""")
        self.assertEqual(page["title"], "Планы на квартал - Квелт")
        self.assertFalse(page["rail"], "no rail in the solo window")
        self.assertNotEqual(page["background"], "rgba(0, 0, 0, 0)")
        self.shot(label, "solo-chat")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
