// The voice studio in Chromium against the stand-in: sessions, the generation request and its
// endings, voice samples and the remembered model, checked in the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const HOUR = 3_600_000;
const seed = (body) => control.request("POST", "/__standin/seed", body);
const requests = async (method, prefix) =>
  (await control.log()).filter((r) => r.method === method && r.path.startsWith(prefix));

async function until(check, what) {
  for (let i = 0; i < 100; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out waiting for " + what);
}

/** The voice studio of a signed-in page, with the given chats seeded. */
async function voiceStudio({ chats = [], storage = {}, viewport } = {}) {
  const user = await seed({ email: "anna@example.org", name: "Анна", chats });
  const page = await newPage(browser);
  if (viewport) await page.setViewportSize(viewport);
  await page.context().addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.addInitScript({
    content: `if (!sessionStorage.getItem("seeded")) { sessionStorage.setItem("seeded", "1"); ${Object.entries(storage)
      .map(([k, v]) => `localStorage.setItem(${JSON.stringify(k)}, ${JSON.stringify(v)});`)
      .join("")} }`,
  });
  await page.goto(origin + "/");
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Студия" }).click();
  await page.getByRole("tab", { name: "Озвучка" }).click();
  await page.getByRole("textbox", { name: "Текст для озвучки" }).waitFor();
  return { page, user };
}

const checkedModel = (page) =>
  page.getByRole("radiogroup", { name: "Модель" }).locator('[aria-checked="true"]').textContent();

describe("sessions", () => {
  test("the newest voice session opens and the history counts both; without sessions the list says so", async () => {
    const { page, user } = await voiceStudio({
      chats: [
        { kind: "chat", title: "Старая", model_id: "grok-tts", updated_at: Date.now() - 2 * HOUR },
        { kind: "chat", title: "Новая", model_id: "gemini-tts", updated_at: Date.now() - HOUR },
        { kind: "chat", title: "Разговор", model_id: "gpt-6.1", updated_at: Date.now() },
      ],
    });
    const [, newest] = user.chats;
    await until(async () => (await requests("GET", `/api/chats/${newest.id}`)).length > 0, "the newest session");
    const history = page.getByRole("button", { name: /История/ });
    assert.equal((await history.textContent()).trim(), "История2");
    await history.click();
    const list = page.getByRole("dialog", { name: "Сессии" });
    assert.deepEqual(await list.locator(".st-session-title").allTextContents(), ["Новая", "Старая"]);
    await page.context().close();

    await control.reset();
    const empty = await voiceStudio();
    await empty.page.getByRole("button", { name: /История/ }).click();
    await empty.page.getByText("Здесь появятся ваши сессии: озвучка.").waitFor();
    assert.deepEqual(empty.page.errors, []);
    await empty.page.context().close();
  });
});

describe("generating", () => {
  test("Ctrl+Enter posts the voice and nothing else; the lists follow and the new chat is not fetched", async () => {
    const { page } = await voiceStudio();
    const editor = page.getByRole("textbox", { name: "Текст для озвучки" });
    assert.equal(await checkedModel(page), "GTGemini TTS");
    await editor.fill("а".repeat(8001));
    await control.request("DELETE", "/__standin/log");
    await page.keyboard.press("Control+Enter");
    await page.getByText("Слишком длинный текст: до 8\u00a0000 символов").waitFor();
    assert.deepEqual(await requests("POST", "/api/chat"), []);

    await editor.fill("Добрый вечер");
    await page.keyboard.press("Control+Enter");
    await page.locator(".st-rec .aplayer").waitFor();
    const [post] = await requests("POST", "/api/chat");
    assert.deepEqual(post.json.models, ["gemini-tts"]);
    assert.equal(post.json.chatId, null);
    assert.equal(post.json.content, "Добрый вечер");
    assert.deepEqual(post.json.media, { voice: "Kore" });
    await until(async () => (await requests("GET", "/api/me")).some((r) => r.seq > post.seq), "/api/me");
    await until(async () => (await requests("GET", "/api/chats")).some((r) => r.path === "/api/chats" && r.seq > post.seq), "/api/chats");
    assert.deepEqual((await requests("GET", "/api/chats/")).map((r) => r.path), []);
    assert.equal((await page.getByRole("button", { name: /История/ }).textContent()).trim(), "История1");
    assert.match(await page.locator(".st-rec .ap-meta").textContent(), /^Kore · Gemini TTS · 12 симв\.$/);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a stop before the chat event removes the question quietly; an error offers a repeat; a pending one arrives by itself", async () => {
    const { page } = await voiceStudio();
    const editor = page.getByRole("textbox", { name: "Текст для озвучки" });
    await control.script({ path: "/api/chat", delayMs: 3000 });
    await editor.fill("Тихо");
    await page.keyboard.press("Control+Enter");
    await page.getByRole("button", { name: "Остановить" }).click();
    await page.getByRole("button", { name: /Озвучить/ }).waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.locator(".toast").count(), 0);
    assert.equal(await page.locator(".st-rec").count(), 0);
    assert.equal(await page.getByRole("button", { name: /История/ }).textContent(), "История");

    await control.script({ path: "/api/chat", media: "error" });
    await editor.fill("Громко");
    await page.keyboard.press("Control+Enter");
    const failed = page.getByRole("alert");
    await failed.getByText("Не получилось").waitFor();
    await failed.getByText("Модель не справилась с этим текстом - попробуйте иначе").waitFor();
    await failed.getByRole("button", { name: "Повторить" }).click();
    await page.locator(".st-rec .aplayer").waitFor();
    const posts = await requests("POST", "/api/chat");
    assert.equal(posts.at(-1).json.content, "Громко");
    assert.ok(posts.at(-1).json.chatId, "the repeat goes to the open session");

    await editor.fill("Это займёт долго");
    await page.keyboard.press("Control+Enter");
    const timer = page.locator(".st-timer");
    await timer.getByText("Озвучиваю…").waitFor();
    assert.match(await timer.locator(".st-timer-clock").textContent(), /^\d+:\d\d$/);
    await timer.waitFor({ state: "detached", timeout: 15_000 });
    assert.equal(await page.locator(".st-rec").count(), 3);
    assert.equal(await page.locator(".st-rec .aplayer").count(), 2);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("voices", () => {
  test("the latest sample wins and goes with the token; a failing sample says so once", async () => {
    const { page, user } = await voiceStudio();
    await page.getByRole("radio", { name: /ElevenLabs v3/ }).click();
    await control.script({ path: "/api/voice-preview", delayMs: 1500 });
    await page.getByRole("button", { name: "Пример голоса Рейчел" }).click();
    await page.getByRole("button", { name: "Пример голоса Адам" }).click();
    await page.getByRole("button", { name: "Остановить пример голоса Адам" }).waitFor();
    await page.waitForTimeout(1800);
    assert.equal(await page.getByRole("button", { name: "Остановить пример голоса Рейчел" }).count(), 0);
    await page.getByRole("button", { name: "Остановить пример голоса Адам" }).waitFor();
    const samples = await requests("GET", "/api/voice-preview");
    assert.deepEqual(
      samples.map((r) => r.path),
      ["/api/voice-preview?model=elevenlabs-v3&voice=rachel", "/api/voice-preview?model=elevenlabs-v3&voice=adam"],
    );
    for (const r of samples) assert.match(r.headers.authorization, /^Bearer t_/);
    await page.getByRole("button", { name: "Остановить пример голоса Адам" }).click();
    await page.getByRole("button", { name: "Пример голоса Адам" }).waitFor();

    await control.script({ path: "/api/voice-preview", status: 500, body: { error: "сбой" } });
    await page.getByRole("button", { name: "Пример голоса Белла" }).click();
    await page.getByText("Образец голоса сейчас недоступен").waitFor();
    assert.equal(await page.getByText("Образец голоса сейчас недоступен").count(), 1);
    await page.getByRole("button", { name: "Пример голоса Белла" }).waitFor();
    assert.ok(user.token);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a chosen model comes back after a reload; a stored picture model is ignored", async () => {
    const { page } = await voiceStudio();
    await page.getByRole("radio", { name: /Grok TTS/ }).click();
    await page.getByText("0 / 15\u00a0000 символов").waitFor();
    await page.reload();
    await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Студия" }).click();
    await page.getByRole("tab", { name: "Озвучка" }).click();
    await page.getByRole("textbox", { name: "Текст для озвучки" }).waitFor();
    assert.equal(await checkedModel(page), "XTGrok TTS");
    await page.context().close();

    await control.reset();
    const other = await voiceStudio({ storage: { st_model_voice: "nano-banana-2-lite" } });
    assert.equal(await checkedModel(other.page), "GTGemini TTS");
    await other.page.context().close();
  });

  test("the form fits the smallest window and paints the theme's background", async () => {
    const { page } = await voiceStudio({ viewport: { width: 921, height: 691 } });
    const overflow = await page.evaluate(() => {
      const form = document.querySelector(".st-form");
      return { scroll: form.scrollWidth - form.clientWidth, bg: getComputedStyle(form).backgroundColor };
    });
    assert.equal(overflow.scroll, 0);
    assert.notEqual(overflow.bg, "rgba(0, 0, 0, 0)");
    await page.context().close();
  });
});
