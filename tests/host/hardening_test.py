"""Bad input from a page against the real program: arguments that cannot be used, log lines with
control characters, and programs that a page wrote and then asks to open."""

import base64
import json
import sys
import unittest

from qelt_host import AcceptCounter, SharedProgram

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
                    self.assertLess(answer["ms"], 1000, answer)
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
