"""Every main screen of the real program at the first window size (921x691) and at 1920x1080, on a
display of its own with a window manager: one signed-in program run walks a table of screens at each
size, photographs each one (QELT_SHOT_DIR keeps the pictures; none may be one flat colour) and checks
the faults a person would see: the page scrolling sideways, a header's text running under its
buttons, a control under the window's caption buttons, a control or its text cut by its container where it is meant to be whole (an ellipsis is
meant), a text box whose placeholder does not fit, lines of text stretched across a wide window, and
wide empty gaps between the parts of the quick window's card."""

import json
import os
import shutil
import sys
import tempfile
import unittest

from desktop_helper import tray_activate
from qelt_host import (LOADING, Program, Standin, photograph_drawn, poll, sign_in, standin_control, wait_quick_listening,
                       wait_settled)
from window_manager import ManagedDisplay

SIZES = [(921, 691), (1920, 1080)]

# The faults of the layout, read from the page: a list of texts, empty when there is none.
LAYOUT = r"""
const faults = [];
const root = document.querySelector(%s) || document.body;
const label = (el) => (el.getAttribute('aria-label') || el.getAttribute('placeholder') || el.textContent || el.tagName)
  .trim().replace(/\s+/g, ' ').slice(0, 48);
const shown = (el) => {
  const r = el.getBoundingClientRect();
  if (r.width < 1 || r.height < 1) return false;
  for (let a = el; a; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.visibility === 'hidden' || cs.opacity === '0') return false;
  }
  return true;
};
const clips = (cs) => cs.overflowX !== 'visible' || cs.overflowY !== 'visible';
const scrolls = (a, cs) => (['auto', 'scroll'].includes(cs.overflowX) && a.scrollWidth > a.clientWidth + 1) ||
  (['auto', 'scroll'].includes(cs.overflowY) && a.scrollHeight > a.clientHeight + 1);
// The part of a box its clipping ancestors leave on the screen (a scroll bar is not room), and
// whether a container that does not scroll is what cut it.
const visibleBox = (el, r, self = false) => {
  let box = { l: r.left, t: r.top, r: r.right, b: r.bottom }, cutBy = null;
  for (let a = self ? el : el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (clips(cs)) {
      const q = a.getBoundingClientRect();
      const inner = { l: q.left + a.clientLeft, t: q.top + a.clientTop };
      const next = { l: Math.max(box.l, inner.l), t: Math.max(box.t, inner.t),
                     r: Math.min(box.r, inner.l + a.clientWidth), b: Math.min(box.b, inner.t + a.clientHeight) };
      if (!cutBy && !scrolls(a, cs) && (next.r - next.l < box.r - box.l - 1 || next.b - next.t < box.b - box.t - 1)) cutBy = a;
      box = next;
    }
    if (getComputedStyle(a).position === 'fixed') break;
  }
  return { box, cutBy, empty: box.r - box.l < 1 || box.b - box.t < 1 };
};
const overlap = (a, b) => Math.max(0, Math.min(a.r, b.r) - Math.max(a.l, b.l)) * Math.max(0, Math.min(a.b, b.b) - Math.max(a.t, b.t));
const name = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : '');

const page = document.scrollingElement;
if (page.scrollWidth > innerWidth) faults.push(`the page scrolls sideways: ${page.scrollWidth} > ${innerWidth}`);

const CONTROLS = 'button, a[href], input:not([type=hidden]), select, textarea, [role=tab]';
const controlsIn = (scope) => [...scope.querySelectorAll(CONTROLS)]
  .filter((c) => shown(c) && !c.parentElement.closest(CONTROLS) && !visibleBox(c, c.getBoundingClientRect()).empty);

// Headers: no text runs under a button it is not part of, no two controls overlap.
for (const head of root.querySelectorAll('header, .view-header, .st-header, .vh-hubhead')) {
  if (!shown(head) || head.parentElement.closest('header')) continue;
  const controls = controlsIn(head).map((c) => ({ c, box: visibleBox(c, c.getBoundingClientRect()).box }));
  for (let i = 0; i < controls.length; i++)
    for (let j = i + 1; j < controls.length; j++)
      if (overlap(controls[i].box, controls[j].box) > 2)
        faults.push(`header: «${label(controls[i].c)}» overlaps «${label(controls[j].c)}»`);
  const walker = document.createTreeWalker(head, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    if (!t.textContent.trim() || !shown(t.parentElement)) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    for (const r of range.getClientRects()) {
      const seen = visibleBox(t.parentElement, r, true);
      if (seen.empty) continue;
      for (const { c, box } of controls)
        if (!c.contains(t) && overlap(seen.box, box) > 2)
          faults.push(`header: the text «${t.textContent.trim().slice(0, 40)}» runs under «${label(c)}»`);
    }
  }
}

// The window's caption buttons (minimise, maximise, close) lie over the page's top right corner:
// no control of a screen sits under them.
const captions = [...document.querySelectorAll('.caption-buttons button')].filter(shown).map((b) => b.getBoundingClientRect())
  .map((q) => ({ l: q.left, t: q.top, r: q.right, b: q.bottom }));
for (const c of controlsIn(root))
  if (!c.closest('.caption-buttons') && captions.some((q) => overlap(visibleBox(c, c.getBoundingClientRect()).box, q) > 2))
    faults.push(`«${label(c)}» lies under the window's caption buttons`);

// A tab list too narrow for its tabs scrolls: the open tab is in its view.
for (const list of root.querySelectorAll('[role=tablist]')) {
  const open = list.querySelector('[role=tab][aria-selected=true]');
  if (!open || !shown(list)) continue;
  const r = open.getBoundingClientRect();
  const seen = visibleBox(open, r).box;
  if (seen.r - seen.l < r.width - 1 || seen.b - seen.t < r.height - 1)
    faults.push(`the open tab «${label(open)}» is out of its list's view`);
}

// Controls, tags, chips and headings whole: not cut by a container that does not scroll, their text
// not cut inside them unless it ends in an ellipsis.
const WHOLE = CONTROLS + ', label, h1, h2, h3, h4, [class*=tag], [class*=chip]';
for (const el of root.querySelectorAll(WHOLE)) {
  if (!shown(el) || el.closest('[aria-hidden=true], .cm-editor, iframe')) continue;
  const r = el.getBoundingClientRect();
  const seen = visibleBox(el, r);
  if (seen.empty) continue;
  if (seen.cutBy) faults.push(`«${label(el)}» (${name(el)}) is cut by ${name(seen.cutBy)}`);
  const cs = getComputedStyle(el);
  const ellipsis = (e) => getComputedStyle(e).textOverflow === 'ellipsis';
  if (el.matches('input, textarea, select')) {
    if (el.matches('textarea') && !el.value && el.placeholder && el.scrollHeight > el.clientHeight + 1)
      faults.push(`the placeholder of «${label(el)}» does not fit: ${el.scrollHeight} > ${el.clientHeight}`);
    continue;
  }
  if (clips(cs) && !ellipsis(el) && ![...el.querySelectorAll('*')].some(ellipsis) &&
      (el.scrollWidth > el.clientWidth + 1) && el.textContent.trim())
    faults.push(`the text of «${label(el)}» (${name(el)}) is cut inside it: ${el.scrollWidth} > ${el.clientWidth}`);
}

// Running text keeps a readable measure however wide the window is.
for (const el of root.querySelectorAll('p, li, label, small, .hint')) {
  if (!shown(el) || el.closest('.cm-editor, pre, table') || el.textContent.trim().length < 120) continue;
  const em = parseFloat(getComputedStyle(el).fontSize);
  const range = document.createRange();
  range.selectNodeContents(el);
  const widest = Math.max(...[...range.getClientRects()].map((r) => r.width));
  if (widest > 75 * em) faults.push(`a line of «${label(el)}» is stretched to ${Math.round(widest)} px (${Math.round(widest / em)} em)`);
}
return [...new Set(faults)];
"""

