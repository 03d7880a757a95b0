// The agent's page script in Chromium, called exactly as the host calls it (agent-pages/page-call.mjs)
// over the fixture pages of agent-pages/, which a route serves on http://fixture.test/.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleScript } from "./bundle.mjs";
import { launchBrowser } from "./lib.mjs";
import { callScript, decode } from "./agent-pages/page-call.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const pages = resolve(here, "agent-pages");
const site = "http://fixture.test";
const ATTR = "data-v18f3a2b4c5d6e7f8";

let browser;
let reactScript;
before(async () => {
  reactScript = await bundleScript(resolve(pages, "react.tsx"));
  browser = await launchBrowser();
});
after(() => browser?.close());

function fixture(url) {
  const { pathname, searchParams } = new URL(url);
  const html = (body, title = "текст") =>
    `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;
  if (pathname === "/text") return html(`<p>${"я".repeat(Number(searchParams.get("n")))}</p>`);
  if (pathname === "/pre") return html("<pre>  a  \t b\n\n \n c \nd</pre>");
  if (pathname === "/react.html") {
    return html(`<div id="root"></div><script type="module">${reactScript.replace(/<\/script/gi, "<\\/script")}</script>`);
  }
  return readFileSync(resolve(pages, pathname.slice(1)), "utf8");
}

async function open(path) {
  const context = await browser.newContext({ locale: "ru-RU", viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.route(site + "/**", (route) =>
    route.fulfill({ contentType: "text/html; charset=utf-8", body: fixture(route.request().url()) }),
  );
  await page.goto(site + path);
  return page;
}

async function call(page, op, args = {}) {
  return decode(await page.evaluate(callScript(op, args, ATTR)));
}

async function ok(page, op, args) {
  const answer = await call(page, op, args);
  assert.equal(answer.ok, true, answer.error);
  return answer.v;
}

const numberOf = (page, selector) => page.getAttribute(selector, ATTR);

test("read numbers at most 250 visible elements, those in view first", async () => {
  const page = await open("/many.html");
  // 300 buttons of 40 px, the last of the document at the top: b283..b300 fill the 720 px view.
  const first = await ok(page, "read");
  const lines = first.elements.split("\n");
  assert.equal(first.count, 250);
  assert.equal(lines.length, 250);
  assert.equal(lines[0], '[1] кнопка "b283"');
  assert.equal(lines[17], '[18] кнопка "b300"');
  assert.equal(lines[18], '[19] кнопка "b1" (ниже/выше экрана)');
  assert.equal(lines[249], '[250] кнопка "b232" (ниже/выше экрана)');
  assert.deepEqual(
    await Promise.all(["#b283", "#b300", "#b1", "#b232", "#b233", "#b282"].map((s) => numberOf(page, s))),
    ["1", "18", "19", "250", null, null],
  );

  // At the bottom of the page b1..b18 are in view; b283 loses its number for good.
  await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
  const second = await ok(page, "read");
  const again = second.elements.split("\n");
  assert.equal(again[0], '[1] кнопка "b1"');
  assert.equal(again[18], '[19] кнопка "b19" (ниже/выше экрана)');
  assert.equal(await numberOf(page, "#b1"), "1");
  assert.equal(await numberOf(page, "#b283"), null);
  assert.equal(second.scrollY, 12000 - 720);
  assert.deepEqual(
    [second.url, second.title, second.readyState, second.vw, second.vh, second.height],
    [site + "/many.html", "Много кнопок", "complete", 1280, 720, 12000],
  );
});

test("read lists each kind of element with its label, value and state", async () => {
  const page = await open("/kinds.html");
  const v = await ok(page, "read");
  // The lines are shared with the host's test in WebKitGTK.
  const lines = readFileSync(resolve(pages, "kinds.lines"), "utf8").trimEnd().replaceAll("{site}", "fixture.test");
  assert.equal(v.elements, lines);
  assert.equal(v.count, 18);
  assert.match(v.text, /^Виды элементов\n/);
});

test("read cuts the page text at its limit and says how long it was", async () => {
  const note = (n) => `\n…(текст страницы обрезан, всего ${n} знаков)`;
  const cases = [
    { n: 1001, maxChars: 500, want: "я".repeat(1000) + note(1001) },
    { n: 1000, maxChars: 500, want: "я".repeat(1000) },
    { n: 1001, want: "я".repeat(1001) },
    { n: 12001, maxChars: 0, want: "я".repeat(12000) + note(12001) },
    { n: 12001, maxChars: "много", want: "я".repeat(12000) + note(12001) },
    { n: 30001, maxChars: 50000, want: "я".repeat(30000) + note(30001) },
    { n: 2000, maxChars: "1500", want: "я".repeat(1500) + note(2000) },
  ];
  const page = await open("/text?n=1");
  for (const c of cases) {
    await page.goto(`${site}/text?n=${c.n}`);
    const args = "maxChars" in c ? { maxChars: c.maxChars } : {};
    const v = await ok(page, "read", args);
    assert.equal(v.text, c.want, JSON.stringify({ n: c.n, maxChars: c.maxChars }));
  }
  await page.goto(site + "/pre");
  assert.equal((await ok(page, "read")).text, "a b\n c \nd");
});

test("type refuses secret fields and leaves them empty", async () => {
  const page = await open("/forms.html");
  await ok(page, "read");
  const refusal =
    "Это поле для пароля, кода или данных карты - агент его не заполняет. Попроси человека ввести самому: «Взять управление»";
  for (const selector of ["#pass", "#otp", "#card", "#cardno", "#cc", "#sms", "#pin"]) {
    const target = await numberOf(page, selector);
    assert.ok(target, selector);
    assert.deepEqual(await call(page, "type", { target, text: "123456" }), { ok: false, error: refusal }, selector);
    assert.equal(await page.inputValue(selector), "", selector);
    assert.equal((await ok(page, "inspect", { target })).secret, true, selector);
  }
  const user = await numberOf(page, "#user");
  assert.deepEqual(await ok(page, "type", { target: user, text: "ivan" }), { typed: 4, submitted: false });
  assert.equal(await page.inputValue("#user"), "ivan");
});

test("click sends pointer and mouse events, focus and the click, in that order", async () => {
  const page = await open("/forms.html");
  await ok(page, "read");
  const target = await numberOf(page, "#btn");
  assert.deepEqual(await ok(page, "click", { target }), { clicked: "Счётчик" });
  const order = ["pointerdown", "mousedown", "focus", "pointerup", "mouseup", "click"];
  assert.deepEqual(await page.evaluate(() => window.log), order);
  // By number the element is brought to the middle of the view and clicked at its centre.
  const centre = await page.evaluate(() => {
    const r = document.getElementById("btn").getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  // (Event coordinates may be whole pixels.)
  const down = await page.evaluate(() => window.down);
  assert.ok(Math.abs(down[0] - centre[0]) <= 1 && Math.abs(down[1] - centre[1]) <= 1, `${down} ${centre}`);
  assert.ok(Math.abs(centre[1] - 360) <= 1, `the button's centre ${centre[1]} is mid-view`);

  // By point nothing scrolls, and the topmost element there gets the events.
  await page.evaluate(() => {
    window.log = [];
    scrollBy(0, 100);
    document.activeElement.blur();
  });
  const before = await page.evaluate(() => scrollY);
  const [x, y] = await page.evaluate(() => {
    const r = document.getElementById("btn").getBoundingClientRect();
    return [Math.round(r.left + 3), Math.round(r.top + 3)];
  });
  assert.deepEqual(await ok(page, "click", { x, y }), { clicked: "Счётчик" });
  assert.deepEqual(await page.evaluate(() => [window.log, window.down, scrollY]), [order, [x, y], before]);
});

