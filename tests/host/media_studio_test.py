"""The music studio, the video studio and the video hub in the real program against the stand-in:
signed in, each opened from the shell, a song and a clip made, a follow-up action run on the clip,
the hub's tool tab shown, a finished clip and dubbed video played from the service, and a large
video dropped on the clips tab uploaded from disk; each window is photographed (QELT_SHOT_DIR keeps the pictures) and
must not be one flat colour. The stand-in's request log shows what the pages posted."""

import json
import os
import re
import sys
import unittest

from qelt_host import LOADING, TOAST, StandinProgram, photograph, sign_in, standin_control, wait_settled

# Sets a field's value the way typing does (React reads it from the input event).
TYPE = """
const field = document.querySelector(%s);
if (!field) return false;
const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
return true;
"""

CLICK = """
const button = [...document.querySelectorAll(%s)].find((b) => b.textContent.trim() === %s);
if (!button || button.disabled) return false;
button.click();
return true;
"""


class MediaStudio(StandinProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {"email": "media@example.org", "name": "Анна"})
        cls.token = user["token"]
        sign_in(cls.app, user['token'])

    def page(self, script, timeout=30):
        return self.app.eval("main", script, timeout=timeout)

    def wait_page(self, condition, what, timeout=30):
        return self.app.wait_for(lambda: self.page("return " + condition), timeout=timeout, what=what)

    def command(self, cmd, ready, what):
        # Asked again while the screen is not there, in case the shell was still starting.
        self.app.wait_for(lambda: self.page(
            f"if (document.querySelector({json.dumps(ready)})) return true;"
            f"window.dispatchEvent(new CustomEvent('qelt:cmd', {{ detail: {{ id: {json.dumps(cmd)} }} }}));"
            "return false"), what=what)

    def type(self, selector, text):
        self.assertTrue(self.page(TYPE % (json.dumps(selector), json.dumps(text))), f"no field {selector}")

    def click(self, selector, text):
        self.app.wait_for(lambda: self.page(CLICK % (json.dumps(selector), json.dumps(text))), what=f"«{text}»")

    def chat_posts(self):
        log = standin_control(self.standin, "GET", "/__standin/log")["requests"]
        return [r["json"] for r in log if r["method"] == "POST" and r["path"] == "/api/chat"]

    def shot(self, name, screen, without=(LOADING, TOAST)):
        """Photographs the finished `screen` (`wait_settled`: by default no toast over it either)."""
        wait_settled(self.app, "main", screen, without)
        self.assertNotEqual(self.page(f"return getComputedStyle(document.querySelector({json.dumps(screen)})).backgroundColor"),
                            "rgba(0, 0, 0, 0)", "the screen paints an opaque background")
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")

    def test_1_music_studio_makes_two_tracks(self):
        self.command("studio-music", ".st-musicform", "the music studio")
        self.type(".st-side textarea", "Песня о поездке к морю")
        self.click(".st-go", "Сочинить")
        self.wait_page("document.querySelectorAll('.st-track .aplayer').length === 2", "two tracks", timeout=45)
        self.assertEqual(self.page("return [...document.querySelectorAll('.st-track button')].filter((b) => b.textContent === 'Ещё').length"), 2)
        post = self.chat_posts()[-1]
        self.assertEqual(post["models"], ["suno"])
        self.assertEqual(post["media"], {"version": "V6", "instrumental": False})
        self.shot("music-studio", ".st-musicform")

    def test_2_video_studio_films_and_extends(self):
        self.command("video-create", ".st-videoform", "the video studio")
        self.wait_page("!!document.querySelector('.st-videoform .st-header [role=tablist]')", "the hub's tabs in the header")
        self.type(".st-side textarea", "Кот в очках читает газету в кафе")
        self.click(".st-go", "Создать")
        self.wait_page("!!document.querySelector('.st-card video')", "the clip", timeout=45)
        self.click(".st-card .st-card-actions button", "Продлить")
        self.wait_page("!!document.querySelector('.st-sheet textarea')", "the extend sheet")
        self.type(".st-sheet textarea", "Кот допивает кофе")
        self.click(".st-sheet .st-sheet-go", "Продлить")
        self.wait_page("document.querySelectorAll('.st-card video').length === 2", "the extended clip", timeout=45)
        first, action = self.chat_posts()[-2:]
        self.assertEqual(first["models"], ["veo-3.1-lite"])
        self.assertEqual(first["media"]["aspect"], "16:9")
        self.assertEqual(action["models"], ["veo-3.1-lite"])
        self.assertEqual(action["content"], "Кот допивает кофе")
        self.assertEqual(action["media"]["action"]["type"], "extend")
        self.assertEqual(action["media"]["action"]["idx"], 0)
        self.assertTrue(action["chatId"], "the action goes to the session the clip was made in")
        self.assertTrue(self.page("return document.querySelector('.st-card .st-card-text').textContent.startsWith('Продлить: ')"))
        self.shot("video-studio", ".st-videoform")

        # The last frame of the five-second clip, decoded by WebKit, becomes the next first frame.
        self.click(".st-card .st-card-actions button", "Снять продолжение")
        self.wait_page("!!document.querySelector('.st-slot.filled img')", "the first frame from the clip", timeout=45)
        frame = self.page("const img = document.querySelector('.st-slot.filled img'); await img.decode();"
                          "return [img.alt, img.naturalWidth, img.naturalHeight]")
        self.assertEqual(frame, ["последний-кадр.png", 192, 108])
        self.assertEqual(self.page("return document.querySelector('.st-side textarea').value"), "")
        self.assertIn("Последний кадр стал первым - опишите, что происходит дальше",
                      self.page("return document.querySelector('.toast')?.textContent ?? ''"))

    def test_3_video_hub_tool_tab(self):
        self.command("video-create", ".st-videoform", "the video studio")
        self.click(".vh-hubtabs button", "Нарезка")
        self.wait_page("document.querySelector('.vh-hubtabs [aria-selected=true]')?.textContent === 'Нарезка'", "the clips tab")
        self.wait_page("!!document.querySelector('.vh-hubpage .vt-drop')", "the clips page")
        self.shot("video-hub-clips", ".vh-hub")

    def test_4_video_library(self):
        self.command("video-my", ".vl-page", "the video library")
        self.wait_page("!!document.querySelector('.vl-item .vl-pic img')", "the video library's items")
        self.wait_page("document.querySelector('.vl-item .vl-pic img').complete", "the poster")
        self.assertTrue(self.page("return document.querySelector('.vl-filter button').textContent.startsWith('Все ')"))
        self.shot("video-library", ".vh-hub")

    def test_5_a_video_in_the_media_library_plays_and_seeks(self):
        # A clip a chat made; WebKit asks for it by ranges, which the stand-in answers with 206.
        standin_control(self.standin, "POST", "/__standin/seed", {
            "email": "media@example.org", "name": "Анна",
            "chats": [{"kind": "chat", "title": "Клип", "messages": [
                {"role": "user", "content": "Сними кота"},
                {"role": "assistant", "content": "", "model_id": "veo-3.1-lite",
                 "media": [{"type": "video", "url": "/api/media/studio/clip5.webm", "title": "Кот"}]}]}]})
        self.command("media", ".library-pic", "the media library")
        self.wait_page("document.querySelector('video.library-pic')?.readyState >= 1", "the clip's metadata", timeout=45)
        played = self.page("""
            const v = document.querySelector('video.library-pic');
            if (!(v.duration > 1)) return 'duration ' + v.duration;
            v.muted = true;
            await new Promise((done, fail) => {
              v.addEventListener('seeked', done, { once: true });
              v.addEventListener('error', () => fail(new Error('error ' + v.error?.message)), { once: true });
              v.currentTime = v.duration / 2;
            });
            const from = v.currentTime;
            await v.play();
            await new Promise((done) => setTimeout(done, 700));
            v.pause();
            return v.error ? 'error ' + v.error.message : v.currentTime > from ? 'played' : 'stuck at ' + v.currentTime;
        """, timeout=60)
        self.assertEqual(played, "played")
        ranged = [r for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                  if r["path"] == "/api/media/studio/clip5.webm"]
        self.assertIn((True, 206), [("range" in r["headers"], r["status"]) for r in ranged],
                      f"the clip was asked for by range and answered with 206: {ranged}")
        self.shot("media-library-video", ".library-view")

    def finished_job(self, tool, name):
        """A job of a video tool run to its end at the stand-in, as another window would have."""
        call = lambda method, path, body=None: standin_control(self.standin, method, path, body, token=self.token)
        job = call("POST", f"/api/tools/video?tool={tool}&name={name}", {"video": "bytes"})["job"]
        call("POST", f"/api/tools/video/{job['id']}", {"action": "start"})
        for _ in range(40):
            job = call("GET", f"/api/tools/video/{job['id']}")["job"]
            if job["status"] == "done":
                return job
        self.fail(f"the {tool} job did not finish: {job}")

    def plays(self, selector):
        """The player plays the service's video from the page scheme and its poster loads."""
        page = self.page(f"""
            const video = document.querySelector({json.dumps(selector)});
            video.muted = true;
            await video.play().catch(() => {{}});
            const start = performance.now();
            while (video.readyState < 2 && !video.error && performance.now() - start < 15000)
              await new Promise((r) => setTimeout(r, 100));
            const poster = new Image();
            poster.src = video.poster;
            const posterLoaded = await poster.decode().then(() => poster.naturalWidth > 0, () => false);
            return {{ ready: video.readyState, error: video.error?.code ?? null, src: video.currentSrc,
                     poster: video.poster, posterLoaded }};""", timeout=40)
        self.assertGreaterEqual(page["ready"], 2, page)
        self.assertTrue(page["src"].startswith(self.origin + "/api/media/"), page)
        self.assertTrue(page["poster"].startswith(self.origin + "/api/media/"), page)
        self.assertTrue(page["posterLoaded"], page)

    def test_6_a_clip_and_a_dubbed_video_play_in_the_desktop_window(self):
        for tool, tab, name, player in [("clips", "Нарезка", "talk-60s.mp4", ".vt-clip video"),
                                         ("dub", "Дубляж", "lecture-90s.mp4", "video.vt-dubvideo")]:
            with self.subTest(tool=tool):
                self.finished_job(tool, name)
                self.command("video-create", ".st-videoform", "the video studio")
                self.click(".vh-hubtabs button", tab)
                self.app.wait_for(lambda: self.page(f"""
                    const pick = [...document.querySelectorAll('.vt-history .vt-histpick')]
                      .find((b) => b.textContent.includes({json.dumps(name)}));
                    pick?.click();
                    return !!pick"""), what=f"the finished {tool} job in the list")
                self.wait_page(f"!!document.querySelector({json.dumps(player)})", f"the {tool} player")
                self.plays(player)
                self.shot(f"video-hub-{tool}-result", ".vh-hub")

    def test_7_a_large_video_dropped_on_the_clips_tab_uploads_from_disk(self):
        # Over the chat's upload cap, under the tool's own limit; sparse, so it costs no disk.
        path = os.path.join(self.app.root, "podcast-1200s.mp4")
        with open(path, "wb") as f:
            f.truncate(500 * 1024 * 1024)
        folder = os.path.join(self.app.root, "clips.mp4")
        os.makedirs(folder)
        self.command("video-create", ".st-videoform", "the video studio")
        self.click(".vh-hubtabs button", "Нарезка")
        self.wait_page("!!document.querySelector('.vh-hubpage .vt-drop')", "the clips page")
        # A folder is refused as the picker refuses it.
        self.app.request("drop", label="main", paths=[folder])
        self.wait_page("document.querySelector('.toast')?.textContent.includes('«clips.mp4» - папка')", "the folder refused")
        self.app.request("drop", label="main", paths=[path, folder])
        status = lambda: self.page("return document.querySelector('.vt-upload span')?.textContent ?? ''")
        seen = self.app.wait_for(lambda: (lambda t: t if re.search(r"Загружаю… [1-9]\d*% · \S+ МБ из 500 МБ", t) else None)(status()),
                                 timeout=60, what="the upload's progress")
        self.assertEqual(self.page("return document.querySelector('.vt-upload strong').textContent"), "podcast-1200s.mp4", seen)
        self.assertFalse(self.page("return document.querySelector('.errline')?.textContent ?? ''"))
        # The refusal's toast may still show over the upload in progress.
        self.shot("video-hub-clips-upload", ".vh-hub", without=(LOADING,))
        self.click(".vt-upload button", "Отменить загрузку")
        self.wait_page("!!document.querySelector('.vh-hubpage .vt-drop')", "the drop box back after the cancel")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
