"""The pages' desktop services in the real program under Xvfb: the pop-up menu answers the chosen
id (or null when dismissed), the question dialog answers yes or no, and start at sign-in writes
and removes the XDG autostart entry."""

import json
import os
import subprocess
import sys
import unittest

from qelt_host import Program, SharedProgram

START = """
window.__capsAnswer = window.__qeltHost.invoke(%r, %s)
  .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
return true;
"""


def viewable_top_windows():
    """The viewable windows right below the root: a menu or a dialog adds one while it is up."""
    out = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""], capture_output=True, text=True, timeout=10
    ).stdout
    return set(out.split())


class DesktopServices(SharedProgram):
    def answer_after_keys(self, op, args, *keys):
        """Starts the operation, presses the keys once its window is up, and returns the answer."""
        before = viewable_top_windows()
        self.assertTrue(self.app.eval("main", START % (op, json.dumps(args))))
        self.app.wait_for(lambda: viewable_top_windows() - before, what=f"the window of {op}")
        subprocess.run(["xdotool", "key", *keys], check=True)
        return self.app.eval("main", "return await window.__capsAnswer", timeout=15)

    def test_popup_menu_answers_the_chosen_id(self):
        items = {"items": [{"id": "pin", "text": "Закрепить"}, "-", {"id": "del", "text": "Удалить"}]}
        self.assertEqual(self.answer_after_keys("plugin:menu|popup", items, "Down", "Return"), {"ok": True, "value": "pin"})
        self.assertEqual(self.answer_after_keys("plugin:menu|popup", items, "Escape"), {"ok": True, "value": None})

    def test_question_dialog_answers_yes_or_no(self):
        args = {"message": "Удалить чат?", "title": "Квелт", "kind": "warning", "okLabel": "Удалить", "cancelLabel": "Отмена"}
        self.assertEqual(self.answer_after_keys("plugin:dialog|ask", args, "Return"), {"ok": True, "value": True})
        self.assertEqual(self.answer_after_keys("plugin:dialog|ask", args, "Escape"), {"ok": True, "value": False})

    def test_window_operations_act_on_the_calling_window(self):
        call = 'return await window.__qeltHost.invoke(%r, %s)'
        self.app.eval("main", call % ("plugin:window|set_theme", '{ theme: "dark" }'))
        self.assertEqual(self.app.eval("main", call % ("plugin:window|theme", "{}")), "dark")
        self.app.eval("main", call % ("plugin:window|set_theme", '{ theme: "light" }'))
        self.assertEqual(self.app.eval("main", call % ("plugin:window|theme", "{}")), "light")
        self.assertFalse(self.app.eval("main", call % ("plugin:window|is_maximized", "{}")))

        self.app.eval("main", 'return await window.__qeltHost.invoke("open_chat_window", { chatId: "capsw", title: null })')
        labels = lambda: [w["label"] for w in self.app.request("windows")]
        self.app.wait_for(lambda: "chat-capsw" in labels(), what="the chat window")
        self.app.wait_loaded("chat-capsw")
        self.app.eval("chat-capsw", 'setTimeout(() => window.__qeltHost.invoke("plugin:window|close", {}), 100); return true')
        self.app.wait_for(lambda: "chat-capsw" not in labels(), what="the chat window to close")
        self.assertIn("main", labels())

    def test_start_at_sign_in_is_an_autostart_entry(self):
        entry = os.path.join(self.app.root, "config", "autostart", "qelt-desktop.desktop")

        def call(op):
            return self.app.eval("main", f"return await window.__qeltHost.invoke({op!r}, {{}})")

        self.assertFalse(call("plugin:autostart|is_enabled"))
        call("plugin:autostart|enable")
        with open(entry) as f:
            exec_lines = [line for line in f.read().splitlines() if line.startswith("Exec=")]
        self.assertEqual(len(exec_lines), 1)
        self.assertTrue(exec_lines[0].endswith(" --hidden"), exec_lines[0])
        self.assertTrue(call("plugin:autostart|is_enabled"))
        call("plugin:autostart|disable")
        self.assertFalse(os.path.exists(entry))
        self.assertFalse(call("plugin:autostart|is_enabled"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
