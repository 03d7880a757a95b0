"""Voice mode and the solo chat window in the real program against the stand-in. Voice mode records
the test build's stand-in microphone and sends the phrase as a WAV to the service; the solo window
shows a seeded chat, takes its title from the chat list into the native window, and is
photographed."""

import base64
import json
import os
import struct
import sys
import unittest

from qelt_host import StandinProgram, holds, photograph, poll, sign_in, standin_control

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

    def turns(self):
        return [r for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                if r["path"] == "/api/voice/turn"]

    def test_voice_mode_records_the_microphone_and_sends_the_phrase(self):
        # The test build's stand-in microphone hums without a pause; the test keeps the stream that
        # voice mode opens, so that it can fall silent like a person who has finished speaking. The
        # prototype's method is wrapped: a property set on navigator.mediaDevices itself lives on its
        # script wrapper, which a full collection may drop.
        self.app.eval("main", """
            const p = MediaDevices.prototype, open = p.getUserMedia;
            p.getUserMedia = async function (c) { return (window.__mic = await open.call(this, c)); };
            document.querySelector('button[title^="Голосовой режим"]').click();
            return true""")
        self.app.wait_for(lambda: self.app.eval("main", "return document.querySelector('.voice-mode')?.dataset.phase")
                          == "listening", what="voice mode listening to the microphone")
        self.assertEqual(self.app.eval("main", "return window.__mic.getAudioTracks().map((t) => t.readyState)"),
                         ["live"])
        self.shot("main", "voice-mode")
        # The phrase: a quiet room first (the phrase detector learns its noise floor), then the hum
        # for a while, then quiet again. A busy machine can starve the page's audio thread, and a
        # phrase heard too short is dropped by design: the person then says it again.
        level = lambda: float(self.app.eval("main", "return document.querySelector('.voice-mode')"
                                                    ".style.getPropertyValue('--lvl') || '0'"))
        mic = lambda on: self.app.eval("main", f"window.__mic.getAudioTracks()[0].enabled = {'true' if on else 'false'}; return true")
        state = lambda: self.app.eval("main", "const r = document.querySelector('.voice-mode');"
                                              "return [r?.dataset.phase, r?.style.getPropertyValue('--lvl'),"
                                              " r?.querySelector('.vm-error')?.textContent]")
        self.app.wait_for(lambda: level() > 0.02, what="the microphone's sound in voice mode")
        # The page takes microphone frames on its main thread: when that thread is held (a busy
        # machine, a collection), a frame comes late or as silence. The phrase detector lets such a
        # moment pass (a phrase starts after 0.15 s of sound, ends after 0.9 s of quiet, and one
        # under 0.6 s is not sent), so the quiet and the sound may break for up to 0.4 s.
        detail = lambda: f" (voice mode: {state()})"
        turns = []
        for _ in range(3):
            mic(False)
            self.app.wait_for(lambda: level() < 0.01, what="the quiet")
            holds(lambda: level() < 0.01, 2.0, what="the quiet", slack=0.4, detail=detail)
            mic(True)
            self.app.wait_for(lambda: level() > 0.02, what="the sound again")
            holds(lambda: level() > 0.02, 2.5, what="the sound", slack=0.4, detail=detail)
            mic(False)
            try:
                turns = poll(self.turns, timeout=20, what="the phrase sent to /api/voice/turn")
                break
            except AssertionError:
                continue
        self.assertTrue(turns, f"no phrase sent to /api/voice/turn (voice mode: {state()})")
        turn = turns[0]
        wav = base64.b64decode(turn["json"]["audio"])
        self.assertEqual((wav[:4], wav[8:12]), (b"RIFF", b"WAVE"))
        channels, rate = struct.unpack("<HI", wav[22:28])
        self.assertEqual((channels, rate), (1, 16000))
        data = wav[44:]
        samples = struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])
        self.assertGreater(len(samples), 16000 * 0.6, "at least the shortest phrase that is sent")
        self.assertGreater(max(abs(x) for x in samples), 1000, "the microphone's sound, not silence")
        self.app.eval("main", "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true")
        self.app.wait_for(lambda: self.app.eval("main", "return !document.querySelector('.voice-mode')"), what="voice mode to close")
        # Closing lets the microphone go.
        self.app.wait_for(lambda: self.app.eval("main", "return window.__mic.getAudioTracks()[0].readyState") == "ended",
                          what="the microphone to be released")

    def test_the_composers_dictate_button_records_and_fills_the_field(self):
        self.app.eval("main", "document.querySelector('.composer button.dictate').click(); return true")
        self.app.wait_for(lambda: self.app.eval("main", "return !!document.querySelector('.composer button.dictate.rec')"),
                          what="the button recording")
        holds(lambda: self.app.eval("main", "return !!document.querySelector('.composer button.dictate.rec')"), 1.2,
              what="the recording to go on")
        self.app.eval("main", "document.querySelector('.composer button.dictate.rec').click(); return true")
        text = self.app.wait_for(lambda: self.app.eval("main", "return document.querySelector('.composer-field').value"),
                                 what="the recognised text in the field")
        self.assertRegex(text, r"^Расшифровка «voice\.m4a»: \d+ байт\.$")
        sent = [r for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                if r["path"] == "/api/transcribe"][-1]
        self.assertEqual(sent["fields"]["dictation"], "1")
        self.assertGreater(sent["files"][0]["size"], 2000)
        self.app.eval("main", """
            const field = document.querySelector('.composer-field');
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, "");
            field.dispatchEvent(new Event("input", { bubbles: true }));
            return true""")

    def test_voice_sample_of_an_own_voice_is_recorded_for_at_least_its_minimum(self):
        standin_control(self.standin, "POST", "/__standin/script", {
            "method": "GET", "path": "/api/tools/director/voice", "status": 200,
            "body": {"voices": [], "text": "Прочитайте это вслух", "minSec": 2}})
        # The last of the matching elements: the record button comes after the source choice of the same name.
        click = """const b = [...document.querySelectorAll(%s)].filter((e) => e.textContent.includes(%s)).pop();
                   if (!b || b.disabled) return false; b.click(); return true"""
        press = lambda selector, text, what: self.app.wait_for(
            lambda: self.app.eval("main", click % (json.dumps(selector), json.dumps(text))), what=what)
        self.app.wait_for(lambda: self.app.eval("main", """
            if (document.querySelector('[role=radio]') && [...document.querySelectorAll('[role=radio]')]
                  .some((r) => r.textContent.includes('Мой голос'))) return true;
            window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'video-director' } }));
            return false"""), what="the director")
        press("[role=radio]", "Мой голос", "the own voice choice")
        self.app.wait_for(lambda: self.app.eval("main", "return document.body.textContent.includes('Прочитайте это вслух')"),
                          what="the text to read")
        self.app.eval("main", """
            const field = [...document.querySelectorAll('.dc-form label')].find((l) => l.textContent.includes('Название голоса'))
              .control;
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "Мой тестовый");
            field.dispatchEvent(new Event("input", { bubbles: true }));
            return true""")
        press("button", "Записать с микрофона", "the record button")
        timer = lambda: self.app.eval("main", "return document.querySelector('[role=timer]')?.textContent ?? "
                                              "document.querySelector('.dc-form')?.textContent")
        poll(lambda: "00:03" in (timer() or ""), what="three seconds of recording", detail=lambda: f" ({timer()})")
        press("button", "Стоп", "the stop button")
        self.app.wait_for(lambda: self.app.eval("main", "return !!document.querySelector('audio[aria-label=\"Запись голоса\"]')"),
                          what="the recording")
        self.assertFalse(self.app.eval("main", "return document.body.textContent.includes('Запись короче')"),
                         "the recording reaches the minimum")
        press("button", "Создать голос", "the create button")
        upload = self.app.wait_for(lambda: next((r for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                                                 if r["method"] == "POST" and r["path"].startswith("/api/tools/director/voice")), None),
                                   what="the recording sent")
        self.assertEqual(upload["headers"]["content-type"], "audio/mp4")
        self.assertGreater(upload["bodySize"], 4000)

    def test_frames_inside_the_window_get_no_microphone(self):
        # Framed as the artefact and site previews and the code runners are: sandboxed, of an opaque
        # origin. (A frame of the page's own origin could script the window itself, so none is used.)
        asked = self.app.eval("main", """
            const ask = (sandbox) => new Promise((done) => {
              const frame = document.createElement('iframe');
              frame.setAttribute('sandbox', sandbox);
              frame.srcdoc = `<script>
                (navigator.mediaDevices ? navigator.mediaDevices.getUserMedia({ audio: true }) : Promise.reject())
                  .then(() => parent.postMessage('granted', '*'), () => parent.postMessage('refused', '*'));
              <\/script>`;
              const heard = (e) => { if (e.source === frame.contentWindow) { removeEventListener('message', heard); frame.remove(); done(e.data); } };
              addEventListener('message', heard);
              document.body.appendChild(frame);
            });
            return [await ask('allow-scripts'), await ask('allow-scripts allow-forms allow-modals')];""")
        self.assertEqual(asked, ["refused", "refused"])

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
