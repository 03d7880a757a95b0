"""Shared pieces of the desktop and shell host tests: data folders that outlive one run, a second
launch into a running instance, X11 window properties and a key grab by another X client."""

import ctypes
import ctypes.util
import json
import os
import shutil
import subprocess
import tempfile

from qelt_host import binary

DATA_ID = "ai.qelt.desktop"


class Folders:
    """XDG data and config folders kept across several runs of the program."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="qelt-folders-")
        self.data_home = os.path.join(self.root, "data")
        self.config_home = os.path.join(self.root, "config")
        self.data = os.path.join(self.data_home, DATA_ID)
        os.makedirs(self.data, mode=0o700)
        os.makedirs(self.config_home, mode=0o700)

    def env(self, **more):
        return {"XDG_DATA_HOME": self.data_home, "XDG_CONFIG_HOME": self.config_home, **more}

    def write(self, name, value):
        with open(os.path.join(self.data, name), "w", encoding="utf-8") as f:
            json.dump(value, f)

    def path(self, name):
        return os.path.join(self.data, name)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def program_env(app, **more):
    """The environment a launch beside the running `app` gets: the same home and XDG folders."""
    env = dict(os.environ)
    for name, var in (
        ("home", "HOME"),
        ("data", "XDG_DATA_HOME"),
        ("config", "XDG_CONFIG_HOME"),
        ("cache", "XDG_CACHE_HOME"),
        ("state", "XDG_STATE_HOME"),
        ("runtime", "XDG_RUNTIME_DIR"),
    ):
        env[var] = os.path.join(app.root, name)
    env.update(GTK_USE_PORTAL="0", WEBKIT_DISABLE_COMPOSITING_MODE="1")
    env.update(more)
    return env


def second_launch(app, *args, env=None, timeout=60):
    """Runs the program again beside `app`; returns (exit code, stderr)."""
    done = subprocess.run(
        [binary(), *args],
        cwd=app.cwd,
        env=program_env(app, **(env or {})),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        timeout=timeout,
    )
    return done.returncode, done.stderr.decode("utf-8", "replace")


def xprop(native_id, *props):
    return subprocess.run(
        ["xprop", "-id", str(native_id), *props], capture_output=True, text=True, check=True, timeout=10
    ).stdout


def map_state(native_id):
    out = subprocess.run(["xwininfo", "-id", str(native_id)], capture_output=True, text=True, check=True, timeout=10)
    for line in out.stdout.splitlines():
        if "Map State:" in line:
            return line.split(":", 1)[1].strip()
    return None


class KeyGrab:
    """A passive grab of one key with modifiers, held by this process's own X connection."""

    CONTROL, SHIFT, MOD1 = 1 << 2, 1 << 0, 1 << 3

    def __init__(self, keysym_name, modifiers):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XGrabKey.argtypes = [
            ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int
        ]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        root = self.x.XDefaultRootWindow(self.display)
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(keysym_name.encode()))
        # GrabModeAsync = 1; with and without NumLock (Mod2) and CapsLock (Lock), as a desktop does.
        for extra in (0, 1 << 1, 1 << 4, (1 << 1) | (1 << 4)):
            self.x.XGrabKey(self.display, code, modifiers | extra, root, 1, 1, 1)
        self.x.XSync(self.display, 0)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None


def tray_activate(app, item):
    """The tray_activate op: its "id" field names the menu item, so the answer carries that id."""
    app._sock.settimeout(30)
    app._sock.sendall((json.dumps({"op": "tray_activate", "id": item}) + "\n").encode())
    while b"\n" not in app._buffer:
        chunk = app._sock.recv(1 << 20)
        if not chunk:
            # "quit" may end the program before the answer goes out.
            return None
        app._buffer += chunk
    line, app._buffer = app._buffer.split(b"\n", 1)
    answer = json.loads(line)
    if answer.get("id") != item or not answer["ok"]:
        raise AssertionError(f"tray_activate {item}: {answer}")
    return answer.get("value")
