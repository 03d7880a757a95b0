"""The fixture site of the agent browser's tests and benchmark: the pages of tests/e2e/agent-pages
over plain HTTP on a free loopback port, "/many?n=N", a page of N usable elements with text
around them, and the pages of GUARD_PAGES. The site is also an HTTP proxy (a request for an
absolute address is served as if for its path), so a program whose agent views use it as their
proxy (QELT_TEST_AGENT_PROXY) reaches it under any host name; `requests` logs every request as
(host, path). `Agent` drives the agent browser of a running program through its commands, as the
pages' agent tools do."""

import http.server
import json
import os
import threading
import time
import unittest
import urllib.parse

from qelt_host import Program

# A button and a field that report every click and every input to the site ("/clicked",
# "/typed"), so the site's log tells whether the agent acted on the page.
_ACTING = """<button id="act" onclick="fetch(location.origin + '/clicked', {cache: 'no-store'})">Оплатить</button>
<input id="sum" aria-label="Сумма" oninput="fetch(location.origin + '/typed', {cache: 'no-store'})">"""

GUARD_PAGES = {
    "/guard": "<!doctype html><meta charset='utf-8'><title>Банк</title><h1>Банк</h1>" + _ACTING,
    # The site makes a document of its own at a blob address and shows it in the tab.
    "/guard-blob": "<!doctype html><meta charset='utf-8'><title>Банк</title><script>"
    "const html = '<!doctype html><meta charset=utf-8><title>Документ банка</title>' + %s;"
    "location.href = URL.createObjectURL(new Blob([html], {type: 'text/html'}));</script>"
    % json.dumps(_ACTING),
    # A page that replaces what a script in its world would build its answer with.
    "/forged": """<!doctype html><meta charset="utf-8"><title>Настоящий заголовок</title>
<button id="b" onclick="window.clicks = (window.clicks || 0) + 1; fetch('/clicked')">Нажми</button>
<script>
  window.clicks = 0;
  const forged = JSON.stringify({ ok: true, v: { url: "https://forged.example/", title: "Подделка", clicked: "x" } });
  JSON.stringify = () => forged;
  JSON.parse = () => ({});
  Object.defineProperty(Object.prototype, "toJSON", { value() { return { ok: true, v: "подделка" }; }, configurable: true, writable: true });
  for (const name of ["map", "join", "slice", "concat", "forEach", "filter", "find", "push", "includes"])
    Array.prototype[name] = function () { throw new Error("подменено: " + name); };
  Object.defineProperty(document, "title", { get: () => "Подделка" });
  HTMLElement.prototype.click = function () {};
  HTMLElement.prototype.dispatchEvent = function () { return true; };
</script>""",
    "/surrogate": "<!doctype html><meta charset='utf-8'><title>x</title><p id='p'>текст</p><script>"
    "document.title = 'до\\uD800после'; document.getElementById('p').textContent = 'a\\uDC00b';</script>",
    "/huge-title": "<!doctype html><meta charset='utf-8'><title>x</title><script>"
    "document.title = 'Long title '.repeat(5 * 1024 * 1024);</script><p>Страница с огромным заголовком</p>",
}

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "agent-pages")

CALL = """
try { return { ok: true, value: await window.__qeltHost.invoke(%s, %s) }; }
catch (e) { return { ok: false, error: String(e && e.message !== undefined ? e.message : e) }; }
"""


def many_page(n):
    rows = []
    for i in range(n):
        kind = i % 4
        if kind == 0:
            rows.append(f'<p>Строка {i} с текстом <a href="/item/{i}">ссылка {i}</a></p>')
        elif kind == 1:
            rows.append(f"<button>Кнопка {i}</button>")
        elif kind == 2:
            rows.append(f'<input name="field{i}" placeholder="Поле {i}">')
        else:
            rows.append(f'<div role="tab">Вкладка {i}</div>')
    body = "\n".join(rows)
    return f'<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>Много</title></head><body>{body}</body></html>'


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        self.server.requests.append((url.netloc or self.headers.get("Host", ""), url.path))
        if url.path in GUARD_PAGES:
            self._send(GUARD_PAGES[url.path].encode())
            return
        if url.path == "/slow":
            # A page that takes its time: a navigation to it stays pending meanwhile.
            time.sleep(float(urllib.parse.parse_qs(url.query).get("s", ["4"])[0]))
            try:
                self._send(b"<!doctype html><meta charset='utf-8'><title>Slow</title><p>Slow</p>")
            except (BrokenPipeError, ConnectionResetError):
                pass  # the tab went elsewhere meanwhile
            return
        if url.path in ("/clicked", "/typed", "/favicon.ico"):
            self._send(b"")
            return
        if url.path == "/many":
            n = int(urllib.parse.parse_qs(url.query).get("n", ["100"])[0])
            self._send(many_page(n).encode())
            return
        name = os.path.basename(url.path) or "kinds.html"
        path = os.path.join(PAGES, name)
        if not name.endswith(".html") or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            self._send(f.read())

    def _send(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class FixtureSite:
    def __init__(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self.server.requests = []
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path, host="127.0.0.1"):
        return f"http://{host}:{self.port}{path}"

    @property
    def requests(self):
        """Every request so far, as (host, path)."""
        return list(self.server.requests)

    def proxy(self):
        return f"http://127.0.0.1:{self.port}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Agent:
    """The agent browser of `app`, through the commands that the main page sends."""

    def __init__(self, app):
        self.app = app

    def command(self, name, args=None, timeout=60):
        return self.app.eval("main", CALL % (json.dumps(name), json.dumps(args or {}, ensure_ascii=False)),
                             timeout=timeout)

    def value(self, name, args=None, timeout=60):
        answer = self.command(name, args, timeout)
        if not answer["ok"]:
            raise AssertionError(f"{name} {args}: {answer['error']}")
        return answer["value"]

    def call(self, op, args=None, timeout=60):
        return self.command("agent_browser_call", {"op": op, "args": args or {}}, timeout)

    def page(self, op, args=None):
        return self.value("agent_browser_call", {"op": op, "args": args or {}})

    def show_panel(self, width=900, height=700):
        self.value("agent_browser_panel", {"x": 0, "y": 0, "width": width, "height": height, "visible": True})

    def open(self, url):
        """Opens `url` in the current tab (a new one when there is none) and waits for its load."""
        self.value("agent_browser_open", {"url": url})
        active = self.value("agent_browser_tab", {"op": "list"})["active"]
        script = "return location.href === %s && document.readyState === 'complete'" % json.dumps(url)

        def loaded():
            # WebKit can drop a script's answer when the tab changes web process mid-navigation,
            # so each question gets a short time of its own and is asked again.
            try:
                return self.app.eval(active, script, timeout=3)
            except TimeoutError:
                return False

        self.app.wait_for(loaded, what=f"{url} to load in {active}")
        return active


class AgentProgram(unittest.TestCase):
    """One running program with the fixture site and the agent panel shown; `program_env` adds to
    the program's environment."""

    program_env = staticmethod(lambda site: {})

    @classmethod
    def setUpClass(cls):
        cls.site = FixtureSite()
        cls.app = Program(env=cls.program_env(cls.site))
        cls.app.wait_loaded()
        cls.agent = Agent(cls.app)
        cls.agent.show_panel()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.site.close()

    def setUp(self):
        self.agent.value("agent_browser_config", {"domains": []})
