"""The video hub's director tab in the real program against the stand-in: an idea written into a
draft, the draft started and followed while it shoots, and the finished film with a line left
without a voice. Each state is photographed (QELT_SHOT_DIR keeps the pictures) and must not be one
flat colour; the stand-in's request log shows what the page posted."""

import json
import os
import sys
import unittest

from qelt_host import StandinProgram, scroll_to, sign_in, standin_control

IDEA = "Утро в кофейне «Зерно»: бариста, первая чашка, уютный зал"


class DirectorTab(StandinProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {"email": "director@example.org", "name": "Анна"})
        cls.token = user["token"]
        # The film ends with scene 3's line unvoiced, so the finished view offers to re-voice it.
        standin_control(cls.standin, "POST", "/__standin/script",
                        {"method": "POST", "path": "/api/tools/director*", "times": 0, "film": {"noVoice": [3]}})
        sign_in(cls.app, cls.token)

    def page(self, script, timeout=30):
        return self.app.eval("main", script, timeout=timeout)

    def wait_page(self, condition, what, timeout=30):
        return self.app.wait_for(lambda: self.page("return " + condition), timeout=timeout, what=what)

    def click(self, text):
        script = (f"const b = [...document.querySelectorAll('.dr-page button')]"
                  f".find((x) => x.textContent.trim() === {json.dumps(text)});"
                  "if (!b || b.disabled) return false; b.click(); return true")
        self.app.wait_for(lambda: self.page(script), what=f"«{text}»")

    def shot(self, name):
        self.photograph_screen(name, ".vh-hub")

    def director_posts(self):
        log = standin_control(self.standin, "GET", "/__standin/log")["requests"]
        return [r for r in log if r["method"] == "POST" and r["path"].startswith("/api/tools/director")]

    def test_1_an_idea_becomes_a_draft(self):
        # Asked again while the tab is not there, in case the shell was still starting.
        self.app.wait_for(lambda: self.page(
            "if (document.querySelector('.dr-form')) return true;"
            "window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'video-director' } })); return false"),
            what="the director's form")
        self.page("const f = document.querySelector('.dr-form textarea');"
                  "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(f, %s);"
                  "f.dispatchEvent(new Event('input', { bubbles: true })); return true" % json.dumps(IDEA))
        self.wait_page("[...document.querySelectorAll('.dr-form button')]"
                       ".some((b) => b.textContent === 'Написать сценарий' && !b.disabled)", "the idea taken")
        self.shot("video-director-form")
        self.click("Написать сценарий")
        self.wait_page("document.querySelectorAll('.dr-scene').length === 5", "the draft with 5 scenes")
        [written] = [r["json"] for r in self.director_posts() if r["path"] == "/api/tools/director"]
        self.assertEqual(written["opts"]["idea"], IDEA)
        self.assertEqual([written["opts"]["duration"], written["opts"]["format"]], [30, "9:16"])
        scroll_to(self.app, "main", ".dr-draft")
        self.shot("video-director-draft")

    def test_2_the_film_runs_and_finishes(self):
        self.click("Снять ролик")
        # The first poll, 3 s after the start, finds the first scene being shot.
        self.wait_page("document.querySelector('.vt-progline strong')?.textContent === 'Снимаю сцену 1 из 5'",
                       "the running film", timeout=20)
        [start] = [r for r in self.director_posts() if (r.get("json") or {}).get("action") == "start"]
        self.assertEqual(len(start["json"]["script"]["scenes"]), 5)
        self.shot("video-director-running")

        film = start["path"].rsplit("/", 1)[1]
        for _ in range(40):
            if standin_control(self.standin, "GET", "/api/tools/director/" + film, token=self.token)["job"]["status"] == "done":
                break
        self.wait_page("[...document.querySelectorAll('.dr-page button')]"
                       ".some((b) => b.textContent === 'Переозвучить сцену 3')", "the finished film", timeout=20)
        self.shot("video-director-done")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
