"""The page-interface object: commands from the top frame, nothing from frames below it, and
native events in send order."""

import sys
import unittest

from qelt_host import Program, SharedProgram

# Runs in a frame: looks for the bridge every way a frame could, then reports to the top frame.
FRAME_PROBE = """
<script>
(async () => {
  const report = { host: typeof window.__qeltHost, parentHost: "blocked", answered: [] };
  try { report.parentHost = typeof window.parent.__qeltHost; } catch (e) { report.parentHost = "blocked"; }
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelt;
  report.port = !!port;
  if (port) {
    const tries = [
      JSON.stringify({ k: "invoke", name: "log_line", args: { line: "FRAME-" + NAME } }),
      JSON.stringify({ s: "", k: "invoke", name: "log_line", args: { line: "FRAME-" + NAME } }),
      JSON.stringify({ s: "0".repeat(64), k: "emit", event: "frame-event", payload: NAME }),
      { k: "invoke", name: "log_line", args: { line: "FRAME-" + NAME } },
    ];
    await Promise.all(tries.map((message, i) => Promise.race([
      port.postMessage(message).then((v) => report.answered.push([i, "value", String(v)]),
                                     (e) => report.answered.push([i, "error", String(e)])),
      new Promise((resolve) => setTimeout(resolve, 1500)),
    ])));
  }
  window.parent.postMessage({ probe: NAME, report }, "*");
})();
</script>
"""


