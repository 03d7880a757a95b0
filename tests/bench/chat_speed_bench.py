"""Where people feel the chat's speed, in the real program against the stand-in: each figure beside
its baseline measured in the same run, and their ratio beside the goal.

- open a 200-message chat of long Markdown answers (code, formulas, tables) from the history: from the
  click to the frame after its last message is painted at the bottom, against a 2-message chat;
  then both again (the page still holds them);
- stream a 48 KB Markdown answer to a short question (the stand-in is told the answer's text): the
  longest main-thread task (the longest gap in a chain of messages the page posts to itself, see
  STREAM) and the frames over 50 ms, against the same text as plain paragraphs; then, for
  comparison, the same with the text sent as the question, which the stand-in echoes back (the send
  then also lays out a 48 KB question);
- a key press in the composer: from the input event to the end of the next frame, against a bare
  text area laid over the same page;
- memory: the PSS of the process tree after 20 chats were opened and closed, against after start;
- memory while a chat stays open and the program idles: the PSS after the idle time against a
  minute after opening (QELT_BENCH_IDLE_WARM_S, default 60 s). The idle time is QELT_BENCH_IDLE_S,
  default 120 s instead of 10 minutes: a growth is also shown scaled to 10 minutes, and the output
  says so.

Rounds alternate figure and baseline; medians of QELT_BENCH_RUNS rounds (default 5).
QELT_BENCH_EACH=1 also prints each stream's longest task, round by round.

The tests run the engine without compositing (every frame painted in software on the main thread,
the heaviest case); QELT_BENCH_COMPOSITING=1 runs the program as it runs on a desktop, composited
(under Xvfb with the software GL driver).
"""

import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "host"))
from qelt_host import Program, Standin  # noqa: E402
from chat_test import Service  # noqa: E402
from memory_bench import tree_memory  # noqa: E402

RUNS = int(os.environ.get("QELT_BENCH_RUNS", "5"))
# QELT_BENCH_ONLY=open,stream,keys,memory measures only those rows (all by default).
ONLY = set(filter(None, os.environ.get("QELT_BENCH_ONLY", "open,stream,keys,memory").split(",")))
FIXTURE = os.path.join(HERE, "..", "host", "fixtures", "long_chat.mjs")
COMPOSITING = os.environ.get("QELT_BENCH_COMPOSITING") == "1"


def program(standin):
    env = {"QELT_CA_FILE": standin.ca_file, "QELT_SERVICE_ORIGIN": f"https://app.localhost:{standin.port}"}
    if COMPOSITING:
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = None
    return Program(env=env)


def long_chat(messages, title):
    return json.loads(subprocess.check_output(["node", FIXTURE, str(messages), title]))


# Clicks a chat of the history and waits for its last message: rendered (formulas typeset where it
# has any), at the bottom of the list, and painted (the frame after it).
OPEN = """
const row = document.querySelector(%(row)s);
if (!row) return null;
const last = %(last)s;
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const t0 = performance.now();
row.click();
for (;;) {
  await new Promise((r) => requestAnimationFrame(r));
  const list = document.querySelector(".msg-scroll");
  const m = list && list.querySelector('[data-msg="' + last + '"]');
  const md = m && m.querySelector(".md");
  if (!md || !md.firstElementChild) continue;
  if (md.textContent.includes("$") && !md.querySelector(".katex")) continue;
  if (list.scrollHeight - list.scrollTop - list.clientHeight > 2) continue;
  const view = list.getBoundingClientRect(), box = m.getBoundingClientRect();
  if (box.bottom > view.bottom + 1 || box.bottom <= view.top) continue;
  break;
}
await frame();
return performance.now() - t0;
"""

# Leaves the chat for a new one, and waits until its list is gone.
CLOSE = """
document.querySelector(%s).click();
for (let i = 0; i < 600 && document.querySelector(".msg-scroll"); i++)
  await new Promise((r) => setTimeout(r, 10));
await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
return true;
"""

