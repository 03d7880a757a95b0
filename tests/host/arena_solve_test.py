"""The arena, the photo solver and the full track in the real program against the stand-in: an
arena round asked, answered by two models and voted on, a problem solved, and a track's text and
music made; each window is photographed
(QELT_SHOT_DIR keeps the pictures) and must not be one flat colour."""

import json
import sys
import unittest

import work_tools_test
from qelt_host import StandinProgram, scroll_to, sign_in, standin_control
from work_tools_test import TYPE


class ArenaSolve(StandinProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {"email": "arena@example.org", "name": "Анна"})
        sign_in(cls.app, user['token'])

    # The work tools' helpers: page scripts, clicks by text, the request log, opening a view by
    # its kind and the photograph that must not be one flat colour.
    page = work_tools_test.WorkTools.page
    wait_page = work_tools_test.WorkTools.wait_page
    click = work_tools_test.WorkTools.click
    requests = work_tools_test.WorkTools.requests
    open_view = work_tools_test.WorkTools.open_view
    photograph = work_tools_test.WorkTools.photograph

    def test_arena_round(self):
        self.open_view("arena", ".arena-view .ar-samples", "the arena with its sample questions")
        self.photograph("arena-empty")
        self.assertTrue(self.page(TYPE % ("document.querySelector('.arena-view textarea')", json.dumps("Почему небо голубое?"))))
        self.click(".arena-view .ar-ask button", "Сравнить")
        self.wait_page("[...document.querySelectorAll('.ar-vote button')].some((b) => b.textContent === 'A лучше')", "the vote")
        [asked] = self.requests("POST", "/api/chat")
        self.assertTrue(asked["json"]["arena"])
        self.assertEqual(len(set(asked["json"]["models"])), 2)
        # The vote is offered while the answers may still stream: the picture waits for both to end.
        self.wait_page("!!document.querySelector('.ar-ask button.primary')", "the answers finished")
        self.photograph("arena-answers")
        self.click(".ar-vote button", "A лучше")
        self.wait_page("document.querySelector('.arena-view').textContent.includes('Спасибо! Голос учтён в рейтинге.')", "the thanks")
        self.assertEqual(self.requests("POST", "/api/arena/vote")[0]["json"]["winner"], "a")
        self.photograph("arena-voted")

    def test_solve_view(self):
        self.open_view("solve", ".solve-view .sv-pick", "the solver with its pick button")
        self.photograph("solve-empty")
        self.assertTrue(self.page(TYPE % ("document.querySelector('.solve-view textarea')", json.dumps("Реши x^2 - 5x + 6 = 0"))))
        self.click(".solve-view .sv-send button", "Решить")
        self.wait_page("!!document.querySelector('.sv-result .sv-solution')", "the solution")
        [sent] = self.requests("POST", "/api/tools/solve")
        self.assertEqual(sent["json"], {"action": "solve", "images": [], "text": "Реши x^2 - 5x + 6 = 0", "force": "auto"})
        # The formulas are drawn once the formula library has loaded.
        self.wait_page("!!document.querySelector('.sv-result .katex')", "the formulas")
        self.photograph("solve-result")

    def test_track_view(self):
        self.open_view("track", ".track-view .tk-steps", "the track's steps")
        self.assertTrue(self.page(TYPE % ("document.querySelector('.track-view textarea')", json.dumps("летний инди-поп, про море"))))
        self.click(".track-view button", "Написать текст")
        self.wait_page("document.querySelector('.track-view input:not([type])')?.value === 'летний инди-поп'", "the title")
        self.click(".track-view button", "Создать трек")
        self.wait_page("document.querySelectorAll('.tk-variant').length === 2", "two variants")
        [music] = [r for r in self.requests("POST", "/api/chat") if r["json"].get("models") == ["suno"]]
        self.assertEqual(music["json"]["media"]["title"], "летний инди-поп")
        scroll_to(self.app, "main", ".tk-variants")
        self.photograph("track-variants")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
