"""A display of its own with a real stacking window manager (Openbox) on it, for the host tests of
what only a window manager does: frameless windows moved, resized, maximised, minimised and
closed by their page's buttons and their edges. The other host tests keep their bare display."""

import os
import shutil
import subprocess
import tempfile

from qelt_host import poll


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class ManagedDisplay:
    def __init__(self, size="1280x800"):
        self.root = tempfile.mkdtemp(prefix="qelt-wm-")
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            stop(self.server)
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = {"DISPLAY": self.display}
        # An empty configuration folder: Openbox's own defaults, whatever the machine has.
        config = os.path.join(self.root, "config")
        os.makedirs(config)
        self.manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.display, "XDG_CONFIG_HOME": config},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
             timeout=20, what="the window manager")

    def run(self, *args):
        done = subprocess.run(args, env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True,
                              timeout=20)
        return done.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *args)

    def window_id(self, title):
        """The X window of the one visible top-level window with exactly this title, or None."""
        found = [w for w in self.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split() if w]
        return found[-1] if found else None

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def net_state(self, window):
        return self.run("xprop", "-id", window, "_NET_WM_STATE").strip()

    def close(self):
        stop(self.manager)
        stop(self.server)
        shutil.rmtree(self.root, ignore_errors=True)
