"""Bridge round trips from a page in WebKitGTK against a raw script-message echo of the same engine,
measured in the same run (raw_view: a plain view whose handler takes the message's text and
answers, with nothing else in the way).

Two directions, at 0 B, 1 KiB, 64 KiB and 1 MiB:
- argument: `invoke` with a text of that size as its argument, against a raw message of that size
  answered with "{}". The command is a name the dispatcher does not know: it is answered at once
  ("Command ... not found") after the whole way through the bridge, the sender check and the
  dispatcher, so it costs what a no-op command costs.
- answer: the pages' store hands back a value of that size it was given before
  (plugin:store|get), against a raw message answered with a text of that size.

The page measures with performance.now(), whose resolution WebKit coarsens to about a millisecond,
so short calls are timed in batches and the percentiles are of the per-call time of a batch. Both
the program and the raw view run at once, and they take turns batch by batch (the first of each
pair changing every pair), so that both see the same machine: a neighbour's load comes and goes
within seconds and would otherwise fall on one side only. That is one run; there are ROUNDS runs,
each with fresh processes. Prints p50 and p99 of both over all runs' samples, and the ratio of
the p50s: the median over the runs of each run's ratio (goal: at most 1.2), and each run's.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "host"))
from qelt_host import Program  # noqa: E402
from raw_page import RawView  # noqa: E402

ROUNDS = 7
SIZES = [0, 1 << 10, 64 << 10, 1 << 20]
# Batches and calls per batch for each size: each batch lasts 25 ms or more, so that the
# millisecond clock moves in steps of a few per cent of a call at most.
PLAN = {0: (40, 200), 1 << 10: (40, 200), 64 << 10: (40, 30), 1 << 20: (20, 6)}

# Sets the side's calls up (`setup` gives `call(direction, payload)`, which gives one call).
SETUP = "window.__benchCall = await (%s)(); return true;"
# Makes the call of one direction and size, and warms it up.
PREPARE = """
window.__benchOnce = await window.__benchCall(%s, "x".repeat(%d));
for (let i = 0; i < 10; i++) await window.__benchOnce();
return true;
"""
# Times one batch of calls; gives the time of one call.
BATCH = """
const once = window.__benchOnce, t = performance.now();
for (let i = 0; i < %d; i++) await once();
return (performance.now() - t) / %d;
"""

# Both sides' calls have the same shape, so that the harness adds the same to each: an argument
# call whose promise is caught, an answer call that awaits its value and checks its length.
RAW = """async () => {
  const port = window.webkit.messageHandlers.echo;
  return async (direction, payload) => {
    if (direction === "argument") {
      const text = "!" + payload;
      return () => port.postMessage(text).catch(() => {});
    }
    const text = "?" + payload.length;
    return async () => {
      const value = await port.postMessage(text);
      if (value.length !== payload.length) throw new Error("the echo gave back another value");
    };
  };
}"""

BRIDGE = """async () => {
  const h = window.__qeltHost;
  const { rid } = await h.invoke("plugin:store|load", { file: "bench-bridge.json", defaults: {}, autoSaveMs: 60000 });
  return async (direction, payload) => {
    if (direction === "argument") {
      const args = { data: payload };
      return () => h.invoke("bench_noop", args).catch(() => {});
    }
    await h.invoke("plugin:store|set", { rid, key: "v", value: payload });
    const args = { rid, key: "v" };
    return async () => {
      const [value] = await h.invoke("plugin:store|get", args);
      if (value.length !== payload.length) throw new Error("the store gave back another value");
    };
  };
}"""


def measure_round():
    """One run: both sides up at once, taking turns batch by batch. Gives {side: {(direction, n): samples}}."""
    with RawView() as raw, Program() as app:
        app.wait_loaded()
        sides = {"raw": raw.eval, "bridge": lambda script: app.eval("main", script, timeout=600)}
        sides["raw"](SETUP % RAW)
        sides["bridge"](SETUP % BRIDGE)
        samples = {"raw": {}, "bridge": {}}
        for direction in ("argument", "answer"):
            for n in SIZES:
                batches, batch = PLAN[n]
                for run in sides.values():
                    run(PREPARE % (json.dumps(direction), n))
                for b in range(batches):
                    for side in ("raw", "bridge") if b % 2 == 0 else ("bridge", "raw"):
                        samples[side].setdefault((direction, n), []).append(sides[side](BATCH % (batch, batch)))
        return samples


def pct(samples, q):
    s = sorted(samples)
    return s[min(len(s) - 1, int(q * len(s)))]


def size_name(n):
    return f"{n >> 20} MiB" if n >= 1 << 20 else f"{n >> 10} KiB" if n >= 1 << 10 else f"{n} B"


def main():
    pooled = {"bridge": {}, "raw": {}}
    ratios = {}
    for _ in range(ROUNDS):
        results = measure_round()
        for key in results["raw"]:
            b, r = results["bridge"][key], results["raw"][key]
            pooled["bridge"].setdefault(key, []).extend(b)
            pooled["raw"].setdefault(key, []).extend(r)
            ratios.setdefault(key, []).append(pct(b, 0.5) / max(pct(r, 0.5), 1e-6))
    print(f"{'':<22} {'bridge p50':>11} {'p99':>8}   {'raw p50':>8} {'p99':>8}   "
          f"ratio: median of {ROUNDS} runs (goal <= 1.2), each run")
    for direction in ("argument", "answer"):
        for n in SIZES:
            b, r = pooled["bridge"][(direction, n)], pooled["raw"][(direction, n)]
            each = sorted(ratios[(direction, n)])
            print(f"{direction + ', ' + size_name(n):<22} {pct(b, 0.5):8.3f} ms {pct(b, 0.99):8.3f}   "
                  f"{pct(r, 0.5):8.3f} {pct(r, 0.99):8.3f}   {each[len(each) // 2]:6.2f}   "
                  + " ".join(f"{x:.2f}" for x in ratios[(direction, n)]))


if __name__ == "__main__":
    main()
