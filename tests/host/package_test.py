"""The Debian package of the release build: `make package` makes it, and the package unpacked into
a scratch folder holds its control fields, exactly the files it should, a desktop entry that
desktop-file-validate accepts, no lintian error, and an executable that starts to its main window
and registers the qelt: scheme for itself."""

import os
import re
import shutil
import struct
import subprocess
import sysconfig
import tempfile
import unittest

from qelt_host import poll

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
RELEASE_DIR = os.path.join(REPO, "build-release")


def program_version():
    with open(os.path.join(REPO, "config", "app_config.hpp"), encoding="utf-8") as f:
        return re.search(r'version_text = "([^"]+)"', f.read()).group(1)


def run(*argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=kw.pop("timeout", 120), **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    return struct.unpack(">II", head[16:24])


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The test build has just built web/dist: the package build embeds it as it is.
        made = subprocess.run(
            ["make", "-s", "package"],
            cwd=REPO,
            capture_output=True,
            text=True,
            timeout=1500,
        )
        if made.returncode != 0:
            raise AssertionError(f"make package failed:\n{made.stdout[-4000:]}\n{made.stderr[-4000:]}")
        debs = [line for line in made.stdout.splitlines() if line.endswith(".deb")]
        assert debs, f"make package named no package:\n{made.stdout}"
        cls.deb = os.path.join(REPO, debs[-1]) if not os.path.isabs(debs[-1]) else debs[-1]
        cls.scratch = tempfile.mkdtemp(prefix="qelt-deb-")
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_control_fields(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(self.field("Package"), "qelt-desktop")
        self.assertEqual(self.field("Version"), program_version().replace("-", "~"))
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(os.path.basename(self.deb), f"qelt-desktop_{self.field('Version')}_{arch}.deb")
        self.assertRegex(self.field("Maintainer"), r"^.+ <[^@ ]+@[^@ ]+>$")
        self.assertTrue(self.field("Description"))
        # Computed from the executable's libraries, with their versions.
        depends = self.field("Depends")
        for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libc6", "libsodium23", "libcurl4"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)} \(>= [^)]+\)", depends)

    def test_files(self):
        found = sorted(
            os.path.relpath(os.path.join(folder, name), self.root)
            for folder, _dirs, names in os.walk(self.root)
            for name in names
        )
        self.assertEqual(
            found,
            [
                "usr/bin/qelt-desktop",
                f"usr/lib/{sysconfig.get_config_var('MULTIARCH')}/qelt-desktop/web-extensions/qelt-page-memory.so",
                "usr/share/applications/qelt-desktop.desktop",
                "usr/share/doc/qelt-desktop/changelog.gz",
                "usr/share/doc/qelt-desktop/copyright",
                "usr/share/icons/hicolor/128x128/apps/ai.qelt.desktop.png",
                "usr/share/icons/hicolor/256x256/apps/ai.qelt.desktop.png",
                "usr/share/icons/hicolor/32x32/apps/ai.qelt.desktop.png",
            ],
        )
        for size in (32, 128, 256):
            icon = os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/ai.qelt.desktop.png")
            self.assertEqual(png_size(icon), (size, size))
        executable = os.path.join(self.root, "usr/bin/qelt-desktop")
        self.assertTrue(os.access(executable, os.X_OK))
        with open(executable, "rb") as f:
            image = f.read()
        # The release executable has no control socket, and is stripped.
        self.assertNotIn(b"QELT_CONTROL_SOCKET", image)
        self.assertNotIn(".debug_info", run("readelf", "-S", executable).stdout)

    def test_desktop_entry(self):
        entry = os.path.join(self.root, "usr/share/applications/qelt-desktop.desktop")
        checked = run("desktop-file-validate", entry)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for line in ("Name=Квелт", "Exec=/usr/bin/qelt-desktop %u", "Icon=ai.qelt.desktop",
                     "MimeType=x-scheme-handler/qelt;", "Type=Application"):
            self.assertIn(line, lines)

    def test_lintian_finds_no_error(self):
        checked = run("lintian", "--allow-root", "--tag-display-limit", "0", self.deb, timeout=600)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout + checked.stderr)

    def test_unpacked_program_starts_to_its_main_window(self):
        home = os.path.join(self.scratch, "home")
        env = dict(os.environ)
        for var, name in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime")):
            env[var] = os.path.join(self.scratch, name) if var != "HOME" else home
            os.makedirs(env[var], mode=0o700, exist_ok=True)
        env.update(GTK_USE_PORTAL="0", WEBKIT_DISABLE_COMPOSITING_MODE="1")
        executable = os.path.join(self.root, "usr/bin/qelt-desktop")
        process = subprocess.Popen([executable], cwd=home, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            def main_window():
                if process.poll() is not None:
                    raise AssertionError(f"the program ended with {process.returncode}: {process.stderr.read()!r}")
                found = run("xdotool", "search", "--onlyvisible", "--pid", str(process.pid), "--name", "^Квелт$")
                return found.stdout.split()

            window = poll(main_window, timeout=60, what="the main window")[0]
            props = run("xprop", "-id", window, "WM_CLASS").stdout
            self.assertIn('"qelt-desktop"', props)
            # The scheme entry that the running program writes names the executable that runs.
            scheme = os.path.join(env["XDG_DATA_HOME"], "applications", "qelt-desktop-url.desktop")
            poll(lambda: os.path.exists(scheme), timeout=30, what="the scheme entry")
            with open(scheme, encoding="utf-8") as f:
                self.assertIn(f"Exec={executable} %u", f.read().splitlines())
        finally:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            process.stderr.close()


if __name__ == "__main__":
    unittest.main()
