"""The code workspace in the real program against the stand-in: signed in, a new project's welcome
page, then a seeded project opened from the history, the assistant asked for a change, and the
review of the model's change shown; the window is photographed at each step (QELT_SHOT_DIR keeps
the pictures) and must not be one flat colour. The stand-in's request log shows what was posted.
The workspace maximises the window: on a screen of the first window size (921x691) with a window
manager it is seen at that size, with its output pane open, and checked for the layout faults a
person sees."""

import json
import os
import shutil
import sys
import tempfile
import unittest

from qelt_host import (Program, Standin, StandinProgram, photograph, photograph_drawn, poll, settle, sign_in,
                       standin_control)
from screens_sizes_test import LAYOUT
from window_manager import ManagedDisplay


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


class WorkspacePage:
    """What the tests of the workspace do in the main window."""

    def page(self, script):
        return self.app.eval("main", script)

    def wait_page(self, condition, what):
        return self.app.wait_for(lambda: self.page("return " + condition), what=what)

    def click(self, selector, text):
        self.app.wait_for(lambda: self.page(CLICK % (json.dumps(selector), json.dumps(text))), what=f"«{text}»")

    def sign_in(self, title, messages, email):
        """Seeds a code chat, signs the main window in and waits for the signed-in shell."""
        user = self.control("POST", "/__standin/seed", {
            "email": email,
            "name": "Анна",
            "chats": [{"title": title, "kind": "code", "messages": messages}],
        })
        sign_in(self.app, user['token'])
        return user

    def open_from_history(self, title):
        """Opens the workspace, then the project of this title from its history."""
        # The command reaches the shell once its listener is up: asked again until the workspace shows.
        self.wait_page("!!document.querySelector('.code-ws .ide-welcome') || "
                       "(window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'code' } })), false)",
                       "the workspace's welcome page")
        self.click(".code-titlebar button", "История")
        self.click(".code-pop-item", title)

    def photograph(self, name):
        """Takes a picture of the main window; fails when it is one flat colour."""
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")
        return figures


class CodeWorkspaceScreen(WorkspacePage, StandinProgram):

    def test_review_a_change_the_assistant_made(self):
        self.sign_in("Магазин", ["Сделай страницу", ANSWER], "code@example.org")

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


# Types at the editor's cursor the way the keyboard does.
INSERT = """
const content = document.querySelector(".cm-content");
if (!content) return false;
content.focus();
return document.execCommand("insertText", false, %s);
"""


