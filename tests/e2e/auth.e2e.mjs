// Sign-in, the offline banner and the error boundary in a real browser. This spec runs its own
// stand-in (test mode, on a port of its own) serving tests/e2e/auth-harness.tsx, because it stops and
// restarts the service to cut the connection.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ensureDevCa, spawnStandin } from "../../tools/standin/spawn.mjs";
import { bundleScript } from "./bundle.mjs";
import { launchBrowser, newPage } from "./lib.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const STALE = "Ссылка входа устарела или открыта не из этого окна - нажмите «Войти через…» ещё раз";

let browser;
let files;
let standin;
let port;
let base;
let caDir;

async function bundleHarness(outDir) {
  await bundleScript(resolve(here, "auth-harness.tsx"), join(outDir, "auth-harness.js"));
  copyFileSync(resolve(here, "auth-harness.html"), join(outDir, "auth-harness.html"));
}

async function startService(atPort = 0) {
  standin = await spawnStandin(["--port", String(atPort), "--test", "--test-files", files], {
    env: { ...process.env, QELT_DEV_CA_DIR: caDir },
  });
  port = standin.port;
  base = `https://app.localhost:${port}`;
}

before(async () => {
  caDir = ensureDevCa();
  files = mkdtempSync(join(tmpdir(), "qelt-e2e-auth-"));
  await bundleHarness(files);
  await startService();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await standin?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function openPage({ desktop = false } = {}) {
  const page = await newPage(browser, { desktop });
  await page.goto(base + "/__standin/files/auth-harness.html");
  await page.waitForFunction(() => document.title === "auth harness ready");
  return page;
}

// The control routes of this spec's own stand-in, called from the page (same origin, not logged).
const control = (page, method, path) =>
  page.evaluate(async ([m, p]) => (await fetch(p, { method: m })).json(), [method, path]);

async function signInByCode(page, email) {
  await page.getByPlaceholder("Почта").fill(email);
  await page.getByRole("button", { name: "Прислать код" }).click();
  const code = page.getByPlaceholder("Код из письма");
  await code.waitFor();
  // The stand-in in test mode offers the code in advance; the field is filled with it.
  await page.waitForFunction(
    () => document.querySelector('[placeholder="Код из письма"]')?.value.length === 6,
  );
  await page.getByRole("button", { name: "Войти" }).click();
  await page.waitForFunction(() => window.qeltAuth.signedIn === 1);
}

const authRequests = (log) => log.filter((r) => r.path.startsWith("/api/auth/"));

test("code sign-in in a browser: code, verify, token for the session cookie, nothing in page storage", async () => {
  const page = await openPage();
  await control(page, "DELETE", "/__standin/log");
  await signInByCode(page, "anna@example.com");

  const { requests } = await control(page, "GET", "/__standin/log");
  const sent = authRequests(requests);
  assert.deepEqual(
    sent.map((r) => `${r.method} ${r.path}`),
    ["POST /api/auth/code", "POST /api/auth/verify", "GET /api/auth/token"],
  );
  // The browser hides the cookie from the page and sends it itself.
  assert.equal(sent[2].headers.authorization, undefined);
  assert.match(sent[2].headers.cookie ?? "", /(^|; )qelt_s=/);
  assert.equal(await page.evaluate(() => window.qeltAuth.api.hasToken()), true);
  assert.equal(await page.evaluate(() => localStorage.length), 0);

  // A new page of the same browser gets its token back from the cookie.
  await page.reload();
  await page.waitForFunction(() => document.title === "auth harness ready");
  const token = await page.evaluate(() => window.qeltAuth.auth.restoreSession());
  assert.match(token ?? "", /^t_/);
  assert.deepEqual(page.errors, []);
});

test("code sign-in in the desktop shell stores the token with token_set", async () => {
  const page = await openPage({ desktop: true });
  await control(page, "DELETE", "/__standin/log");
  await signInByCode(page, "boris@example.com");

  const { requests } = await control(page, "GET", "/__standin/log");
  assert.deepEqual(
    authRequests(requests).map((r) => `${r.method} ${r.path}`),
    ["POST /api/auth/code", "POST /api/auth/verify", "GET /api/auth/token"],
  );
  const stored = await page.evaluate(() => window.__fakeHost.callsOf("token_set").map((a) => a.token));
  assert.equal(stored.length, 1);
  assert.match(stored[0], /^t_/);
  assert.equal(await page.evaluate(() => localStorage.length), 0);
});

test("outside-provider sign-in: a foreign or cancelled link fails, the service's link signs in", async () => {
  const page = await openPage({ desktop: true });
  await page.getByRole("button", { name: "Яндекс ID" }).click();
  await page.getByText("Вход открылся в браузере.", { exact: false }).waitFor();
  const opened = await page.evaluate(() => window.__fakeHost.calls.map((c) => c.args?.url).filter(Boolean));
  const start = opened.find((u) => u.includes("/api/auth/oauth/yandex/start?app=desktop&app_state="));
  assert.ok(start, `the provider's start page was opened: ${opened}`);
  const state = new URL(start).searchParams.get("app_state");
  const pending = () => page.evaluate(() => localStorage.getItem("qelt_oauth_state"));
  const stored = await pending();
  assert.equal(JSON.parse(stored).state, state);

  const fire = (url) => page.evaluate((u) => window.__fakeHost.fire("auth-callback", u), url);
  await fire("qelt://auth?state=" + "0".repeat(48) + "&code=x");
  await page.getByText(STALE).waitFor();
  assert.equal(await pending(), stored);

  await fire(`qelt://auth?state=${state}&error=cancel`);
  await page.getByText("Вход отменён").waitFor();
  assert.equal(await pending(), null);

  // Again, through to the end: the stand-in's provider page hands back the deep link.
  await page.getByRole("button", { name: "VK ID" }).click();
  await page.getByText("Вход открылся в браузере.", { exact: false }).waitFor();
  const vkStart = await page.evaluate(() =>
    window.__fakeHost.calls.map((c) => c.args?.url).findLast((u) => u?.includes("/oauth/vk/start")),
  );
  const html = await page.evaluate(async (u) => (await fetch(u)).text(), vkStart);
  const link = /href="([^"]+)"/.exec(html)[1].replace(/&amp;/g, "&");
  await fire(link);
  await page.waitForFunction(() => window.qeltAuth.signedIn === 1);
  const takes = await page.evaluate(() => window.__fakeHost.callsOf("auth_callback_take").length);
  // One on mount, one for each link that arrived as the event.
  assert.equal(takes, 4);
});

