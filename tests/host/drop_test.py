"""A real drag and drop into the real program under Xvfb: another program's window (the test's
GTK drag source, qelt_drag_source_helper) drags a file's URI, the pointer moved by XTest (xdotool)
from it onto the chat composer of the main window, where the button is let go. The file is attached
once, and nothing of its address is typed into the question. The window is photographed."""

import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from qelt_host import StandinProgram, binary, end_process, sign_in

FIELD = "document.querySelector('textarea[aria-label=\"Сообщение\"]')"


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=10)


class DragSource:
    """The helper's window at (x, y), dragging `path`; its lines ("ready", "data", "end …") in a queue."""

    def __init__(self, path, x, y):
        helper = os.path.join(os.path.dirname(binary()), "..", "..", "tests", "host", "qelt_drag_source_helper")
        self.process = subprocess.Popen([helper, path, str(x), str(y)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.next_line("ready")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def next_line(self, what, timeout=20):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the drag source said no {what}")

    def close(self):
        end_process(self.process)


class NativeDrop(StandinProgram):

    def page(self, script):
        return self.app.eval("main", script)

    def test_a_file_dragged_from_another_program_is_attached_once(self):
        user = self.control("POST", "/__standin/seed", {"email": "drop@example.org", "name": "Анна"})
        sign_in(self.app, user["token"])
        self.app.wait_for(lambda: self.page(f"return !!{FIELD}"), what="the composer")
        folder = tempfile.mkdtemp(prefix="qelt-drop-")
        path = os.path.join(folder, "отчёт за май.txt")
        with open(path, "w") as f:
            f.write("итоги месяца\n")

        # Where the composer's field is on the screen: the view fills the frameless window.
        window = self.app.request("state", label="main")
        box = self.page(f"const r = {FIELD}.getBoundingClientRect(); "
                        "return { x: r.left + r.width / 2, y: r.top + r.height / 2 }")
        target = (window["x"] + int(box["x"]), window["y"] + int(box["y"]))
        source = DragSource(path, window["x"] + 20, window["y"] + 20)
        try:
            start = (window["x"] + 60, window["y"] + 50)
            xdotool("mousemove", *start)
            time.sleep(0.2)
            xdotool("mousedown", 1)
            # Small steps, so the drag starts past its threshold and the target hears each position.
            for step in range(1, 21):
                xdotool("mousemove", start[0] + (target[0] - start[0]) * step // 20,
                        start[1] + (target[1] - start[1]) * step // 20)
                time.sleep(0.05)
            xdotool("mousemove", target[0] + 3, target[1])
            time.sleep(0.3)
            xdotool("mouseup", 1)
            self.assertEqual(source.next_line("data"), "data")
            self.assertEqual(source.next_line("end"), "end dropped")
        finally:
            source.close()

        names = lambda: self.page("return [...document.querySelectorAll('.composer .att-chip:not(.progress) "
                                  ".att-name')].map((n) => n.textContent)")
        self.app.wait_for(names, what="the attachment")
        time.sleep(0.5)  # a second report of the same drop would attach it again by now
        self.assertEqual(names(), ["отчёт за май.txt"])
        self.assertEqual(self.page(f"return {FIELD}.value"), "")
        uploads = [r for r in self.control("GET", "/__standin/log")["requests"]
                   if r["method"] == "POST" and r["path"].startswith("/api/upload")]
        self.assertEqual(len(uploads), 1, json.dumps(uploads, ensure_ascii=False))
        self.photograph_screen("drop-attached", ".composer")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