# Between the shown parts of the quick card (px): more is an empty gap.
GAPS = r"""
const card = document.querySelector('.quick-card');
const parts = [...card.children].filter((c) => c.getBoundingClientRect().height > 0)
  .map((c) => [c.className, c.getBoundingClientRect()]);
const gaps = [];
for (let i = 1; i < parts.length; i++)
  gaps.push([parts[i - 1][0] + ' / ' + parts[i][0], Math.round(parts[i][1].top - parts[i - 1][1].bottom)]);
return gaps;
"""

# Asks the shell for a screen by its command until `ready` shows (the shell may still be starting).
COMMAND = """
if (document.querySelector(%s)) return true;
window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: %s } }));
return false
"""

CLICK_TEXT = """
const button = [...document.querySelectorAll(%s)].find((b) => b.textContent.trim() === %s);
if (!button || button.disabled) return false;
button.click();
return true
"""

KEY = "document.dispatchEvent(new KeyboardEvent('keydown', %s)); return true"
ESCAPE = KEY % "{ key: 'Escape', bubbles: true }"

CHAT = {
    "title": "План запуска",
    "kind": "chat",
    "messages": [
        {"role": "user", "content": "Составь план запуска лендинга кофейни на неделю"},
        {"role": "assistant", "content": "## План\n\n" + "\n".join(
            f"{i}. День {i}: " + "подготовить тексты, фотографии и форму заказа, проверить адаптивность страницы " * 2
            for i in range(1, 6)) + "\n\n```python\nprint('готово')\n```", "model_id": "claude-sonnet-5.5"},
    ],
}


