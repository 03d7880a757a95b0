"""The chat screen with the agent in the real program at its first size (921 x 691): with the agent
on, the composer shows the agent's placeholder, the hint for its model and the chat files note; the
browser panel opens beside a chat that keeps its minimum width (the history folds); a program
address typed in the address bar is refused in the panel, and a page that does not load shows the
program's own Russian page. Then a built-in assistant's chat, started from the assistants screen,
shows the assistant's name."""

import json
import socket
import sys
import unittest

from agent_site import Agent
from chat_test import CLICK, ChatProgram
from qelt_host import sign_in

def closed_port():
    """A loopback port that nothing listens on (taken from the system, then let go)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


AGENT_PLACEHOLDER = "Поручите задачу в браузере: найти, сравнить, заполнить форму…"

CLICK_TEXT = """
const button = [...document.querySelectorAll(%s)].find(b => b.textContent.trim() === %s);
if (!button || button.disabled) return false;
button.click();
return true;
"""

# Types into the panel's address field as a person does and submits it.
GO = """
const field = document.querySelector('input[aria-label="Адрес или запрос для поиска"]');
if (!field) return false;
field.focus();
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
field.form.requestSubmit();
return true;
"""

CHAT = {
    "title": "Прайс поставщика",
    "kind": "chat",
    "model_id": "claude-sonnet-5.5",
    "messages": [
        {"role": "user", "content": "Вот прайс", "attachments": [{"url": "/f/price.pdf", "name": "price.pdf"}]},
        {"role": "assistant", "content": "Прочитал прайс.", "model_id": "claude-sonnet-5.5"},
    ],
}


class AgentComposer(ChatProgram):
    def test_1_agent_placeholder_hint_files_note_and_the_panel_at_921(self):
        _, seeded = self.service.call("POST", "/__standin/seed",
                                      {"email": "anna@example.org", "name": "Анна", "chats": [CHAT]})
        sign_in(self.app, seeded["token"])
        self.wait_js(CLICK % json.dumps('.side-row[title="%s"]' % CHAT["title"]), "the chat in the history")
        self.wait_js("return document.querySelector('.msg-bot .md')?.innerText.includes('Прочитал')", "the chat")
        self.assertEqual(self.js("return innerWidth"), 921)
        self.wait_js(CLICK_TEXT % (json.dumps(".composer-bar .chip"), json.dumps("Агент")), "the «Агент» chip")

        self.wait_js("return document.querySelector('textarea[aria-label=\"Сообщение\"]').placeholder === %s"
                     % json.dumps(AGENT_PLACEHOLDER), "the agent's placeholder")
        hint = self.wait_js("return document.querySelector('.agent-hint')?.textContent", "the hint")
        self.assertTrue(hint.startswith("Claude Sonnet 5.5 ведёт задачу по шагам"), hint)
        note = self.wait_js("return document.querySelector('.agent-files')?.innerText", "the files note")
        self.assertIn("В чате 1 файл - агент прочитает их перед задачей.", note)
        self.assertIn("Экономить: давать агенту только названия файлов", note)

        # The panel is open beside the chat; the history has folded so that the chat keeps its width.
        layout = self.wait_js("""
            const panel = document.querySelector('aside[aria-label="Браузер"]');
            const chat = document.querySelector('.chat-with-agent > .chat-view');
            const side = document.querySelector('.sidebar');
            if (!panel || !chat) return null;
            return { chat: chat.getBoundingClientRect().width, panel: panel.getBoundingClientRect().width,
                     side: side ? getComputedStyle(side).display : 'none',
                     header: chat.querySelector('header').scrollWidth <= chat.querySelector('header').clientWidth + 1 };
        """, "the panel beside the chat")
        self.assertGreaterEqual(layout["chat"], 420, layout)
        self.assertGreaterEqual(layout["panel"], 360, layout)
        self.assertEqual(layout["side"], "none", layout)
        self.assertTrue(layout["header"], f"the chat's header is cut: {layout}")
        self.shot("agent-composer-921.png")

        self.assertTrue(self.js(GO % json.dumps("app.localhost")))
        refusal = self.wait_js("return document.querySelector('.agent-notice')?.textContent", "the refusal in the panel")
        self.assertEqual(refusal, "Этот адрес нельзя открыть")

        # Nothing listens on that port of the loopback: the tab shows our page, not the engine's.
        closed = f"http://127.0.0.1:{closed_port()}/"
        self.assertTrue(self.js(GO % json.dumps(closed)))
        self.wait_js("return !document.querySelector('.agent-notice')", "the refusal gone after an address that opens")
        agent = Agent(self.app)
        tab = self.app.wait_for(lambda: agent.value("agent_browser_tab", {"op": "list"})["active"], what="the new tab")
        title = self.app.wait_for(
            lambda: (t := self.app.eval(tab, "return document.title")) == "Страница не открылась" and t,
            what="the program's own page for the failed load")
        self.assertEqual(title, "Страница не открылась")
        self.assertIn("Сайт не отвечает или такого адреса нет",
                      self.app.eval(tab, "return document.body.innerText"))
        self.assertIn(closed, self.app.eval(tab, "return document.body.innerText"))
        self.assertTrue(any("[agent-browser] страница не открылась" in line for line in self.app.stderr_lines_copy()))
        agent.value("agent_browser_close")

    def test_2_a_built_in_assistants_chat_shows_its_name(self):
        self.js("window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'new-chat' } })); return true")
        self.wait_js("const b = [...document.querySelectorAll('nav[aria-label=\"Разделы\"] button')]"
                     ".find((x) => x.getAttribute('aria-label') === 'Ещё' || x.textContent.trim() === 'Ещё');"
                     "if (!b) return false; b.click(); return true", "«Ещё» in the rail")
        self.wait_js("""
            const row = [...document.querySelectorAll('ul[aria-label="От Квелт"] li')]
              .find((li) => li.textContent.includes('Переводчик'));
            const start = row && [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Начать чат');
            if (!start) return false;
            start.click();
            return true;
        """, "«Начать чат» of the built-in translator")
        self.wait_js("return document.querySelector('.chat-hello h1')?.textContent === 'Переводчик'",
                     "the assistant's name in the greeting")
        shown = self.js("""
            return { line: document.querySelector('.chat-hello p').textContent,
                     placeholder: document.querySelector('textarea[aria-label="Сообщение"]').placeholder,
                     starters: document.querySelectorAll('.starters .starter').length,
                     tag: document.querySelector('.ch-tag')?.textContent ?? null };
        """)
        self.assertEqual(shown, {
            "line": "Перевод с сохранением тона, терминов и форматирования. Отвечает GPT-6.1.",
            "placeholder": "Ассистент «Переводчик»: замените [скобки] своими данными",
            "starters": 0,
            "tag": "Переводчик",
        })
        self.shot("builtin-assistant-chat.png")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
