"""Drives the real qelt-desktop binary in host tests and benchmarks.

The program starts from an empty temporary folder with its own HOME and XDG folders, so it finds
no state of the machine's user, and opens its control socket (a test build's hook, see
src/platform/control_protocol.hpp). Requests go one at a time; stderr is collected line by line.
"""

import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class AcceptCounter:
    """A listener on 127.0.0.1 that counts the connections made to it."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.accepted = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted += 1
            conn.close()

    def close(self):
        self.sock.close()


def end_process(process, timeout=10):
    """Closes the stdin of a helper that quits at its end and waits for it; kills it after `timeout` seconds."""
    process.stdin.close()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def poll(check, timeout=30, what="condition", interval=0.05, detail=lambda: ""):
    """Asks `check` until it answers something true and returns that; fails after `timeout` seconds.

    The tests wait on conditions like this one, never on a fixed time: `interval` only spaces the
    questions out."""
    pause = threading.Event()
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = check()
            if last:
                return last
        except HookError as e:
            last = e
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what} (last: {last!r}){detail()}")
        pause.wait(interval)


def holds(check, seconds, what="condition", interval=0.05, slack=0.0, detail=lambda: ""):
    """Fails as soon as `check` answers false during the next `seconds` seconds, or with a `slack`,
    once it has answered false for longer than that on end (a moment out of place may pass)."""
    pause = threading.Event()
    deadline = time.monotonic() + seconds
    failing_since = None
    while time.monotonic() < deadline:
        now = time.monotonic()
        if check():
            failing_since = None
        else:
            if failing_since is None:
                failing_since = now
            if not slack or now - failing_since > slack:
                longer = f" for over {slack} s" if slack else ""
                raise AssertionError(f"{what} stopped holding{longer}{detail()}")
        pause.wait(interval)


def binary():
    path = os.environ.get("QELT_BINARY") or os.path.join(HERE, "..", "..", "build", "src", "main", "qelt-desktop")
    if not os.path.exists(path):
        raise RuntimeError(f"no program at {path}: build it first, or set QELT_BINARY")
    return path


class Standin:
    """The stand-in service over HTTPS with a fresh development CA, on a free loopback port."""

    def __init__(self, *args):
        repo = os.path.abspath(os.path.join(HERE, "..", ".."))
        self.ca_dir = tempfile.mkdtemp(prefix="qelt-standin-ca-")
        self.ca_file = os.path.join(self.ca_dir, "ca.pem")
        subprocess.check_call(
            ["bash", os.path.join(repo, "scripts", "dev-ca.sh")],
            env={**os.environ, "QELT_DEV_CA_DIR": self.ca_dir},
            stdout=subprocess.DEVNULL,
        )
        self.process = subprocess.Popen(
            ["node", os.path.join(repo, "tools", "standin", "server.mjs"), *args, "--port", "0",
             "--cert", os.path.join(self.ca_dir, "server.pem"), "--key", os.path.join(self.ca_dir, "server.key")],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        line = self.process.stdout.readline().decode()
        match = re.search(r"listening (\d+)", line)
        if not match:
            self.close()
            raise RuntimeError(f"the stand-in did not start: {line!r}")
        self.port = int(match.group(1))

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        shutil.rmtree(self.ca_dir, ignore_errors=True)


def standin_control(standin, method, path, body=None, token=None):
    """A JSON request to a stand-in on app.localhost (127.0.0.1, its certificate checked for that
    name), such as its test control, or as a user with that user's `token`; the parsed reply.
    Fails unless the answer is 200."""
    import http.client
    import ssl

    class LoopbackHTTPS(http.client.HTTPSConnection):
        def connect(self):
            sock = socket.create_connection(("127.0.0.1", self.port), self.timeout)
            self.sock = self._context.wrap_socket(sock, server_hostname=self.host)

    conn = LoopbackHTTPS("app.localhost", standin.port, context=ssl.create_default_context(cafile=standin.ca_file),
                         timeout=10)
    payload = json.dumps(body).encode() if body is not None else None
    headers = {"Content-Type": "application/json"} if payload else {}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, path, body=payload, headers=headers)
    reply = conn.getresponse()
    data = reply.read()
    conn.close()
    if reply.status != 200:
        raise AssertionError(f"{method} {path}: {reply.status} {data!r}")
    return json.loads(data or b"{}")


class HookError(Exception):
    pass


class Program:
    def __init__(self, *args, env=None, start_timeout=60):
        self.root = tempfile.mkdtemp(prefix="qelt-host-")
        self.cwd = os.path.join(self.root, "cwd")
        dirs = {name: os.path.join(self.root, name) for name in ("home", "data", "config", "cache", "state", "runtime")}
        for path in [self.cwd, *dirs.values()]:
            os.makedirs(path, mode=0o700)
        self.socket_path = os.path.join(dirs["runtime"], "control.sock")
        program_env = dict(os.environ)
        program_env.update(
            HOME=dirs["home"],
            XDG_DATA_HOME=dirs["data"],
            XDG_CONFIG_HOME=dirs["config"],
            XDG_CACHE_HOME=dirs["cache"],
            XDG_STATE_HOME=dirs["state"],
            XDG_RUNTIME_DIR=dirs["runtime"],
            QELT_CONTROL_SOCKET=self.socket_path,
            WEBKIT_DISABLE_COMPOSITING_MODE="1",
            GTK_USE_PORTAL="0",
        )
        program_env.update(env or {})
        # A variable given as None is taken out of the program's environment.
        program_env = {k: v for k, v in program_env.items() if v is not None}
        self.stderr_lines = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen(
            [binary(), *args],
            cwd=self.cwd,
            env=program_env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        self._reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._reader.start()
        self._next_id = 1
        self._sock = None
        self._buffer = b""
        def connected():
            if self.process.poll() is not None:
                raise RuntimeError(f"the program ended with {self.process.returncode}:\n{self.stderr()}")
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(self.socket_path)
            except OSError:
                sock.close()
                return None
            return sock

        try:
            self._sock = poll(connected, timeout=start_timeout, what="the control socket")
        except AssertionError:
            self.close()
            raise RuntimeError("the control socket did not open")

    def _read_stderr(self):
        for raw in self.process.stderr:
            with self._lock:
                self.stderr_lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def stderr(self):
        with self._lock:
            return "\n".join(self.stderr_lines)

    def stderr_lines_copy(self):
        with self._lock:
            return list(self.stderr_lines)

    def request(self, op, timeout=30, **fields):
        # An op that takes an "id" of its own (tray_activate) sends it as the request's id.
        ident = fields.pop("id", None)
        if ident is None:
            ident = self._next_id
            self._next_id += 1
        self._sock.settimeout(timeout)
        self._sock.sendall((json.dumps({"id": ident, "op": op, **fields}) + "\n").encode())
        while True:
            while b"\n" not in self._buffer:
                chunk = self._sock.recv(1 << 20)
                if not chunk:
                    raise HookError(f"the program closed the control socket:\n{self.stderr()}")
                self._buffer += chunk
            line, self._buffer = self._buffer.split(b"\n", 1)
            answer = json.loads(line)
            # A late answer to a request this side stopped waiting for (its timeout passed) is
            # passed over.
            if isinstance(answer.get("id"), int) and isinstance(ident, int) and answer["id"] < ident:
                continue
            break
        if answer.get("id") != ident:
            raise HookError(f"answer to another request: {answer}")
        if not answer["ok"]:
            raise HookError(answer["error"])
        return answer.get("value")

    def eval(self, label, script, timeout=30):
        """Runs a function body in the view's top frame; the body may await. Returns its value."""
        return self.request("eval", label=label, script=script, timeout=timeout)

    def wait_for(self, check, timeout=30, what="condition"):
        return poll(check, timeout, what, interval=0.1, detail=lambda: f"\nstderr:\n{self.stderr()}")

    def wait_loaded(self, label="main"):
        return self.wait_for(
            lambda: self.eval(label, "return document.readyState === 'complete' && !!window.__qeltHost"),
            what=f"{label} to load",
        )

    def close(self):
        try:
            if self._sock and self.process.poll() is None:
                try:
                    self.request("quit", timeout=5)
                except (OSError, HookError):
                    pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        finally:
            if self._sock:
                self._sock.close()
            self._reader.join(timeout=5)
            self.process.stderr.close()
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# What a screen still loading shows: a list or grid that says it is busy (its placeholders inside).
LOADING = "[aria-busy=true]"
# A notice at the bottom of the window, over whatever the screen shows there.
TOAST = ".toast"

