"""Start-up time: from the process start to the main page's `load` event, for the real program
(through the test hooks, tests/host/qelt_host.py) and for Debian's WebKitGTK MiniBrowser opening
the same built index.html from disk, run after run in the same session; then the program's
resident memory once idle.

The built page names its scripts from the site root ("/assets/..."): the MiniBrowser copy makes
those paths relative so that the same scripts load from disk, and gets one more inline script that
reports the page's load time to a loopback HTTP listener of this script. Both times are wall-clock
milliseconds from just before the process is started to the page's loadEventEnd.
"""

import contextlib
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from qelt_host import Program  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DIST = os.path.join(ROOT, "web", "dist")
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
RUNS = int(os.environ.get("QELT_BENCH_RUNS", "5"))

LOAD_END = """
if (performance.timing.loadEventEnd === 0)
  await new Promise((r) => addEventListener("load", () => setTimeout(r, 0), { once: true }));
return performance.timing.loadEventEnd;
"""


def host_run():
    started = time.time() * 1000
    app = Program()
    try:
        app.wait_loaded()
        load_end = app.wait_for(lambda: app.eval("main", LOAD_END), what="loadEventEnd")
        return load_end - started
    finally:
        app.close()


class Beacon(http.server.BaseHTTPRequestHandler):
    received = None

    def do_GET(self):
        if self.path.startswith("/loaded?"):
            Beacon.received.put_nowait(float(self.path.split("?", 1)[1]))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def prepare_copy(port):
    folder = tempfile.mkdtemp(prefix="qelt-startup-")
    shutil.copytree(DIST, os.path.join(folder, "dist"))
    index = os.path.join(folder, "dist", "index.html")
    with open(index, encoding="utf-8") as f:
        page = f.read()
    report = (
        "<script>addEventListener('load', () => setTimeout(() => { new Image().src = "
        f"'http://127.0.0.1:{port}/loaded?' + performance.timing.loadEventEnd; }}, 0));</script>"
    )
    page = page.replace('"/assets/', '"./assets/').replace("<head>", "<head>" + report, 1)
    with open(index, "w", encoding="utf-8") as f:
        f.write(page)
    return folder, "file://" + index


@contextlib.contextmanager
def minibrowser_page():
    """The MiniBrowser copy of the built page and the queue its load times arrive on."""
    import queue

    if not os.path.exists(MINIBROWSER):
        sys.exit(f"no {MINIBROWSER}: install libwebkit2gtk-4.1-0 (scripts/install-deps.sh)")
    Beacon.received = queue.Queue()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Beacon)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    folder, url = prepare_copy(server.server_address[1])
    try:
        yield url, Beacon.received
    finally:
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)


def minibrowser_run(url, received, then=None):
    """Start to page load in ms; with `then`, what then(process) gives once the page has loaded."""
    home = tempfile.mkdtemp(prefix="qelt-minibrowser-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home, XDG_CONFIG_HOME=home)
    started = time.time() * 1000
    process = subprocess.Popen(
        [MINIBROWSER, "--allow-file-access-from-file-urls=true", url],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    try:
        loaded = received.get(timeout=60)
        return then(process) if then else loaded - started
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        shutil.rmtree(home, ignore_errors=True)


def rss_kib(pid):
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    found = [int(p) for p in out.split()]
    return found + [c for p in found for c in children(p)]


def idle_memory():
    app = Program()
    try:
        app.wait_loaded()
        # Idle: the fitting pass, the prefetch and the first paints are over.
        time.sleep(5)
        own = rss_kib(app.process.pid)
        web = sum(rss_kib(p) for p in children(app.process.pid))
        return own, web
    finally:
        app.close()


def main():
    host_times, browser_times = [], []
    with minibrowser_page() as (url, received):
        # One warm-up each: the first start also fills the system's file cache.
        host_run()
        minibrowser_run(url, received)
        for _ in range(RUNS):
            host_times.append(host_run())
            browser_times.append(minibrowser_run(url, received))
    own, web = idle_memory()
    host_median, browser_median = statistics.median(host_times), statistics.median(browser_times)
    print(f"start to main page load, qelt-desktop: median {host_median:.0f} ms "
          f"(runs: {', '.join(f'{t:.0f}' for t in host_times)})")
    print(f"start to page load, MiniBrowser, same index.html from disk: median {browser_median:.0f} ms "
          f"(runs: {', '.join(f'{t:.0f}' for t in browser_times)})")
    print(f"ratio qelt-desktop / MiniBrowser: {host_median / browser_median:.2f}")
    print(f"resident memory once idle: qelt-desktop {own / 1024:.1f} MiB, "
          f"with its WebKit processes {(own + web) / 1024:.1f} MiB "
          "(a sum of resident sizes: shared pages count once per process)")


if __name__ == "__main__":
    main()
