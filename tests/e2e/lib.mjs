// Shared parts of the browser specs: the browser (Debian's chromium on PATH), pages in browser mode
// and in desktop mode (with the fake shell of fake-host.ts), and the stand-in's test control.
// run.mjs starts the stand-in and passes its address in QELT_E2E_ORIGIN and the pin of its
// certificate in QELT_E2E_SPKI.
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import assert from "node:assert/strict";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleScript } from "./bundle.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const webRequire = createRequire(resolve(here, "../../web/package.json"));
const { chromium } = webRequire("playwright-core");

export const origin = process.env.QELT_E2E_ORIGIN;
/** Where the pages live in the desktop-origin mode: web/dist on a port of its own, no service. */
export const pagesOrigin = process.env.QELT_E2E_PAGES;
if (!origin)
  throw new Error(
    "run the browser tests through tests/e2e/run.mjs (npm run e2e in web/)",
  );

export function findChromium() {
  if (process.env.QELT_CHROMIUM) return process.env.QELT_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], {
        encoding: "utf8",
      }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error(
    "chromium was not found on PATH (set QELT_CHROMIUM to its path)",
  );
}

const isRoot = process.getuid?.() === 0;

/** Chromium for the tests; `extraArgs` add switches (a fake microphone, say). */
export async function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium refuses to start as root with its sandbox; everyone else keeps it.
    chromiumSandbox: !isRoot,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // Trust exactly the stand-in's certificate (from the development CA), nothing else.
      `--ignore-certificate-errors-spki-list=${process.env.QELT_E2E_SPKI}`,
      ...extraArgs,
    ],
  });
}

const fakeHostSource = await bundleScript(
  resolve(here, "fake-host.ts"),
  undefined,
  "iife",
);

/**
 * A new page in its own context. `desktop` installs the fake shell before any page script.
 * Page errors fail the test that reads `page.errors`.
 */
export async function newPage(
  browser,
  { desktop = false, desktopOrigin = false } = {},
) {
  const context = await browser.newContext({ locale: "ru-RU" });
  if (desktopOrigin) {
    // As in the desktop window: the pages on an origin of their own, the service reached by the
    // host's HTTP service (here Node's, TLS checked against the development CA), never by the page.
    await context.exposeBinding("__qeltE2eFetch", (_source, request) =>
      hostFetch(request),
    );
    await context.addInitScript({
      content: `window.__qeltE2eService = ${JSON.stringify(origin)};`,
    });
  }
  if (desktop || desktopOrigin)
    await context.addInitScript({ content: fakeHostSource });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e));
  return page;
}

/** Opens the harness page that puts the web/core modules on `window.qelt`. */
export async function openHarness(page) {
  await page.goto(origin + "/__standin/files/harness.html");
  await page.waitForFunction(() => document.title === "harness ready");
}

/** One HTTPS request to the stand-in on loopback, TLS checked against the development CA. */
async function loopbackRequest(url, method, headers, body) {
  const { request } = await import("node:https");
  const ca = readFileSync(process.env.QELT_E2E_CA);
  const target = new URL(url);
  return new Promise((resolvePromise, reject) => {
    const req = request(
      {
        host: target.hostname,
        port: target.port,
        path: target.pathname + target.search,
        method,
        ca,
        headers,
        lookup: (_h, o, cb) =>
          o?.all
            ? cb(null, [{ address: "127.0.0.1", family: 4 }])
            : cb(null, "127.0.0.1", 4),
      },
      (res) => {
        const parts = [];
        res.on("data", (d) => parts.push(d));
        res.on("end", () =>
          resolvePromise({ res, data: Buffer.concat(parts) }),
        );
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

/** One request of the fake host's HTTP service in the desktop-origin mode: the whole reply, Base64. */
export async function hostFetch({ url, method, headers, body }) {
  if (new URL(url).origin !== origin)
    return { status: 0, statusText: "not the service", headers: [], body: "" };
  const { res, data } = await loopbackRequest(
    url,
    method,
    headers,
    body ? Buffer.from(body, "base64") : undefined,
  );
  return {
    status: res.statusCode,
    statusText: res.statusMessage,
    headers: Object.entries(res.headers).map(([k, v]) => [
      k,
      Array.isArray(v) ? v.join(", ") : v,
    ]),
    body: data.toString("base64"),
  };
}

/** The stand-in's test control, called from Node (TLS verified against the development CA). */
export const control = {
  async request(method, path, body) {
    const headers = body ? { "Content-Type": "application/json" } : {};
    const { data } = await loopbackRequest(
      origin + path,
      method,
      headers,
      body ? JSON.stringify(body) : undefined,
    );
    const text = data.toString("utf8");
    return text ? JSON.parse(text) : {};
  },
  reset: () => control.request("POST", "/__standin/reset"),
  script: (spec) => control.request("POST", "/__standin/script", spec),
  clearScripts: () => control.request("DELETE", "/__standin/script"),
  log: async () => (await control.request("GET", "/__standin/log")).requests,
};

/** The stand-in's logged requests of `method` to `path` (the exact path, or any path a RegExp matches). */
export const requests = async (method, path) =>
  (await control.log()).filter(
    (r) =>
      r.method === method &&
      (path instanceof RegExp ? path.test(r.path) : r.path === path),
  );

/** Waits up to 10 s for `check` to hold, asking every 50 ms. */
export async function until(what, check) {
  for (let i = 0; i < 200; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail("timed out waiting for " + what);
}

/** Sends the shell command `id` (say "video-series") as a view does. */
export const command = (page, id) =>
  page.evaluate(
    (cmd) =>
      window.dispatchEvent(
        new CustomEvent("qelt:cmd", { detail: { id: cmd } }),
      ),
    id,
  );

/**
 * A page of a freshly seeded, signed-in user on the main screen, with the shell command `cmd`
 * sent once the navigation rail is there (say "video-series"); `page.token` is the user's token.
 * `seed` adds to what the stand-in is seeded with (chats, say).
 */
export async function signedInPage(
  browser,
  cmd,
  viewport = { width: 1280, height: 900 },
  seed = {},
) {
  const user = await control.request("POST", "/__standin/seed", {
    email: "anna@example.org",
    name: "Анна",
    ...seed,
  });
  const page = await newPage(browser);
  await page.setViewportSize(viewport);
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page.getByRole("navigation", { name: "Разделы" }).waitFor();
  if (cmd) await command(page, cmd);
  page.token = user.token;
  return page;
}
