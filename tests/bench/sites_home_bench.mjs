// The sites home's list with 300 sites, from the chat list and the service's site records to the
// laid-out rows (joined by chat id, each with its state, host and change date), against the same
// rows as plain elements with the same texts in the same page: median of several fresh mounts,
// best of three alternated rounds, and their ratio. Runs in Chromium with the TypeScript sources
// served by Vite and the program's style sheets loaded.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const SITES = 300;
const RUNS = 15;

async function measure([count, runs]) {
  const { createElement, createRoot, flushSync, SiteList, joinSites } = await import("/bench-entry.js");
  const now = Date.now();
  const chats = Array.from({ length: count }, (_, i) => ({
    id: "c" + i,
    title: `Кофейня «Зерно» ${i}`,
    kind: "site",
    model_id: "",
    pinned: 0,
    private: 0,
    updated_at: now - i * 3_600_000,
  }));
  const statuses = ["live", "cert", "dns", "error"];
  const sites = chats
    .filter((_, i) => i % 3 !== 2)
    .map((c, i) => ({
      id: "s" + i,
      chatId: c.id,
      name: "zerno" + i,
      status: i % 7 === 0 ? "off" : "live",
      url: `https://zerno${i}.site.localhost`,
      hosts: [{ kind: "free", host: `zerno${i}.site.localhost`, url: "", status: statuses[i % 4] }],
    }));
  const noop = () => {};
  const list = () => createElement(SiteList, { rows: joinSites(chats, sites), onOpen: noop });
  const plain = () =>
    createElement(
      "ul",
      null,
      chats.map((c, i) =>
        createElement(
          "li",
          { key: c.id },
          createElement("b", null, c.title),
          createElement("small", null, `zerno${i}.site.localhost · изменён 5 марта`),
          createElement("span", null, "Опубликован"),
          createElement("button", null, "Открыть"),
        ),
      ),
    );
  const time = (element) => {
    const times = [];
    for (let i = 0; i < runs + 3; i++) {
      const host = document.createElement("div");
      host.style.cssText = "height:691px;width:760px;overflow:auto";
      document.body.append(host);
      const root = createRoot(host);
      const t0 = performance.now();
      flushSync(() => root.render(element()));
      void host.offsetHeight;
      const t = performance.now() - t0;
      root.unmount();
      host.remove();
      if (i >= 3) times.push(t);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };
  const listMs = [];
  const plainMs = [];
  for (let round = 0; round < 3; round++) {
    listMs.push(time(list));
    plainMs.push(time(plain));
  }
  return { list: Math.min(...listMs), plain: Math.min(...plainMs) };
}

const r = await runInPage({
  web,
  measure,
  args: [SITES, RUNS],
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/sites/sites.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { flushSync } from "react-dom";',
    'export { SiteList } from "/sites/home/SitesHome.tsx";',
    'export { joinSites } from "/sites/home/home.ts";',
  ],
});
if (!r) {
  console.log("sites_home_bench: skipped, no chromium on PATH");
} else {
  console.log(`sites home list, ${SITES} sites joined by chat id to the laid-out rows`);
  console.log(`  site list             ${r.list.toFixed(2)} ms (best of 3 rounds, each the median of ${RUNS} fresh mounts)`);
  console.log(`  plain <li> rows       ${r.plain.toFixed(2)} ms`);
  console.log(`  ratio list / plain    ${(r.list / r.plain).toFixed(2)}`);
}
