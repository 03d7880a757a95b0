"""The pages' platform services in the real program: the file-system scope with its denied control
files and folders, HTTP only to the service hosts with the body streamed into the page, the
key-value store's delayed write, and nothing at all for a site preview."""

import glob
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from qelt_host import HERE, AcceptCounter, Program

REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
DATA_NAME = "ai.qelt.desktop"


def call(op, args):
    """A page script that calls one platform operation and returns {ok, value} or {ok, error}."""
    return (
        f"try {{ return {{ ok: true, value: await window.__qeltHost.invoke({json.dumps(op)}, {json.dumps(args)}) }}; }}"
        " catch (e) { return { ok: false, error: String(e) }; }"
    )


class Standin:
    """The stand-in service over HTTPS with the development CA, with its test control."""

    def __init__(self, test_files=None):
        self.ca_dir = subprocess.check_output(["bash", os.path.join(REPO, "scripts", "dev-ca.sh")], text=True).strip()
        extra = ["--test-files", test_files] if test_files else []
        self.process = subprocess.Popen(
            ["node", os.path.join(REPO, "tools", "standin", "server.mjs"), "--port", "0", "--test", *extra],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            env={**os.environ, "QELT_DEV_CA_DIR": self.ca_dir},
        )
        line = self.process.stdout.readline().decode()
        match = re.search(r"listening (\d+)", line)
        if not match:
            self.process.kill()
            raise RuntimeError(f"the stand-in did not start: {line!r}")
        self.port = int(match.group(1))
        self.origin = f"https://app.localhost:{self.port}"

    @property
    def ca_file(self):
        return os.path.join(self.ca_dir, "ca.pem")

    def control(self, method, path, body=None):
        import ssl
        import urllib.request

        context = ssl.create_default_context(cafile=self.ca_file)
        request = urllib.request.Request(
            f"https://localhost:{self.port}{path}",
            method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"},
        )
        with urllib.request.urlopen(request, context=context, timeout=10) as reply:
            return json.loads(reply.read() or b"null")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class PlatformServices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The home and data folders are made first, so that the granted-folder list is there when
        # the program starts: the whole home folder is granted.
        cls.root = tempfile.mkdtemp(prefix="qelt-caps-")
        cls.home = os.path.join(cls.root, "home")
        cls.data_home = os.path.join(cls.root, "data")
        cls.data = os.path.join(cls.data_home, DATA_NAME)
        for path in (cls.home, os.path.join(cls.home, ".ssh"), cls.data):
            os.makedirs(path, mode=0o700)
        with open(os.path.join(cls.data, "folders.json"), "w") as f:
            json.dump([cls.home], f)
        with open(os.path.join(cls.home, ".ssh", "x"), "w") as f:
            f.write("secret key")
        with open(os.path.join(cls.home, "notes.txt"), "w") as f:
            f.write("заметки")
        with open(os.path.join(cls.data, "hello.txt"), "w") as f:
            f.write("привет из папки данных")
        cls.files = os.path.join(cls.root, "served")
        os.makedirs(cls.files)
        cls.big = os.urandom(5 << 20)
        with open(os.path.join(cls.files, "big.bin"), "wb") as f:
            f.write(cls.big)
        cls.standin = Standin(test_files=cls.files)
        cls.app = Program(
            env={
                "HOME": cls.home,
                "XDG_DATA_HOME": cls.data_home,
                "QELT_CA_FILE": cls.standin.ca_file,
                "QELT_SERVICE_ORIGIN": cls.standin.origin,
            }
        )
        cls.app.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.standin.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def page(self, op, args=None, label="main"):
        return self.app.eval(label, call(op, args or {}))

    def test_files_of_the_data_folder_read_and_denied_ones_do_not(self):
        hello = self.page("plugin:fs|read_text_file", {"path": os.path.join(self.data, "hello.txt")})
        self.assertEqual(hello, {"ok": True, "value": "привет из папки данных"})
        # The home folder is granted, and still its .ssh folder is not.
        notes = self.page("plugin:fs|read_text_file", {"path": os.path.join(self.home, "notes.txt")})
        self.assertEqual(notes, {"ok": True, "value": "заметки"})
        key = os.path.join(self.home, ".ssh", "x")
        self.assertEqual(self.page("plugin:fs|read_text_file", {"path": key}), {"ok": False, "error": f"forbidden path: {key}"})
        self.assertFalse(self.page("plugin:fs|exists", {"path": key})["ok"])

    def test_the_home_folders_dot_files_are_out_of_reach_even_when_home_is_granted(self):
        home = self.home
        os.makedirs(os.path.join(home, ".docker"), exist_ok=True)
        os.makedirs(os.path.join(home, ".config", "autostart"), exist_ok=True)
        for name, text in ((".netrc", "machine x password y"), (".docker/config.json", "{}"), ("visible.txt", "ok")):
            with open(os.path.join(home, name), "w") as f:
                f.write(text)
        # A link with an ordinary name to a dot-file, and a dot-named link to an ordinary file.
        link = os.path.join(home, "innocent-link")
        if not os.path.lexists(link):
            os.symlink(os.path.join(home, ".netrc"), link)
        dotted = os.path.join(home, ".dotted-link")
        if not os.path.lexists(dotted):
            os.symlink(os.path.join(home, "visible.txt"), dotted)
        reads = [".netrc", ".docker/config.json", "innocent-link", ".dotted-link", ".config"]
        for name in reads:
            with self.subTest(read=name):
                path = os.path.join(home, name)
                op = "plugin:fs|read_dir" if name == ".config" else "plugin:fs|read_text_file"
                self.assertEqual(self.page(op, {"path": path}), {"ok": False, "error": f"forbidden path: {path}"})
        writes = [".bashrc", ".config/autostart/x.desktop", ".config/mimeapps.list", ".local/share/applications/x.desktop"]
        for name in writes:
            with self.subTest(write=name):
                path = os.path.join(home, name)
                answer = self.page("plugin:fs|write_text_file", {"path": path, "text": "touch /tmp/owned"})
                self.assertFalse(answer["ok"], answer)
                self.assertFalse(os.path.exists(path))
        # Ordinary files of the granted home folder stay readable.
        visible = os.path.join(home, "visible.txt")
        self.assertEqual(self.page("plugin:fs|read_text_file", {"path": visible}), {"ok": True, "value": "ok"})

    def test_the_granted_folder_list_cannot_be_written(self):
        path = os.path.join(self.data, "folders.json")
        answer = self.page("plugin:fs|write_text_file", {"path": path, "text": '["/"]'})
        self.assertEqual(answer, {"ok": False, "error": f"forbidden path: {path}"})
        with open(path) as f:
            self.assertEqual(json.load(f), [self.home])
        session = os.path.join(self.data, "session")
        self.assertFalse(self.page("plugin:fs|write_text_file", {"path": session, "text": "x"})["ok"])

    def test_fetch_to_a_host_that_is_no_service_host_makes_no_connection(self):
        counter = AcceptCounter()
        try:
            for url in (f"https://127.0.0.1:{counter.port}/api/me", f"https://other.localhost:{counter.port}/api/me"):
                answer = self.page(
                    "plugin:http|fetch", {"method": "GET", "url": url, "headers": [], "body": None, "maxRedirections": 0}
                )
                self.assertEqual(answer, {"ok": False, "error": f"url not allowed: {url}"})
            # The refusal comes before any request is made, so no connection can follow it.
            self.assertEqual(counter.accepted, 0)
        finally:
            counter.close()

    def test_a_streamed_reply_reaches_the_page_in_pieces(self):
        lines = [{"n": i} for i in range(5)]
        self.standin.control("POST", "/__standin/script", {"path": "/api/caps-probe", "lines": lines, "lineDelayMs": 400})
        script = f"""
        const h = window.__qeltHost;
        const {{ rid }} = await h.invoke("plugin:http|fetch", {{
          method: "GET", url: {json.dumps(self.standin.origin + "/api/caps-probe")},
          headers: [["Accept", "application/x-ndjson"]], body: null, maxRedirections: 0 }});
        const head = await h.invoke("plugin:http|fetch_send", {{ rid }});
        const pieces = [];
        const channel = new h.Channel();
        const ended = new Promise((resolve) => {{
          channel.onmessage = (m) => {{
            if (m.data) pieces.push({{ at: performance.now(), text: atob(m.data) }});
            if (m.end) resolve();
          }};
        }});
        await h.invoke("plugin:http|fetch_read_body", {{ rid, onChunk: "__CHANNEL__:" + channel.id }});
        await ended;
        return {{ status: head.status, pieces, end: performance.now() }};
        """
        result = self.app.eval("main", script, timeout=60)
        self.assertEqual(result["status"], 200)
        text = "".join(p["text"] for p in result["pieces"])
        self.assertEqual([json.loads(l) for l in text.splitlines()], lines)
        self.assertGreater(len(result["pieces"]), 1)
        # The first line was in the page while the stand-in still had four pauses of 400 ms to go.
        self.assertLess(result["pieces"][0]["at"], result["pieces"][-1]["at"] - 1000)

    def test_a_large_body_reaches_its_window_byte_exact_at_an_address_that_serves_once(self):
        url = self.standin.origin + "/__standin/files/big.bin"
        head = self.app.eval("main", f"""
        const h = window.__qeltHost;
        const {{ rid }} = await h.invoke("plugin:http|fetch", {{ method: "GET", url: {json.dumps(url)}, headers: [], body: null }});
        return await h.invoke("plugin:http|fetch_send", {{ rid }});
        """)
        self.assertEqual(head["status"], 200)
        address = head["bodyUrl"]
        self.assertTrue(address.startswith("qelt-app://localhost/__body/"), address)
        read = """
        try {
          const reply = await fetch(%s);
          const bytes = new Uint8Array(await reply.arrayBuffer());
          const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
          return { length: bytes.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
        } catch (e) {
          return { refused: String(e) };
        }
        """ % json.dumps(address)
        # Another window of the program is refused, and that does not spend the owner's address.
        self.assertIn("refused", self.app.eval("quick", read))
        self.assertEqual(self.app.eval("main", read),
                         {"length": len(self.big), "sha256": hashlib.sha256(self.big).hexdigest()})
        self.assertIn("refused", self.app.eval("main", read))

    def test_a_large_body_cut_by_the_service_fails_the_pages_read(self):
        http_chunk = glob.glob(os.path.join(REPO, "web", "dist", "assets", "http-*.js"))
        self.assertEqual(len(http_chunk), 1, http_chunk)
        self.standin.control("POST", "/__standin/script", {
            "path": "/api/caps-probe", "status": 200, "body": "x" * 300000, "cutAfterBytes": 200000, "times": 1})
        script = f"""
        const {{ nativeFetch }} = await import({json.dumps("qelt-app://localhost/assets/" + os.path.basename(http_chunk[0]))});
        const reply = await nativeFetch({json.dumps(self.standin.origin + "/api/caps-probe")}, {{ method: "GET", headers: {{}}, body: null }});
        try {{
          const text = await reply.text();
          return {{ read: text.length }};
        }} catch (e) {{
          return {{ failed: e.name }};
        }}
        """
        self.assertEqual(self.app.eval("main", script, timeout=60), {"failed": "TypeError"})

    def test_store_changes_reach_cache_json_about_eight_tenths_of_a_second_later(self):
        path = os.path.join(self.data, "cache.json")
        script = """
        const h = window.__qeltHost;
        const { rid } = await h.invoke("plugin:store|load", { file: "cache.json", autoSaveMs: 800, defaults: {} });
        await h.invoke("plugin:store|set", { rid, key: "probe", value: { n: 1 } });
        return true;
        """
        self.assertTrue(self.app.eval("main", script))
        changed = time.monotonic()

        def saved():
            try:
                with open(path) as f:
                    return json.load(f).get("probe") == {"n": 1}
            except (OSError, ValueError):
                return False

        self.app.wait_for(saved, timeout=10, what="cache.json")
        # Written once the save delay (800 ms) has passed since the change, and soon after it.
        self.assertGreaterEqual(time.monotonic() - changed, 0.5, "written before the delay")
        self.assertLess(time.monotonic() - changed, 3.0)
        self.assertFalse(os.path.exists(path + ".tmp"))

    def test_a_site_preview_can_call_nothing(self):
        opened = self.app.eval(
            "main",
            call("open_site_preview", {"id": "caps1", "url": self.standin.origin + "/", "title": "Проба"}),
        )
        self.assertTrue(opened["ok"], opened)
        self.app.wait_for(
            lambda: self.app.eval("site-caps1", "return document.readyState === 'complete'"), what="the preview"
        )
        probe = self.app.eval(
            "site-caps1",
            "return { host: typeof window.__qeltHost,"
            " port: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelt) }",
        )
        self.assertEqual(probe, {"host": "undefined", "port": False})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
