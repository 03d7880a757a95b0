// The full track in Chromium against the stand-in: the four steps with their bodies (read from the
// stand-in's request log) and the files saved under the base name of a title of forbidden characters.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

async function openTrack() {
  const user = await control.request("POST", "/__standin/seed", {
    email: "track@example.org",
    name: "Анна",
  });
  const page = await newPage(browser);
  await page.setViewportSize({ width: 1280, height: 900 });
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Ещё" })
    .click();
  await page.getByRole("tab", { name: "Трек под ключ" }).click();
  await page.locator(".track-view").waitFor();
  return page;
}

const chats = async () =>
  (await control.log())
    .filter((r) => r.method === "POST" && r.path === "/api/chat")
    .map((r) => r.json);

async function saved(page, button) {
  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: button, exact: true }).click();
  return (await download).suggestedFilename();
}

test("four steps in one chat; a title of forbidden characters saves as «Трек»", async () => {
  const page = await openTrack();
  await page
    .getByRole("textbox", { name: "Идея" })
    .fill("летний инди-поп, про море");
  await page.getByRole("button", { name: "Написать текст" }).click();
  await page.getByRole("button", { name: "Переписать" }).waitFor();
  await page.getByRole("textbox", { name: "Название" }).fill('*:/?"<>|');
  await page.getByRole("button", { name: "Создать трек" }).click();
  await page.getByRole("radio", { name: "Вариант 2" }).waitFor();
  await page.getByRole("button", { name: "Нарисовать обложку" }).click();
  await page.getByRole("img", { name: "Обложка" }).waitFor();
  await page.getByRole("button", { name: "Снять клип" }).click();
  await page.getByRole("button", { name: "Клип MP4" }).waitFor();

  const [music, cover, clip] = await chats();
  assert.deepEqual(music.models, ["suno"]);
  assert.equal(music.chatId, null);
  assert.deepEqual(Object.keys(music.media).sort(), [
    "instrumental",
    "lyrics",
    "style",
    "title",
  ]);
  assert.deepEqual(cover.models, ["nano-banana"]);
  assert.deepEqual(cover.media, { aspect: "1:1", count: 1 });
  assert.ok(cover.chatId, "the cover goes into the music's chat");
  assert.deepEqual(clip.models, ["grok-imagine"]);
  assert.equal(clip.chatId, cover.chatId);
  assert.deepEqual(clip.media, {
    aspect: "9:16",
    duration: 6,
    resolution: "480p",
  });
  assert.equal(clip.attachments.length, 1);
  assert.equal(clip.attachments[0].name, "cover.png");

  assert.equal(await saved(page, "Трек MP3"), "Трек.mp3");
  assert.equal(await saved(page, "Обложка"), "Трек - обложка.png");
  assert.equal(await saved(page, "Клип MP4"), "Трек - клип.mp4");
});
