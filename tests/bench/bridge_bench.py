"""Bridge round trips from a page in WebKitGTK: invokes per second and p50/p99 latency for a
command that answers at once, and for one with a 1 MiB JSON argument. Runs the real program
through the test hooks (tests/host/qelt_host.py); the page measures with performance.now(),
whose resolution WebKit coarsens to about a millisecond, so short calls are timed in batches and
the percentiles are of the per-call time of a batch.

The command is a name the dispatcher does not know: it is answered at once ("Command ... not
found") after the whole way through the bridge, the sender check and the dispatcher, so it costs
what a no-op command costs.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from qelt_host import Program  # noqa: E402

MEASURE = """
const batches = %d, batch = %d;
const args = %s;
const samples = [];
for (let i = 0; i < 20; i++) await window.__qeltHost.invoke("bench_noop", args).catch(() => {});
const start = performance.now();
for (let b = 0; b < batches; b++) {
  const t = performance.now();
  for (let i = 0; i < batch; i++) await window.__qeltHost.invoke("bench_noop", args).catch(() => {});
  samples.push((performance.now() - t) / batch);
}
return { total: performance.now() - start, calls: batches * batch, samples };
"""


def report(name, result, batch):
    samples = sorted(result["samples"])
    n = len(samples)
    p = lambda q: samples[min(n - 1, int(q * n))]
    rate = result["calls"] / (result["total"] / 1000)
    print(f"{name:<28} {rate:9.0f} calls/s   p50 {p(0.5):7.3f} ms   p99 {p(0.99):7.3f} ms   (per call, batches of {batch})")


def main():
    with Program() as app:
        app.wait_loaded()
        report("invoke, no-op", app.eval("main", MEASURE % (200, 20, "{}"), timeout=120), 20)
        big = '{ data: "x".repeat(1 << 20) }'
        report("invoke, 1 MiB JSON argument", app.eval("main", MEASURE % (100, 1, big), timeout=300), 1)


if __name__ == "__main__":
    main()
