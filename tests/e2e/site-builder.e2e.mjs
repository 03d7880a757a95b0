// The site builder in the browser build against the stand-in: a new site made from the rail, a
// refused turn with a pasted photo, the file being written, the live theme in the preview frame, and
// the splitters with their stored layout. Bodies are checked in the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin, requests } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const CSS =
  ":root{--c-bg:#FFFFFF;--c-text:#141414;--c-accent:#2563EB}\nbody{background:var(--c-bg)}";
const SITE =
  'Готово.\n\n```html index.html\n<!DOCTYPE html><html><head><link rel="stylesheet" href="style.css"></head>' +
  "<body><h1>Кафе</h1></body></html>\n```\n\n```css style.css\n" +
  CSS +
  "\n```";

/** The browser build signed in by its cookie, at a size, with a seeded site chat when one is given. */
async function signedIn({ width = 1280, height = 860, site = false } = {}) {
  const seeded = await control.request("POST", "/__standin/seed", {
    email: "sites@example.org",
    chats: site
      ? [
          {
            title: "Кафе",
            messages: [
              { role: "user", content: "Кафе" },
              { role: "assistant", content: SITE },
            ],
          },
        ]
      : [],
  });
  const page = await newPage(browser);
  await page.setViewportSize({ width, height });
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: seeded.cookie, url: origin }]);
  await page.goto(origin + "/");
  // A seeded site opens from the chat history, a new one from the rail's sites home.
  if (site)
    await page
      .getByRole("complementary", { name: "История чатов" })
      .getByText("Кафе")
      .click();
  else {
    await page
      .getByRole("navigation", { name: "Разделы" })
      .getByRole("button", { name: "Сайты" })
      .click();
    await page.getByRole("button", { name: "Пустой проект" }).click();
  }
  await page
    .locator(".sb-root")
    .getByRole("textbox", { name: "Сообщение" })
    .waitFor();
  return { page, chatId: seeded.chats[0]?.id ?? null };
}

/** Nothing sticks out of the window sideways and the header's main action is on screen. */
async function fitsTheWindow(page) {
  const { scroll, width, main } = await page.evaluate(() => {
    const button = [
      ...document.querySelectorAll(".sb-main"),
    ][0].getBoundingClientRect();
    return {
      scroll: document.documentElement.scrollWidth,
      width: innerWidth,
      main: button.right,
    };
  });
  assert.ok(
    scroll <= width,
    `the page is ${scroll} px wide in a ${width} px window`,
  );
  assert.ok(main <= width, `the main action ends at ${main} px`);
}

describe("making a site", () => {
  test("a new site from the rail: one POST, the preview, the chips, and a rename under the new id", async () => {
    const { page } = await signedIn({ width: 921, height: 691 });
    await page.getByText("Здесь появится ваш сайт").waitFor();
    await fitsTheWindow(page);
    await control.request("POST", "/__standin/config", { pieceDelayMs: 20 });
    await page.getByRole("textbox", { name: "Сообщение" }).fill("Кафе");
    await page.keyboard.press("Enter");
    // While index.html streams its chip says so.
    await page.getByText("Пишу index.html…").waitFor();
    await page.getByRole("button", { name: "index.html" }).waitFor();
    await page.getByRole("button", { name: "Отправить" }).waitFor();
    const frame = page.frameLocator('iframe[title="Предпросмотр сайта"]');
    await frame.getByRole("heading", { name: "Кафе" }).waitFor();
    const posts = await requests("POST", "/api/chat");
    assert.equal(posts.length, 1);
    const { rid, ...body } = posts[0].json;
    assert.match(rid, /^r[0-9a-z]+$/);
    assert.deepEqual(body, {
      models: ["claude-sonnet-5.5"],
      content: "Кафе",
      attachments: [],
      chatId: null,
      site: true,
    });
    const chats = await page.evaluate(async () => {
      const { token } = await (await fetch("/api/auth/token")).json();
      return (
        await (
          await fetch("/api/chats", {
            headers: { Authorization: "Bearer " + token },
          })
        ).json()
      ).chats;
    });
    const chatId = chats[0].id;
    await page.getByRole("button", { name: "Кафе", exact: true }).click();
    await page
      .getByRole("textbox", { name: "Переименовать" })
      .fill("Кафе «Утро»");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Кафе «Утро»" }).waitFor();
    const patches = await requests("PATCH", "/api/chats/" + chatId);
    assert.deepEqual(
      patches.map((r) => r.json),
      [{ title: "Кафе «Утро»" }],
    );
    await fitsTheWindow(page);
    assert.deepEqual(page.errors, []);
  });

  test("a refused turn with a pasted photo: the toast, the text and the photo back, no pending bubble", async () => {
    const { page } = await signedIn();
    await page.getByRole("textbox", { name: "Сообщение" }).evaluate((field) => {
      const png = Uint8Array.from(
        atob(
          "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
        ),
        (c) => c.charCodeAt(0),
      );
      const data = new DataTransfer();
      data.items.add(new File([png], "image.png", { type: "image/png" }));
      field.dispatchEvent(
        new ClipboardEvent("paste", {
          clipboardData: data,
          bubbles: true,
          cancelable: true,
        }),
      );
    });
    await page.getByRole("button", { name: "Убрать" }).waitFor();
    const [uploaded] = await requests("POST", "/api/upload");
    assert.match(uploaded.files[0].filename, /^foto-\d+-1\.png$/);
    await control.script({
      path: "/api/chat",
      status: 422,
      body: { error: "Лимит" },
    });
    await page.getByRole("textbox", { name: "Сообщение" }).fill("Кафе у моря");
    await page.getByRole("button", { name: "Отправить" }).click();
    await page.getByRole("status").filter({ hasText: "Лимит" }).waitFor();
    assert.equal(
      await page.getByRole("textbox", { name: "Сообщение" }).inputValue(),
      "Кафе у моря",
    );
    await page.getByRole("button", { name: "Убрать" }).waitFor();
    assert.equal(await page.locator(".sb-user").count(), 0);
    const [post] = await requests("POST", "/api/chat");
    assert.match(post.json.attachments[0].name, /^foto-\d+-1\.png$/);
  });
});

