// The director's narrator voice and cast in Chromium with a fake microphone, against the stand-in:
// an own voice recorded by the real MediaRecorder becomes the film's narrator, and the film cannot
// be written while a character's picture uploads. Requests are checked in the stand-in's log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, origin, signedInPage } from "./lib.mjs";

let browser;
before(
  async () =>
    (browser = await launchBrowser([
      "--use-fake-device-for-media-stream",
      "--use-fake-ui-for-media-stream",
    ])),
);
after(() => browser?.close());
beforeEach(() => control.reset());

const logged = async (method, prefix) =>
  (await control.log()).filter(
    (r) => r.method === method && r.path.startsWith(prefix),
  );

async function directorTab() {
  const page = await signedInPage(browser, "video-director");
  await page.getByRole("heading", { name: "Режиссёр" }).waitFor();
  return page;
}

const idea = (page, text) =>
  page.getByRole("textbox", { name: "Идея ролика" }).fill(text);

describe("director's own voice", () => {
  test("a recording from the microphone becomes the narrator of the written film", async () => {
    await control.script({
      method: "GET",
      path: "/api/tools/director/voice",
      status: 200,
      body: { voices: [], text: "Прочитайте это вслух", minSec: 1 },
    });
    const page = await directorTab();
    await page.getByRole("radio", { name: "Мой голос" }).click();
    await page.getByText("Прочитайте это вслух").waitFor();
    await page.getByText(/^От 1 секунд до 5 минут речи/).waitFor();
    await page
      .getByRole("textbox", { name: "Название голоса" })
      .fill("Голос & Co");
    await page.getByRole("button", { name: "Записать с микрофона" }).click();
    await page.getByRole("timer").getByText("00:02").waitFor();
    await page.getByRole("button", { name: "Стоп" }).click();
    await page.getByRole("button", { name: "Перезаписать" }).waitFor();
    await page.getByRole("button", { name: "Создать голос" }).click();

    const mine = page.getByRole("radiogroup", { name: "Мои голоса" });
    await mine
      .getByRole("radio", { name: /Голос & Co/, checked: true })
      .waitFor();
    const [upload] = await logged("POST", "/api/tools/director/voice");
    const q = new URL(upload.path, origin).searchParams;
    assert.deepEqual(Object.fromEntries(q), {
      name: "voice.webm",
      gender: "m",
      label: "Голос & Co",
      src: "mic",
    });
    assert.equal(upload.headers["content-type"], "audio/webm");
    assert.ok(upload.bodySize > 0, "the recording is sent");

    await idea(page, "Утро в кофейне, бариста и первая чашка");
    await page.getByRole("button", { name: "Написать сценарий" }).click();
    await page
      .getByRole("region", { name: "Сценарий и раскадровка" })
      .waitFor();
    const [write] = (await logged("POST", "/api/tools/director")).filter(
      (r) => r.path === "/api/tools/director",
    );
    assert.match(write.json.opts.myVoice, /^ov/);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("director's cast", () => {
  test("while a picture uploads the script cannot be written", async () => {
    await control.script({
      method: "POST",
      path: "/api/tools/director/hero",
      delayMs: 1500,
    });
    const page = await directorTab();
    await idea(page, "Утро в кофейне, бариста и первая чашка");
    const write = page.getByRole("button", { name: "Написать сценарий" });
    assert.equal(await write.isEnabled(), true);
    await page.getByRole("button", { name: "Новый герой" }).click();
    await page.getByRole("textbox", { name: "Имя героя" }).fill("Аня");
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Фото или видео" }).click();
    await (
      await chooser
    ).setFiles({
      name: "anya.jpg",
      mimeType: "image/jpeg",
      buffer: Buffer.alloc(256, 9),
    });
    await page.getByRole("button", { name: /^Загружаю…/ }).waitFor();
    assert.equal(await write.isEnabled(), false);
    await page.getByRole("button", { name: "Убрать фото" }).waitFor();
    assert.equal(await write.isEnabled(), true);

    await page.getByRole("button", { name: "Сохранить героя" }).click();
    const list = page.getByRole("list", { name: "Герои ролика" });
    await list.getByRole("checkbox", { name: /Аня/, checked: true }).waitFor();
    const [saved] = await logged("POST", "/api/tools/director/heroes");
    assert.equal(saved.json.name, "Аня");
    assert.equal(saved.json.refs.length, 1);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
