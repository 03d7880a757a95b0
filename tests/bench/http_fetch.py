"""The pages' HTTP service (plugin:http) in the real program, against plain baselines measured in the
same run, in alternating rounds. The page calls the program's own nativeFetch (the built chunk of
web/core/host/http.ts) and reads the Response it gives:
- a 100 MiB body (read from its one-time page-scheme address as bytes) against the fastest
  raw way WebKitGTK offers to move bytes into a page: a custom-scheme fetch of an in-memory stream
  (raw_view), and against curl fetching the same address from the same stand-in (goal: at least
  0.8 of the custom-scheme fetch);
- a 1 KiB JSON GET, p50 of one call, against the page's own fetch() to the same stand-in in
  Chromium (goal: at most 1.5 times).
WebKit coarsens performance.now() to about a millisecond, so the program's small GETs are timed in
batches of ten and the samples are per call."""

import base64
import glob
import hashlib
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "host"))
from caps_test import Standin  # noqa: E402
from qelt_host import Program  # noqa: E402
from raw_page import run_raw_view  # noqa: E402

SIZE = 100 << 20
ROUNDS = 3
SMALL_BATCHES, SMALL_BATCH = 40, 10

# The program's nativeFetch, from its built chunk, as the service client calls it.
HTTP_GET = """
const { nativeFetch } = await import(%r);
async function get(url, decode) {
  const reply = await nativeFetch(url, { method: "GET", headers: {}, body: null });
  if (decode) {
    await reply.json();
    return { status: reply.status };
  }
  const reader = reply.body.getReader();
  let bytes = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    bytes += value.length;
  }
  return { status: reply.status, bytes };
}
"""

BIG = """
const start = performance.now();
const got = await get(%r, false);
return { ...got, ms: performance.now() - start };
"""

SMALL = """
const url = %r, batches = %d, batch = %d;
for (let i = 0; i < 20; i++) await get(url, true);
const samples = [];
for (let b = 0; b < batches; b++) {
  const t = performance.now();
  for (let i = 0; i < batch; i++) await get(url, true);
  samples.push((performance.now() - t) / batch);
}
return samples;
"""

RAW_BIG = """
const start = performance.now();
const reader = (await fetch("raw://bench/bytes/%d")).body.getReader();
let bytes = 0;
for (;;) {
  const { done, value } = await reader.read();
  if (done) break;
  bytes += value.length;
}
return { bytes, ms: performance.now() - start };
"""


def spki_pin(cert_file):
    """The base64 SHA-256 of the certificate's public key, as Chromium's pin list takes it."""
    der = subprocess.run(["openssl", "x509", "-in", cert_file, "-pubkey", "-noout"], capture_output=True,
                         check=True).stdout
    key = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=der, capture_output=True,
                         check=True).stdout
    return base64.b64encode(hashlib.sha256(key).digest()).decode()


def curl_seconds(standin, url):
    out = subprocess.check_output(
        ["curl", "-sS", "-o", "/dev/null", "--cacert", standin.ca_file,
         "--resolve", f"app.localhost:{standin.port}:127.0.0.1", "-w", "%{time_total} %{size_download}", url],
        text=True,
    )
    seconds, size = out.split()
    if int(size) != SIZE:
        raise SystemExit(f"curl got {size} bytes")
    return float(seconds)


def http_chunk():
    """The page address of the built web/core/host/http.ts."""
    dist = os.path.join(HERE, "..", "..", "web", "dist", "assets")
    found = glob.glob(os.path.join(dist, "http-*.js"))
    if len(found) != 1:
        raise SystemExit(f"expected one built http chunk in {dist}, found {found}")
    return "qelt-app://localhost/assets/" + os.path.basename(found[0])


def main():
    head = HTTP_GET % http_chunk()
    with tempfile.TemporaryDirectory(prefix="qelt-bench-") as files:
        with open(os.path.join(files, "big.bin"), "wb") as f:
            f.write(os.urandom(SIZE))
        with open(os.path.join(files, "small.json"), "w") as f:
            json.dump({"items": [{"id": i, "name": f"item {i:04d}"} for i in range(31)]}, f)  # 1 KiB
        standin = Standin(test_files=files)
        page_ms, raw_ms, curl_s = [], [], []
        try:
            big_url = f"{standin.origin}/__standin/files/big.bin"
            small_url = f"{standin.origin}/__standin/files/small.json"
            app = Program(env={"QELT_CA_FILE": standin.ca_file, "QELT_SERVICE_ORIGIN": standin.origin})
            try:
                app.wait_loaded()
                for _ in range(ROUNDS):
                    raw = run_raw_view(RAW_BIG % SIZE)
                    page = app.eval("main", head + BIG % big_url, timeout=600)
                    if page["status"] != 200 or page["bytes"] != SIZE or raw["bytes"] != SIZE:
                        raise SystemExit(f"incomplete transfer: page {page}, raw {raw}")
                    raw_ms.append(raw["ms"])
                    page_ms.append(page["ms"])
                    curl_s.append(curl_seconds(standin, big_url))
                small_page = app.eval("main", head + SMALL % (small_url, SMALL_BATCHES, SMALL_BATCH),
                                      timeout=300)
            finally:
                app.close()
            small_chromium = json.loads(subprocess.check_output(
                ["node", os.path.join(HERE, "lib", "chromium_get.mjs"), small_url,
                 str(SMALL_BATCHES * SMALL_BATCH), spki_pin(os.path.join(standin.ca_dir, "server.pem"))],
                text=True, timeout=300))
        finally:
            standin.close()
    rate = lambda seconds: SIZE / seconds / (1 << 20)
    page_rate, raw_rate = rate(statistics.median(page_ms) / 1000), rate(statistics.median(raw_ms) / 1000)
    curl_rate = rate(statistics.median(curl_s))
    print(f"100 MiB body, medians of {ROUNDS} alternating rounds")
    print(f"plugin:http into the page       {page_rate:8.1f} MiB/s")
    print(f"custom-scheme fetch (raw_view)  {raw_rate:8.1f} MiB/s")
    print(f"curl                            {curl_rate:8.1f} MiB/s")
    print(f"ratio page/custom scheme        {page_rate / raw_rate:8.2f} (goal >= 0.8)   page/curl {page_rate / curl_rate:.2f}")
    small_p50, chromium_p50 = statistics.median(small_page), statistics.median(small_chromium)
    print("1 KiB JSON GET, p50 of one call")
    print(f"plugin:http in the program      {small_p50:8.3f} ms")
    print(f"fetch() in Chromium             {chromium_p50:8.3f} ms")
    print(f"ratio program/Chromium          {small_p50 / chromium_p50:8.2f} (goal <= 1.5)")


if __name__ == "__main__":
    main()