describe("the theme in the preview", () => {
  test("accent and heading font reach the frame at once; a saved value that is no colour never does", async () => {
    const { page, chatId } = await signedIn({
      site: true,
      width: 1920,
      height: 1080,
    });
    await page.evaluate(async (chatId) => {
      const { token } = await (await fetch("/api/auth/token")).json();
      await fetch("/api/sites/settings", {
        method: "POST",
        headers: {
          Authorization: "Bearer " + token,
          "Content-Type": "application/json",
        },
        body: JSON.stringify({
          chatId,
          patch: { theme: { bg: "red;}body{x" } },
        }),
      });
    }, chatId);
    const tools = page.getByRole("navigation", { name: "Управление сайтом" });
    await tools.getByRole("button", { name: "Оформление" }).click();
    await page.getByLabel("Акцент, кнопки").fill("#d4f36b");
    await page
      .getByRole("combobox", { name: "Заголовки" })
      .selectOption("Lora");
    const frame = page.frameLocator('iframe[title="Предпросмотр сайта"]');
    await frame.locator("#qelt-font").waitFor({ state: "attached" });
    const inFrame = await frame.locator("html").evaluate(() => ({
      vars:
        [...document.querySelectorAll("style")]
          .map((s) => s.textContent)
          .find((t) => t.includes("--c-accent-text")) ?? "",
      font: document.getElementById("qelt-font").getAttribute("href"),
      accentText: getComputedStyle(document.documentElement)
        .getPropertyValue("--c-accent-text")
        .trim(),
    }));
    assert.equal(inFrame.accentText, "#111111");
    assert.match(inFrame.vars, /--c-accent-text:#111111/);
    assert.doesNotMatch(inFrame.vars, /red|body\{x/);
    assert.equal((inFrame.font.match(/family=/g) ?? []).length, 1);
    assert.match(
      inFrame.font,
      /\?family=Lora:wght@400;500;600;700&display=swap$/,
    );
    await fitsTheWindow(page);

    // The tried theme stays in a frame built anew (the files view and back), and goes with the panel
    // closed unsaved.
    const accentText = () =>
      frame
        .locator("html")
        .evaluate(() =>
          getComputedStyle(document.documentElement)
            .getPropertyValue("--c-accent-text")
            .trim(),
        );
    const saves = (await requests("POST", "/api/sites/settings")).length;
    const code = page
      .getByRole("region", { name: "Сайт" })
      .getByRole("button", { name: "Код", exact: true });
    await code.click();
    await page.getByRole("tab").first().waitFor();
    await code.click();
    await frame.locator("#qelt-font").waitFor({ state: "attached" });
    assert.equal(await accentText(), "#111111");
    await page
      .getByRole("complementary", { name: "Оформление" })
      .getByRole("button", { name: "Закрыть" })
      .click();
    await frame.locator("#qelt-font").waitFor({ state: "detached" });
    assert.equal(await accentText(), "");
    assert.equal((await requests("POST", "/api/sites/settings")).length, saves);
  });
});