NEW_CHAT = 'main[data-view^="chat:"] .chat-hello'


def command(cmd, ready):
    return lambda t: t.wait_page(COMMAND % (json.dumps(ready), json.dumps(cmd)), f"«{cmd}» showing {ready}")


def click(selector, text):
    return lambda t: t.wait_page(CLICK_TEXT % (json.dumps(selector), json.dumps(text)), f"«{text}» in {selector}")


def press(selector):
    return lambda t: t.wait_page(f"const b = document.querySelector({json.dumps(selector)}); if (!b) return false; b.click(); return true",
                                 selector)


def key(**fields):
    return lambda t: t.page(KEY % json.dumps({"bubbles": True, **fields}))


def ready(selector):
    return lambda t: t.wait_page(f"return !!document.querySelector({json.dumps(selector)})", selector)


def chat_row(title):
    row = json.dumps('.side-row[title="%s"]' % title)
    return lambda t: t.wait_page(f"const row = document.querySelector({row}); if (!row) return false; row.click(); return true",
                                 f"«{title}» in the history")


def translator_chat(t):
    """A new chat with the built-in translator, from the assistants' catalogue."""
    command("assistants", 'ul[aria-label="От Квелт"] li')(t)
    t.wait_page("""
        const row = [...document.querySelectorAll('ul[aria-label="От Квелт"] li')].find((li) => li.textContent.includes('Переводчик'));
        const start = row && [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Начать чат');
        if (!start) return false;
        start.click();
        return true""", "«Начать чат» of the translator")
    ready(".ch-tag")(t)


def leave_agent(t):
    """The agent switched off and its panel closed, as the chat was before."""
    t.page(CLICK_TEXT % (json.dumps(".composer-bar .chip.on"), json.dumps("Агент")))
    t.page("document.querySelector('.chat-head button[aria-label=\"Браузер\"][aria-pressed=true]')?.click(); return true")
    t.wait_page("return !document.querySelector('aside[aria-label=\"Браузер\"]')", "the agent panel closed")


def steps(*actions):
    def run(t):
        for action in actions:
            action(t)
    return run


# name, how it opens (at each size, from wherever the last screen left), the element whose layout
# is checked, and how it is left (dialogs and panels closed).
SCREENS = [
    ("chat-empty", command("new-chat", NEW_CHAT), "main", None),
    ("model-picker", steps(command("new-chat", NEW_CHAT), press(".chat-head .ch-model"),
                           ready(".chat-head .picker")), "main", lambda t: t.page(ESCAPE)),
    ("chat-messages", steps(chat_row(CHAT["title"]), ready(".msg-bot .md pre")), "main", None),
    ("chat-agent", steps(translator_chat, click(".composer-bar .chip", "Агент"), ready("aside[aria-label=\"Браузер\"]")),
     "main", leave_agent),
    ("settings", steps(key(code="Comma", key=",", ctrlKey=True), ready(".settings .set-tab")), ".settings",
     lambda t: t.page(ESCAPE)),
    *[(f"work-{kind}", command(kind, f".{kind}-view"), "main", None)
      for kind in ("projects", "notes", "tasks", "transcribe", "slides", "assistants", "library", "docs", "arena",
                   "solve", "track")],
    ("studio-image", command("studio-image", ".st-imageform textarea"), "main", None),
    ("studio-music", command("studio-music", ".st-musicform"), "main", None),
    ("studio-voice", command("studio-voice", ".st-voice, .st-voiceform, .voice-studio"), "main", None),
    ("video-create", command("video-create", ".st-videoform"), "main", None),
    ("video-library", command("video-my", ".vl-page .vl-item, .vl-page .empty-state"), "main", None),
    ("video-director", command("video-director", ".dr-form textarea"), "main", None),
    ("video-series", command("video-series", ".sr-form textarea"), "main", None),
    ("sites-home", command("sites", ".sh-root textarea"), "main", None),
    ("site-builder", steps(command("sites", ".sh-root .sh-new"), click(".sh-new button", "Пустой проект"),
                           ready(".sb-root textarea")), "main", None),
    ("code", command("code", ".ide-side-head"), "main", None),
]

