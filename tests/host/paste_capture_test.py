"""Paste, screen capture and project folders in the real program under Xvfb.

Paste: a small X client of the test is the application the user was in; the quick popup opens
over it from the tray, and `paste_text` must put the text on the clipboard and send that window
Control+V. Capture: QELT_SNIP_COMMAND is a fixture script that leaves a PNG on the clipboard when
the test lets it go. Folders: a folders.json written before the start grants its folders to the
pages' file-system service. (The two-minute limit without a new image and the folder dialog itself
are covered by the native tests over the in-memory backends.)
"""

import ctypes
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from qelt_host import HERE, Program, decode_png, poll

FIXTURES = os.path.join(HERE, "fixtures")

START = """
window.__answer = undefined;
window.__qeltHost.invoke(%r, %s).then(
  (value) => { window.__answer = { ok: true, value }; },
  (error) => { window.__answer = { ok: false, error: String(error) }; });
return true;
"""
ANSWER = "return window.__answer === undefined ? null : window.__answer"


# ---- a test window on its own X connection -----------------------------------------------------

KEY_PRESS, KEY_RELEASE, MAP_NOTIFY, SELECTION_NOTIFY = 2, 3, 19, 31
KEY_MASKS = (1 << 0) | (1 << 1) | (1 << 17)  # KeyPress, KeyRelease, StructureNotify
CONTROL_MASK = 1 << 2


class XKeyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("root", ctypes.c_ulong),
        ("subwindow", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("x_root", ctypes.c_int),
        ("y_root", ctypes.c_int),
        ("state", ctypes.c_uint),
        ("keycode", ctypes.c_uint),
        ("same_screen", ctypes.c_int),
    ]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xkey", XKeyEvent), ("xselection", XSelectionEvent),
                ("pad", ctypes.c_long * 24)]


def libx11():
    x = ctypes.CDLL("libX11.so.6")
    p, ul = ctypes.c_void_p, ctypes.c_ulong
    x.XOpenDisplay.argtypes, x.XOpenDisplay.restype = [ctypes.c_char_p], p
    x.XDefaultRootWindow.argtypes, x.XDefaultRootWindow.restype = [p], ul
    x.XCreateSimpleWindow.argtypes = [p, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                      ctypes.c_uint, ul, ul]
    x.XCreateSimpleWindow.restype = ul
    x.XSelectInput.argtypes = [p, ul, ctypes.c_long]
    x.XStoreName.argtypes = [p, ul, ctypes.c_char_p]
    x.XMapRaised.argtypes = [p, ul]
    x.XSync.argtypes = [p, ctypes.c_int]
    x.XPending.argtypes = [p]
    x.XNextEvent.argtypes = [p, ctypes.POINTER(XEvent)]
    x.XSetInputFocus.argtypes = [p, ul, ctypes.c_int, ul]
    x.XGetInputFocus.argtypes = [p, ctypes.POINTER(ul), ctypes.POINTER(ctypes.c_int)]
    x.XKeysymToKeycode.argtypes, x.XKeysymToKeycode.restype = [p, ul], ctypes.c_ubyte
    x.XStringToKeysym.argtypes, x.XStringToKeysym.restype = [ctypes.c_char_p], ul
    x.XInternAtom.argtypes, x.XInternAtom.restype = [p, ctypes.c_char_p, ctypes.c_int], ul
    x.XConvertSelection.argtypes = [p, ul, ul, ul, ul, ul]
    x.XGetWindowProperty.argtypes = [p, ul, ul, ctypes.c_long, ctypes.c_long, ctypes.c_int, ul,
                                     ctypes.POINTER(ul), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ul),
                                     ctypes.POINTER(ul), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [p]
    x.XDestroyWindow.argtypes = [p, ul]
    x.XCloseDisplay.argtypes = [p]
    return x


