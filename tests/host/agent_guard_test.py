"""Where the agent may only read, in the real program: clicks and typing are refused on a read-only
site while another page is still coming, in the site's own blob document, under an IPv4-mapped
IPv6 address and on the bare government domains, and the site's log shows that nothing reached it.
A page that replaces the built-ins a page script would answer with cannot forge what the agent
reads or swallow its click; titles with lone surrogates and a title of 50 MB read quickly and well.
The agent's views reach the fixture site under any host name through it as their proxy."""

import json
import time
import unittest

from agent_site import AgentProgram

READ_ONLY = ("Этот сайт (банк, госуслуги, налоговая или оплата) агенту доступен только для просмотра: нажимать "
             "и вводить здесь может только человек - через «Взять управление»")
LOADING = "Страница сменилась или ещё загружается - подожди (browser_wait) и прочитай её заново (browser_read)"


class AgentGuard(AgentProgram):
    program_env = staticmethod(lambda site: {"QELT_TEST_AGENT_PROXY": site.proxy()})

    def tab(self):
        return self.agent.value("agent_browser_tab", {"op": "list"})["active"]

    def shows(self, text):
        """Waits until the current tab's page shows `text` (any document, blob ones too)."""
        v = self.agent.value("agent_browser_wait", {"text": text, "ms": 8000})
        self.assertIs(v["found"], True, f"{text!r} never showed: {v}")
        return v

    def acting(self, since):
        return [path for _, path in self.site.requests[since:] if path in ("/clicked", "/typed")]

    def numbers(self):
        elements = self.agent.page("read")["elements"]
        lines = {line.split('"')[1]: int(line[1:line.index("]")]) for line in elements.splitlines()}
        return lines["Оплатить"], lines["Сумма"]

    def test_clicks_and_typing_are_refused_where_the_agent_only_reads(self):
        def pending():
            self.agent.open("http://bank.example/guard")
            numbers = self.numbers()
            # The tab goes on to an allowed page that takes its time; the bank page still shows.
            self.agent.value("agent_browser_open", {"url": "http://shop.example/slow?s=6"})
            return numbers

        def blob():
            self.agent.value("agent_browser_open", {"url": "http://bank.example/guard-blob"})
            self.shows("Оплатить")
            return self.numbers()

        def page(url):
            def opened():
                self.agent.open(url)
                return self.numbers()
            return opened

        cases = [
            # (what the document's address begins with, as the page script reads it)
            ("a navigation to an allowed page is pending", ["bank.example"], pending, (LOADING, READ_ONLY),
             "http://bank.example/guard"),
            ("the site's blob document", ["bank.example"], blob, (READ_ONLY,), "blob:http://bank.example/"),
            # http://[::ffff:127.0.0.1]/ as the URL parser writes it.
            ("an IPv4-mapped IPv6 address of a listed IPv4 one", ["127.0.0.1"],
             page("http://[::ffff:7f00:1]/guard"), (READ_ONLY,), "http://[::ffff:7f00:1]/guard"),
            ("the bare gov.uk", [], page("http://gov.uk/guard"), (READ_ONLY,), "http://gov.uk/"),
            ("www.gov.uk", [], page("http://www.gov.uk/guard"), (READ_ONLY,), "http://www.gov.uk/"),
            ("the bare gov.ru", [], page("http://gov.ru/guard"), (READ_ONLY,), "http://gov.ru/"),
        ]
        for name, domains, arrive, refusals, shows in cases:
            with self.subTest(name):
                self.agent.value("agent_browser_config", {"domains": domains})
                button, field = arrive()
                since = len(self.site.requests)
                attempts = [
                    ("click", {"target": button}),
                    ("type", {"target": field, "text": "1000"}),
                    ("click", {"x": 40, "y": 60}),
                    ("type", {"x": 40, "y": 90, "text": "1000"}),
                ]
                for op, args in attempts:
                    answer = self.agent.call(op, args)
                    self.assertFalse(answer["ok"], f"{op} {args} acted: {answer}")
                    self.assertIn(answer["error"], refusals, f"{op} {args}")
                time.sleep(0.5)
                self.assertEqual(self.acting(since), [], "the page heard the agent")
                state = self.agent.page("state")
                self.assertTrue(state["url"].startswith(shows), state["url"])
                self.assertIs(state["readOnly"], True)

        # The same page on a site that is not read-only hears the agent, so the log can tell.
        self.agent.value("agent_browser_config", {"domains": []})
        self.agent.open("http://shop.example/guard")
        button, field = self.numbers()
        since = len(self.site.requests)
        self.assertEqual(self.agent.page("click", {"target": button}), {"clicked": "Оплатить", "readOnly": False})
        self.assertEqual(self.agent.page("type", {"target": field, "text": "5"})["typed"], 1)
        self.app.wait_for(lambda: sorted(self.acting(since)) == ["/clicked", "/typed"], what="the site to hear")

    def test_a_page_that_replaces_the_built_ins_forges_nothing(self):
        tab = self.agent.open("http://shop.example/forged")
        state = self.agent.page("state")
        self.assertEqual((state["url"], state["title"]), ("http://shop.example/forged", "Настоящий заголовок"))
        elements = self.agent.page("read")["elements"]
        self.assertEqual(elements, '[1] кнопка "Нажми"')
        since = len(self.site.requests)
        self.assertEqual(self.agent.page("click", {"target": 1}), {"clicked": "Нажми", "readOnly": False})
        self.assertEqual(self.app.eval(tab, "return window.clicks"), 1)
        self.app.wait_for(lambda: self.acting(since) == ["/clicked"], what="the click to reach the site")

    def test_lone_surrogates_read_as_replacement_characters(self):
        self.agent.open("http://shop.example/surrogate")
        self.assertEqual(self.agent.page("state")["title"], "до\ufffdпосле")
        read = self.agent.page("read")
        self.assertEqual(read["title"], "до\ufffdпосле")
        self.assertIn("a\ufffdb", read["text"])
        self.assertIs(self.agent.page("has", {"text": "a"})["found"], True)
        tabs = self.agent.value("agent_browser_tab", {"op": "list"})["tabs"]
        self.assertIn("\ufffd", [t for t in tabs if t["id"] == self.tab()][0]["title"])

    def test_a_title_of_50_mb_answers_within_a_second(self):
        self.agent.open("http://shop.example/huge-title")
        times = []
        for op in ["state", "read", "state"]:
            start = time.monotonic()
            v = self.agent.page(op)
            times.append(time.monotonic() - start)
            self.assertEqual(v["title"], ("Long title " * 20)[:200])
            self.assertLess(len(json.dumps(v, ensure_ascii=False).encode()), 64 * 1024)
        start = time.monotonic()
        self.assertEqual(self.app.eval("main", "return 1"), 1)
        main = time.monotonic() - start
        print(f"50 MB title: state {times[0]:.3f} s, read {times[1]:.3f} s, again {times[2]:.3f} s; main {main:.3f} s")
        self.assertLess(max(times), 1.0)
        self.assertLess(main, 1.0)


if __name__ == "__main__":
    unittest.main()