test("type fills fields, chooses options and edits content", async () => {
  const page = await open("/forms.html");
  await ok(page, "read");
  const [user, city, edit, btn] = await Promise.all(["#user", "#city", "#edit", "#btn"].map((s) => numberOf(page, s)));
  await page.fill("#user", "abc");
  await ok(page, "type", { target: user, text: "def", append: true });
  assert.equal(await page.inputValue("#user"), "abcdef");
  await ok(page, "type", { target: user, text: "def" });
  assert.equal(await page.inputValue("#user"), "def");

  const options = [
    ["казань", "kzn"],
    ["spb", "spb"],
    ["петер", "spb"],
    ["  МОСКВА ", "msk"],
    ["", ""],
  ];
  for (const [text, value] of options) {
    await page.selectOption("#city", "msk");
    if (text === "") await page.selectOption("#city", "spb");
    await ok(page, "type", { target: city, text });
    assert.equal(await page.inputValue("#city"), value, text);
  }
  assert.deepEqual(await call(page, "type", { target: city, text: "Париж" }), {
    ok: false,
    error: "В списке нет варианта «Париж»",
  });

  assert.deepEqual(await ok(page, "type", { target: edit, text: "новый текст" }), { typed: 11, submitted: false });
  assert.equal(await page.innerText("#edit"), "новый текст");
  assert.deepEqual(await call(page, "type", { target: btn, text: "x" }), {
    ok: false,
    error: "В этот элемент нельзя ввести текст",
  });
});

