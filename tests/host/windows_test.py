"""Chat and site-preview windows in the real program: a chat opened twice stays one window with
its first title, bad chat ids and addresses outside the service are refused with the program's
texts, and a preview of the service (a local stand-in on the test host names) loads without the
bridge."""

import json
import sys
import unittest

from qelt_host import Program, Standin

CALL = """
try { return { ok: true, value: await window.__qeltHost.invoke(%r, %s) }; }
catch (e) { return { ok: false, error: String(e) }; }
"""


class Windows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.standin = Standin("--test")
        cls.port = cls.standin.port
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file,
                               "QELT_SERVICE_ORIGIN": f"https://app.localhost:{cls.port}"})
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()

    def call(self, name, args):
        return self.app.eval("main", CALL % (name, json.dumps(args, ensure_ascii=False)))

    def windows(self, prefix):
        return [w for w in self.app.request("windows") if w["label"].startswith(prefix)]

    def test_a_chat_opened_twice_is_one_window_with_its_first_title(self):
        self.assertEqual(self.call("open_chat_window", {"chatId": "abc", "title": "Первый"}), {"ok": True, "value": None})
        self.app.wait_loaded("chat-abc")
        self.assertEqual(self.call("open_chat_window", {"chatId": "abc", "title": "Второй"}), {"ok": True, "value": None})
        chats = self.windows("chat-abc")
        # The second call brings the same window forward and leaves its title alone; the page
        # itself may have put its own title there by now ("Квелт - чат" for a chat it does not know).
        self.assertEqual([w["label"] for w in chats], ["chat-abc"])
        self.assertIn(chats[0]["title"], ("Первый", "Квелт - чат"))
        self.assertTrue(chats[0]["url"].endswith("index.html?chat=abc"), chats[0]["url"])
        self.assertTrue(self.app.eval("chat-abc", "return typeof window.__qeltHost.invoke === 'function'"))

    def test_bad_chat_ids_are_refused(self):
        for chat_id in ["a b", "x" * 81, "", "../main"]:
            with self.subTest(chat_id=chat_id):
                self.assertEqual(self.call("open_chat_window", {"chatId": chat_id, "title": None}),
                                 {"ok": False, "error": "неверный чат"})
        self.assertEqual(self.windows("chat-x"), [])

    def test_only_https_addresses_of_the_service_open_in_a_preview(self):
        refused = {"ok": False, "error": "Этот адрес нельзя открыть в окне"}
        for url in [f"http://localhost:{self.port}/", "https://example.com/", f"https://other.localhost:{self.port}/"]:
            with self.subTest(url=url):
                self.assertEqual(self.call("open_site_preview", {"id": "p", "url": url, "title": "Сайт"}), refused)
        self.assertEqual(self.windows("site-p"), [])

    def test_a_preview_loads_the_service_page_without_the_bridge(self):
        url = f"https://localhost:{self.port}/"
        self.assertEqual(self.call("open_site_preview", {"id": "x/y Ж-1", "url": url, "title": "Сайт"}),
                         {"ok": True, "value": None})
        previews = self.windows("site-")
        self.assertEqual([(w["label"], w["title"]) for w in previews], [("site-xy-1", "Сайт - предпросмотр")])
        self.app.wait_for(lambda: self.app.eval("site-xy-1", "return document.readyState === 'complete' && location.href")
                          == url, what="the preview to load")
        self.assertEqual(self.app.eval("site-xy-1", "return typeof window.__qeltHost"), "undefined")

        # The same id again replaces the preview.
        second = f"https://localhost:{self.port}/api/health"
        self.assertEqual(self.call("open_site_preview", {"id": "x/y Ж-1", "url": second, "title": "Здоровье"}),
                         {"ok": True, "value": None})
        previews = self.windows("site-")
        self.assertEqual([(w["label"], w["title"]) for w in previews], [("site-xy-1", "Здоровье - предпросмотр")])
        self.app.wait_for(lambda: self.app.eval("site-xy-1", "return location.href") == second,
                          what="the second preview to load")
        self.assertEqual(self.app.eval("site-xy-1", "return typeof window.__qeltHost"), "undefined")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