# The page's state on the screen: fades and transitions that end have ended and two frames have
# been drawn since, so the window's pixels (what a snapshot reads) show what the page holds now.
SETTLE = """
await Promise.all(document.getAnimations()
  .filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {})));
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return true
"""

# The finished screen: the element laid out, nothing of `without` left and every picture in view
# loaded (or failed).
FINISHED = """
const el = document.querySelector(%s);
if (!el || !el.getClientRects().length || document.querySelector(%s)) return false;
return [...document.images].every((img) => {
  const r = img.getBoundingClientRect();
  return img.complete || r.width === 0 || r.bottom <= 0 || r.top >= innerHeight;
});
"""

# Scrolls the element to the top of the box that scrolls it, until it is there (the content may
# still grow and move it): at that top, or that box scrolled to its end.
SCROLLED = """
const el = document.querySelector(%s);
if (!el) return false;
el.scrollIntoView();
let box = el.parentElement;
while (box && !(box.scrollHeight > box.clientHeight && /auto|scroll/.test(getComputedStyle(box).overflowY)))
  box = box.parentElement;
box = box || document.scrollingElement;
const top = box === document.scrollingElement ? 0 : box.getBoundingClientRect().top + box.clientTop;
return Math.abs(el.getBoundingClientRect().top - top) <= 1 || box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
"""