test("Enter submits the form through requestSubmit unless the page took the key", async () => {
  const page = await open("/forms.html");
  await ok(page, "read");
  const user = await numberOf(page, "#user");
  const q = await numberOf(page, "#q");
  // The login form has a field named "submit", and its submit listener only runs on requestSubmit.
  assert.deepEqual(await ok(page, "type", { target: user, text: "x", submit: true }), { typed: 1, submitted: true });
  assert.deepEqual(await page.evaluate(() => window.submits), ["login"]);
  assert.deepEqual(await ok(page, "type", { target: q, text: "y", submit: true }), { typed: 1, submitted: true });
  assert.deepEqual(await page.evaluate(() => window.submits), ["login"]);
});

test("type reaches a React-controlled field through its change handler", async () => {
  const page = await open("/react.html");
  await page.waitForFunction(() => document.title === "react ready");
  await ok(page, "read");
  const target = await numberOf(page, "input");
  await ok(page, "type", { target, text: "кошка" });
  await ok(page, "type", { target, text: " и пёс", append: true });
  assert.deepEqual(await page.evaluate(() => window.changes), ["кошка", "кошка и пёс"]);
  assert.equal(await page.innerText("#mirror"), "кошка и пёс");
  assert.equal(await page.inputValue("input"), "кошка и пёс");
});

test("targets, unknown operations and bad arguments answer the page's errors", async () => {
  const page = await open("/forms.html");
  await ok(page, "read");
  const gone = (id) => `Элемент [${id}] не найден - страница изменилась. Прочитай её заново (browser_read)`;
  const name = "Укажи номер элемента (target) или координаты x и y";
  const cases = [
    ["inspect", { target: 1 }, { tag: "input", inForm: true, formAction: "/login", secret: false, editable: true }],
    ["inspect", { target: "1" }, { tag: "input" }],
    ["inspect", { target: "[1]" }, { tag: "input" }],
    ["inspect", { target: "", x: 20, y: 20 }, { tag: "input" }],
    ["inspect", { target: "01" }, gone("01")],
    ["inspect", { target: 0 }, gone("0")],
    ["inspect", { target: 1.5 }, gone("1.5")],
    ["inspect", { x: "20", y: "20" }, name],
    ["inspect", {}, name],
    ["inspect", { x: -5, y: -5 }, "В этой точке нет элемента"],
    ["State", {}, "Нет действия State"],
    ["has", { text: "Счётчик" }, { found: true }],
    ["has", { text: "счётчик" }, { found: false }],
    ["has", {}, { found: true }],
    ["state", null, { title: "Формы" }],
  ];
  for (const [op, args, want] of cases) {
    const answer = await call(page, op, args);
    const label = `${op} ${JSON.stringify(args)}`;
    if (typeof want === "string") {
      assert.deepEqual(answer, { ok: false, error: want }, label);
    } else {
      assert.equal(answer.ok, true, `${label}: ${answer.error}`);
      for (const [key, value] of Object.entries(want)) assert.deepEqual(answer.v[key], value, `${label} ${key}`);
    }
  }
  // Arguments reach the page as sent: an operation that reads them fails with the page's message.
  const nullArgs = await call(page, "has", null);
  assert.equal(nullArgs.ok, false);
  assert.match(nullArgs.error, /null/);
});

test("scroll moves the window or a box by screens or pixels", async () => {
  const page = await open("/forms.html");
  await ok(page, "read");
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  const cases = [
    [{}, 2576],
    [{ direction: "up" }, 1424],
    [{ amount: 5 }, 5600],
    [{ amount: 6 }, 2006],
    [{ amount: -1 }, 1280],
    [{ direction: "left", amount: "0.5" }, 2360],
    [{ direction: "top" }, 0],
    [{ direction: "bottom" }, height - 720],
  ];
  for (const [args, want] of cases) {
    await page.evaluate(() => scrollTo(0, 2000));
    assert.equal((await ok(page, "scroll", args)).scrollY, want, JSON.stringify(args));
  }
  await page.evaluate(() => scrollTo(0, 0));
  const box = await numberOf(page, "#box");
  const v = await ok(page, "scroll", { target: box, amount: 1 });
  assert.equal(v.scrollY, 0);
  assert.equal(
    await page.evaluate(() => document.getElementById("box").scrollTop),
    await page.evaluate(() => document.getElementById("box").clientHeight),
  );
});

test("back answers at once and then goes back", async () => {
  const page = await open("/kinds.html");
  await page.goto(site + "/forms.html");
  assert.deepEqual(await ok(page, "back"), { back: true });
  await page.waitForURL(site + "/kinds.html");
});
