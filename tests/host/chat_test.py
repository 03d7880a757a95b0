"""The chat screen in the real program through a local stand-in: sign in, ask, watch the streamed
answer, stop it, answer again; and a seeded conversation with its artefact cards, the artefacts
panel with its sandboxed preview, and the variants of an answer answered again. Screenshots of the
window must not be one flat colour. The stand-in's request log (test mode) shows what the page
posted."""

import http.client
import json
import os
import ssl
import subprocess
import sys
import unittest
from urllib.parse import unquote

from qelt_host import Program, Standin, photograph

HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = os.path.join(HERE, "..", "..", "build", "host-shots")

# Sets the text of the composer the way typing does (React reads the value from the input event).
TYPE = """
const field = document.querySelector('textarea[aria-label="Сообщение"]');
if (!field) return false;
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
return true;
"""

CLICK = """
const button = document.querySelector(%s);
if (!button || button.disabled) return false;
button.click();
return true;
"""


class Service:
    """Requests to the stand-in over TLS checked against its development CA."""

    def __init__(self, standin):
        self.port = standin.port
        self.context = ssl.create_default_context(cafile=standin.ca_file)

    def call(self, method, path, body=None, headers=None):
        conn = http.client.HTTPSConnection("localhost", self.port, context=self.context, timeout=30)
        data = json.dumps(body).encode() if body is not None else None
        h = {"Content-Type": "application/json"} if data else {}
        h.update(headers or {})
        conn.request(method, path, body=data, headers=h)
        reply = conn.getresponse()
        text = reply.read().decode("utf-8")
        conn.close()
        return reply, (json.loads(text) if text else {})

    def guest_token(self):
        reply, _ = self.call("POST", "/api/billing/checkout")
        cookie = next(v for k, v in reply.getheaders() if k.lower() == "set-cookie").split(";")[0].split("=", 1)[1]
        _, got = self.call("GET", "/api/auth/token", headers={"Authorization": "Bearer " + unquote(cookie)})
        return got["token"]

    def log(self):
        return self.call("GET", "/__standin/log")[1]["requests"]


with open(os.path.join(HERE, "fixtures", "chat-conversation.json"), encoding="utf-8") as f:
    CONVERSATION = json.load(f)


class ChatProgram(unittest.TestCase):
    """The program pointed at a stand-in in test mode, with the helpers of the chat's tests."""

    @classmethod
    def setUpClass(cls):
        cls.standin = Standin("--test")
        cls.service = Service(cls.standin)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file,
                               "QELT_SERVICE_ORIGIN": f"https://app.localhost:{cls.standin.port}"})
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()

    def js(self, script, timeout=30):
        return self.app.eval("main", script, timeout=timeout)

    def wait_js(self, script, what, timeout=30):
        return self.app.wait_for(lambda: self.js(script), timeout=timeout, what=what)

    def open_seeded(self, email, name, chat):
        """Signs in as a person the stand-in holds with `chat` and opens it from the history."""
        _, seeded = self.service.call("POST", "/__standin/seed", {"email": email, "name": name, "chats": [chat]})
        self.js("await window.__qeltHost.invoke('token_set', { token: %s }); setTimeout(() => location.reload(), 50);"
                "return true;" % json.dumps(seeded["token"]))
        self.wait_js(CLICK % json.dumps('.side-row[title="%s"]' % chat["title"]), "the chat in the history")

    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        # Fades end first, so that the picture shows the screen as it settles.
        self.js("await Promise.all(document.getAnimations()"
                ".filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {})));"
                "return true")
        figures = photograph(self.app, "main", os.path.join(SHOTS, name))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")


