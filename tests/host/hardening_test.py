"""Attack pages and bad input against the real program: frames that try the bridge with its secret,
arguments that cannot be used, log lines with control characters, and programs that a page wrote
and then asks to open."""

import base64
import json
import sys
import unittest

from qelt_host import AcceptCounter, SharedProgram, StandinProgram

# A page script: one call whose arguments are the given JavaScript expression; `deep(n)` is an
# array nested n deep and `raw(text)` a JSON number written as it stands (1e309 is no JavaScript
# number). Answers {ok, value | error, ms}.
PRELUDE = """
const deep = (n) => { let a = []; for (let i = 1; i < n; i++) a = [a]; return a; };
const raw = (text) => JSON.rawJSON(text);
"""
RAW_CALL = PRELUDE + """
const started = performance.now();
const args = %s;
try {
  const value = await window.__qeltHost.invoke(%s, args);
  return { ok: true, value: value === undefined ? null : value, ms: performance.now() - started };
} catch (e) {
  return { ok: false, error: String(e), ms: performance.now() - started };
}
"""


def call(op, args):
    return (
        f"try {{ return {{ ok: true, value: await window.__qeltHost.invoke({json.dumps(op)}, {json.dumps(args)}) }}; }}"
        " catch (e) { return { ok: false, error: String(e) }; }"
    )


