"""Idle memory: the program's process tree (the host and its WebKit processes) against Debian's
WebKitGTK MiniBrowser showing the same built index.html from disk, 10 s after the page's load, in
alternating runs of the same session. Sums PSS (shared pages split between the processes that map
them) and private memory from each process's smaps_rollup; prints the medians and their ratios
(goal: tree PSS at most 1.1 times MiniBrowser's).
"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "host"))
from qelt_host import Program  # noqa: E402
from startup_bench import children, minibrowser_page, minibrowser_run  # noqa: E402

RUNS = int(os.environ.get("QELT_BENCH_RUNS", "3"))
SETTLE_S = 10


def tree_memory(pid):
    """PSS, private and private written (dirty) memory in KiB, summed over the process and all its
    descendants. The dirty part is the tree's own: PSS and the clean private pages move with the
    other programs of the machine that map the same libraries."""
    pss = private = dirty = 0
    for p in [pid, *children(pid)]:
        try:
            with open(f"/proc/{p}/smaps_rollup", encoding="utf-8") as f:
                for line in f:
                    name, _, rest = line.partition(":")
                    if name not in ("Pss", "Private_Clean", "Private_Dirty"):
                        continue
                    kib = int(rest.split()[0])
                    if name == "Pss":
                        pss += kib
                    else:
                        private += kib
                        dirty += kib if name == "Private_Dirty" else 0
        except (FileNotFoundError, ProcessLookupError):
            pass
    return pss, private, dirty


def host_run():
    app = Program()
    try:
        app.wait_loaded()
        app.wait_for(lambda: app.eval("main", "return document.readyState === 'complete'"), what="load")
        return settled_memory(app.process)
    finally:
        app.close()


def settled_memory(process):
    time.sleep(SETTLE_S)
    return tree_memory(process.pid)


def main():
    host, browser = [], []
    with minibrowser_page() as (url, received):
        for _ in range(RUNS):
            host.append(host_run())
            browser.append(minibrowser_run(url, received, then=settled_memory))
    mib = lambda kib: kib / 1024
    hp, hv = statistics.median(m[0] for m in host), statistics.median(m[1] for m in host)
    bp, bv = statistics.median(m[0] for m in browser), statistics.median(m[1] for m in browser)
    print(f"idle memory {SETTLE_S} s after load, medians of {RUNS} alternating runs")
    print(f"qelt-desktop tree   PSS {mib(hp):7.1f} MiB   private {mib(hv):7.1f} MiB")
    print(f"MiniBrowser tree    PSS {mib(bp):7.1f} MiB   private {mib(bv):7.1f} MiB")
    print(f"ratio PSS {hp / bp:.2f} (goal <= 1.1)   private {hv / bv:.2f}")


if __name__ == "__main__":
    main()
