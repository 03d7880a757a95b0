"""The agent on the chat screen of the real program: the stand-in's scripted agent opens a loopback
fixture page in a tab over the browser panel, reads it, types into its field and clicks its button,
and the results reach the stand-in in order. While the human has taken control the agent's next
call waits; it runs once control is given back. A screenshot of the chat with the panel."""

import json
import os
import sys
import unittest

from agent_site import Agent, FixtureSite
from agent_page_test import number
from chat_test import CLICK, SHOTS, TYPE, Service
from qelt_host import Program, Standin, holds, photograph

CLICK_TEXT = """
const button = [...document.querySelectorAll('button')].find(b => b.textContent.trim() === %s);
if (!button || button.disabled) return false;
button.click();
return true;
"""


class AgentOnTheChatScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = FixtureSite()
        cls.standin = Standin("--test")
        cls.service = Service(cls.standin)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file,
                               "QELT_SERVICE_ORIGIN": f"https://app.localhost:{cls.standin.port}"})
        cls.app.wait_loaded()
        cls.agent = Agent(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()
        cls.site.close()

    def js(self, script, timeout=30):
        return self.app.eval("main", script, timeout=timeout)

    def wait_js(self, script, what, timeout=30):
        return self.app.wait_for(lambda: self.js(script), timeout=timeout, what=what)

    def agent_posts(self):
        return [r["json"] for r in self.service.log() if r["method"] == "POST" and r["path"] == "/api/agent"]

    def test_the_agent_opens_reads_types_and_clicks_and_waits_for_the_human(self):
        url = self.site.url("/counter.html")
        # The element numbers of the fixture page, as the page script gives them.
        tab = self.agent.open(url)
        elements = self.agent.page("read")["elements"]
        field, button = number(elements, "Поле"), number(elements, "Нажми")
        self.agent.value("agent_browser_tab", {"op": "close", "id": tab})

        token = self.service.guest_token()
        self.js("await window.__qeltHost.invoke('token_set', { token: %s }); setTimeout(() => location.reload(), 50);"
                "return true;" % json.dumps(token))
        self.wait_js("return !!document.querySelector('textarea[aria-label=\"Сообщение\"]')", "the composer")
        self.wait_js(CLICK_TEXT % json.dumps("Агент"), "the «Агент» chip")
        self.wait_js("return !!document.querySelector('aside[aria-label=\"Браузер\"]')", "the browser panel")
        self.service.call("DELETE", "/__standin/log")
        # The first results request is held a moment, so that the human can take control meanwhile.
        self.service.call("POST", "/__standin/script", {"scripts": [
            {"method": "POST", "path": "/api/agent"},
            {"method": "POST", "path": "/api/agent", "delayMs": 2500},
        ]})

        task = f"заполни url={url} field={field} text=Квелт button={button} label=Нажми"
        self.assertTrue(self.js(TYPE % json.dumps(task)))
        self.wait_js(CLICK % json.dumps('button[aria-label="Отправить"]'), "the send button")
        self.wait_js("return [...document.querySelectorAll('.agent-tab')].some(t => t.textContent.includes('Счётчик'))",
                     "the fixture page's tab in the panel")
        self.wait_js(CLICK_TEXT % json.dumps("Взять управление"), "«Взять управление»")
        self.wait_js("return document.querySelector('.agent-status').textContent === 'Управляете вы'", "the human status")

        self.app.wait_for(lambda: len(self.agent_posts()) >= 2, what="the first results")
        holds(lambda: len(self.agent_posts()) == 2, 3.5, what="no results while the human has control")
        self.assertEqual(self.js("return document.querySelectorAll('.agent-log li.ok').length"), 1)
        self.shot("agent-human.png")

        self.wait_js(CLICK_TEXT % json.dumps("Вернуть агенту"), "«Вернуть агенту»")
        # A button of type submit (the default type of a button) is asked about first.
        self.wait_js("return document.querySelector('.agent-question b')?.textContent === 'Отправка формы'",
                     "the question about the button")
        self.wait_js(CLICK_TEXT % json.dumps("Разрешить"), "«Разрешить»")
        self.wait_js("return document.querySelector('.agent-status')?.textContent === 'Задача выполнена'",
                     "the finished task", timeout=60)
        posts = self.agent_posts()
        self.assertEqual([t["name"] for t in posts[0]["tools"]][:3], ["browser_open", "browser_read", "browser_click"])
        firsts = [p["toolResults"][0].get("content", p["toolResults"][0]).splitlines()[0] for p in posts[1:]]
        self.assertEqual(len(firsts), 4, firsts)
        self.assertTrue(firsts[0].startswith("Открыто: " + url), firsts)
        self.assertEqual(firsts[1], "Адрес: " + url)
        self.assertEqual(firsts[2], "Введено в «Поле».")
        self.assertTrue(firsts[3].startswith("Нажато «Нажми»"), firsts)

        active = self.agent.value("agent_browser_tab", {"op": "list"})["active"]
        self.assertEqual(self.app.eval(active, "return document.getElementById('count').textContent"), "1")
        self.assertEqual(self.app.eval(active, "return document.getElementById('field').value"), "Квелт")
        self.shot("agent-done.png")

    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        figures = photograph(self.app, "main", os.path.join(SHOTS, name))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