# Sends the composer's text and measures the main thread while the answer streams: the longest gap
# in a chain of messages the window posts to itself, and the frames over 50 ms. Such a message is
# queued in the page's own event loop behind the tasks queued before it and ahead of those queued
# after it (ORDER checks this first), so a gap between two of them is one task, or the engine's own
# work between tasks such as a frame. For comparison it also keeps the earlier chain of
# MessageChannel pings: in this engine a port's message is delivered from outside the page's event
# loop and comes after tasks queued after it, so one of its gaps adds up several tasks run back to
# back.
ORDER = """
const seen = [];
const on = (e) => { if (e.data === "qelt-bench-order") seen.push("message"); };
window.addEventListener("message", on);
window.postMessage("qelt-bench-order", "*");
setTimeout(() => seen.push("timer"), 0);
await new Promise((r) => setTimeout(r, 50));
window.removeEventListener("message", on);
return seen;
"""

STREAM = """
const field = document.querySelector('textarea[aria-label="Сообщение"]');
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, %(text)s);
field.dispatchEvent(new Event("input", { bubbles: true }));
await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const before = document.querySelectorAll(".msg-bot.done").length;
let longest = 0, longestChannel = 0, slowFrames = 0, frames = 0, running = true;
let last = performance.now();
const ping = (e) => {
  if (e.data !== "qelt-bench-ping") return;
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
  if (running) window.postMessage("qelt-bench-ping", "*");
  else window.removeEventListener("message", ping);
};
window.addEventListener("message", ping);
const ch = new MessageChannel();
let lastChannel = performance.now();
ch.port1.onmessage = () => {
  const now = performance.now();
  longestChannel = Math.max(longestChannel, now - lastChannel);
  lastChannel = now;
  if (running) ch.port2.postMessage(0);
};
let lastFrame = performance.now();
const onFrame = (t) => {
  if (t - lastFrame > 50) slowFrames++;
  frames++;
  lastFrame = t;
  if (running) requestAnimationFrame(onFrame);
};
document.querySelector('button[aria-label="Отправить"]').click();
window.postMessage("qelt-bench-ping", "*");
ch.port2.postMessage(0);
requestAnimationFrame(onFrame);
const t0 = performance.now();
while (document.querySelectorAll(".msg-bot.done").length === before && performance.now() - t0 < 120000)
  await new Promise((r) => setTimeout(r, 20));
await new Promise((r) => setTimeout(r, 300));
running = false;
return { longest, longestChannel, slowFrames, frames, ms: performance.now() - t0 };
"""

# Types a character into a field the way the page sees typing, and waits for the end of the next frame.
KEYS = """
const field = %(field)s;
field.focus();
const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
const times = [];
for (let i = 0; i < %(n)d; i++) {
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const t0 = performance.now();
  set.call(field, field.value + "абвгд "[i %% 6]);
  field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText" }));
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  times.push(performance.now() - t0);
}
times.sort((a, b) => a - b);
return times[times.length >> 1];
"""

COMPOSER = "document.querySelector('textarea[aria-label=\"Сообщение\"]')"
BARE = """(() => {
  let t = document.getElementById("bench-bare");
  if (!t) {
    t = document.createElement("textarea");
    t.id = "bench-bare";
    t.style.cssText = "position:fixed;left:40%;bottom:40px;width:400px;height:60px;z-index:99999";
    document.body.append(t);
  }
  t.style.display = "";
  return t;
})()"""


SHORT_QUESTION = "Расскажи подробно, с примерами"


def markdown_answer(size):
    """A long Markdown text of about `size` bytes: the long chat's answers one after another."""
    out, i = [], 0
    chat = long_chat(120, "x")["messages"]
    while sum(len(p.encode()) for p in out) < size:
        out.append(chat[1 + 2 * (i % 60)]["content"])
        i += 1
    return "\n\n".join(out)


def plain_text(markdown):
    """The same words as paragraphs of plain text: no headings, lists, code, tables or formulas."""
    paras = []
    for block in markdown.split("\n\n"):
        words = "".join(c for c in block if c not in "#*`$|\\-_^{}[]") .split()
        if words:
            paras.append(" ".join(words))
    return "\n\n".join(paras)


def ratio_line(name, figure, baseline, goal, unit="ms"):
    r = figure / baseline if baseline else float("inf")
    print(f"{name:<52} {figure:8.1f} {unit}   baseline {baseline:8.1f} {unit}   ratio {r:5.2f}   goal {goal}")


def median(xs):
    return statistics.median(xs) if xs else float("nan")


SETTLE_S = 10
IDLE_S = float(os.environ.get("QELT_BENCH_IDLE_S", "120"))
IDLE_WARM_S = float(os.environ.get("QELT_BENCH_IDLE_WARM_S", "60"))