def settle(app, label):
    """Waits until what `label`'s page holds is what its window shows (see SETTLE)."""
    app.eval(label, SETTLE)


def wait_settled(app, label, selector, without=(LOADING, TOAST), timeout=30):
    """Waits for the finished screen a picture is about: the element `selector` laid out, no element
    matching one of `without` (by default a loading placeholder or a toast over the screen), the
    pictures in view loaded; then until the window shows it (`settle`)."""
    script = FINISHED % (json.dumps(selector), json.dumps(", ".join(without)))
    app.wait_for(lambda: app.eval(label, script), timeout, what=f"{selector} finished in {label}")
    settle(app, label)


def scroll_to(app, label, selector, timeout=30):
    """Scrolls `label`'s element `selector` to the top of the box that scrolls it and waits until it is
    there."""
    app.wait_for(lambda: app.eval(label, SCROLLED % json.dumps(selector)), timeout, what=f"{selector} scrolled into view")


def wait_quick_listening(app):
    """Waits until the quick window's page hears the host's events. The page is complete before
    React has mounted the window, and the card is drawn before the window's effect subscribes; the
    same effect asks for the shortcut's label, so the label in the footer says it listens (the
    quick shortcut must be free on the display, as it is for a test alone on it)."""
    app.wait_for(lambda: app.eval(
        "quick", "return !!document.querySelector('.quick-footer')?.textContent.includes('- вызвать')"),
        what="the quick window listening")


class SharedProgram(unittest.TestCase):
    """Test cases whose tests share one program, started without arguments and loaded."""

    @classmethod
    def setUpClass(cls):
        cls.app = Program()
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()


