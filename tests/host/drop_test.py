"""A real drag and drop into the real program under Xvfb: another program's window (the test's
GTK drag source, qelt_drag_source_helper) drags a file's URI, the pointer moved by XTest (xdotool)
from it onto the chat composer of the main window, where the button is let go. The file is attached
once, and nothing of its address is typed into the question. A hasty source (qelt_hasty_drop_helper,
XDND by hand) drops before it answers any request for the data: the file is still attached once.
Links stay the view's to drop as text. The window is photographed."""

import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from qelt_host import StandinProgram, binary, end_process, sign_in

FIELD = "document.querySelector('textarea[aria-label=\"Сообщение\"]')"


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=10)


class DragSource:
    """A helper (`name`, with `args`) that drags; its lines ("ready", "data", "end …") in a queue."""

    def __init__(self, name, *args):
        helper = os.path.join(os.path.dirname(binary()), "..", "..", "tests", "host", name)
        self.process = subprocess.Popen([helper, *[str(a) for a in args]], stdin=subprocess.PIPE,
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

    def composer_on_screen(self):
        """The root position of the middle of the composer's field: the view fills the frameless window."""
        window = self.app.request("state", label="main")
        box = self.page(f"const r = {FIELD}.getBoundingClientRect(); "
                        "return { x: r.left + r.width / 2, y: r.top + r.height / 2 }")
        return window, (window["x"] + int(box["x"]), window["y"] + int(box["y"]))

    def drag_onto_composer(self, path):
        """Drags `path` from the GTK helper's window onto the composer and lets go there; its lines."""
        window, target = self.composer_on_screen()
        source = DragSource("qelt_drag_source_helper", path, window["x"] + 20, window["y"] + 20)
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
            return [source.next_line("data"), source.next_line("end")]
        finally:
            source.close()

    def drop_hastily_onto_composer(self, uri):
        """Drops `uri` on the composer before answering any request for it; the helper's lines until
        the drag ended and the held requests were answered."""
        _, target = self.composer_on_screen()
        source = DragSource("qelt_hasty_drop_helper", uri, *target)
        try:
            lines = []
            while "answered" not in lines or not any(line.startswith("end") for line in lines):
                lines.append(source.next_line("end"))
            return lines
        finally:
            source.close()

    def check_attached_once(self, name, photo):
        names = lambda: self.page("return [...document.querySelectorAll('.composer .att-chip:not(.progress) "
                                  ".att-name')].map((n) => n.textContent)")
        self.app.wait_for(names, what="the attachment")
        time.sleep(0.5)  # a second report of the same drop would attach it again by now
        self.assertEqual(names(), [name])
        self.assertEqual(self.page(f"return {FIELD}.value"), "")
        uploads = [r for r in self.control("GET", "/__standin/log")["requests"]
                   if r["method"] == "POST" and r["path"].startswith("/api/upload")]
        self.assertEqual(len(uploads), 1, json.dumps(uploads, ensure_ascii=False))
        self.photograph_screen(photo, ".composer")

    def test_a_file_dragged_from_another_program_is_attached_once(self):
        self.signed_in("drop@example.org")
        path = self.file("отчёт за май.txt")
        self.assertEqual(self.drag_onto_composer(path), ["data", "end dropped"])
        self.check_attached_once("отчёт за май.txt", "drop-attached")

    def test_a_file_dropped_before_its_data_came_is_attached_once(self):
        self.signed_in("hasty-drop@example.org")
        path = self.file("смета.txt")
        # The view asked as the drag came in; the drop comes before the answer. The shell claims it
        # and asks for the addresses itself: the answers (the view's, then the shell's) end the drag.
        lines = self.drop_hastily_onto_composer("file://" + urllib.parse.quote(path))
        self.assertEqual(lines[:2], ["asked", "dropped"], lines)
        self.assertEqual(lines[-2:], ["answered", "end dropped"], lines)
        self.check_attached_once("смета.txt", "drop-before-data")

    def test_a_link_is_still_the_views_to_drop_as_text(self):
        self.signed_in("link-drop@example.org")
        link = "https://example.org/page"
        # Dropped before any data: claimed, it turns out to hold no file; the view's own drag is over
        # by then, so the drop fails plainly, with nothing typed and nothing attached.
        lines = self.drop_hastily_onto_composer(link)
        self.assertEqual(lines[-2:], ["answered", "end failed"], lines)
        time.sleep(0.5)
        self.assertEqual(self.page(f"return {FIELD}.value"), "")
        # Its address list came before the drop and names no file: the view types the link in.
        self.assertEqual(self.drag_onto_composer(link), ["data", "end dropped"])
        self.app.wait_for(lambda: self.page(f"return {FIELD}.value") == link, what="the link in the field")
        self.assertEqual(self.page("return document.querySelectorAll('.composer .att-chip').length"), 0)
        uploads = [r for r in self.control("GET", "/__standin/log")["requests"] if r["path"].startswith("/api/upload")]
        self.assertEqual(uploads, [])

    def signed_in(self, email):
        user = self.control("POST", "/__standin/seed", {"email": email, "name": "Анна"})
        sign_in(self.app, user["token"])
        self.app.wait_for(lambda: self.page(f"return !!{FIELD}"), what="the composer")
        self.control("DELETE", "/__standin/log")

    def file(self, name):
        path = os.path.join(tempfile.mkdtemp(prefix="qelt-drop-"), name)
        with open(path, "w") as f:
            f.write("итоги месяца\n")
        return path

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