test("another user signing in clears the earlier user's cached chats and drafts and keeps the theme", async () => {
  const page = await openPage();
  await signInByCode(page, "vera@example.com");
  const result = await page.evaluate(async () => {
    const { api, auth, state } = window.qeltAuth;
    // Vera's chats: one plain, one private. Each answer stream is read to its end.
    for (const [text, priv] of [
      ["Первый чат Веры", false],
      ["Тайный чат Веры", true],
    ]) {
      const r = await api.apiRaw("/api/chat", { json: { text, model: "auto", private: priv } });
      await r.text();
    }
    state.setAppState({ authed: true });
    await state.refreshMe();
    await state.refreshChats();
    const cachedTitles = JSON.parse(localStorage.getItem("c_chats")).map((c) => c.title);
    localStorage.setItem("theme", "dark");
    localStorage.setItem("qelt_drafts_new", "{}");

    // Gleb signs in (in this window or another one sharing the storage).
    const code = await auth.sendCode("gleb@example.com");
    await auth.verifyCode("gleb@example.com", code);
    await state.refreshMe();
    return {
      cachedTitles,
      me: JSON.parse(localStorage.getItem("c_me")).user.email,
      chats: state.getAppState().chats.length,
      cachedChats: localStorage.getItem("c_chats"),
      drafts: localStorage.getItem("qelt_drafts_new"),
      theme: localStorage.getItem("theme"),
    };
  });
  assert.deepEqual(result.cachedTitles, ["Первый чат Веры"]);
  assert.equal(result.me, "gleb@example.com");
  assert.equal(result.chats, 0);
  // The list is fetched again in the background: whatever is cached by now is Gleb's, not Vera's.
  assert.ok(!(result.cachedChats ?? "").includes("Веры"), result.cachedChats);
  assert.equal(result.drafts, null);
  assert.equal(result.theme, "dark");
});

test("a crashed screen shows its panel, the window goes on, and the report goes to log_line", async () => {
  const page = await openPage({ desktop: true });
  await page.getByRole("button", { name: "Сломать экран" }).click();
  const panel = page.getByRole("alert");
  await panel.getByText("Что-то пошло не так").waitFor();
  await page.getByRole("button", { name: "Счётчик 0" }).click();
  await page.getByRole("button", { name: "Счётчик 1" }).waitFor();

  await page.getByRole("button", { name: "Отправить отчёт" }).click();
  await page.getByRole("button", { name: "Отчёт записан и скопирован" }).waitFor();
  const lines = await page.evaluate(() => window.__fakeHost.callsOf("log_line").map((a) => a.line));
  assert.ok(lines.includes("[crash:demo] demo screen broke"), lines.join("\n"));
  const report = lines.find((l) => l.startsWith("[crash-report] "));
  assert.ok(report?.includes("Экран: demo | "), report);

  await page.getByRole("button", { name: "Перезагрузить экран" }).click();
  await page.getByRole("button", { name: "Сломать экран" }).waitFor();
});

test("the offline banner shows while the service is stopped and hides within 8 s of its return", async () => {
  const page = await openPage();
  const banner = page.locator(".net-banner");
  assert.equal(await banner.count(), 0);

  await standin.stop();
  const failed = await page.evaluate(() =>
    window.qeltAuth.api.api("/api/health").then(
      () => "",
      (e) => e.message,
    ),
  );
  assert.equal(failed, "Нет связи с сервером - проверьте интернет");
  await banner.getByText("Нет связи").waitFor();

  await startService(port);
  const back = Date.now();
  await banner.waitFor({ state: "detached", timeout: 9_000 });
  assert.ok(Date.now() - back <= 9_000);
});
