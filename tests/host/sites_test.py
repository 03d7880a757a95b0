"""The sites home, the site builder, the site preview and the files view in the real program against
the stand-in. The sites home of the signed-in shell is photographed and starts an empty site; the
first turn goes to the stand-in, the preview shows the site, the theme panel changes it live, the
publish panel checks a free name, the icon panel changes the icon's colour and the search panel
shows its link picture, and the builder is photographed at the window's first size (921 x 691). The real site builder, alone (tests/e2e/harness/sites.tsx),
is bundled and loaded into the main window over a seeded site chat: the preview frame is sandboxed
away from the page (no document, no bridge), the separate window shows the saved draft without the
bridge, and the preview and the "Код" view are photographed. Pictures go to QELT_SHOT_DIR when it is
set and must not be one flat colour."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from qelt_host import Program, Standin, decode_png, photograph, sign_in, standin_control

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

INDEX = """<!DOCTYPE html>
<html><head><link rel="stylesheet" href="style.css"></head><body>
<header><h1>Кофейня «Зерно»</h1><p>Свежая обжарка каждый день</p></header>
<section class="cards"><div>Эспрессо<b>120 ₽</b></div><div>Капучино<b>180 ₽</b></div><div>Раф<b>220 ₽</b></div></section>
<footer>Москва, ул. Пушкина, 1</footer>
</body></html>"""
CSS = """body{margin:0;font:18px sans-serif;background:#fdf6ec;color:#3b2a1a}
header{padding:48px;background:linear-gradient(120deg,#6f4e37,#c8a27a);color:#fff}
.cards{display:flex;gap:16px;padding:32px}.cards div{flex:1;padding:24px;border-radius:12px;background:#fff;
box-shadow:0 4px 12px rgba(0,0,0,.15)}.cards b{display:block;color:#b5542c}footer{padding:24px;color:#7a6a5a}"""
README = "Запуск:\n```bash\nnpx serve .\n```"


# Sets a field's value the way typing does (React reads it from the input event).
TYPE = """
const field = %s;
if (!field) return false;
const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
return true;
"""

# Clicks the enabled button inside the scope whose text or accessible name is the given one.
CLICK = """
const button = [...document.querySelectorAll(%s + " button")].find(
  (b) => !b.disabled && (b.textContent.trim() === %s || b.getAttribute("aria-label") === %s));
if (!button) return false;
button.click();
return true;
"""


def fenced(path, body, ticks="```"):
    return f"{ticks}{path.rsplit('.', 1)[-1]} {path}\n{body}\n{ticks}"


class Sites(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bundle = tempfile.mkdtemp(prefix="qelt-sites-bundle-")
        subprocess.check_call(
            ["node", "--input-type=module", "-e",
             "const [entry, out] = process.argv.slice(1);"
             f"const {{ bundleScript }} = await import({json.dumps(os.path.join(ROOT, 'tests', 'e2e', 'bundle.mjs'))});"
             "await bundleScript(entry, out);",
             os.path.join(ROOT, "tests", "e2e", "harness", "sites.tsx"), os.path.join(cls.bundle, "sites.js")])
        cls.standin = Standin("--test")
        cls.shots = os.environ.get("QELT_SHOT_DIR") or tempfile.mkdtemp(prefix="qelt-shots-")
        os.makedirs(cls.shots, exist_ok=True)
        cls.app = Program(env={"QELT_CA_FILE": cls.standin.ca_file,
                               "QELT_SERVICE_ORIGIN": f"https://app.localhost:{cls.standin.port}"})
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()
        shutil.rmtree(cls.bundle, ignore_errors=True)
        if not os.environ.get("QELT_SHOT_DIR"):
            shutil.rmtree(cls.shots, ignore_errors=True)

    def page(self, script):
        return self.app.eval("main", script)

    def wait_page(self, condition, what):
        return self.app.wait_for(lambda: self.page("return " + condition), what=what)

    def photograph(self, name):
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")

    def click(self, scope, name):
        self.app.wait_for(lambda: self.page(CLICK % (json.dumps(scope), json.dumps(name), json.dumps(name))),
                          what=f"«{name}»")

    def photograph_painted(self, name):
        """Photographs until the window is drawn (the preview frame paints on its own time)."""
        figures = {}
        # What the page changed last is painted by the next two frames.
        self.page("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true")

        def drawn():
            figures.update(photograph(self.app, "main", os.path.join(self.shots, name + ".png")))
            return figures["colours"] > 16 and figures["top"] < 0.97
        self.app.wait_for(drawn, what=f"{name}: a drawn window, not one flat colour")
        return figures

    def share_of(self, name, rgb):
        """Photographs the window and returns the share of the sampled pixels that have the colour."""
        path = os.path.join(self.shots, name + ".png")
        self.app.request("snapshot", label="main", path=path)
        with open(path, "rb") as f:
            width, height, _filters, rgba = decode_png(f.read())
        samples = [rgba[(y * width + x) * 4:(y * width + x) * 4 + 3]
                   for y in range(0, height, 6) for x in range(0, width, 6)]
        return sum(1 for p in samples if tuple(p) == rgb) / len(samples)

    def test_a_site_made_in_the_builder(self):
        user = standin_control(self.standin, "POST", "/__standin/seed", {"email": "builder@example.org"})
        standin_control(self.standin, "POST", "/__standin/config", {"pieceDelayMs": 2})
        sign_in(self.app, user['token'])
        # Views ask the shell for another view with the page event qelt:cmd; the shell listens once it
        # has mounted, so the request is repeated until the builder shows.
        self.wait_page("""(() => {
            if (document.querySelector('.sh-root textarea')) return true;
            window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'sites' } }));
            return false;
        })()""", "the sites home")
        self.wait_page("document.querySelector('.sh-root')?.textContent.includes('Пока ни одного сайта')",
                       "the empty site list")
        self.assertNotEqual(self.page("return getComputedStyle(document.querySelector('.sh-root')).backgroundColor"),
                            "rgba(0, 0, 0, 0)", "the sites home paints an opaque background")
        self.photograph_painted("sites-home")
        self.click(".sh-new", "Пустой проект")
        self.wait_page("!!document.querySelector('.sb-root textarea')", "the site builder")
        self.assertNotEqual(self.page("return getComputedStyle(document.querySelector('.sb-root')).backgroundColor"),
                            "rgba(0, 0, 0, 0)", "the builder paints an opaque background")
        self.photograph_painted("site-builder-new")

        standin_control(self.standin, "DELETE", "/__standin/log")
        self.assertTrue(self.page(TYPE % ("document.querySelector('.sb-root textarea')",
                                          json.dumps("Кофейня «Зерно» у парка"))))
        self.click(".sb-composer", "Отправить")
        self.wait_page("!!document.querySelector('.sb-root iframe[title=\"Предпросмотр сайта\"]')", "the preview")
        self.wait_page("[...document.querySelectorAll('.sb-chip')].some((c) => c.textContent === 'index.html')",
                       "the file chips")
        self.wait_page("!!document.querySelector('.sb-composer button[aria-label=\"Отправить\"]')", "the turn's end")
        sent = [r for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                if r["method"] == "POST" and r["path"] == "/api/chat"]
        self.assertEqual(len(sent), 1)
        body = dict(sent[0]["json"])
        self.assertRegex(body.pop("rid"), r"^r[0-9a-z]+$", "the turn's request id, which its stop names")
        self.assertEqual(body, {"models": ["claude-sonnet-5.5"], "content": "Кофейня «Зерно» у парка",
                                "attachments": [], "chatId": None, "site": True})
        frame = self.page("""
            const f = document.querySelector('.sb-root iframe[title="Предпросмотр сайта"]');
            return { sandbox: f.getAttribute('sandbox'), reachable: f.contentDocument !== null,
                     title: f.srcdoc.includes('Кофейня «Зерно» у парка') }""")
        self.assertEqual(frame, {"sandbox": "allow-scripts allow-forms allow-modals", "reachable": False, "title": True})
        self.photograph_painted("site-builder-site")

        self.click(".sb-tools", "Оформление")
        self.click(".sb-palettes", "Тёмная")
        self.wait_page("document.querySelector('.sb-form-foot')?.textContent.includes('Отменить')", "a changed theme")
        # The dark palette reaches the sandboxed frame by a message: wait until its background shows.
        self.app.wait_for(lambda: self.share_of("site-builder-theme", (0x11, 0x11, 0x11)) > 0.05,
                          what="the dark palette in the preview")
        self.click(".sb-form-foot", "Сохранить оформление")
        self.wait_page("!!document.querySelector('.sb-edit-line')", "the theme saved as a version")
        saved = [r["json"] for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                 if r["method"] == "POST" and r["path"] == "/api/sites/settings"]
        self.assertEqual(saved[-1]["apply"], "theme")
        self.assertEqual(saved[-1]["patch"]["theme"]["accent"], "#D4F36B")

        self.click(".sb-tools", "Публикация")
        self.assertTrue(self.app.wait_for(lambda: self.page(TYPE % (
            "document.querySelector('.sb-aside .sp-field .field-row input')",
            json.dumps("Zerno Cafe"))), what="the free-name field"))
        self.wait_page("document.querySelector('.sp-name-state')?.textContent === 'Свободен'", "the free name")
        self.assertEqual(self.page("return document.querySelector('.sb-aside .sp-field .field-row input').labels[0]?.textContent"),
                         "Бесплатный адрес с HTTPS")
        self.assertEqual(self.page("return document.querySelector('.sb-aside .sp-field .field-row input').value"), "zernocafe")
        self.photograph_painted("site-publish")

        # The icon panel: its mock-ups show the icon fetched with the token through the host.
        loaded = "(() => { const i = document.querySelector(%s); return !!i && i.tagName === 'IMG' && i.complete && i.naturalWidth > 0; })()"
        self.wait_page(loaded % json.dumps(".sb-aside .si-home-icon"), "the icon picture")
        first = self.page("return document.querySelector('.sb-aside .st-tab-icon').getAttribute('src')")
        self.click(".si-panel", "Из буквы")
        self.click(".si-colors", "Фон #D4F36B")
        self.wait_page("document.querySelector('.toast')?.textContent.includes('Иконка обновлена')", "the icon changed")
        posted = [r["json"] for r in standin_control(self.standin, "GET", "/__standin/log")["requests"]
                  if r["method"] == "POST" and r["path"].startswith("/api/sites/icon?")]
        self.assertEqual(posted, [{"text": "К", "bg": "#D4F36B", "fg": "#121212", "shape": "round"}])
        self.wait_page(f"document.querySelector('.sb-aside .st-tab-icon')?.getAttribute('src') !== {json.dumps(first)}"
                       " && " + loaded % json.dumps(".sb-aside .st-tab-icon"), "the panel's new icon")
        self.photograph_painted("site-icon")

        # The search panel unfolded, with the link picture fetched for it.
        self.click(".si-panel", "Настроить")
        self.wait_page(loaded % json.dumps(".sb-aside .si-og"), "the link picture")
        self.page("document.querySelector('.sb-aside [aria-label=\"Поиск и аналитика\"]').scrollIntoView(); return true")
        self.assertEqual(self.page("return document.querySelector('.si-seo input').placeholder"), "Кофейня «Зерно» у парка")
        self.photograph_painted("site-seo")

    def mount(self):
        seeded = standin_control(self.standin, "POST", "/__standin/seed", {
            "email": "sites@example.org",
            "chats": [{"title": "Кофейня", "kind": "site", "messages": [
                {"role": "user", "content": "Сайт кофейни"},
                {"role": "assistant", "content": "Готово.\n\n" + "\n\n".join(
                    [fenced("index.html", INDEX), fenced("style.css", CSS), fenced("README.md", README, "````")])},
            ]}],
        })
        with open(os.path.join(self.bundle, "sites.js"), encoding="utf-8") as f:
            script = f.read()
        with open(os.path.join(self.bundle, "sites.css"), encoding="utf-8") as f:
            css = f.read()
        # The bundle runs as a module of the page (blob: scripts are allowed by its policy).
        self.page(f"""
            const style = document.createElement('style');
            style.textContent = {json.dumps(css)};
            document.head.append(style);
            const url = URL.createObjectURL(new Blob([{json.dumps(script)}], {{ type: 'text/javascript' }}));
            await import(url);
            await window.qeltSites.mount({json.dumps(seeded['token'])}, {json.dumps(seeded["chats"][0]["id"])});
            return true""")
        return seeded["chats"][0]["id"]

    def test_preview_code_view_and_the_separate_window(self):
        chat_id = self.mount()
        self.wait_page("!!document.querySelector('#sites-root iframe[title=\"Предпросмотр сайта\"]')", "the preview frame")
        frame = self.page("""
            const f = document.querySelector('#sites-root iframe[title="Предпросмотр сайта"]');
            return { sandbox: f.getAttribute('sandbox'), reachable: f.contentDocument !== null,
                     doc: f.srcdoc.includes('Кофейня') && f.srcdoc.includes('linear-gradient') }""")
        self.assertEqual(frame, {"sandbox": "allow-scripts allow-forms allow-modals", "reachable": False, "doc": True})
        # Time for the frame to lay out and paint its inlined style sheet.
        self.page("await new Promise((r) => setTimeout(r, 1500)); return true")
        self.photograph("site-preview")

        self.page("[...document.querySelectorAll('#sites-root button')].find((b) => b.textContent === 'Код').click(); return true")
        self.wait_page("document.querySelectorAll('#sites-root [role=tab]').length === 3", "the files view")
        tabs = self.page("return [...document.querySelectorAll('#sites-root [role=tab]')].map((t) => t.textContent)")
        self.assertEqual(tabs, ["README.md", "index.html", "style.css"])
        self.page("document.querySelector('#sites-root [role=tab]').click(); return true")
        self.assertEqual(self.page("return document.querySelector('#sites-root [role=tabpanel]').textContent"), README)
        self.photograph("site-code")

        # The separate window: the saved draft from the service, without the bridge.
        self.page("[...document.querySelectorAll('#sites-root button')].find((b) => b.textContent === 'Код').click(); return true")
        self.page("[...document.querySelectorAll('#sites-root button')].find((b) => b.getAttribute('aria-label') === 'Открыть в отдельном окне')"
                  ".click(); return true")
        label = "site-" + chat_id
        self.app.wait_for(lambda: [w for w in self.app.request("windows") if w["label"] == label], what="the preview window")
        self.app.wait_for(lambda: self.app.eval(label, "return document.readyState === 'complete' && "
                                                      "(document.querySelector('h1') || {}).textContent"),
                          what="the draft to load")
        self.assertEqual(self.app.eval(label, "return document.querySelector('h1').textContent"), "Кофейня «Зерно»")
        self.assertEqual(self.app.eval(label, "return typeof window.__qeltHost"), "undefined")
        self.assertTrue(self.app.eval(label, "return location.href").startswith(f"https://localhost:{self.standin.port}/"))


if __name__ == "__main__":
    unittest.main()