class ChatConversation(ChatProgram):
    """A conversation as the service holds it, opened from the history of the signed-in shell."""

    def test_conversation_with_artefacts_panel_and_variants(self):
        self.open_seeded("anna@example.org", "Анна", CONVERSATION)
        self.wait_js("return document.querySelectorAll('.msg-bot.done .art-card').length === 3", "the three artefact cards")
        self.assertEqual(self.js("return [...document.querySelectorAll('.art-card small')].map((e) => e.textContent)"),
                         ["Страница · HTML · 25 строк", "Код · Python · 16 строк", "Таблица · 9 строк"])

        self.assertTrue(self.js(CLICK % json.dumps(".art-card")))
        self.wait_js("return !!document.querySelector('.art-panel iframe')", "the artefacts panel")
        frame = self.js("const f = document.querySelector('.art-panel iframe');"
                        "return { sandbox: f.getAttribute('sandbox'), reachable: f.contentDocument !== null,"
                        " title: f.title }")
        # The preview runs in an opaque origin: the page cannot reach into it, nor it into the page.
        self.assertEqual(frame, {"sandbox": "allow-scripts", "reachable": False, "title": "Просмотр: Кофейня «Зерно»"})
        self.shot("chat-artefacts-panel.png")
        self.js("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true")
        self.wait_js("return !document.querySelector('.art-panel')", "the panel closed by Esc")

        self.service.call("DELETE", "/__standin/log")
        last = "document.querySelectorAll('.msg-bot')[2]"
        self.assertTrue(self.js("const b = [...%s.querySelectorAll('.msg-actions button')]"
                                ".find((x) => x.textContent.includes('Ответить заново')); b.click(); return true" % last))
        self.wait_js("const p = document.querySelector('[aria-label=\"Варианты ответа\"]');"
                     "return !!p && p.textContent.includes('2 / 2') && !document.querySelector('.msg-bot.streaming')",
                     "the second variant")
        retry = next(r for r in self.service.log() if r["method"] == "POST" and r["path"] == "/api/chat")["json"]
        self.assertEqual(retry["content"], "")
        self.assertTrue(retry.get("answerTo") and retry.get("replace"), retry)
        self.assertTrue(self.js(CLICK % json.dumps('[aria-label="Варианты ответа"] button[aria-label="Предыдущий вариант"]')))
        self.wait_js("return document.querySelector('[aria-label=\"Варианты ответа\"]').textContent.includes('1 / 2')",
                     "the first variant again")
        variant = next(r for r in self.service.log() if r["path"].endswith("/variant"))
        self.assertEqual(variant["json"], {"n": 1})
        self.assertIn("Меню кофейни", self.js("return %s.innerText" % last))
        self.js("%s.scrollIntoView({ block: 'end' }); return true" % last)
        self.shot("chat-conversation.png")


# An answer whose text must show as written: a block without a language (its language is detected
# away from the frame), a code span with generics, a form (dropped), a display formula in a list item.
WRITTEN = {
    "title": "Как это читать",
    "kind": "chat",
    "model_id": "claude-sonnet-5.5",
    "messages": [
        {"role": "user", "content": "Покажи пример."},
        {"role": "assistant", "model_id": "claude-sonnet-5.5", "content":
            "Пример:\n\n```\n" + "\n".join(f"def step_{i}(values):\n    return [v * {i} for v in values if v]"
                                           for i in range(20)) +
            "\n```\n\nТип `Vec<String>` и форма:\n\n"
            '<form action="https://example.org/s"><input name="q"><button formaction="https://example.org/b">Найти</button></form>'
            "\n\n1. Сначала:\n   $$x^2$$\n2. Потом"},
    ],
}


class ChatWrittenAnswer(ChatProgram):
    def test_answer_shows_as_written(self):
        self.open_seeded("boris@example.org", "Борис", WRITTEN)
        answer = "document.querySelector('.msg-bot.done')"
        self.wait_js("const a = %s; return !!a && !a.querySelector('[data-hl]') && !!a.querySelector('.code code.hljs span')"
                     % answer, "the block without a language highlighted")
        self.wait_js("return !!%s.querySelector('ol > li .katex-display')" % answer, "the display formula in its item")
        seen = self.js("const a = %s; return { items: a.querySelectorAll('ol > li').length,"
                       " span: [...a.querySelectorAll('p > code')].map((c) => c.textContent),"
                       " controls: a.querySelectorAll('form, input, [formaction]').length }"
                       % answer)
        self.assertEqual(seen["items"], 2, seen)
        self.assertEqual(seen["span"], ["Vec<String>"], seen)
        self.assertEqual(seen["controls"], 0, seen)
        self.shot("chat-written-answer.png")


