"""Runs a function body in raw_view (tests/bench/raw_view.cpp), the plain WebKitGTK view that the
bridge and HTTP benchmarks measure against, and returns the JSON of its value."""

import json
import os
import subprocess
import tempfile


def run_raw_view(script, timeout=600):
    binary = os.path.join(os.path.dirname(os.environ["QELT_BINARY"]), "..", "..", "tests", "bench", "raw_view")
    with tempfile.NamedTemporaryFile("w", suffix=".js", prefix="qelt-bench-") as f:
        f.write(script)
        f.flush()
        return json.loads(subprocess.check_output([binary, f.name], timeout=timeout, text=True))
