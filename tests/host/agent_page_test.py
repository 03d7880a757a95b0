"""The agent's page operations in WebKitGTK through the real commands: the page script that the
program embeds reads, clicks, types and scrolls the fixture pages of tests/e2e/agent-pages (the
same pages as the Chromium tests, so engine differences show), a silent page and a closed tab
answer the bridge's texts, a read-only site is only read, and the waits keep their times."""

import json
import os
import re
import time
import unittest

from agent_site import PAGES, AgentProgram

SILENT = "Страница не ответила - возможно, она ещё загружается. Подожди (browser_wait) и повтори"
READ_ONLY = ("Этот сайт (банк, госуслуги, налоговая или оплата) агенту доступен только для просмотра: нажимать "
             "и вводить здесь может только человек - через «Взять управление»")
SECRET = ("Это поле для пароля, кода или данных карты - агент его не заполняет. "
          "Попроси человека ввести самому: «Взять управление»")


def number(elements, label):
    """The number of the element line that carries `label` in double quotes."""
    match = re.search(r"^\[(\d+)\] [^\"]*\"" + re.escape(label) + "\"", elements, re.M)
    if not match:
        raise AssertionError(f"no element {label!r} in:\n{elements}")
    return int(match.group(1))


class AgentPages(AgentProgram):
    def test_read_lists_the_same_lines_as_in_chromium(self):
        self.agent.open(self.site.url("/kinds.html"))
        v = self.agent.page("read")
        with open(os.path.join(PAGES, "kinds.lines"), encoding="utf-8") as f:
            lines = f.read().rstrip().replace("{site}", f"127.0.0.1:{self.site.port}")
        self.assertEqual(v["elements"], lines)
        self.assertEqual(v["count"], 18)
        self.assertTrue(v["text"].startswith("Виды элементов\n"), v["text"][:80])
        self.assertIs(v["readOnly"], False)
        self.assertEqual((v["readyState"], v["vw"], v["vh"]), ("complete", 900, 700))

    def test_click_type_and_submit_act_on_the_page(self):
        tab = self.agent.open(self.site.url("/forms.html"))
        elements = self.agent.page("read")["elements"]
        # ("has", not "read": a read would number the elements anew.)
        shows = lambda text: self.agent.page("has", {"text": text})["found"]

        self.assertEqual(self.agent.page("click", {"target": number(elements, "Счётчик")}),
                         {"clicked": "Счётчик", "readOnly": False})
        self.assertTrue(shows("События: pointerdown,mousedown,focus,pointerup,mouseup,click"))

        # "Номер карты" is named only by its visible <label for>.
        for field in ["p", "user_otp", "Card number", "Номер карты", "Код из СМС"]:
            with self.subTest(field=field):
                self.assertEqual(self.agent.call("type", {"target": number(elements, field), "text": "1234"}),
                                 {"ok": False, "error": SECRET})
        self.assertEqual(self.app.eval(tab, "return ['pass','otp','card','cardno','sms'].map(id => "
                                            "document.getElementById(id).value).join('')"), "")

        # Enter goes through requestSubmit: the form's submit listener hears it.
        self.assertEqual(self.agent.page("type", {"target": number(elements, "Логин"), "text": "ivan", "submit": True}),
                         {"typed": 4, "submitted": True, "readOnly": False})
        self.assertTrue(shows("Отправлено: login"))
        self.assertEqual(self.app.eval(tab, "return document.getElementById('user').value"), "ivan")

        # Content-editable text goes in through insertText.
        editor = number(elements, "старый текст")
        self.agent.page("type", {"target": editor, "text": "новый текст"})
        self.assertEqual(self.app.eval(tab, "return document.getElementById('edit').innerText"), "новый текст")

        city = self.app.eval(tab, "return [...document.getElementById('city').attributes]"
                                  ".find(a => a.name.startsWith('data-v')).value")
        self.agent.page("type", {"target": city, "text": "казань"})
        self.assertEqual(self.app.eval(tab, "return document.getElementById('city').value"), "kzn")

        scrolled = self.agent.page("scroll", {"direction": "bottom"})
        self.assertEqual(scrolled["scrollY"], scrolled["height"] - scrolled["vh"])
        self.assertEqual(self.agent.page("inspect", {"target": number(elements, "Логин")})["tag"], "input")
        self.assertEqual(self.agent.call("State"), {"ok": False, "error": "Нет действия State"})

    def test_a_read_only_site_is_read_and_never_clicked(self):
        self.agent.value("agent_browser_config", {"domains": ["localhost"]})
        tab = self.agent.open(self.site.url("/counter.html", host="localhost"))
        elements = self.agent.page("read")["elements"]
        self.assertEqual(self.agent.call("click", {"target": number(elements, "Нажми")}),
                         {"ok": False, "error": READ_ONLY})
        self.assertEqual(self.agent.call("type", {"target": number(elements, "Поле"), "text": "x"}),
                         {"ok": False, "error": READ_ONLY})
        self.assertEqual(self.app.eval(tab, "return document.getElementById('count').textContent"), "0")
        read = self.agent.page("read")
        self.assertIs(read["readOnly"], True)
        self.assertIn("Нажатий: 0", read["text"])
        self.assertIs(self.agent.page("has", {"text": "Нажатий: 0"})["found"], True)

    def test_waits_end_on_time(self):
        url = self.site.url("/counter.html")
        self.agent.open(url)
        start = time.monotonic()
        v = self.agent.value("agent_browser_wait", {"ms": 0})
        quick = time.monotonic() - start
        self.assertEqual(v["url"], url)
        self.assertLess(quick, 0.45, "ms 0 answers after its first poll")

        start = time.monotonic()
        self.assertEqual(self.agent.value("agent_browser_wait", {})["readyState"], "complete")
        loaded = time.monotonic() - start
        self.assertGreaterEqual(loaded, 0.6, "a loaded page never ends a wait before 600 ms")
        self.assertLess(loaded, 1.2)

        self.agent.value("agent_browser_open", {"url": self.site.url("/later.html")})
        start = time.monotonic()
        v = self.agent.value("agent_browser_wait", {"text": "Готово", "ms": 5000})
        found = time.monotonic() - start
        self.assertIs(v["found"], True)
        self.assertGreaterEqual(found, 0.95)
        self.assertLess(found, 1.6)
        print(f"wait: ms 0 {quick:.3f} s, loaded {loaded:.3f} s, text after 1 s {found:.3f} s")


