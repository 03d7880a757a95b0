"""The video hub's series tab and the director's cast and narrator pickers in the real program
against the stand-in: signed in with a saved character, a series invented from the creation form,
its page and the list of cards, then the character ticked into a film's cast and the own-voice form
opened; each is photographed (QELT_SHOT_DIR keeps the pictures) and must not be one flat colour.
The stand-in's request log shows what the page posted."""

import json
import os
import sys
import unittest

from qelt_host import StandinProgram, sign_in, standin_control

IDEA = "Кот-детектив Барсик расследует пропажи в кофейне"


class SeriesTab(StandinProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {"email": "series@example.org", "name": "Анна"})
        standin_control(cls.standin, "POST", "/api/tools/director/heroes",
                        {"name": "Барсик", "refs": ["/api/media/studio/picture.png"], "note": ""}, token=user["token"])
        sign_in(cls.app, user['token'])

    def page(self, script, timeout=30):
        return self.app.eval("main", script, timeout=timeout)

    def wait_page(self, condition, what, timeout=30):
        return self.app.wait_for(lambda: self.page("return " + condition), timeout=timeout, what=what)

    def click(self, selector, text):
        script = (f"const b = [...document.querySelectorAll({json.dumps(selector)})]"
                  f".find((x) => x.textContent.trim() === {json.dumps(text)});"
                  "if (!b || b.disabled) return false; b.click(); return true")
        self.app.wait_for(lambda: self.page(script), what=f"«{text}»")

    def shot(self, name):
        self.photograph_screen(name, ".vh-hub")

    def test_1_invent_a_series_and_photograph_its_page(self):
        # Asked again while the tab is not there, in case the shell was still starting.
        self.app.wait_for(lambda: self.page(
            "if (document.querySelector('.sr-form')) return true;"
            "window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'video-series' } })); return false"),
            what="the series form")
        self.wait_page("document.querySelector('.sr-hero img')?.complete === true", "the saved character's picture in the form")
        self.page("const f = document.querySelector('.sr-form textarea');"
                  "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(f, %s);"
                  "f.dispatchEvent(new Event('input', { bubbles: true })); return true" % json.dumps(IDEA))
        self.click(".sr-hero", "Барсик")
        self.wait_page("document.querySelector('.sr-hero')?.getAttribute('aria-pressed') === 'true'", "the character ticked")
        self.shot("video-series-form")
        self.click(".sr-form button", "Придумать сериал")
        self.wait_page("document.querySelectorAll('.sr-episode').length === 5", "the series page with 5 episodes")
        self.wait_page("document.querySelector('.sr-member img')?.complete === true", "the character's picture")
        log = standin_control(self.standin, "GET", "/__standin/log")["requests"]
        [post] = [r["json"] for r in log if r["method"] == "POST" and r["path"] == "/api/tools/series"]
        self.assertEqual(post["idea"], IDEA)
        self.assertEqual(len(post["heroes"]), 1)
        self.assertEqual([post["episodes"], post["duration"], post["style"], post["format"]], [5, 45, "Кино", "9:16"])
        self.shot("video-series")

    def test_2_the_list_of_cards(self):
        self.click(".sr-back", "← Все сериалы")
        self.wait_page("document.querySelector('.sr-card small')?.textContent === '5 серий · снято 0 · Барсик'",
                       "the series card")
        self.shot("video-series-list")

    def test_3_the_directors_cast_and_own_voice(self):
        self.click(".vh-hubtabs button", "Режиссёр")
        self.wait_page("!!document.querySelector('.dc-castlist img')?.complete", "the saved character in the cast picker")
        self.page("[...document.querySelectorAll('.dc-castitem')].find((l) => l.textContent.includes('Барсик'))"
                  ".querySelector('input').click(); return true")
        self.wait_page("[...document.querySelectorAll('.dc-castitem')].some((l) => l.textContent.includes('Барсик')"
                       " && l.querySelector('input').checked)", "Барсик in the cast")
        self.click(".dc-narrator [role=radio]", "Мой голос")
        self.wait_page("!!document.querySelector('.dc-voices .dc-form input[maxlength=\"60\"]')", "the own-voice form")
        self.page("document.querySelector('.dc-cast').scrollIntoView({ block: 'start' }); return true")
        self.shot("video-director-cast")
        self.page("document.querySelector('.dc-narrator').scrollIntoView({ block: 'start' }); return true")
        self.shot("video-director-voice")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
