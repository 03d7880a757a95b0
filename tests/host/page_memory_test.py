"""What closed chats held goes back, in the real program against the stand-in: the program's own
web process loads its extension; closing chats makes the page ask once it has been quiet, and the
web process then gives back much of what the closed chats left behind, while the page goes on
working in the same process."""

import json
import os
import subprocess
import unittest

from chat_test import Service
from qelt_host import StandinProgram, poll

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "long_chat.mjs")
ASKS = "return window.__asks ?? 0"


def web_processes(pid):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    rows = [line.split(None, 1) for line in out.splitlines() if line.strip()]
    return [int(p) for p, comm in rows if comm.startswith("WebKitWebProces")]


def dirty_kib(pid):
    """The process's own written memory (its clean pages move with the other programs that map the
    same libraries)."""
    with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
        return sum(int(line.split()[1]) for line in f if line.startswith("Private_Dirty"))


class PageMemory(StandinProgram):
    def test_closed_chats_are_given_back(self):
        service = Service(self.standin)
        chats = [json.loads(subprocess.check_output(["node", FIXTURE, "20", f"Разговор {k + 1}"])) for k in range(6)]
        _, seeded = service.call("POST", "/__standin/seed", {"email": "memory@example.org", "chats": chats})
        js = lambda script: self.app.eval("main", script, timeout=60)
        js("await window.__qeltHost.invoke('token_set', { token: %s }); setTimeout(() => location.reload(), 50);"
           "return true" % json.dumps(seeded["token"]))
        row = lambda title: '.side-row[title="%s"]' % title
        poll(lambda: js("return !!document.querySelector(%s)" % json.dumps(row(chats[-1]["title"]))), what="the history")

        (web,) = web_processes(self.app.process.pid)
        with open(f"/proc/{web}/maps", encoding="utf-8") as f:
            self.assertIn("qelt-page-memory.so", f.read(), "the own web process loads the extension")

        js("window.addEventListener('qelt-release-memory', () => { window.__asks = (window.__asks ?? 0) + 1 }); return true")
        for chat, ids in zip(chats, seeded["chats"]):
            js("document.querySelector(%s).click(); return true" % json.dumps(row(chat["title"])))
            last = json.dumps('.msg-scroll [data-msg="%s"] .md > *' % ids["messages"][-1])
            poll(lambda: js("return !!document.querySelector(%s)" % last), what=f"{chat['title']} shown")
        js("document.querySelector('button[aria-label=\"Новый чат\"]').click(); return true")
        poll(lambda: js("return !document.querySelector('.msg-scroll')"), what="the chat closed")
        held, asked = dirty_kib(web), js(ASKS)

        poll(lambda: js(ASKS) > asked, timeout=20, what="the ask after the quiet")
        # Most of it comes back within seconds (a full collection, then the allocators' free pages);
        # 8 MiB is far below what six closed 20-message chats leave behind.
        poll(lambda: dirty_kib(web) < held - 8 * 1024, timeout=30,
             what=f"the web process to give back memory (held {held} KiB)")
        # The same process goes on: the next chat opens.
        js("document.querySelector(%s).click(); return true" % json.dumps(row(chats[0]["title"])))
        last = json.dumps('.msg-scroll [data-msg="%s"] .md > *' % seeded["chats"][0]["messages"][-1])
        poll(lambda: js("return !!document.querySelector(%s)" % last), what="a chat after the release")
        self.assertEqual(web_processes(self.app.process.pid), [web])


if __name__ == "__main__":
    unittest.main()