def long_chat(messages, title):
    return json.loads(subprocess.check_output(["node", os.path.join(HERE, "fixtures", "long_chat.mjs"),
                                               str(messages), title]))


# Upwards from the bottom half a screen at a time: the messages seen, and the jumps of the view.
SCROLL_UP = open(os.path.join(HERE, "fixtures", "scroll_up.js"), encoding="utf-8").read()


# Formulas of many kinds, each written inline and displayed: their rendered answers are far taller
# than their source.
FORMULAS = [r"\frac{a+b}{c-d}", r"\sqrt[3]{x^2+y^2}", r"x_i^2 + y_{j,k}^{n+1}", r"\binom{n}{k}",
            r"\begin{pmatrix}a & b\\ c & d\end{pmatrix}", r"\overline{AB} + \underbrace{a+b}_{n}",
            r"\sum_{i=1}^{n} i^2", r"\int_0^\infty e^{-x^2}\,dx", r"\begin{cases}x & x>0\\-x & x\le0\end{cases}"]


def formula_chat(answers, title):
    def answer(k):
        return "\n\n".join(f"Формула {i}: ${f}$, ответ {k}.\n\n$${f}$$" for i, f in enumerate(FORMULAS * 3))
    messages = []
    for k in range(answers):
        messages += [{"role": "user", "content": f"Вопрос {k}"},
                     {"role": "assistant", "model_id": "claude-sonnet-5.5", "content": answer(k)}]
    return {"title": title, "kind": "chat", "model_id": "claude-sonnet-5.5", "messages": messages}


