"""A 100 MiB body fetched through the pages' HTTP service (plugin:http, the body streamed into the
page over a channel and decoded there) against curl fetching the same address from the same
stand-in in the same run. Prints both throughputs and their ratio."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
from caps_test import Standin  # noqa: E402
from qelt_host import Program  # noqa: E402

SIZE = 100 << 20

PAGE = """
const h = window.__qeltHost;
const start = performance.now();
const { rid } = await h.invoke("plugin:http|fetch", { method: "GET", url: %r, headers: [], body: null, maxRedirections: 0 });
const head = await h.invoke("plugin:http|fetch_send", { rid });
let bytes = 0, pieces = 0;
const channel = new h.Channel();
const ended = new Promise((resolve) => {
  channel.onmessage = (m) => {
    if (m.data) { bytes += atob(m.data).length; pieces++; }
    if (m.end) resolve();
  };
});
await h.invoke("plugin:http|fetch_read_body", { rid, onChunk: "__CHANNEL__:" + channel.id });
await ended;
return { status: head.status, bytes, pieces, ms: performance.now() - start };
"""


def main():
    with tempfile.TemporaryDirectory(prefix="qelt-bench-") as files:
        with open(os.path.join(files, "big.bin"), "wb") as f:
            f.write(os.urandom(SIZE))
        standin = Standin(test_files=files)
        try:
            url = f"{standin.origin}/__standin/files/big.bin"
            app = Program(env={"QELT_CA_FILE": standin.ca_file, "QELT_SERVICE_ORIGIN": standin.origin})
            try:
                app.wait_loaded()
                page = app.eval("main", PAGE % url, timeout=600)
            finally:
                app.close()
            out = subprocess.check_output(
                ["curl", "-sS", "-o", "/dev/null", "--cacert", standin.ca_file,
                 "--resolve", f"app.localhost:{standin.port}:127.0.0.1", "-w", "%{time_total} %{size_download}", url],
                text=True,
            )
        finally:
            standin.close()
    curl_s, curl_bytes = float(out.split()[0]), int(out.split()[1])
    if page["status"] != 200 or page["bytes"] != SIZE or curl_bytes != SIZE:
        raise SystemExit(f"incomplete transfer: page {page}, curl {curl_bytes} bytes")
    page_rate = SIZE / (page["ms"] / 1000) / (1 << 20)
    curl_rate = SIZE / curl_s / (1 << 20)
    print(f"plugin:http into the page  {page_rate:8.1f} MiB/s   ({page['ms'] / 1000:.2f} s, {page['pieces']} pieces)")
    print(f"curl                       {curl_rate:8.1f} MiB/s   ({curl_s:.2f} s)")
    print(f"ratio page/curl            {page_rate / curl_rate:8.3f}")


if __name__ == "__main__":
    main()