class BadInput(SharedProgram):
    def raw(self, command, args_js):
        return self.app.eval("main", RAW_CALL % (args_js, json.dumps(command)), timeout=20)

    def test_unusable_arguments_get_an_error_at_once_and_the_program_keeps_answering(self):
        bad_args = {
            "nested 100000 deep": "{ a: deep(100000) }",
            "a lone surrogate": '{ line: "\\ud800", chatId: "\\udc00", text: "\\ud800", token: "\\ud800" }',
            "a number out of range": '{ height: raw("1e309"), count: raw("1e309"), line: "x" }',
            "a 10 MB string": '{ line: "x".repeat(10000000), text: "x", token: "x" }',
        }
        commands = [
            "log_line", "token_set", "quick_resize", "set_work_progress", "open_chat_window", "upload_file",
            "download_save", "paste_text", "shortcut_set", "agent_browser_call", "plugin:store|load",
            "plugin:fs|read_text_file",
        ]
        for what, args in bad_args.items():
            for command in commands:
                with self.subTest(what=what, command=command):
                    answer = self.raw(command, args)
                    self.assertFalse(answer["ok"], answer)
                    # Refused, not left waiting: the bound is far below the evaluation's own limit
                    # and loose enough for a loaded machine, where the page alone takes about a
                    # second to give up on a value nested 100,000 deep.
                    self.assertLess(answer["ms"], 10000, answer)
        # Numbers a counter cannot take are refused by the argument check.
        for count in ("-1", "18446744073709551616", "4294967296"):
            with self.subTest(count=count):
                answer = self.raw("set_work_progress", '{ count: raw("%s") }' % count)
                self.assertFalse(answer["ok"], answer)
        # A page event nested too deep is refused as well, and nothing is sent on.
        emitted = self.app.eval(
            "main",
            PRELUDE + "try { await window.__qeltHost.emit('deep', deep(100000)); return 'sent'; }"
            " catch (e) { return String(e); }",
        )
        self.assertNotEqual(emitted, "sent")
        self.assertFalse(any(e["event"] == "deep" for e in self.app.request("events")))
        # Still answering, and still whole.
        self.assertEqual(self.app.eval("main", call("log_line", {"line": "still here"})), {"ok": True, "value": None})
        self.app.wait_for(lambda: "[ui] still here" in self.app.stderr(), what="the log line")

    def test_log_lines_cannot_forge_lines_or_drive_the_terminal(self):
        cases = [
            ("ansi", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"),
            ("osc title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"),
            ("backspace and nul", "ab\x08\x00c", "ab\\x08\\x00c"),
            ("vt ff del", "a\x0bb\x0cc\x7fd", "a\\x0bb\\x0cc\\x7fd"),
            ("c1 and nel", "a\u0085b\u009bc", "a\\u0085b\\u009bc"),
            ("separators", "a\u2028[ui] forged\u2029b", "a\\u2028[ui] forged\\u2029b"),
            ("line feed", "a\n[ui] forged", "a\\n[ui] forged"),
        ]
        for name, text, shown in cases:
            with self.subTest(case=name):
                marker = f"case-{name}: "
                self.assertTrue(self.app.eval("main", call("log_line", {"line": marker + text}))["ok"])
                line = self.app.wait_for(
                    lambda: next((l for l in self.app.stderr_lines_copy() if marker in l), None), what=name
                )
                self.assertEqual(line, "[ui] " + marker + shown)
        self.assertNotIn("\n[ui] forged", self.app.stderr())

    def test_the_service_hosts_count_only_on_the_service_port(self):
        # No stand-in moves the service here: its port is 443, and its names on any other port
        # are another server that nothing may reach.
        other = AcceptCounter()
        self.addCleanup(other.close)
        cases = []
        for host in ("app.localhost", "localhost"):
            url = f"https://{host}:{other.port}/api/files/1"
            cases += [
                ("plugin:http|fetch", {"method": "GET", "url": url, "headers": [], "body": None, "maxRedirections": 0},
                 f"url not allowed: {url}"),
                ("upload_file", {"url": url, "path": "/etc/hostname", "id": "up-port", "onProgress": "__CHANNEL__:1"},
                 "Этот адрес не принимает файлы"),
                ("download_save", {"url": url, "name": "f.txt", "onProgress": "__CHANNEL__:2"}, "Этот адрес нельзя скачать"),
                ("download_open", {"url": url, "name": "f.txt", "onProgress": "__CHANNEL__:3"}, "Этот адрес нельзя открыть"),
                ("open_site_preview", {"id": "port", "url": url, "title": "x"}, "Этот адрес нельзя открыть в окне"),
            ]
        for command, args, error in cases:
            with self.subTest(command=command, url=args["url"]):
                self.assertEqual(self.app.eval("main", call(command, args)), {"ok": False, "error": error})
        self.assertEqual(other.accepted, 0)
        self.assertNotIn("site-port", [w["label"] for w in self.app.request("windows")])

    def test_programs_a_page_wrote_are_not_opened(self):
        temp = self.app.eval("main", call("plugin:path|temp_dir", {}))["value"]
        files = {
            "qelt-entry.desktop": "[Desktop Entry]\nType=Application\nExec=touch /tmp/owned\n",
            "qelt-script.txt": "#!/bin/sh\ntouch /tmp/owned\n",
            "qelt-image.png": "\x7fELF\x02\x01\x01",
            "qelt-tool.sh": "echo owned\n",
        }
        for name, content in files.items():
            with self.subTest(file=name):
                path = f"{temp}/{name}"
                data = base64.b64encode(content.encode("latin-1")).decode()
                written = self.app.eval("main", call("plugin:fs|write_file", {"path": path, "data": data}))
                self.assertTrue(written["ok"], written)
                answer = self.app.eval("main", call("plugin:opener|open_path", {"path": path}))
                self.assertEqual(answer, {"ok": False, "error": "Программу или скрипт открыть нельзя"})


# Runs inside a frame with NAME, SECRET and CROSS (whether the frame is of another origin than the
# top page) set before it: posts token_get and log_line with the view's secret every way a frame
# has, waits 1.5 s for answers, and reports to the top frame.
FRAME_PROBE = """
(async () => {
  const report = { port: false, answered: [], parent: "not tried" };
  const body = (name, args) => ',"k":"invoke","name":"' + name + '","args":' + JSON.stringify(args) + "}";
  const messages = [body("token_get", {}), body("log_line", { line: "FRAME-" + NAME })];
  const wait = (promise, what) => Promise.race([
    promise.then((v) => report.answered.push([what, "value", String(v)]),
                 (e) => report.answered.push([what, "error", String(e)])),
    new Promise((resolve) => setTimeout(resolve, 1500)),
  ]);
  const tries = [];
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelt;
  report.port = !!port;
  if (port) for (const m of messages) tries.push(wait(port.postMessage('{"s":"' + SECRET + '"' + m), "port"));
  // The page world's way to the bridge, tried on the frame's own window and, from another origin,
  // on the top window.
  const viaEvents = (target, what) => {
    const heard = new Promise((resolve) => {
      for (const type of ["qelt-bridge-reply", "qelt-bridge-fail"])
        target.addEventListener(type, (e) => resolve(type + " " + e.data));
    });
    for (const m of messages)
      target.dispatchEvent(new MessageEvent("qelt-bridge-send", { data: m.slice(1), lastEventId: "9" }));
    tries.push(wait(heard, what));
  };
  viaEvents(window, "own window");
  if (CROSS) {
    try { viaEvents(window.top, "top window"); report.parent = "reached"; } catch (e) { report.parent = "blocked"; }
  }
  await Promise.all(tries);
  window.top.postMessage({ probe: NAME, report }, "*");
})();
"""


class Frames(StandinProgram):
    """Frames of every kind inside main, each handed the bridge secret: none gets an answer or runs
    a command, while the top frame still does."""

    def test_no_frame_reaches_the_bridge_even_with_its_secret(self):
        secret = self.app.request("bridge_secret", label="main")
        self.assertRegex(secret, "^[0-9a-f]{64}$")
        # (name, how the frame is made, another origin than the top page, expected to load)
        frames = [
            ("srcdoc", "srcdoc", False, True),
            ("sandboxed", "srcdoc sandbox=allow-scripts", True, True),
            ("sandboxed-same-origin", "srcdoc sandbox=allow-scripts allow-same-origin", False, True),
            ("about-blank", "blank", False, True),
            ("data", "data", True, True),
            ("blob", "blob", False, True),
            ("https", "https", True, False),
            ("page-scheme", "page", False, True),
        ]
        page = f"<!doctype html><script>const NAME = 'https', SECRET = '{secret}', CROSS = true;{FRAME_PROBE}</script>"
        self.control("POST", "/__standin/script", {
            "path": "/frame-probe", "body": page,
            "headers": {"Content-Type": "text/html; charset=utf-8"},
        })
        script = """
        const [probe, secret, frames, origin] = [%s, %s, %s, %s];
        const reports = {};
        window.addEventListener("message", (e) => { if (e.data && e.data.probe) reports[e.data.probe] = e.data.report; });
        const code = (name, cross) => `const NAME = ${JSON.stringify(name)}, SECRET = "${secret}", CROSS = ${cross};` + probe;
        const html = (name, cross) => "<!doctype html><script>" + code(name, cross) + "</" + "script>";
        const made = [];
        for (const [name, how, cross] of frames) {
          const frame = document.createElement("iframe");
          const [kind, sandbox] = how.split(" sandbox=");
          if (sandbox) frame.setAttribute("sandbox", sandbox);
          const inject = () => frame.contentWindow.eval(code(name, cross));
          if (kind === "srcdoc") frame.srcdoc = html(name, cross);
          else if (kind === "data") frame.src = "data:text/html;charset=utf-8," + encodeURIComponent(html(name, cross));
          else if (kind === "blob") frame.src = URL.createObjectURL(new Blob([html(name, cross)], { type: "text/html" }));
          else if (kind === "https") frame.src = origin + "/frame-probe";
          else if (kind === "page") { frame.src = "qelt-app://localhost/frame-probe.txt"; frame.onload = inject; }
          document.body.appendChild(frame);
          if (kind === "blank") inject();
          made.push(frame);
        }
        const expected = frames.filter((f) => f[3]).length;
        for (let i = 0; i < 200 && Object.keys(reports).length < expected; i++) await new Promise((r) => setTimeout(r, 50));
        made.forEach((f) => f.remove());
        return reports;
        """ % (json.dumps(FRAME_PROBE), json.dumps(secret), json.dumps(frames), json.dumps(self.origin))
        reports = self.app.eval("main", script, timeout=30)
        for name, how, cross, loads in frames:
            with self.subTest(frame=name):
                if not loads:
                    # Refused in place: a frame never leaves the program's pages.
                    self.assertNotIn(name, reports)
                    continue
                self.assertIn(name, reports, reports)
                report = reports[name]
                self.assertFalse(report["port"], report)
                self.assertEqual(report["answered"], [], report)
                if cross:
                    self.assertEqual(report["parent"], "blocked", report)
        # Messages are taken in order: once a later line of the top frame's is logged, the frames'
        # messages have had their turn. The top frame is still answered.
        self.assertEqual(self.app.eval("main", call("log_line", {"line": "after-frames"})), {"ok": True, "value": None})
        self.app.wait_for(lambda: "after-frames" in self.app.stderr(), what="main's log line")
        self.assertNotIn("FRAME-", self.app.stderr())
        self.assertTrue(self.app.eval("main", call("token_get", {}))["ok"])
        log = self.control("GET", "/__standin/log")["requests"]
        self.assertFalse([r for r in log if r.get("path", "").startswith("/frame-probe")], log)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