class Bridge(SharedProgram):
    def test_log_line_reaches_stderr(self):
        reply = self.app.eval("main", 'return await window.__qeltHost.invoke("log_line", { line: "привет из страницы" })')
        self.assertIsNone(reply)
        self.app.wait_for(lambda: "[ui] привет из страницы" in self.app.stderr_lines, what="the [ui] line")

    def test_errors_reject_with_the_text(self):
        error = self.app.eval(
            "main",
            'try { await window.__qeltHost.invoke("no_such_command", {}); return "resolved"; } catch (e) { return e; }',
        )
        self.assertEqual(error, "Command no_such_command not found")
        error = self.app.eval(
            "main", 'try { await window.__qeltHost.invoke("log_line", {}); return "resolved"; } catch (e) { return e; }'
        )
        self.assertIn("log_line", error)

    def test_the_object_cannot_be_replaced(self):
        outcome = self.app.eval(
            "main",
            """
            const before = window.__qeltHost;
            try { window.__qeltHost = {}; } catch (e) {}
            try { window.__qeltHost.invoke = null; } catch (e) {}
            return window.__qeltHost === before && typeof window.__qeltHost.invoke === "function";
            """,
        )
        self.assertTrue(outcome)

    def test_frames_get_no_answer_and_cause_nothing(self):
        script = """
        const probe = %s;
        const reports = {};
        window.addEventListener("message", (e) => { if (e.data && e.data.probe) reports[e.data.probe] = e.data.report; });
        const other = document.createElement("iframe");
        other.src = "data:text/html;charset=utf-8," + encodeURIComponent(probe.replaceAll("NAME", '"other-origin"'));
        document.body.appendChild(other);
        const sandboxed = document.createElement("iframe");
        sandboxed.setAttribute("sandbox", "allow-scripts");
        sandboxed.srcdoc = probe.replaceAll("NAME", '"sandboxed"');
        document.body.appendChild(sandboxed);
        const heard = [];
        await window.__qeltHost.listen("frame-event", (p) => heard.push(p));
        for (let i = 0; i < 100 && Object.keys(reports).length < 2; i++) await new Promise((r) => setTimeout(r, 50));
        other.remove();
        sandboxed.remove();
        return { reports, heard };
        """ % repr(FRAME_PROBE)
        outcome = self.app.eval("main", script)
        reports = outcome["reports"]
        self.assertEqual(sorted(reports), ["other-origin", "sandboxed"], outcome)
        for name, report in reports.items():
            self.assertEqual(report["host"], "undefined", name)
            self.assertEqual(report["parentHost"], "blocked", name)
            self.assertEqual(report["answered"], [], name)
        self.assertEqual(outcome["heard"], [])
        # The main loop takes messages in order: once a later line of main's is logged, the frames'
        # earlier messages have had their turn.
        self.app.eval("main", 'await window.__qeltHost.invoke("log_line", { line: "after-frames" }); return null')
        self.app.wait_for(lambda: "after-frames" in self.app.stderr(), what="main's log line")
        self.assertNotIn("FRAME-", self.app.stderr())
        self.assertFalse(any(e["event"] == "frame-event" for e in self.app.request("events")))

    def test_native_events_arrive_in_send_order(self):
        self.app.eval("main", 'window.__ticks = []; await window.__qeltHost.listen("tick", (p) => window.__ticks.push(p)); return null')
        for i in range(30):
            self.app.request("emit", event="tick", payload=i)
        ticks = self.app.wait_for(
            lambda: (lambda t: t if len(t) == 30 else None)(self.app.eval("main", "return window.__ticks")),
            what="30 ticks",
        )
        self.assertEqual(ticks, list(range(30)))
        # The popups' pages start a moment after the main page's: a page's event waits for them.
        self.app.wait_loaded("quick")
        self.app.wait_loaded("dictate")
        self.app.eval("main", 'await window.__qeltHost.emit("page-said", { n: 1 }); return null')
        events = [e for e in self.app.request("events") if e["event"] == "page-said"]
        # A page's event reaches every own view: the main window, the quick popup and the pill.
        self.assertEqual(
            sorted(e["label"] for e in events), ["dictate", "main", "quick"]
        )
        self.assertTrue(all(e["payload"] == {"n": 1} for e in events), events)

    def test_unlisten_stops_delivery(self):
        self.app.eval(
            "main",
            """
            window.__heard = [];
            window.__unlisten = await window.__qeltHost.listen("once", (p) => window.__heard.push(p));
            return null;
            """,
        )
        self.app.request("emit", event="once", payload="first")
        self.app.wait_for(lambda: self.app.eval("main", "return window.__heard.length === 1"), what="first event")
        self.app.eval(
            "main",
            'window.__unlisten(); window.__ended = false; await window.__qeltHost.listen("tick-end", () => { window.__ended = true; }); return null',
        )
        self.app.request("emit", event="once", payload="second")
        self.app.request("emit", event="tick-end", payload=None)
        # Events arrive in send order: once "tick-end" is heard, "second" has come and gone.
        self.app.wait_for(lambda: self.app.eval("main", "return window.__ended"), what="tick-end")
        self.assertEqual(self.app.eval("main", "return window.__heard"), ["first"])

    def test_long_texts_cross_whole_both_ways(self):
        # Long texts travel beside the JSON in both directions; what the page gets back must be
        # exactly what it gave, inner NUL, quotes, emoji and all, next to the short values.
        outcome = self.app.eval(
            "main",
            r"""
            const h = window.__qeltHost;
            const { rid } = await h.invoke("plugin:store|load", { file: "bridge-long.json", defaults: {}, autoSaveMs: 60000 });
            const long = "я\u0000😀\"\\</script>".repeat(4000);
            await h.invoke("plugin:store|set", { rid, key: "a", value: long, note: "short" });
            await h.invoke("plugin:store|set", { rid, key: "b", value: { text: long, n: 1 } });
            const [a] = await h.invoke("plugin:store|get", { rid, key: "a" });
            const [b] = await h.invoke("plugin:store|get", { rid, key: "b" });
            const entries = await h.invoke("plugin:store|entries", { rid });
            let lone = "resolved";
            try {
              await h.invoke("plugin:store|set", { rid, key: "c", value: "\ud800" + "x".repeat(20000) });
            } catch (e) { lone = String(e); }
            const keys = await h.invoke("plugin:store|keys", { rid });
            return {
              a: a === long, b: b.text === long && b.n === 1,
              entries: entries.map(([k, v]) => [k, typeof v === "string" ? v === long : v.text === long]),
              lone, keys: keys.sort(),
            };
            """,
        )
        self.assertEqual(
            outcome,
            {
                "a": True,
                "b": True,
                "entries": [["a", True], ["b", True]],
                "lone": "Сообщение страницы не разобрано: неверный JSON",
                "keys": ["a", "b"],
            },
        )

    def test_calls_in_flight_together_each_get_their_own_answer(self):
        # Many calls at once, long and short answers and failures mixed: each settles with its own
        # value, long texts included, however the answers interleave.
        outcome = self.app.eval(
            "main",
            r"""
            const h = window.__qeltHost;
            const { rid } = await h.invoke("plugin:store|load", { file: "bridge-many.json", defaults: {}, autoSaveMs: 60000 });
            const value = (i) => i % 3 === 0 ? String(i).repeat(20000) : { i, text: i % 3 === 1 ? "ё".repeat(17000 + i) : "s" + i };
            await Promise.all(Array.from({ length: 30 }, (_, i) => h.invoke("plugin:store|set", { rid, key: "k" + i, value: value(i) })));
            const got = await Promise.all(Array.from({ length: 60 }, (_, i) => i % 2
              ? h.invoke("no_such_" + i, { data: "x".repeat(i * 1000) }).then(() => "resolved", (e) => String(e))
              : h.invoke("plugin:store|get", { rid, key: "k" + i / 2 }).then(([v]) => JSON.stringify(v) === JSON.stringify(value(i / 2)))));
            return got.map((g, i) => i % 2 ? g === "Command no_such_" + i + " not found" : g).filter((ok) => ok !== true);
            """,
        )
        self.assertEqual(outcome, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