class TestWindow:
    """A mapped top-level window that records the key events it receives and, as an editor does,
    reads the clipboard on Control+V: `pasted` holds each text it got that way."""

    def __init__(self):
        self.x = libx11()
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("no X display")
        root = self.x.XDefaultRootWindow(self.dpy)
        self.window = self.x.XCreateSimpleWindow(self.dpy, root, 40, 40, 300, 200, 0, 0, 0xFFFFFF)
        self.x.XStoreName(self.dpy, self.window, b"previous application")
        self.x.XSelectInput(self.dpy, self.window, KEY_MASKS)
        self.x.XMapRaised(self.dpy, self.window)
        self.x.XSync(self.dpy, 0)
        self.keys = []
        self.pasted = []
        self.asked = set()  # the times of the Control+V presses whose clipboard is being read
        self.mapped = False
        atom = lambda name: self.x.XInternAtom(self.dpy, name, 0)
        self.clipboard, self.utf8, self.into = atom(b"CLIPBOARD"), atom(b"UTF8_STRING"), atom(b"QELT_PASTE")
        def mapped():
            self.pump()
            return self.mapped

        poll(mapped, timeout=10, what="the test window to be mapped", interval=0.02)

    def keycode(self, name):
        return self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))

    def pump(self):
        """Reads the waiting events; returns the key events so far as (down, keycode)."""
        event = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))
            if event.type == MAP_NOTIFY:
                self.mapped = True
            elif event.type in (KEY_PRESS, KEY_RELEASE):
                self.keys.append((event.type == KEY_PRESS, event.xkey.keycode))
                if (event.type == KEY_PRESS and event.xkey.state & CONTROL_MASK
                        and event.xkey.keycode == self.keycode("v")):
                    self.asked.add(event.xkey.time)
                    self.x.XConvertSelection(self.dpy, self.clipboard, self.utf8, self.into, self.window,
                                             event.xkey.time)
                    self.x.XSync(self.dpy, 0)
            elif event.type == SELECTION_NOTIFY:
                # An answer to a press before the last clear() is read and passed over.
                text = self.read_paste() if event.xselection.property else None
                if event.xselection.time in self.asked and text is not None:
                    self.pasted.append(text)
        return list(self.keys)

    def clear(self):
        """Forgets the keys and pastes so far."""
        self.pump()
        self.keys.clear()
        self.pasted.clear()
        self.asked.clear()

    def read_paste(self):
        kind, size, items, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        self.x.XGetWindowProperty(self.dpy, self.window, self.into, 0, 1 << 20, 1, 0, ctypes.byref(kind),
                                  ctypes.byref(size), ctypes.byref(items), ctypes.byref(left), ctypes.byref(data))
        if not data.value:
            return ""
        text = ctypes.string_at(data.value, items.value).decode("utf-8", "replace")
        self.x.XFree(data)
        return text

    def focus(self):
        self.x.XSetInputFocus(self.dpy, self.window, 2, 0)  # RevertToParent, CurrentTime
        self.x.XSync(self.dpy, 0)

    def has_focus(self):
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.dpy, ctypes.byref(focus), ctypes.byref(revert))
        return focus.value == self.window

    def close(self):
        self.x.XDestroyWindow(self.dpy, self.window)
        self.x.XCloseDisplay(self.dpy)


# ---- the clipboard through xclip ---------------------------------------------------------------


def clipboard_text():
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None