def signed_in(app, service, chats):
    """Seeds `chats` for a user, signs the program in as that user and waits for the history."""
    js = lambda script, timeout=120: app.eval("main", script, timeout=timeout)
    _, seeded = service.call("POST", "/__standin/seed", {"email": "bench@example.org", "chats": chats})
    js("await window.__qeltHost.invoke('token_set', { token: %s }); setTimeout(() => location.reload(), 50);"
       "return true;" % json.dumps(seeded["token"]))
    first = json.dumps('.side-row[title="%s"]' % chats[0]["title"])
    app.wait_for(lambda: js("return !!document.querySelector(%s)" % first), what="the history")
    return seeded


def memory_run():
    """PSS of the process tree, settled, after start (signed in, history shown) and after 20 chats
    were opened and closed, in a program of its own."""
    standin = Standin("--test")
    service = Service(standin)
    app = program(standin)
    try:
        app.wait_loaded()
        chats = [long_chat(20, f"Разговор {k + 1}") for k in range(20)]
        seeded = signed_in(app, service, chats)
        time.sleep(SETTLE_S)
        before = tree_memory(app.process.pid)
        for chat, ids in zip(chats, seeded["chats"]):
            row = json.dumps('.side-row[title="%s"]' % chat["title"])
            app.eval("main", OPEN % {"row": row, "last": json.dumps(ids["messages"][-1])}, timeout=120)
            app.eval("main", CLOSE % NEW_CHAT, timeout=60)
        time.sleep(SETTLE_S)
        after = tree_memory(app.process.pid)
        # A chat left open while the program idles.
        chat, ids = chats[0], seeded["chats"][0]
        row = json.dumps('.side-row[title="%s"]' % chat["title"])
        app.eval("main", OPEN % {"row": row, "last": json.dumps(ids["messages"][-1])}, timeout=120)
        time.sleep(IDLE_WARM_S)
        opened = tree_memory(app.process.pid)
        time.sleep(IDLE_S)
        return before, after, opened, tree_memory(app.process.pid)
    finally:
        app.close()
        standin.close()


NEW_CHAT = json.dumps('button[aria-label="Новый чат"]')


