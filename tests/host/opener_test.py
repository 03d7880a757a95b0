"""Opening an address or a file with the desktop's default handler, in the real program: the page
hears how it went. The test's own handler stands as the default for https addresses and PDF files
(a .desktop entry in the program's XDG data folder, made default in its mimeapps.list); it logs what
it was given, then keeps running or exits with an error as the test sets. A handler that fails
shows a Russian error in the page; one that runs shows none."""

import json
import os
import shutil
import stat
import sys
import tempfile
import time
import unittest

from docs_test import CLICK_TEXT, IN_BLOCK, TYPE
from qelt_host import StandinProgram, photograph, sign_in, standin_control

HANDLER = """#!/bin/sh
echo "$1" >> "{dir}/asked"
mode=$(cat "{dir}/mode")
[ "$mode" = run ] && exec sleep 5
exit "$mode"
"""

ENTRY = """[Desktop Entry]
Type=Application
Name=Тестовый просмотрщик
Exec={handler} %u
MimeType=x-scheme-handler/https;application/pdf;inode/directory;
NoDisplay=true
"""

REVEAL = """
try { return { ok: true, value: await window.__qeltHost.invoke("plugin:opener|reveal_item_in_dir", { path: %s }) ?? null }; }
catch (e) { return { ok: false, error: String(e) }; }
"""
TOAST = "return [...document.querySelectorAll('.toast')].map((t) => t.textContent).join('\\n')"


def file_manager_on_the_bus():
    """Whether the session bus can start a file manager (one that takes ShowItems)."""
    services = "/usr/share/dbus-1/services"
    try:
        names = os.listdir(services)
    except FileNotFoundError:
        return False
    for name in names:
        try:
            with open(os.path.join(services, name), errors="replace") as f:
                if "org.freedesktop.FileManager1" in f.read():
                    return True
        except OSError:
            pass
    return False


class DefaultHandler(StandinProgram):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        user = standin_control(cls.standin, "POST", "/__standin/seed", {"email": "open@example.org", "name": "Анна"})
        sign_in(cls.app, user["token"])

    @classmethod
    def program_env(cls):
        cls.dir = tempfile.mkdtemp(prefix="qelt-opener-")
        data, config = os.path.join(cls.dir, "data"), os.path.join(cls.dir, "config")
        os.makedirs(os.path.join(data, "applications"), mode=0o700)
        os.makedirs(config, mode=0o700)
        handler = os.path.join(cls.dir, "handler")
        with open(handler, "w") as f:
            f.write(HANDLER.format(dir=cls.dir))
        os.chmod(handler, stat.S_IRWXU)
        with open(os.path.join(data, "applications", "qelt-test-viewer.desktop"), "w") as f:
            f.write(ENTRY.format(handler=handler))
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    "x-scheme-handler/https=qelt-test-viewer.desktop\n"
                    "application/pdf=qelt-test-viewer.desktop\n"
                    "inode/directory=qelt-test-viewer.desktop\n")
        return {"XDG_DATA_HOME": data, "XDG_CONFIG_HOME": config}

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def page(self, script):
        return self.app.eval("main", script)

    def click(self, selector, text):
        self.app.wait_for(lambda: self.page(CLICK_TEXT % (json.dumps(selector), json.dumps(text))), what=f"«{text}»")

    def asked(self):
        try:
            with open(os.path.join(self.dir, "asked")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def open_and_watch(self, mode, press):
        """Sets the handler's behaviour, waits for the last toast to go, presses, and returns what the
        handler was given and the toast text once the outcome is in (a running handler is given 3 s
        to fail)."""
        with open(os.path.join(self.dir, "mode"), "w") as f:
            f.write(mode)
        self.app.wait_for(lambda: self.page("return !document.querySelector('.toast')"), what="no toast")
        before = len(self.asked())
        press()
        self.app.wait_for(lambda: len(self.asked()) > before, what="the handler to be started")
        if mode == "run":
            time.sleep(3)
            return self.asked()[before], self.page(TOAST)
        toast = self.app.wait_for(lambda: self.page(TOAST), what="the error in the page")
        return self.asked()[before], toast

    def test_an_address_the_browser_fails_on_says_so(self):
        self.page("document.querySelector('[aria-label=\"Настройки и аккаунт\"]').click(); return true")
        press = lambda: self.click(".account-card button", "Кабинет на сайте")
        address, toast = self.open_and_watch("run", press)
        self.assertTrue(address.startswith(self.origin + "/"), address)
        self.assertEqual(toast, "")
        address, toast = self.open_and_watch("4", press)
        self.assertTrue(address.startswith(self.origin + "/"), address)
        self.assertEqual(toast, "Программа «Тестовый просмотрщик» не смогла открыть ссылку")
        figures = photograph(self.app, "main", os.path.join(self.shots, "opener-failed.png"))
        self.assertGreater(figures["colours"], 16, f"the window is one flat colour {figures}")
        self.page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true")

    def test_a_document_no_viewer_opens_says_so(self):
        self.page("window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'docs' } })); return true")
        self.click(".docs-template strong", "Счёт на оплату")
        for field, text in [(IN_BLOCK % (json.dumps("Поставщик"), json.dumps("Название")), "Ромашка"),
                            (IN_BLOCK % (json.dumps("Поставщик"), json.dumps("ИНН")), "7708123450"),
                            (IN_BLOCK % (json.dumps("Покупатель"), json.dumps("Название")), "Вектор"),
                            ("document.querySelector('input[aria-label=\"Наименование\"]')", "Настройка"),
                            ("document.querySelector('input[aria-label=\"Цена\"]')", "100")]:
            self.app.wait_for(lambda: self.page(TYPE % (field, json.dumps(text))), what=f"the field for {text}")
        self.click(".docs-actions button", "Собрать документ")
        self.app.wait_for(lambda: self.page("return !!document.querySelector('.docs-result h2')"), what="the result")
        press = lambda: self.click(".docs-result button", "Открыть")
        path, toast = self.open_and_watch("run", press)
        self.assertTrue(path.startswith("/") and path.endswith(".pdf"), path)
        self.assertEqual(toast, "")
        path, toast = self.open_and_watch("3", press)
        self.assertTrue(path.endswith(".pdf"), path)
        self.assertEqual(toast, "Программа «Тестовый просмотрщик» не смогла открыть файл")

        # Shown in its folder: with no file manager on the bus the folder goes to its default
        # handler, and the command answers with how that went.
        if file_manager_on_the_bus():
            self.skipTest("a file manager on the session bus would show the folder itself")
        for mode, answer in [("run", {"ok": True, "value": None}),
                             ("5", {"ok": False, "error": "Программа «Тестовый просмотрщик» не смогла открыть папку"})]:
            with open(os.path.join(self.dir, "mode"), "w") as f:
                f.write(mode)
            before = len(self.asked())
            self.assertEqual(self.page(REVEAL % json.dumps(path)), answer, mode)
            self.assertEqual(self.asked()[before:], [os.path.dirname(path)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