class ClipboardOwner:
    """An outside application that copied a text: xclip in the foreground until it loses the clipboard."""

    def __init__(self, text):
        self.process = subprocess.Popen(
            ["xclip", "-quiet", "-selection", "clipboard", "-i"],
            stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        self.process.stdin.write(text.encode())
        self.process.stdin.close()
        poll(lambda: clipboard_text() == text, timeout=10, what=f"the clipboard to take {text!r}", interval=0.02)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


# ---- PNG files with zlib -----------------------------------------------------------------------


def png_bytes(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def visible(app, label):
    return next((w["visible"] for w in app.request("windows") if w["label"] == label), None)


# ---- the tests ---------------------------------------------------------------------------------


class Paste(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = Program()
        cls.app.wait_loaded()
        cls.app.wait_loaded("quick")
        cls.window = TestWindow()

    @classmethod
    def tearDownClass(cls):
        cls.window.close()
        cls.app.close()

    def setUp(self):
        self.owners = []

    def tearDown(self):
        for owner in self.owners:
            owner.close()

    def copy_outside(self, text):
        self.owners.append(ClipboardOwner(text))

    def open_quick_over_the_test_window(self):
        """The test window has the focus, then the tray opens the popup: it remembers that window."""
        self.window.focus()
        self.app.wait_for(self.window.has_focus, what="the test window's focus")
        self.app.request("tray_activate", id="quick")
        self.app.wait_for(lambda: visible(self.app, "quick"), what="the quick popup")
        # The popup takes the focus: the keystroke reaches the test window only if paste brings it back.
        self.app.wait_for(lambda: not self.window.has_focus(), what="the popup to take the focus")
        self.window.clear()

    def start_paste(self, args):
        self.open_quick_over_the_test_window()
        self.assertTrue(self.app.eval("quick", START % ("paste_text", json.dumps(args, ensure_ascii=False))))

    def answer(self):
        return self.app.wait_for(lambda: self.app.eval("quick", ANSWER), what="the paste answer")

    def keystroke(self):
        return poll(lambda: len(self.window.pump()) >= 4 and self.window.keys, what="Control+V", interval=0.01)

    def window_pasted(self):
        return poll(lambda: self.window.pump() is not None and self.window.pasted, what="the pasted text",
                    interval=0.01)

    def test_the_previous_window_gets_control_v_and_the_clipboard_the_text(self):
        text = "привет\nмир"
        self.start_paste({"text": text})
        self.assertEqual(self.answer(), {"ok": True, "value": "pasted"})
        control, v = self.window.keycode("Control_L"), self.window.keycode("v")
        self.assertEqual(self.keystroke(), [(True, control), (True, v), (False, v), (False, control)])
        self.assertEqual(self.window_pasted(), [text])
        self.assertEqual(clipboard_text(), text)
        self.assertTrue(self.window.has_focus())
        self.assertFalse(visible(self.app, "quick"))

    def test_restore_brings_the_old_text_back(self):
        self.copy_outside("old")
        self.start_paste({"text": "вставка", "restore": True})
        # The window reads the pasted text as the keystroke comes, before the old one comes back
        # (the answer comes after that).
        self.assertEqual(len(self.keystroke()), 4)
        self.assertEqual(self.window_pasted(), ["вставка"])
        self.assertEqual(self.answer(), {"ok": True, "value": "pasted"})
        self.assertEqual(clipboard_text(), "old")

    def test_a_text_copied_after_the_paste_stays(self):
        # The restore waits 700 ms after the keystroke; the copy comes right after the keystroke
        # arrives, well inside that time. A run where the answer came first proves nothing: retry.
        for _ in range(3):
            self.copy_outside("old")
            self.start_paste({"text": "вставка", "restore": True})
            self.keystroke()
            self.copy_outside("скопировано потом")
            early = self.app.eval("quick", ANSWER) is None
            self.assertEqual(self.answer(), {"ok": True, "value": "pasted"})
            if early:
                self.assertEqual(clipboard_text(), "скопировано потом")
                return
        self.fail("the copy never came before the restore")


class Capture(unittest.TestCase):
    WIDTH, HEIGHT = 64, 48

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="qelt-snip-")
        cls.tmp = os.path.join(cls.work, "tmp")
        cls.shots = os.path.join(cls.tmp, f"qelt-{os.getuid()}", "qelt-shots")
        os.makedirs(cls.shots, mode=0o700)
        os.chmod(os.path.dirname(cls.shots), 0o700)
        cls.image = os.path.join(cls.work, "snip.png")
        cls.go = os.path.join(cls.work, "go")
        cls.owner_pid = os.path.join(cls.work, "owner.pid")
        command = " ".join(["/bin/sh", os.path.join(FIXTURES, "snip.sh"), cls.image, cls.go, cls.owner_pid])
        cls.app = Program(env={"TMPDIR": cls.tmp, "QELT_SNIP_COMMAND": command})
        cls.app.wait_loaded()
        cls.app.wait_loaded("quick")

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        if os.path.exists(cls.owner_pid):
            with open(cls.owner_pid) as f:
                pid = int(f.read().strip() or 0)
            if pid:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        shutil.rmtree(cls.work, ignore_errors=True)

    def old_capture(self, name, age):
        path = os.path.join(self.shots, name)
        with open(path, "wb") as f:
            f.write(b"x")
        stamp = time.time() - age
        os.utime(path, (stamp, stamp))
        return path

    def snip_while_main_is_hidden(self, start, seed):
        """Starts a capture with an image of its own on the snip tool; lets the tool go once main
        is hidden. Returns the pixels the tool puts on the clipboard."""
        pixels = bytes(
            v for y in range(self.HEIGHT) for x in range(self.WIDTH)
            for v in ((x * 4 + seed) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF, 255 if (x + y) % 3 else 128 + x)
        )
        with open(self.image, "wb") as f:
            f.write(png_bytes(self.WIDTH, self.HEIGHT, pixels))
        if os.path.exists(self.go):
            os.remove(self.go)
        self.app.wait_for(lambda: visible(self.app, "main"), what="main to show")
        start()
        # The snip tool waits for the go file: main stays hidden all that time.
        self.app.wait_for(lambda: visible(self.app, "main") is False, what="main to hide")
        self.assertFalse(visible(self.app, "quick"))
        with open(self.go, "w"):
            pass
        return pixels

    def assert_capture_file(self, path, pixels):
        self.assertRegex(path, r"/qelt-shots/snimok-\d+\.png$")
        self.assertEqual(os.path.dirname(path), os.path.realpath(self.shots))
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        with open(path, "rb") as f:
            width, height, filters, rgba = decode_png(f.read())
        self.assertEqual((width, height), (self.WIDTH, self.HEIGHT))
        self.assertEqual(set(filters), {1}, "the Sub filter on every row")
        self.assertEqual(rgba, pixels)

    def test_the_snip_becomes_a_png_file_while_main_is_hidden(self):
        stale = self.old_capture("snimok-1.png", 2 * 86400)
        recent = self.old_capture("snimok-2.png", 3600)
        pixels = self.snip_while_main_is_hidden(
            lambda: self.assertTrue(self.app.eval("main", START % ("screenshot_capture", "{}"))), seed=0)
        answer = self.app.wait_for(lambda: self.app.eval("main", ANSWER), timeout=60, what="the capture")
        self.assertTrue(answer["ok"], answer)
        self.assert_capture_file(answer["value"], pixels)
        self.app.wait_for(lambda: visible(self.app, "main"), what="main to come back")
        self.assertFalse(os.path.exists(stale))
        self.assertTrue(os.path.exists(recent))

    def test_the_screen_question_attaches_the_capture_to_the_quick_popup(self):
        seen = len(self.app.request("events"))
        pixels = self.snip_while_main_is_hidden(lambda: self.app.request("tray_activate", id="screen_ask"), seed=7)

        def attached():
            events = [e for e in self.app.request("events")[seen:] if e["event"] in ("quick-show", "quick-attach")]
            return events if any(e["event"] == "quick-attach" for e in events) else None

        events = self.app.wait_for(attached, timeout=60, what="quick-attach")
        names = [e["event"] for e in events]
        self.assertLess(names.index("quick-show"), names.index("quick-attach"))
        payload = next(e["payload"] for e in events if e["event"] == "quick-attach")
        self.assertEqual(sorted(payload), ["path", "screen"])
        self.assertIs(payload["screen"], True)
        self.assert_capture_file(payload["path"], pixels)
        self.assertTrue(visible(self.app, "quick"))
        self.app.wait_for(lambda: visible(self.app, "main"), what="main to come back")


class ProjectFolders(unittest.TestCase):
    def test_a_listed_folder_is_readable_after_the_start_and_nothing_beside_it(self):
        work = tempfile.mkdtemp(prefix="qelt-folders-")
        try:
            project = os.path.join(work, "p1")
            os.makedirs(os.path.join(project, "src"))
            files = {
                os.path.join(project, "README.md"): "проект",
                os.path.join(project, "src", "main.txt"): "внутри",
                os.path.join(work, "secret.txt"): "снаружи",
                os.path.join(work, "p10", "near.txt"): "рядом",
            }
            for path, text in files.items():
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            data = os.path.join(work, "data")
            own = os.path.join(data, "ai.qelt.desktop")
            os.makedirs(own, mode=0o700)
            with open(os.path.join(own, "folders.json"), "w") as f:
                json.dump([project], f)
            read = ('try { return await window.__qeltHost.invoke("plugin:fs|read_text_file", { path: %s }); }'
                    ' catch (e) { return "refused"; }')
            with Program(env={"XDG_DATA_HOME": data}) as app:
                app.wait_loaded()
                answers = {path: app.eval("main", read % json.dumps(path)) for path in files}
            self.assertEqual(
                answers,
                {
                    os.path.join(project, "README.md"): "проект",
                    os.path.join(project, "src", "main.txt"): "внутри",
                    os.path.join(work, "secret.txt"): "refused",
                    os.path.join(work, "p10", "near.txt"): "refused",
                },
            )
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