class ChatLong(ChatProgram):
    def open_seeded(self, chat):
        """Signs in with `chat` seeded, opens it and waits until its last answer has its formulas;
        returns the message ids and where the list stands."""
        _, seeded = self.service.call("POST", "/__standin/seed", {"email": "vera@example.org", "chats": [chat]})
        ids = seeded["chats"][0]["messages"]
        self.js("await window.__qeltHost.invoke('token_set', { token: %s }); setTimeout(() => location.reload(), 50);"
                "return true;" % json.dumps(seeded["token"]))
        self.wait_js(CLICK % json.dumps('.side-row[title="%s"]' % chat["title"]), "the chat in the history")
        last = "document.querySelector('[data-msg=\"%s\"]')" % ids[-1]
        # The formulas of the last answer are typeset once their library has come.
        self.wait_js("return !!%s?.querySelector('.katex')" % last, "the last answer with its formulas", timeout=60)
        place = self.js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                        "const list = document.querySelector('.msg-scroll'), view = list.getBoundingClientRect();"
                        "const box = %s.getBoundingClientRect();"
                        "return { gap: list.scrollHeight - list.scrollTop - list.clientHeight,"
                        " shown: box.bottom <= view.bottom + 1 && box.bottom > view.top }" % last)
        return ids, place

    def test_long_chat_opens_at_its_last_message(self):
        chat = long_chat(200, "Длинный разговор")
        ids, place = self.open_seeded(chat)
        self.assertLess(place["gap"], 2, place)
        self.assertTrue(place["shown"], place)
        self.shot("chat-long.png")
        # The earlier groups go in above while the list stays at its bottom.
        self.wait_js("return document.querySelectorAll('.msg-group').length === %d" % (len(ids) // 2), "every group")
        gap = self.js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                      "const list = document.querySelector('.msg-scroll');"
                      "return list.scrollHeight - list.scrollTop - list.clientHeight")
        self.assertLess(gap, 2)
        seen = self.js(SCROLL_UP, timeout=180)
        self.assertEqual(seen["jumps"], [], "the view jumped while the list scrolled up")
        self.assertEqual(sorted(seen["ids"]), sorted(ids))

    def test_chat_of_formulas_opens_and_stays_at_its_last_message(self):
        # Each answer's rendered formulas replace its source as it comes into view: the list must
        # not take what the engine does to its scroll position then for the reader scrolling up.
        ids, place = self.open_seeded(formula_chat(4, "Формулы"))
        self.assertLess(place["gap"], 2, place)
        self.assertTrue(place["shown"], place)
        self.wait_js("return document.querySelectorAll('.msg-group').length === %d"
                     " && !document.querySelector('.md[data-wait]')" % (len(ids) // 2), "every answer rendered")
        gap = self.js("await new Promise((r) => setTimeout(r, 300));"
                      "const list = document.querySelector('.msg-scroll');"
                      "return list.scrollHeight - list.scrollTop - list.clientHeight")
        self.assertLess(gap, 2)


class ChatScreen(ChatProgram):
    def chat_posts(self):
        return [r for r in self.service.log() if r["method"] == "POST" and r["path"] == "/api/chat"]

    def test_sign_in_ask_stop_and_answer_again(self):
        token = self.service.guest_token()
        # The stored token, and the page starts again signed in (as after a sign-in in an earlier run).
        self.js("await window.__qeltHost.invoke('token_set', { token: %s }); setTimeout(() => location.reload(), 50);"
                "return true;" % json.dumps(token))
        self.wait_js("return !!document.querySelector('textarea[aria-label=\"Сообщение\"]')", "the composer")
        self.service.call("DELETE", "/__standin/log")
        self.service.call("POST", "/__standin/script", {"path": "/api/chat", "pieceDelayMs": 150})

        # The shell may mount the chat view afresh while it boots, which empties the field: the
        # question is typed again until it has gone out.
        ask = ("if (document.querySelector('.msg-user')) return true;"
               "const send = document.querySelector('button[aria-label=\"Отправить\"]');"
               "if (send && !send.disabled) { send.click(); return false; }"
               + TYPE.replace("return true;", "return false;") % json.dumps("Расскажи, как устроен стенд"))
        self.wait_js(ask, "the question sent")
        self.wait_js("const md = document.querySelector('.msg-bot.streaming .md'); return !!md && md.innerText.length > 20",
                     "the answer to stream")
        self.assertTrue(self.js(CLICK % json.dumps('button[aria-label="Остановить"]')))
        self.wait_js("return !!document.querySelector('.msg-bot.done') && !document.querySelector('.msg-bot.streaming')",
                     "the stopped answer")

        first = self.chat_posts()[0]["json"]
        self.assertEqual(first["models"], ["auto"])
        self.assertRegex(first["rid"], r"^r[0-9a-z]+$")
        self.assertNotIn("chatId", first)
        # The stop request leaves in the background; it reaches the stand-in a moment later.
        stop = self.app.wait_for(lambda: next((r for r in self.service.log() if r["path"] == "/api/chat/stop"), None),
                                 what="the stop request")
        self.assertEqual(stop["json"], {"rid": first["rid"], "ids": []})
        self.assertEqual(self.js("return document.querySelectorAll('.toast').length"), 0)
        self.assertEqual([r for r in self.service.log() if r["method"] == "GET" and r["path"].startswith("/api/chats/")],
                         [], "the new chat is not loaded again after its chat event")
        stopped = self.js("return document.querySelector('.msg-bot .md').innerText")
        self.assertFalse(stopped.rstrip().endswith("повторяет вопрос."), stopped)
        self.shot("chat-stopped.png")

        self.service.call("DELETE", "/__standin/script")
        self.wait_js("const b = [...document.querySelectorAll('.msg-actions button')]"
                     ".find((x) => x.textContent.includes('Ответить заново'));"
                     "if (!b || b.disabled) return false; b.click(); return true", "«Ответить заново»")
        self.wait_js("const md = document.querySelector('.msg-bot.done .md');"
                     "return !document.querySelector('.msg-bot.streaming') && !!md && md.innerText.includes('эхо-модель')",
                     "the new answer")
        retry = self.chat_posts()[1]["json"]
        self.assertEqual(retry["content"], "")
        self.assertTrue(retry.get("chatId") and retry.get("answerTo") and retry.get("replace"), retry)
        self.assertEqual(self.js("return document.querySelectorAll('.msg-bot').length"), 1)
        self.shot("chat-answered.png")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
