"""Opening a page in the agent browser: the time from `agent_browser_open` (called by the main
window's page) to the "load" event that page receives, for a local fixture page served over
loopback, against a plain WebKitGTK view in a program of its own loading the same page in the
same run (tests/bench/plain_webview_load.cpp). The first opening makes the tab view (the plain
view is made for its first load too); the others navigate the current tab. Each load asks for a
fresh query, so neither side reuses a cached page.
"""

import json
import os
import statistics
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from qelt_host import Program  # noqa: E402

LOADS = 30
PAGE = ("<!doctype html><html><head><meta charset='utf-8'><title>bench</title></head><body>"
        + "".join(f"<p>Абзац {i}: <a href='/next{i}'>ссылка</a></p>" for i in range(200))
        + "</body></html>").encode()

MEASURE = """
const base = %s, loads = %d, times = [];
for (let i = 0; i < loads; i++) {
  const url = base + "?agent=" + i;
  let seen;
  const loaded = new Promise((resolve) => { seen = resolve; });
  const unlisten = await window.__qeltHost.listen("agent-browser", (e) => {
    const p = e.payload !== undefined ? e.payload : e;
    if (p.kind === "load" && p.url === url) seen();
  });
  const t = performance.now();
  await window.__qeltHost.invoke("agent_browser_open", { url });
  await loaded;
  times.push(performance.now() - t);
  await unlisten();
}
return times;
"""


class Page(BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


def summary(times):
    rest = times[1:]
    return times[0], statistics.median(rest), sorted(rest)[int(0.9 * (len(rest) - 1))]


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/page.html"
    try:
        env = {**os.environ, "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
        plain = json.loads(subprocess.run([os.environ["QELT_PLAIN_WEBVIEW"], url, str(LOADS)], env=env,
                                          capture_output=True, text=True, timeout=300, check=True).stdout)
        with Program() as app:
            app.wait_loaded()
            app.eval("main", "await window.__qeltHost.invoke('agent_browser_panel', "
                             "{x: 100, y: 100, width: 600, height: 400, visible: true}); return null")
            agent = app.eval("main", MEASURE % (json.dumps(url), LOADS), timeout=300)
    finally:
        server.shutdown()
        server.server_close()
    a_first, a_median, a_p90 = summary(agent)
    p_first, p_median, p_p90 = summary(plain)
    print(f"{'':<34} {'first':>9} {'median':>9} {'p90':>9}")
    print(f"{'agent_browser_open -> load':<34} {a_first:8.1f}ms {a_median:8.1f}ms {a_p90:8.1f}ms")
    print(f"{'plain WebKitGTK view load':<34} {p_first:8.1f}ms {p_median:8.1f}ms {p_p90:8.1f}ms")
    print(f"{'ratio (agent / plain)':<34} {a_first / p_first:9.2f} {a_median / p_median:9.2f} {a_p90 / p_p90:9.2f}")


if __name__ == "__main__":
    main()