class LinkedFolder(WorkspacePage, unittest.TestCase):
    """A project read from a folder granted to the pages, an edit saved into it, and a run."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="qelt-linked-")
        cls.folder = os.path.join(cls.work, "proekt")
        os.makedirs(cls.folder)
        data = os.path.join(cls.work, "data")
        own = os.path.join(data, "ai.qelt.desktop")
        os.makedirs(own, mode=0o700)
        with open(os.path.join(own, "folders.json"), "w") as f:
            json.dump([cls.folder], f)
        cls.standin = Standin("--test")
        cls.origin = f"https://app.localhost:{cls.standin.port}"
        cls.shots = os.environ.get("QELT_SHOT_DIR") or os.path.join(cls.work, "shots")
        os.makedirs(cls.shots, exist_ok=True)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file, "QELT_SERVICE_ORIGIN": cls.origin,
                               "XDG_DATA_HOME": data})
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def control(self, method, path, body=None):
        return standin_control(self.standin, method, path, body)

    def test_save_into_the_linked_folder_and_run_a_script(self):
        # A project linked to the granted folder, as reading the folder leaves it (the folder
        # dialog and the scan are covered by the native and the page tests).
        hello = 'console.log("Привет из папки", { n: 1 });'
        user = self.control("POST", "/__standin/seed", {
            "email": "folder@example.org",
            "name": "Анна",
            "chats": [{"title": "Папка", "kind": "code", "messages": ["Привет", "Файл.\n\n```js hello.js\n" + hello + "\n```"]}],
        })
        chat = user["chats"][0]["id"]
        self.page(f"await window.__qeltHost.invoke('token_set', {{ token: {json.dumps(user['token'])} }}); return true")
        self.page("setTimeout(() => location.reload(), 20); return true")
        self.wait_page("!!document.querySelector('.main-area')", "the signed-in shell")
        self.page(f"localStorage.setItem('qelt_root_{chat}', {json.dumps(self.folder)});"
                  f"localStorage.setItem('qelt_disk_{chat}', JSON.stringify({{ 'hello.js': {json.dumps(hello)} }}));"
                  "return true")
        self.open_from_history("Папка")
        self.wait_page("document.querySelector('.ide-status-folder')?.textContent.trim() === 'proekt'", "the linked folder")

        self.click(".ide-tree button", "hello.js")
        self.wait_page("document.querySelector('.ide-crumbs')?.textContent === 'hello.js'", "hello.js in the editor")
        self.wait_page("!!document.querySelector('.cm-editor .cm-line')", "the editor's lines")
        self.assertTrue(self.page(INSERT % json.dumps('console.log("правка");\n')))
        self.wait_page("!!document.querySelector('.ide-tree button[title=\"hello.js\"] .ide-mark-dirty')", "the unsaved mark")
        self.page("window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true })); return true")
        path = os.path.join(self.folder, "hello.js")

        def saved():
            if not os.path.exists(path):
                return False
            with open(path) as f:
                return f.read().startswith('console.log("правка");\n')
        self.app.wait_for(saved, what="the edit saved into the folder")
        with open(path) as f:
            self.assertEqual(f.read(), 'console.log("правка");\n' + hello)

        self.click(".ide-run", "Запустить")
        self.wait_page("[...document.querySelectorAll('.ide-out-sys')].some((l) => l.textContent === 'Готово')", "the run's end")
        lines = self.page("return [...document.querySelectorAll('.ide-output-body > div')].map((l) => l.textContent)")
        self.assertEqual(lines, ["▶ hello.js", "правка", 'Привет из папки {\n  "n": 1\n}', "Готово"])
        self.photograph("code-run")


class FirstWindowSize(WorkspacePage, StandinProgram):
    """The workspace on a 921x691 screen with a window manager: the window it maximises is the
    screen's size."""

    SIZE = (921, 691)

    @classmethod
    def setUpClass(cls):
        cls.screen = ManagedDisplay("%dx%d" % cls.SIZE)
        super().setUpClass()
        cls.main = poll(lambda: cls.screen.window_id("Квелт"), what="the main window on the screen")

    @classmethod
    def program_env(cls):
        return cls.screen.env

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.screen.close()

    def test_a_project_with_its_output_at_921x691(self):
        width, height = self.SIZE
        self.sign_in("Магазин", ["Сделай страницу", ANSWER], "small@example.org")
        self.open_from_history("Магазин")
        self.wait_page("document.querySelector('.ide-crumbs')?.textContent === 'app.js'", "app.js in the editor")
        self.app.wait_for(lambda: "MAXIMIZED_VERT" in self.screen.net_state(self.main), what="the window maximised")
        self.wait_page(f"innerWidth === {width} && innerHeight === {height}", f"the window at {width}x{height}")

        self.click(".ide-run", "Запустить")
        self.wait_page("[...document.querySelectorAll('.ide-out-sys')].some((l) => l.textContent === 'Готово')", "the run's end")
        settle(self.app, "main")
        figures = photograph_drawn(self.app, "main", os.path.join(self.shots, "code-921.png"))
        self.assertEqual((figures["width"], figures["height"]), self.SIZE, "the picture's size")
        self.assertGreater(figures["colours"], 16, f"the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"the window is almost one colour {figures}")
        faults = self.page(LAYOUT % json.dumps("main"))
        self.assertFalse(faults, "faults of the layout:\n" + "\n".join(faults))

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
