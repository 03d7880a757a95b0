"""The agent's "read" of a page of 5,000 usable elements in WebKitGTK, per call, against a bare
querySelectorAll of the same selector plus the body's innerText on the same page in the same run.

Three figures: the page script's read timed inside the page (the script evaluated exactly as the
host wraps it), the same read the whole way through `agent_browser_call` from the main page
(bridge, dispatcher, page call, answer), and the baseline timed inside the page. WebKit coarsens
performance.now() to about a millisecond, so each figure is the mean of a batch of calls.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
from agent_site import Agent, FixtureSite  # noqa: E402
from qelt_host import Program  # noqa: E402

ELEMENTS = 5000
CALLS = 20
SELECTOR = ("a[href],button,input:not([type=hidden]),textarea,select,summary,[role=button],[role=link],"
            "[role=checkbox],[role=radio],[role=tab],[role=menuitem],[role=option],[role=switch],"
            "[role=combobox],[role=textbox],[contenteditable=''],[contenteditable=true],[onclick]")

with open(os.path.join(HERE, "..", "..", "src", "browser", "page_script.js"), encoding="utf-8") as f:
    PAGE_SCRIPT = f.read().removesuffix("\n")

IN_PAGE = """
const run = () => %s;
run();
const start = performance.now();
let size = 0;
for (let i = 0; i < %d; i++) size += run().length;
return { ms: (performance.now() - start) / %d, size };
"""

THROUGH_COMMAND = """
const call = () => window.__qeltHost.invoke("agent_browser_call", { op: "read", args: {} });
await call();
const start = performance.now();
for (let i = 0; i < %d; i++) await call();
return (performance.now() - start) / %d;
"""


def main():
    site = FixtureSite()
    try:
        with Program() as app:
            app.wait_loaded()
            agent = Agent(app)
            agent.show_panel(1200, 800)
            tab = agent.open(site.url(f"/many?n={ELEMENTS}"))
            read_call = "(%s)(%s,%s,%s)" % (PAGE_SCRIPT, json.dumps("read"), "{}", json.dumps("data-v1bench"))
            read = app.eval(tab, IN_PAGE % (read_call, CALLS, CALLS), timeout=300)
            bare = ("(() => { const found = document.querySelectorAll(%s);"
                    " return String(found.length) + document.body.innerText; })()" % json.dumps(SELECTOR))
            base = app.eval(tab, IN_PAGE % (bare, CALLS, CALLS), timeout=300)
            whole = app.eval("main", THROUGH_COMMAND % (CALLS, CALLS), timeout=300)
            count = agent.page("read")["count"]
    finally:
        site.close()
    print(f"read of a page of {ELEMENTS} elements ({count} listed), mean of {CALLS} calls")
    print(f"  querySelectorAll + innerText (baseline)  {base['ms']:8.2f} ms")
    print(f"  page script read, in the page            {read['ms']:8.2f} ms   {read['ms'] / base['ms']:5.2f}x baseline")
    print(f"  agent_browser_call read, whole road      {whole:8.2f} ms   {whole / base['ms']:5.2f}x baseline")


if __name__ == "__main__":
    main()
