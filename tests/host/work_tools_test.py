"""The work tools in the real program against the stand-in: signed in, each screen opened from the
shell and driven a little; the window is photographed (QELT_SHOT_DIR keeps the pictures) and must
not be one flat colour. The stand-in's request log shows what the pages sent."""

import json
import os
import sys
import unittest

from qelt_host import StandinProgram, photograph, sign_in, standin_control, wait_settled

# Sets an input's value the way typing does (React reads it from the input event).
TYPE = """
const field = %s;
if (!field) return false;
const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
return true;
"""

CLICK_TEXT = """
const button = [...document.querySelectorAll(%s)].find((b) => b.textContent.trim() === %s);
if (!button || button.disabled) return false;
button.click();
return true;
"""


class WorkTools(StandinProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {"email": "work@example.org", "name": "Анна"})
        cls.token = user["token"]
        sign_in(cls.app, user['token'])

    def page(self, script):
        return self.app.eval("main", script)

    def wait_page(self, condition, what):
        return self.app.wait_for(lambda: self.page("return " + condition), what=what)

    def type(self, element, text):
        self.assertTrue(self.page(TYPE % (element, json.dumps(text))), f"no field {element}")

    def click(self, selector, text):
        self.app.wait_for(lambda: self.page(CLICK_TEXT % (json.dumps(selector), json.dumps(text))), what=f"«{text}»")

    def requests(self, method, path):
        log = standin_control(self.standin, "GET", "/__standin/log")["requests"]
        return [r for r in log if r["method"] == method and r["path"] == path]

    def as_user(self, method, path, body=None):
        """A request of the test itself as the signed-in user; the parsed reply."""
        return standin_control(self.standin, method, path, body, token=self.token)

    def open_view(self, kind, ready, what):
        # Views ask the shell for another view with the page event qelt:cmd; asked again while the
        # view is not there, in case the shell was still starting.
        self.app.wait_for(lambda: self.page(
            f"if (document.querySelector({json.dumps(ready)})) return true;"
            f"if (!document.querySelector('.{kind}-view')) window.dispatchEvent(new CustomEvent('qelt:cmd', {{ detail: {{ id: {json.dumps(kind)} }} }}));"
            "return false"), what=what)
        self.assertNotEqual(
            self.page("return getComputedStyle(document.querySelector('.wt-view')).backgroundColor"),
            "rgba(0, 0, 0, 0)",
            "the screen paints an opaque background",
        )

    def photograph(self, name):
        """Takes a picture of the main window once its screen is finished and no toast covers it;
        fails when it is one flat colour."""
        wait_settled(self.app, "main", ".wt-view")
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")
        return figures

    def test_projects(self):
        self.open_view("projects", ".projects-view .empty-state h2", "the projects list")
        self.click(".projects-view .vh-actions button", "Новый проект")
        self.wait_page("!!document.querySelector('.ask-box input')", "the name prompt")
        self.type("document.querySelector('.ask-box input')", "Курсовая")
        self.page("document.querySelector('.ask-box form').requestSubmit(); return true")
        self.wait_page("document.querySelector('.projects-view h1')?.textContent === 'Курсовая'", "the project page")
        self.wait_page("document.querySelector('.projects-view')?.textContent.includes('Файлы 0 из 40')", "the files block")
        self.assertEqual([r["json"] for r in self.requests("POST", "/api/projects")], [{"name": "Курсовая"}])
        self.photograph("projects-page")

    def test_notes(self):
        seeded = standin_control(self.standin, "POST", "/__standin/seed", {
            "email": "work@example.org",
            "chats": [{"title": "Аренда", "kind": "chat", "messages": [
                "Сколько стоит аренда?",
                {"role": "assistant", "model_id": "claude-sonnet-5.5",
                 "content": "## Цены на аренду\n\n- офис: **1 200 ₽** за м²\n- склад: 600 ₽ за м²"},
            ]}],
        })
        self.as_user("POST", "/api/notes", {"messageId": seeded["chats"][0]["messages"][1]})
        self.open_view("notes", ".notes-view .nt-note h2", "the selected note")
        self.assertEqual(self.page("return document.querySelector('.nt-note h2').textContent"), "Цены на аренду")
        self.assertIn("1 200 ₽", self.page("return document.querySelector('.nt-text').textContent"))
        self.photograph("notes")

    def test_tasks(self):
        self.as_user("POST", "/api/tasks", {"title": "Утренняя сводка", "prompt": "Собери новости рынка",
                                             "days": "12345", "time": "08:30", "model_id": "sonar", "to_tg": False})
        self.open_view("tasks", ".tasks-view .ts-row", "the task row")
        self.click(".tasks-view .vh-actions button", "Новая задача")
        self.wait_page("!!document.querySelector('.ts-editor')", "the editor")
        self.click(".ts-days button", "Вс")
        self.wait_page("[...document.querySelectorAll('.ts-days button')].filter((b) => b.ariaPressed === 'true')"
                       ".map((b) => b.textContent).join() === 'Пн,Вт,Ср,Чт,Пт,Вс'", "Sunday switched on")
        self.assertIn("Пн, Вт, Ср, Чт, Пт в 08:30 · ", self.page("return document.querySelector('.ts-row').textContent"))
        self.photograph("tasks")

    def test_transcribe(self):
        self.open_view("transcribe", ".transcribe-view .tr-card .tr-go", "the transcription card")
        self.assertEqual(self.page("return document.querySelector('.tr-go').textContent.trim()"), "Выбрать запись")
        self.assertEqual(self.page("return [...document.querySelectorAll('.tr-check input')].map((c) => c.checked).join()"),
                         "true,true")
        self.photograph("transcribe")

    def test_slides(self):
        self.open_view("slides", ".slides-view .sl-form textarea", "the slides form")
        self.type("document.querySelector('.sl-form textarea')", "Запуск доставки кофе")
        self.click(".sl-go button", "Сделать презентацию")
        self.wait_page("document.querySelector('.sl-result h2')?.textContent === 'Запуск доставки кофе'", "the deck")
        self.assertEqual(self.page("return document.querySelectorAll('.sl-outline li').length"), 8)
        [sent] = self.requests("POST", "/api/tools/slides")
        self.assertEqual(sent["json"]["model"], "claude-sonnet-5.5")
        self.photograph("slides")

    def test_assistants(self):
        self.open_view("assistants", ".as-rows[aria-label='Ассистенты пользователей'] .as-row .as-av", "the catalogue rows")
        self.assertIn("21 чат", self.page("return document.querySelector('.assistants-view').textContent"))
        # The image avatar comes from the service's media path.
        self.wait_page("document.querySelector('.as-row .as-av img')?.naturalWidth === 96", "the image avatar")
        self.photograph("assistants-catalogue")

        # A row opens the assistant's page.
        self.app.wait_for(lambda: self.page(
            "const row = [...document.querySelectorAll('.as-row')].find((r) => r.querySelector('strong')?.textContent === 'Юрист по аренде');"
            "row?.querySelector('.as-row-main').click(); return !!row"), what="the lawyer's row")
        self.wait_page("document.querySelector('.as-page h2')?.textContent === 'Юрист по аренде'", "the assistant page")
        self.wait_page("document.querySelector('.as-page').textContent.includes('75% нравится')", "the rating")
        self.photograph("assistant-page")

        # The editor of a new assistant, its preview following the name.
        self.click(".assistants-view .vh-actions button", "Создать ассистента")
        self.wait_page("!!document.querySelector('.as-editor input')", "the editor")
        self.type("document.querySelector('.as-editor input')", "юрист")
        self.wait_page("document.querySelector('.as-preview .as-av')?.textContent === 'Ю'", "the preview's letter")
        self.click(".as-save button", "Создать")
        self.wait_page("[...document.querySelectorAll('.as-save button')].some((b) => b.textContent === 'Сохранить')",
                       "the saved assistant")
        [created] = self.requests("POST", "/api/assistants")
        self.assertEqual(created["json"]["name"], "юрист")
        self.photograph("assistant-editor")

    def test_templates(self):
        self.open_view("library", ".library-view .tp-card", "the templates")
        self.assertEqual(self.page("return document.querySelector('.tp-roles [aria-pressed=true]').textContent"), "Юрист")
        self.photograph("templates")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