class SilentPages(AgentProgram):
    """A page stuck in a script keeps its web process busy, and WebKit may hand that process to a
    later tab of the same site: these cases get a program of their own so no other case meets it."""

    def wait_busy(self, url):
        """Until the active tab has loaded the silent page and then stopped answering, as it does
        from a second after its load."""
        active = self.agent.value("agent_browser_tab", {"op": "list"})["active"]
        script = "return location.href === %s && document.readyState" % json.dumps(url)

        def answer(timeout):
            # WebKit can drop an answer while the tab changes web process, so each question has a
            # short time of its own.
            try:
                return self.app.eval(active, script, timeout=timeout)
            except TimeoutError:
                return None
        self.app.wait_for(lambda: answer(0.8) == "complete", what="the silent page's load")
        self.app.wait_for(lambda: answer(1.5) is None, what="the silent page to turn busy")

    def test_a_silent_page_times_out_and_a_closed_tab_answers_at_once(self):
        self.agent.value("agent_browser_open", {"url": self.site.url("/silent.html")})
        self.wait_busy(self.site.url("/silent.html"))
        start = time.monotonic()
        self.assertEqual(self.agent.call("state"), {"ok": False, "error": SILENT})
        silent = time.monotonic() - start
        self.assertGreaterEqual(silent, 9.8)
        self.assertLess(silent, 12.5)

        # A call that waits on a busy page ends when its tab is closed.
        self.agent.value("agent_browser_open", {"url": self.site.url("/silent.html"), "newTab": True})
        self.wait_busy(self.site.url("/silent.html"))
        measured = self.app.eval("main", """
            const started = performance.now();
            const call = window.__qeltHost.invoke("agent_browser_call", { op: "read", args: {} })
                .then(v => ({ ok: true, v }), e => ({ ok: false, error: String(e && e.message !== undefined ? e.message : e) }));
            await new Promise(r => setTimeout(r, 1000));
            await window.__qeltHost.invoke("agent_browser_close", {});
            const answer = await call;
            return { answer, ms: performance.now() - started };
        """, timeout=30)
        self.assertEqual(measured["answer"], {"ok": False, "error": SILENT})
        self.assertLess(measured["ms"], 4000)
        print(f"silent page {silent:.2f} s; closed during a call {measured['ms'] / 1000:.2f} s")


if __name__ == "__main__":
    unittest.main()
