"""The web views trust the development CA of QELT_CA_FILE for the service hosts, and nothing
without it: TLS verification stays on."""

import os
import re
import subprocess
import sys
import shutil
import tempfile
import unittest

from qelt_host import HERE, Program

REPO = os.path.abspath(os.path.join(HERE, "..", ".."))

# A cross-origin request without CORS: it resolves (opaquely) only when the TLS connection is trusted.
REACH = """
try {
  await fetch(%r, { mode: "no-cors", cache: "no-store" });
  return "reached";
} catch (e) {
  return "failed";
}
"""


class Tls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ca_dir = tempfile.mkdtemp(prefix="qelt-tls-ca-")
        subprocess.check_call(
            ["bash", os.path.join(REPO, "scripts", "dev-ca.sh")],
            env={**os.environ, "QELT_DEV_CA_DIR": cls.ca_dir},
            stdout=subprocess.DEVNULL,
        )
        cls.standin = subprocess.Popen(
            ["node", os.path.join(REPO, "tools", "standin", "server.mjs"), "--port", "0",
             "--cert", os.path.join(cls.ca_dir, "server.pem"), "--key", os.path.join(cls.ca_dir, "server.key")],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        line = cls.standin.stdout.readline().decode()
        match = re.search(r"listening (\d+)", line)
        if not match:
            cls.standin.kill()
            raise RuntimeError(f"the stand-in did not start: {line!r}")
        cls.origin = f"https://app.localhost:{match.group(1)}"

    @classmethod
    def tearDownClass(cls):
        cls.standin.kill()
        cls.standin.wait()
        cls.standin.stdout.close()
        shutil.rmtree(cls.ca_dir, ignore_errors=True)

    def reach(self, env):
        with Program(env=env) as app:
            app.wait_loaded()
            url = self.origin + "/api/health"
            # The certificate is fetched at start; give that a moment before giving up.
            for _ in range(30):
                if app.eval("main", REACH % url) == "reached":
                    return "reached"
                app.eval("main", "await new Promise((r) => setTimeout(r, 100)); return null")
            return "failed"

    def test_the_service_is_reached_with_the_ca(self):
        env = {"QELT_CA_FILE": os.path.join(self.ca_dir, "ca.pem"), "QELT_SERVICE_ORIGIN": self.origin}
        self.assertEqual(self.reach(env), "reached")

    def test_not_without_it(self):
        self.assertEqual(self.reach({"QELT_CA_FILE": "", "QELT_SERVICE_ORIGIN": self.origin}), "failed")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
