""""Спросить про экран" with no snip tool on PATH and none set in QELT_SNIP_COMMAND: the quick
window opens with the Russian reason in its error line, naming the tools looked for and the
setting, the line also goes to standard error, and the main window stays where it was. The quick
window is photographed (QELT_SHOT_DIR keeps the picture) and must not be one flat colour."""

import os
import shutil
import sys
import tempfile
import unittest

from qelt_host import Program, photograph_drawn, wait_quick_listening

TEXT = ("Не найдена программа для снимка области экрана: установите gnome-screenshot, spectacle, "
        "flameshot или xfce4-screenshooter или укажите свою команду в переменной QELT_SNIP_COMMAND")


class SnipMissing(unittest.TestCase):
    def setUp(self):
        self.empty = tempfile.mkdtemp(prefix="qelt-no-tools-")
        self.app = Program(env={"PATH": self.empty, "QELT_SNIP_COMMAND": ""})
        self.app.wait_loaded()
        self.app.wait_loaded("quick")
        # The host's "quick-error" is lost on a page that does not listen yet.
        wait_quick_listening(self.app)

    def tearDown(self):
        self.app.close()
        shutil.rmtree(self.empty, ignore_errors=True)

    def test_the_quick_window_names_the_missing_tools(self):
        before = self.app.request("state", label="main")
        self.app.request("tray_activate", id="screen_ask")
        self.app.wait_for(lambda: self.app.eval("quick", "return document.querySelector('.quick-error')?.textContent")
                          == TEXT, what="the error line in the quick window")
        visible = {w["label"]: w["visible"] for w in self.app.request("windows")}
        self.assertEqual((visible["quick"], visible["main"]), (True, True))
        after = self.app.request("state", label="main")
        self.assertEqual((after["x"], after["y"]), (before["x"], before["y"]), "the main window stayed")
        self.app.wait_for(lambda: "[screen] " + TEXT in self.app.stderr_lines_copy(), what="the stderr line")
        shots = os.environ.get("QELT_SHOT_DIR") or self.empty
        figures = photograph_drawn(self.app, "quick", os.path.join(shots, "snip-missing.png"))
        self.assertGreater(figures["colours"], 16, f"the quick window is one flat colour {figures}")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
