// The agent on the chat screen in a real Chromium with the fake desktop shell playing the agent
// browser, against the stand-in's scripted agent: a payment step asks the human and a refusal goes
// back as denied, and the native view is hidden once while an overlay covers the panel.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const esbuild = createRequire(resolve(web, "package.json"))("esbuild");
const shots = resolve(here, "../../build/e2e-shots");

let browser;
let bundle;
before(async () => {
  const out = await esbuild.build({
    entryPoints: [resolve(here, "chat-page.tsx")],
    outdir: "/chat",
    write: false,
    bundle: true,
    format: "esm",
    target: "es2022",
    jsx: "automatic",
    loader: { ".woff2": "empty", ".woff": "empty", ".ttf": "empty" },
    logLevel: "warning",
    absWorkingDir: web,
    nodePaths: [resolve(web, "node_modules")],
  });
  bundle = {
    js: out.outputFiles.find((f) => f.path.endsWith(".js")).text,
    css: out.outputFiles.find((f) => f.path.endsWith(".css"))?.text ?? "",
  };
  browser = await launchBrowser();
  mkdirSync(shots, { recursive: true });
});
after(() => browser?.close());
beforeEach(() => control.reset());

// The agent browser as the fake shell plays it: one shop page with an order button.
function playBrowser() {
  const page = {
    url: "https://shop.example/cart",
    title: "Корзина",
    scrollY: 0,
    height: 900,
    vh: 600,
  };
  let tabs = { tabs: [], active: null, windowed: false };
  const h = window.__fakeHost.handlers;
  h.agent_browser_tab = () => tabs;
  h.agent_browser_open = ({ url }) => {
    tabs = {
      tabs: [{ id: "t1", url, title: page.title, readOnly: false }],
      active: "t1",
      windowed: false,
    };
    window.__fakeHost.fire("agent-browser", { kind: "tabs", ...tabs });
    return { url, readOnly: false };
  };
  h.agent_browser_wait = () => page;
  h.agent_browser_show = () => null;
  h.agent_browser_call = ({ op }) =>
    op === "inspect"
      ? { tag: "button", text: "Оформить заказ", submit: false }
      : page;
}

async function agentPage(size = { width: 1280, height: 800 }) {
  const page = await newPage(browser, { desktop: true });
  await page.setViewportSize(size);
  await page.route(origin + "/__chat.html", (route) =>
    route.fulfill({
      contentType: "text/html; charset=utf-8",
      body: `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>chat</title>
<style>html,body,#root{margin:0;height:100%}#root{display:flex}</style>
<link rel="stylesheet" href="/__chat.css"></head><body><div id="root"></div>
<script type="module" src="/__chat.js"></script></body></html>`,
    }),
  );
  await page.route(origin + "/__chat.js", (route) =>
    route.fulfill({ contentType: "text/javascript", body: bundle.js }),
  );
  await page.route(origin + "/__chat.css", (route) =>
    route.fulfill({ contentType: "text/css", body: bundle.css }),
  );
  await page.goto(origin + "/__chat.html");
  await page.waitForFunction(() => document.title === "chat ready");
  await page.evaluate(playBrowser);
  await page.evaluate(async () => {
    const { api } = window.chatPage;
    await api.api("/api/billing/checkout", { method: "POST" });
    const { token } = await api.api("/api/auth/token");
    await api.setToken(token);
    window.chatPage.mount();
  });
  await page.getByRole("textbox", { name: "Сообщение" }).waitFor();
  await control.request("DELETE", "/__standin/log");
  return page;
}

const agentPosts = async () =>
  (await control.log())
    .filter((r) => r.method === "POST" && r.path === "/api/agent")
    .map((r) => r.json);
const panelCalls = (page) =>
  page.evaluate(() => window.__fakeHost.callsOf("agent_browser_panel"));

describe("the agent on the chat screen", () => {
  test("a payment step asks the human; Отклонить posts denied and the log shows it", async () => {
    const page = await agentPage();
    await page.getByRole("button", { name: "Агент" }).click();
    await page.getByRole("complementary", { name: "Браузер" }).waitFor();
    await page
      .getByText("Опишите задачу в поле ввода", { exact: false })
      .waitFor();
    const field = page.getByRole("textbox", { name: "Сообщение" });
    await field.fill("оплати url=https://shop.example/cart button=3");
    await field.press("Enter");

    const dialog = page.getByRole("alertdialog", {
      name: "Подтверждение действия",
    });
    await dialog.getByText("Похоже на оплату или покупку").waitFor();
    await dialog.getByText("Нажать «Оформить заказ»").waitFor();
    await page.screenshot({ path: resolve(shots, "agent-question.png") });
    await dialog.getByRole("button", { name: "Отклонить" }).click();
    await page.getByText("Задача выполнена").waitFor();

    const posts = await agentPosts();
    assert.deepEqual(
      posts[0].tools.map((t) => t.name),
      [
        "browser_open",
        "browser_read",
        "browser_click",
        "browser_type",
        "browser_scroll",
        "browser_screenshot",
        "browser_back",
        "browser_wait",
      ],
    );
    assert.match(
      posts[1].toolResults[0].content,
      /^Открыто: https:\/\/shop\.example\/cart - «Корзина»/,
    );
    assert.deepEqual(posts[2].toolResults, [
      { id: posts[2].toolResults[0].id, denied: true },
    ]);
    await page.getByText("Действия агента: 2").click();
    const panel = page.getByRole("complementary", { name: "Браузер" });
    await panel.getByText("отклонено человеком", { exact: false }).waitFor();
    // The answer's own step log shows the refused step with its note too.
    await page.getByRole("region", { name: "Чат" }).locator(".step-log li.denied .step-note").waitFor({ state: "attached" });
    await page.getByText("Готово: шагов 2.").waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("an overlay over the panel hides the native view once, and nothing repeats while it stays", async () => {
    const page = await agentPage({ width: 921, height: 691 });
    await page.getByRole("button", { name: "Браузер" }).click();
    await page
      .getByText("Введите адрес или запрос в строке сверху", { exact: false })
      .waitFor();
    await page.waitForFunction(
      () => window.__fakeHost.callsOf("agent_browser_panel").length > 0,
    );
    const first = await panelCalls(page);
    assert.equal(first.length, 1);
    assert.equal(first[0].visible, true);
    assert.ok(first[0].width >= 360 && first[0].height > 300);

    await page.evaluate(() => {
      const p = document.createElement("div");
      p.className = "palette";
      p.style.cssText =
        "position:fixed;left:200px;top:80px;width:560px;height:360px;background:#888";
      document.body.append(p);
    });
    await page.waitForFunction(
      () => window.__fakeHost.callsOf("agent_browser_panel").length > 1,
    );
    await page.waitForTimeout(800);
    const hidden = (await panelCalls(page)).slice(1);
    assert.deepEqual(hidden, [
      { x: 0, y: 0, width: 0, height: 0, visible: false },
    ]);
    await page.evaluate(() => document.querySelector(".palette").remove());
    await page.waitForFunction(
      () => window.__fakeHost.callsOf("agent_browser_panel").length > 2,
    );
    assert.deepEqual((await panelCalls(page)).at(-1), first[0]);
    await page.screenshot({ path: resolve(shots, "agent-panel-921.png") });
    await page.context().close();
  });
});