class StandinProgram(unittest.TestCase):
    """Test cases whose tests share one program pointed at a stand-in in test mode, with a folder
    for the window pictures (QELT_SHOT_DIR keeps them; otherwise a temporary one is removed)."""

    @classmethod
    def setUpClass(cls):
        cls.standin = Standin("--test")
        cls.origin = f"https://app.localhost:{cls.standin.port}"
        cls.shots = os.environ.get("QELT_SHOT_DIR") or tempfile.mkdtemp(prefix="qelt-shots-")
        os.makedirs(cls.shots, exist_ok=True)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file, "QELT_SERVICE_ORIGIN": cls.origin,
                               **cls.program_env()})
        cls.app.wait_loaded()

    @classmethod
    def program_env(cls):
        """What a test case adds to the program's environment."""
        return {}

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()
        if not os.environ.get("QELT_SHOT_DIR"):
            shutil.rmtree(cls.shots, ignore_errors=True)

    def control(self, method, path, body=None):
        return standin_control(self.standin, method, path, body)

    def photograph_screen(self, name, screen, without=(LOADING,)):
        """Photographs the main window into the shots folder; fails when the element `screen`
        (a selector) paints no background or the window is (almost) one flat colour. The picture waits
        for the finished screen (`wait_settled`), without the elements `without`."""
        wait_settled(self.app, "main", screen, without)
        background = self.app.eval("main", f"return getComputedStyle(document.querySelector({json.dumps(screen)})).backgroundColor")
        self.assertNotEqual(background, "rgba(0, 0, 0, 0)", f"{screen} paints an opaque background")
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")
        return figures


def decode_png(data):
    """(width, height, colour type, depth, filters of the rows, RGBA bytes) of an 8-bit RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    pos, header, idat = 8, None, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC of {kind}"
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[0], header[1], header[2], header[3]
    assert (depth, colour) == (8, 6), f"not 8-bit RGBA: depth {depth}, colour type {colour}"
    raw, stride = zlib.decompress(idat), width * 4
    filters, out, prev = [], bytearray(), bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        filters.append(kind)
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += line
        prev = line
    return width, height, filters, bytes(out)


def sign_in(app, token):
    """Hands the main window the session token and waits for the reloaded page's signed-in shell
    (the marker set before the reload tells the new page from the old one)."""
    app.eval("main", f"await window.__qeltHost.invoke('token_set', {{ token: {json.dumps(token)} }}); return true")
    app.eval("main", "window.__beforeReload = true; setTimeout(() => location.reload(), 20); return true")
    app.wait_for(lambda: app.eval("main", "return !window.__beforeReload && !!document.querySelector('.main-area')"),
                 what="the signed-in shell")


def photograph(app, label, path):
    """Writes the window's snapshot (the control socket's "snapshot") to `path` as PNG and returns
    its figures: the number of distinct colours and the share of the most common one, over a grid
    of samples, so that a test can tell a drawn screen from one flat colour."""
    app.request("snapshot", label=label, path=path)
    with open(path, "rb") as f:
        width, height, _filters, rgba = decode_png(f.read())
    counts = {}
    step_x, step_y = max(1, width // 160), max(1, height // 120)
    for y in range(0, height, step_y):
        row = y * width * 4
        for x in range(0, width, step_x):
            key = rgba[row + x * 4:row + x * 4 + 3]
            counts[key] = counts.get(key, 0) + 1
    total = sum(counts.values())
    return {"width": width, "height": height, "colours": len(counts), "top": max(counts.values()) / total}


def photograph_drawn(app, label, path, timeout=15):
    """Like `photograph`, but a window that has just been shown may not have drawn its first frame:
    the picture is taken again until it holds more than one flat colour, or the time runs out. The
    figures of the last picture are returned either way, for the test to judge."""
    last = {}

    def drawn():
        last.update(photograph(app, label, path))
        return last["colours"] > 16

    try:
        poll(drawn, timeout, f"{label} drawn", interval=0.3)
    except AssertionError:
        pass
    return last
