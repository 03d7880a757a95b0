// The main window's shell in Chromium against the stand-in: boot, the session's end, the chat
// history, the palette's search, the shortcut recorder, the update offer and the layout at the
// smallest window size. Browser mode has no shell; desktop mode runs with the fake shell.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const DAY = 86_400_000;
const seed = (body) => control.request("POST", "/__standin/seed", body);
const apiRequests = async (prefix) =>
  (await control.log()).filter((r) => r.path.startsWith(prefix));

/** A page signed in as the seeded user: by the session cookie in a browser, by token_get in the shell. */
async function signedInPage({
  desktop = false,
  chats = [],
  viewport,
  handlers = "",
} = {}) {
  const user = await seed({
    email: "anna@example.org",
    name: "Анна",
    chats: chats.map((c) => ({ kind: "chat", ...c })),
  });
  const page = await newPage(browser, { desktop });
  if (viewport) await page.setViewportSize(viewport);
  if (desktop) {
    await page.addInitScript({
      content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)}; ${handlers}`,
    });
  } else {
    await page
      .context()
      .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  }
  await page.goto(origin + "/");
  await page.getByRole("navigation", { name: "Разделы" }).waitFor();
  return { page, user };
}

describe("boot", () => {
  test("with no token the login screen shows and neither /api/me nor /api/chats is asked", async () => {
    for (const desktop of [false, true]) {
      await control.reset();
      const page = await newPage(browser, { desktop });
      await page.goto(origin + "/");
      await page.getByRole("button", { name: "Прислать код" }).waitFor();
      await page.waitForTimeout(300);
      assert.deepEqual(
        await apiRequests("/api/me"),
        [],
        desktop ? "desktop" : "browser",
      );
      assert.deepEqual(await apiRequests("/api/chats"), []);
      assert.equal(
        await page.evaluate(
          () => getComputedStyle(document.body).backgroundColor,
        ),
        "rgb(244, 244, 241)",
      );
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  });

  test("signed in, the user and the chat list are fetched and the rail shows nine groups", async () => {
    const { page } = await signedInPage({ chats: [{ title: "Первый" }] });
    const groups = await page
      .getByRole("navigation", { name: "Разделы" })
      .getByRole("button")
      .allTextContents();
    assert.deepEqual(groups.slice(0, 9), [
      "Чат",
      "Студия",
      "Видео",
      "Сайты",
      "Код",
      "Герои",
      "Медиатека",
      "Проекты",
      "Ещё",
    ]);
    await page.getByRole("button", { name: "Первый" }).waitFor();
    assert.ok((await apiRequests("/api/me")).length >= 1);
    await page.context().close();
  });
});

describe("the chat at start", () => {
  test("the first question asked there keeps its screen: the answer is not rendered afresh when it ends", async () => {
    const { page } = await signedInPage();
    const field = page.getByRole("textbox", { name: "Сообщение" });
    await field.fill("Привет, покажи код");
    await field.press("Enter");
    const answer = page.locator(".msg-bot .md").first();
    await answer.waitFor();
    await answer.evaluate((el) => (el.dataset.seen = "1"));
    await page.locator(".msg-bot.done").waitFor();
    // The chat is created and listed, and the answer on screen is the element that streamed.
    await page.locator(".side-row.active").waitFor();
    assert.equal(await page.locator(".msg-bot .md").first().getAttribute("data-seen"), "1");
    await page.context().close();
  });
});

describe("desktop events", () => {
  test("app-action open-chat with settings open closes settings and opens that chat", async () => {
    const { page } = await signedInPage({ desktop: true });
    await page.keyboard.press("Control+Comma");
    await page.getByRole("dialog", { name: "Настройки" }).waitFor();
    await control.request("DELETE", "/__standin/log");
    await page.evaluate(() =>
      window.__fakeHost.fire("app-action", { action: "open-chat", arg: "abc" }),
    );
    await page
      .getByRole("dialog", { name: "Настройки" })
      .waitFor({ state: "detached" });
    await page.locator('main[data-view="chat:abc"]').waitFor();
    // The chat view asks for the chat, and the chat list is refreshed as it opens.
    for (
      let i = 0;
      i < 50 && !(await apiRequests("/api/chats/abc")).length;
      i++
    )
      await page.waitForTimeout(100);
    const paths = (await apiRequests("/api/chats")).map((r) => r.path);
    assert.ok(paths.includes("/api/chats/abc"), paths.join(" "));
    assert.ok(paths.includes("/api/chats"), paths.join(" "));
    await page.context().close();
  });

  test("session-ended with expired shows the login screen with its note", async () => {
    const { page } = await signedInPage({ desktop: true });
    await page.evaluate(() =>
      window.__fakeHost.fire("session-ended", { expired: true }),
    );
    await page
      .getByText(
        "Сессия закончилась - войдите снова, чаты сохранены в аккаунте",
      )
      .waitFor();
    await page.getByRole("button", { name: "Прислать код" }).waitFor();
    await page.context().close();
  });
});

describe("chat history and palette", () => {
  test("200 chats show 80 rows and Показать ещё (120); two presses show them all", async () => {
    const now = Date.now();
    const chats = Array.from({ length: 200 }, (_, i) => ({
      title: "Чат " + i,
      updated_at: now - i * DAY,
    }));
    const { page } = await signedInPage({ chats });
    const rows = page.locator(".side-row");
    await page.getByRole("button", { name: "Показать ещё (120)" }).waitFor();
    assert.equal(await rows.count(), 80);
    await page.getByRole("button", { name: "Показать ещё (120)" }).click();
    await page.getByRole("button", { name: "Показать ещё (40)" }).click();
    assert.equal(await rows.count(), 200);
    const headings = await page.locator(".side-group h3").allTextContents();
    assert.deepEqual(headings, [
      "Сегодня",
      "Вчера",
      "7 дней",
      "30 дней",
      "Раньше",
    ]);
    await page.context().close();
  });

  test("one letter sends no search; ви sends exactly one, 200 ms after the last key", async () => {
    const { page } = await signedInPage({
      chats: [{ title: "Видео для клиента" }],
    });
    await page.getByRole("button", { name: "Видео для клиента" }).waitFor();
    await page.keyboard.press("Control+KeyK");
    const input = page.getByPlaceholder("Найти чат или спросить…");
    await input.waitFor();
    await control.request("DELETE", "/__standin/log");
    await input.pressSequentially("в");
    await page.waitForTimeout(450);
    assert.deepEqual(await apiRequests("/api/chats?q="), []);
    const typed = Date.now();
    await input.pressSequentially("и");
    await page.getByRole("option", { name: /Видео для клиента/ }).waitFor();
    await page.waitForTimeout(450);
    const searches = await apiRequests("/api/chats?q=");
    assert.equal(searches.length, 1);
    assert.equal(decodeURIComponent(searches[0].path.split("q=")[1]), "ви");
    assert.ok(
      searches[0].time - typed >= 190,
      `searched ${searches[0].time - typed} ms after the key`,
    );
    await page.context().close();
  });

  test("a late reply for an older query changes nothing; snippets mark the match", async () => {
    const { page } = await signedInPage({
      chats: [
        { title: "Вилка" },
        { title: "Отпуск", messages: ["Какое видео снять в отпуске?"] },
      ],
    });
    await page.getByRole("button", { name: "Вилка" }).waitFor();
    await page.keyboard.press("Control+KeyK");
    const input = page.getByPlaceholder("Найти чат или спросить…");
    await control.script({ method: "GET", path: "/api/chats", delayMs: 1500 });
    await input.pressSequentially("ви");
    await page.waitForTimeout(300);
    await input.pressSequentially("д");
    await page.locator(".pal-snippet mark", { hasText: "вид" }).waitFor();
    await page.waitForTimeout(1600);
    const titles = await page.locator(".pal-title").allTextContents();
    assert.deepEqual(titles, ["Отпуск"]);
    assert.equal(
      await page.locator(".pal-snippet").first().textContent(),
      "Какое видео снять в отпуске?",
    );
    await page.context().close();
  });
});

describe("chat history actions", () => {
  const bodies = async (method, path) =>
    (await control.log())
      .filter((r) => r.method === method && r.path === path)
      .map((r) => r.json);

  test("pin, rename and delete show at once and send their requests; deleting the open chat starts anew", async () => {
    const { page, user } = await signedInPage({
      chats: [{ title: "Отчёт" }, { title: "Код", kind: "code" }],
    });
    const [reportId] = user.chats.map((c) => c.id);
    const side = page.getByRole("complementary", { name: "История чатов" });
    await side.getByRole("button", { name: "Отчёт" }).click();
    await page.locator(`main[data-view="chat:${reportId}"]`).waitFor();

    const menu = async (row, item) => {
      await side
        .getByRole("button", { name: row, exact: true })
        .click({ button: "right" });
      await page.getByRole("menuitem", { name: item }).click();
    };
    await side
      .getByRole("button", { name: "Код", exact: true })
      .click({ button: "right" });
    assert.deepEqual(await page.getByRole("menuitem").allTextContents(), [
      "Закрепить",
      "Переименовать",
      "Выбрать несколько",
      "Удалить",
    ]);
    await page.keyboard.press("Escape");
    await page.mouse.click(600, 400);

    await menu("Отчёт", "Закрепить");
    await page.getByText("Закреплённые").waitFor();
    await menu("Отчёт", "Переименовать");
    await page
      .getByRole("textbox", { name: "Название чата" })
      .fill("  Годовой отчёт  ");
    await page.keyboard.press("Enter");
    await side.getByRole("button", { name: "Годовой отчёт" }).waitFor();
    const patches = `/api/chats/${reportId}`;
    for (let i = 0; i < 30 && (await bodies("PATCH", patches)).length < 2; i++)
      await page.waitForTimeout(100);
    assert.deepEqual(await bodies("PATCH", patches), [
      { pinned: true },
      { title: "Годовой отчёт" },
    ]);

    page.once("dialog", (d) => {
      assert.equal(d.message(), "Удалить чат?");
      void d.accept();
    });
    await menu("Годовой отчёт", "Удалить");
    await page.locator('main[data-view^="chat:new-"]').waitFor();
    assert.equal(
      await side.getByRole("button", { name: "Годовой отчёт" }).count(),
      0,
    );
    for (let i = 0; i < 30 && !(await bodies("POST", "/api/chats")).length; i++)
      await page.waitForTimeout(100);
    assert.deepEqual(await bodies("POST", "/api/chats"), [
      { action: "delete", ids: [reportId] },
    ]);
    await page.context().close();
  });

  test("selection mode deletes the chosen chats after one question, and Готово leaves it", async () => {
    const { page, user } = await signedInPage({
      chats: [{ title: "Один" }, { title: "Два" }, { title: "Три" }],
    });
    const side = page.getByRole("complementary", { name: "История чатов" });
    await side.getByRole("button", { name: "Один" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Выбрать несколько" }).click();
    await side.getByText("Выбрано: 1").waitFor();
    await side.getByRole("button", { name: "Три" }).click();
    await side.getByText("Выбрано: 2").waitFor();
    page.once("dialog", (d) => {
      assert.equal(d.message(), "Удалить чатов: 2?");
      void d.accept();
    });
    await side.getByRole("button", { name: "Удалить" }).click();
    await side.getByText(/^Выбрано/).waitFor({ state: "detached" });
    assert.deepEqual(await side.locator(".side-row-title").allTextContents(), [
      "Два",
    ]);
    for (let i = 0; i < 30 && !(await bodies("POST", "/api/chats")).length; i++)
      await page.waitForTimeout(100);
    const ids = user.chats.map((c) => c.id);
    assert.deepEqual(await bodies("POST", "/api/chats"), [
      { action: "delete", ids: [ids[0], ids[2]] },
    ]);
    await page.context().close();
  });

  test("memory loads, counts to 2 000, saves, and the suggestion switch is sent", async () => {
    const { page } = await signedInPage();
    await page.keyboard.press("Control+Comma");
    await page.getByRole("tab", { name: "Память" }).click();
    const memory = page.getByRole("textbox", { name: "Память" });
    await page.waitForFunction(
      () => !document.querySelector("textarea")?.disabled,
    );
    await memory.fill("я".repeat(2100));
    await page.getByText("2000 из 2 000").waitFor();
    await memory.fill("Я маркетолог в сети кофеен");
    await page.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Память сохранена").waitFor();
    await page
      .getByRole("switch", { name: /Предлагать запомнить/ })
      .uncheck();
    for (
      let i = 0;
      i < 30 && !(await bodies("PUT", "/api/memory/suggest")).length;
      i++
    )
      await page.waitForTimeout(100);
    assert.deepEqual(await bodies("PUT", "/api/settings"), [
      { memory: "Я маркетолог в сети кофеен" },
    ]);
    assert.deepEqual(await bodies("PUT", "/api/memory/suggest"), [
      { off: true },
    ]);
    await page.context().close();
  });
});

describe("settings and updates in the desktop shell", () => {
  test("recording Ctrl+Q pauses the shortcuts, resumes them, then sets Control+Q", async () => {
    const map = {
      quick: {
        accel: "Alt+Space",
        label: "Alt + Пробел",
        default: "Alt + Пробел",
      },
      screen: { accel: "", label: "", default: "Ctrl + Shift + Пробел" },
      dictate: { accel: "", label: "", default: "Ctrl + Alt + D" },
    };
    const handlers = `
      let map = ${JSON.stringify(map)};
      window.__fakeHost.handlers.shortcuts_get = () => map;
      window.__fakeHost.handlers.shortcut_set = ({ kind, accel }) =>
        (map = { ...map, [kind]: { ...map[kind], accel, label: accel.replace(/\\+/g, " + ") } });`;
    const { page } = await signedInPage({ desktop: true, handlers });
    await page.keyboard.press("Control+Comma");
    await page.getByRole("tab", { name: "Приложение" }).click();
    await page.evaluate(() => (window.__fakeHost.calls.length = 0));
    await page.getByRole("button", { name: "Alt + Пробел" }).click();
    await page.keyboard.press("Control+KeyQ");
    await page.getByRole("button", { name: "Control + Q" }).waitFor();
    const calls = await page.evaluate(() =>
      window.__fakeHost.calls.filter((c) =>
        /^shortcuts?_(pause|set)$/.test(c.name),
      ),
    );
    assert.deepEqual(calls, [
      { name: "shortcuts_pause", args: { paused: true } },
      { name: "shortcuts_pause", args: { paused: false } },
      { name: "shortcut_set", args: { kind: "quick", accel: "Control+Q" } },
    ]);
    // The dialog stays open, and Esc closes it now that nothing is being recorded.
    await page.keyboard.press("Escape");
    await page
      .getByRole("dialog", { name: "Настройки" })
      .waitFor({ state: "detached" });
    await page.context().close();
  });

  test("the offer of 9.9.9 shows about 4 s after boot; installing reads Устанавливаем", async () => {
    const handlers = `
      window.__fakeHost.handlers.update_check = () => ({ version: "9.9.9", notes: "" });
      window.__fakeHost.handlers["plugin:app|version"] = () => "0.4.8";
      window.__fakeHost.handlers.update_install = () => new Promise(() => {});`;
    const { page } = await signedInPage({ desktop: true, handlers });
    // The banner appears with the signed-in shell; its first check runs 4 s later.
    const shown = Date.now();
    await page.getByText("Доступна версия 9.9.9").waitFor({ timeout: 10_000 });
    const waited = Date.now() - shown;
    assert.ok(waited >= 3_300 && waited < 7_000, `shown after ${waited} ms`);
    await page.getByText("Исправления и новые возможности").waitFor();
    await page.getByRole("button", { name: "Обновить" }).click();
    await page.waitForFunction(
      () => window.__fakeHost.callsOf("update_install").length === 1,
    );
    await page.evaluate(() => {
      const [install] = window.__fakeHost.callsOf("update_install");
      window.__fakeHost.send(install.onProgress, { got: 10, total: 100 });
    });
    await page.getByText("Скачиваем… 10%").waitFor();
    await page.evaluate(() => {
      const [install] = window.__fakeHost.callsOf("update_install");
      window.__fakeHost.send(install.onProgress, { installing: true });
    });
    await page.getByText("Устанавливаем, приложение перезапустится").waitFor();
    assert.equal(
      await page.getByRole("button", { name: "Отменить" }).count(),
      0,
    );
    await page.context().close();
  });
});

/** Elements that stick out of the window and are not clipped by a scrolling or clipping ancestor. */
function overflowing() {
  const w = innerWidth;
  const h = innerHeight;
  const clipped = (el) => {
    for (
      let p = el.parentElement;
      p && p !== document.body;
      p = p.parentElement
    ) {
      const s = getComputedStyle(p);
      if (s.overflowX !== "visible" || s.overflowY !== "visible") return true;
    }
    return false;
  };
  const out = [];
  for (const el of document.body.querySelectorAll("*")) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    if (
      r.left >= -0.5 &&
      r.top >= -0.5 &&
      r.right <= w + 0.5 &&
      r.bottom <= h + 0.5
    )
      continue;
    if (clipped(el)) continue;
    out.push(
      `${el.tagName.toLowerCase()}.${el.className} ${Math.round(r.right)}x${Math.round(r.bottom)}`,
    );
  }
  return out;
}

/** Buttons whose own text runs past their box (and is neither clipped nor scrolled there). */
function spilling() {
  const out = [];
  for (const b of document.body.querySelectorAll("button")) {
    if (b.clientWidth === 0) continue;
    if (getComputedStyle(b).overflowX !== "visible") continue;
    if (b.scrollWidth > b.clientWidth + 1)
      out.push(`${b.className}: ${b.textContent.trim().slice(0, 40)}`);
  }
  return out;
}

test("nothing sticks out of a 921x691 window, in any of the shell's screens", async () => {
  const chats = Array.from({ length: 120 }, (_, i) => ({
    title: "Очень длинное название разговора номер " + i + " о видео и музыке",
    updated_at: Date.now() - i * DAY,
    pinned: i < 3,
  }));
  const { page } = await signedInPage({
    chats,
    viewport: { width: 921, height: 691 },
  });
  const screens = {
    "chat and history": async () => {},
    palette: async () => {
      await page.keyboard.press("Control+KeyK");
      await page.getByPlaceholder("Найти чат или спросить…").fill("о");
    },
    "settings, account": async () => {
      await page.keyboard.press("Escape");
      await page.keyboard.press("Control+Comma");
    },
    "settings, memory": () => page.getByRole("tab", { name: "Память" }).click(),
    "settings, app": () =>
      page.getByRole("tab", { name: "Приложение" }).click(),
    "tools with sub-tabs": async () => {
      await page.keyboard.press("Escape");
      await page.keyboard.press("Control+Digit9");
      await page.getByRole("tablist", { name: "Инструменты" }).waitFor();
    },
    "studio with its tabs": async () => {
      await page.keyboard.press("Control+Digit2");
      await page
        .getByRole("tablist", { name: "Студия" })
        .getByRole("tab", { name: "Музыка" })
        .click();
      await page.locator('main[data-view^="studio:st-music-"]').waitFor();
    },
    "voice studio": async () => {
      await page
        .getByRole("tablist", { name: "Студия" })
        .getByRole("tab", { name: "Озвучка" })
        .click();
      await page.locator('main[data-view^="studio:st-voice-"]').waitFor();
    },
    "history hidden": async () => {
      await page.keyboard.press("Control+Digit1");
      await page.keyboard.press("Control+Backslash");
    },
  };
  for (const [name, open] of Object.entries(screens)) {
    await open();
    await page.waitForTimeout(150);
    assert.deepEqual(await page.evaluate(overflowing), [], name);
    assert.deepEqual(await page.evaluate(spilling), [], name);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the chosen rail group and sub-tab keep their look under the pointer", async () => {
  const { page } = await signedInPage({
    viewport: { width: 1280, height: 800 },
  });
  await page.keyboard.press("Control+Digit2");
  const chosen = [
    page
      .getByRole("navigation", { name: "Разделы" })
      .getByRole("button", { name: "Студия" }),
    page
      .getByRole("tablist", { name: "Студия" })
      .getByRole("tab", { name: "Картинки" }),
  ];
  // Read once the element's transitions have run out.
  const look = (l) =>
    l.evaluate(async (e) => {
      await Promise.all(e.getAnimations().map((a) => a.finished));
      return getComputedStyle(e).backgroundColor;
    });
  for (const item of chosen) {
    await item.waitFor();
    await page.mouse.move(0, 0);
    const before = await look(item);
    await item.hover();
    assert.equal(await look(item), before);
  }
  await page.context().close();
});
