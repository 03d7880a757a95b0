"""The code workspace in the real program against the stand-in: signed in, a new project's welcome
page, then a seeded project opened from the history, the assistant asked for a change, and the
review of the model's change shown; the window is photographed at each step (QELT_SHOT_DIR keeps
the pictures) and must not be one flat colour. The stand-in's request log shows what was posted."""

import json
import os
import sys
import unittest

from qelt_host import StandinProgram, photograph


APP = "\n".join(f"const v{i} = {i};" for i in range(1, 13))
ANSWER = (
    "Готово.\n\n```js app.js\n" + APP + "\n```\n\n```css style.css\nbody { margin: 0; }\n```\n\n"
    "```html index.html\n<h1>Привет</h1>\n```"
)

# Sets the composer's text the way typing does (React reads it from the input event).
TYPE = """
const field = document.querySelector(".code-chat textarea");
if (!field) return false;
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
return true;
"""

CLICK = """
const target = [...document.querySelectorAll(%s)].find((b) => b.textContent.includes(%s));
if (!target || target.disabled) return false;
target.click();
return true;
"""


class CodeWorkspaceScreen(StandinProgram):

    def page(self, script):
        return self.app.eval("main", script)

    def wait_page(self, condition, what):
        return self.app.wait_for(lambda: self.page("return " + condition), what=what)

    def click(self, selector, text):
        self.app.wait_for(lambda: self.page(CLICK % (json.dumps(selector), json.dumps(text))), what=f"«{text}»")

    def photograph(self, name):
        """Takes a picture of the main window; fails when it is one flat colour."""
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")
        return figures

    def test_review_a_change_the_assistant_made(self):
        user = self.control("POST", "/__standin/seed", {
            "email": "code@example.org",
            "name": "Анна",
            "chats": [{"title": "Магазин", "kind": "code", "messages": ["Сделай страницу", ANSWER]}],
        })
        self.page(f"await window.__qeltHost.invoke('token_set', {{ token: {json.dumps(user['token'])} }}); return true")
        self.page("window.__beforeReload = true; setTimeout(() => location.reload(), 20); return true")
        self.wait_page("!window.__beforeReload && !!document.querySelector('.main-area')", "the signed-in shell")

        # A new project: the welcome page beside the assistant.
        self.page("window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'code' } })); return true")
        self.wait_page("!!document.querySelector('.code-ws .ide-welcome')", "the workspace's welcome page")
        self.assertNotEqual(
            self.page("return getComputedStyle(document.querySelector('.code-ws')).backgroundColor"),
            "rgba(0, 0, 0, 0)",
            "the screen paints an opaque background",
        )
        self.photograph("code-welcome")

        # The seeded project from the history: its answer's first file opens.
        self.click(".code-titlebar button", "История")
        self.click(".code-pop-item", "Магазин")
        self.wait_page("document.querySelector('.ide-crumbs')?.textContent === 'app.js'", "app.js in the editor")
        self.wait_page("!!document.querySelector('.cm-editor .cm-line')", "the editor's lines")
        self.assertEqual(self.page("return document.querySelector('.code-title').textContent"), "Магазин - Квелт Код")

        self.assertTrue(self.page(TYPE % json.dumps("Поправь app.js и style.css, добавь utils.js")))
        self.click(".code-chat button[aria-label='Отправить']", "")
        self.wait_page(
            "[...document.querySelectorAll('.ide-review h3')].some((h) => h.textContent === 'Изменения от модели: v1 → v2')",
            "the review of the model's change",
        )
        tabs = self.page("return [...document.querySelectorAll('.ide-tab')].map((t) => t.textContent)")
        self.assertEqual(len(tabs), 3, tabs)
        self.assertEqual([("изменения" in t) for t in tabs], [True, True, False])
        self.photograph("code-review")

        sent = [r for r in self.control("GET", "/__standin/log")["requests"]
                if r["method"] == "POST" and r["path"] == "/api/chat"]
        self.assertEqual(len(sent), 1)
        self.assertTrue(sent[0]["json"]["code"])
        self.assertEqual(sent[0]["json"]["content"], "Поправь app.js и style.css, добавь utils.js")

        self.click(".ide-review button", "Принять")
        self.wait_page("!!document.querySelector('.cm-editor')", "the editor after accepting")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
