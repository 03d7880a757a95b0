"""Runs function bodies in raw_view (tests/bench/raw_view.cpp), the plain WebKitGTK view that the
bridge and HTTP benchmarks measure against, and returns the JSON of their values."""

import base64
import json
import os
import subprocess

from qelt_host import end_process  # the callers put tests/host on the path


class RawView:
    """One raw_view kept running, so that many scripts share its page."""

    def __init__(self):
        binary = os.path.join(os.path.dirname(os.environ["QELT_BINARY"]), "..", "..", "tests", "bench", "raw_view")
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if line.strip() != "ready":
            self.close()
            raise RuntimeError(f"raw_view did not load its page: {line!r}")

    def eval(self, script):
        self.process.stdin.write(base64.b64encode(script.encode()).decode() + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        status, _, rest = line.rstrip("\n").partition(" ")
        if status != "ok":
            raise RuntimeError(f"raw_view script failed: {rest or 'no answer'}")
        return json.loads(rest)

    def close(self):
        if self.process.poll() is None:
            end_process(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_raw_view(script):
    with RawView() as view:
        return view.eval(script)