def main():
    standin = Standin("--test")
    service = Service(standin)
    app = program(standin)
    js = lambda script, timeout=120: app.eval("main", script, timeout=timeout)
    try:
        app.wait_loaded()
        long_ = long_chat(200, "Длинный разговор")
        short = {**long_, "title": "Короткий разговор", "messages": long_["messages"][:2]}
        seeded = signed_in(app, service, [long_, short])
        last_of = {c["id"]: c["messages"][-1] for c in seeded["chats"]}
        ids = [c["id"] for c in seeded["chats"]]
        titles = [long_["title"], short["title"]]
        row = lambda title: json.dumps('.side-row[title="%s"]' % title)
        new_chat = NEW_CHAT
        time.sleep(1)

        def open_chat(k):
            got = js(OPEN % {"row": row(titles[k]), "last": json.dumps(last_of[ids[k]])})
            if got is None:
                raise AssertionError(f"no row for {titles[k]}")
            return got

        def close_chat():
            js(CLOSE % new_chat)

        first, again, first_short, again_short = [], [], [], []
        for r in range(RUNS if "open" in ONLY else 0):
            if r:
                js("setTimeout(() => location.reload(), 20); return true")
                time.sleep(0.5)
                app.wait_for(lambda: js("return !!document.querySelector(%s)" % row(titles[0])), what="the history")
                time.sleep(1)
            order = [(0, first, again), (1, first_short, again_short)]
            if r % 2:
                order.reverse()
            for k, cold, warm in order:
                cold.append(open_chat(k))
                close_chat()
            for k, cold, warm in order:
                warm.append(open_chat(k))
                close_chat()

        # Typing into the composer of the long chat, and into a bare text area over the same page.
        keys, bare = [], []
        if "keys" in ONLY:
            open_chat(0)
        for _ in range(RUNS if "keys" in ONLY else 0):
            keys.append(js(KEYS % {"field": COMPOSER, "n": 20}))
            bare.append(js(KEYS % {"field": BARE, "n": 20}))
            js("document.getElementById('bench-bare').style.display = 'none';"
               "const f = %s; Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(f, '');"
               "f.dispatchEvent(new Event('input', { bubbles: true })); return true" % COMPOSER)
        close_chat()

        # Streams: a Markdown answer and the same words as plain text, in new chats, by turns.
        service.call("POST", "/__standin/config", {"pieceDelayMs": 0})
        md = markdown_answer(48 * 1024)
        plain = plain_text(md)
        streams = {"md": [], "plain": [], "md echoed": [], "plain echoed": []}
        if "stream" in ONLY and (order := js(ORDER)) != ["message", "timer"]:
            raise AssertionError(f"a message the page posts to itself came {order}: its gaps would not be tasks")
        for r in range(RUNS if "stream" in ONLY else 0):
            for kind in (["md", "plain"] if r % 2 == 0 else ["plain", "md"]):
                text = md if kind == "md" else plain
                close_chat()
                service.call("POST", "/__standin/script", {"path": "/api/chat", "answer": text})
                streams[kind].append(js(STREAM % {"text": json.dumps(SHORT_QUESTION)}, timeout=180))
                close_chat()
                streams[kind + " echoed"].append(js(STREAM % {"text": json.dumps(text)}, timeout=180))
        close_chat()
        service.call("POST", "/__standin/config", {"pieceDelayMs": 15})

    finally:
        app.close()
        standin.close()
    if "memory" in ONLY:
        start_memory, after, opened, idle = memory_run()

    mode = "composited" if COMPOSITING else "without compositing"
    print(f"chat speed in the real program ({mode}), medians of {RUNS} rounds")
    if "open" in ONLY:
        ratio_line("open a 200-message chat: click -> last message painted", median(first), median(first_short),
                   "<= 2")
        ratio_line("open it again", median(again), median(again_short), "<= 1.5")
    if "stream" in ONLY:
        if os.environ.get("QELT_BENCH_EACH"):
            for k, runs in streams.items():
                print(f"  {k}: " + " ".join(f"{s['longest']:.0f}" for s in runs)
                      + "   (MessageChannel: " + " ".join(f"{s['longestChannel']:.0f}" for s in runs) + ")")
        md_long = median([s["longest"] for s in streams["md"]])
        plain_long = median([s["longest"] for s in streams["plain"]])
        ratio_line("stream 48 KB Markdown: longest main-thread task", md_long, plain_long, "<= 50 ms both")
        ratio_line("  the longest gap of MessageChannel pings (tasks back to back)",
                   median([s["longestChannel"] for s in streams["md"]]),
                   median([s["longestChannel"] for s in streams["plain"]]), "(for comparison)")
        ratio_line("frames over 50 ms while it streams", median([s["slowFrames"] for s in streams["md"]]),
                   median([s["slowFrames"] for s in streams["plain"]]), "<= 1", unit="  ")
        ratio_line("  the text sent as the question and echoed: longest",
                   median([s["longest"] for s in streams["md echoed"]]),
                   median([s["longest"] for s in streams["plain echoed"]]), "(for comparison)")
    if "keys" in ONLY:
        ratio_line("key press -> end of the next frame (composer)", median(keys), median(bare), "<= 2")
    if "memory" not in ONLY:
        return
    mib = lambda kib: kib / 1024
    ratio_line("memory (PSS) after 20 chats opened and closed", mib(after[0]), mib(start_memory[0]), "<= 1.1",
               unit="MiB")
    ratio_line(f"memory idle {IDLE_S / 60:g} min with a chat open", mib(idle[0]), mib(opened[0]), "keep (~1.0)",
               unit="MiB")
    # PSS splits shared library pages between every process that maps them, so it moves with the
    # other programs of the machine; the written private memory is the tree's own.
    print(f"  (private written memory: after 20 chats {mib(after[2]):.1f} MiB against {mib(start_memory[2]):.1f} MiB,"
          f" ratio {after[2] / start_memory[2]:.2f}; idle {mib(idle[2]):.1f} MiB against {mib(opened[2]):.1f} MiB,"
          f" ratio {idle[2] / opened[2]:.2f})")
    grew = idle[0] / opened[0] - 1 if opened[0] else float("nan")
    scaled = f"its growth scaled to 10 min: ratio {1 + grew * 600 / IDLE_S:5.2f}" if grew > 0 else "no growth to scale"
    print(f"  (idle {IDLE_S:g} s instead of 10 min, from {IDLE_WARM_S:g} s after opening; {scaled};"
          " QELT_BENCH_IDLE_S=600 measures the full row)")


if __name__ == "__main__":
    main()