# The code workspace maximises the window while it shows: here it is seen at the screen's size only
# (code_test.py sees it on a screen of the first window size).
MAXIMISED = {"code"}


class ScreensAtTwoSizes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screen = ManagedDisplay("%dx%d" % SIZES[-1])
        cls.standin = Standin("--test")
        cls.shots = os.environ.get("QELT_SHOT_DIR") or tempfile.mkdtemp(prefix="qelt-shots-")
        os.makedirs(cls.shots, exist_ok=True)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file,
                               "QELT_SERVICE_ORIGIN": f"https://app.localhost:{cls.standin.port}", **cls.screen.env})
        cls.app.wait_loaded()
        cls.main = poll(lambda: cls.screen.window_id("Квелт"), what="the main window on the screen")
        user = standin_control(cls.standin, "POST", "/__standin/seed",
                               {"email": "sizes@example.org", "name": "Анна", "chats": [CHAT]})
        sign_in(cls.app, user["token"])

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()
        cls.screen.close()
        if not os.environ.get("QELT_SHOT_DIR"):
            shutil.rmtree(cls.shots, ignore_errors=True)

    def page(self, script, label="main"):
        return self.app.eval(label, script)

    def wait_page(self, script, what, label="main"):
        return self.app.wait_for(lambda: self.page(script, label), timeout=15, what=what)

    def resize(self, width, height):
        self.screen.xdotool("windowmove", self.main, "0", "0")
        self.screen.xdotool("windowsize", self.main, str(width), str(height))
        self.wait_page(f"return innerWidth === {width} && innerHeight === {height}", f"the window at {width}x{height}")

    def check(self, name, scope, label="main", size=None):
        wait_settled(self.app, label, scope, without=(LOADING,))
        figures = photograph_drawn(self.app, label, os.path.join(self.shots, name + ".png"))
        if size:
            self.assertEqual((figures["width"], figures["height"]), size, f"{name}: the picture's size")
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")
        faults = self.page(LAYOUT % json.dumps(scope), label)
        self.assertFalse(faults, f"{name}: faults of the layout:\n" + "\n".join(faults))

    def test_every_screen_at_both_sizes(self):
        for width, height in SIZES:
            self.resize(width, height)
            for name, open_screen, scope, leave in SCREENS:
                if name in MAXIMISED and (width, height) != SIZES[-1]:
                    continue
                with self.subTest(screen=name, size=f"{width}x{height}"):
                    open_screen(self)
                    try:
                        self.check(f"{name}-{width}", scope, size=(width, height))
                    finally:
                        if leave:
                            leave(self)

    def test_quick_window_with_an_error(self):
        # The quick window keeps its own width whatever the main window's size.
        tray_activate(self.app, "quick")
        self.app.wait_for(lambda: self.app.request("state", label="quick")["visible"], what="the quick window")
        wait_quick_listening(self.app)
        self.app.request("emit", event="quick-error", payload={"message": "Не удалось снять экран: нет доступа к дисплею"})
        self.wait_page("return !!document.querySelector('.quick-error')", "the error line", "quick")
        self.check("quick-error", ".quick-card", "quick")
        for between, gap in self.page(GAPS, "quick"):
            self.assertLessEqual(gap, 24, f"an empty gap between {between}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
