// The music and video studios and the video hub in Chromium against the stand-in: the forms'
// requests and refusals, the follow-up actions on results as the request log shows them, the last
// frame of a clip taken as the next clip's first frame, and the hub's tabs.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { command, control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const SHOTS = process.env.QELT_E2E_SHOTS;
const seed = (body) => control.request("POST", "/__standin/seed", body);
const requests = async (method, prefix) =>
  (await control.log()).filter(
    (r) => r.method === method && r.path.startsWith(prefix),
  );
const chatPosts = () => requests("POST", "/api/chat");

async function until(check, what) {
  for (let i = 0; i < 150; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out waiting for " + what);
}

/** A signed-in page on the main window's studio or video hub, with chats seeded. */
async function signedIn({ chats = [], storage = {}, viewport } = {}) {
  const user = await seed({ email: "anna@example.org", name: "Анна", chats });
  const page = await newPage(browser);
  if (viewport) await page.setViewportSize(viewport);
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.addInitScript({
    content: `if (!sessionStorage.getItem("seeded")) { sessionStorage.setItem("seeded", "1"); ${Object.entries(
      storage,
    )
      .map(
        ([k, v]) =>
          `localStorage.setItem(${JSON.stringify(k)}, ${JSON.stringify(v)});`,
      )
      .join("")} }`,
  });
  await page.goto(origin + "/");
  await page.getByRole("navigation", { name: "Разделы" }).waitFor();
  return { page, user };
}

async function musicStudio(options) {
  const s = await signedIn(options);
  await command(s.page, "studio-music");
  await s.page.locator(".st-musicform").waitFor();
  return s;
}

async function videoStudio(options) {
  const s = await signedIn(options);
  await command(s.page, "video-create");
  await s.page.locator(".st-videoform").waitFor();
  return s;
}

const shot = async (page, name) =>
  SHOTS && page.screenshot({ path: `${SHOTS}/${name}.png` });

/** A video session with one finished clip of the given model and handle. */
const clipChat = (model, ref, params = {}) => ({
  kind: "chat",
  title: "Ролик",
  model_id: model,
  messages: [
    {
      role: "user",
      content: "Кот в очках читает газету",
      params: { aspect: "16:9", duration: 8, ...params },
    },
    {
      role: "assistant",
      content: "",
      model_id: model,
      media: [
        {
          type: "video",
          url: "/api/media/studio/clip5.webm",
          title: "Кот",
          ref: { task: "t1", ...ref },
        },
      ],
    },
  ],
});

describe("music", () => {
  test("lyria-3 has no modes, a style field and «Без вокала»; a text file is no track", async () => {
    const { page } = await musicStudio({
      storage: { st_model_music: "lyria-3" },
    });
    const side = page.getByRole("complementary", { name: "Настройки трека" });
    await side.getByRole("textbox", { name: "Стиль музыки" }).waitFor();
    assert.equal(
      await side.getByRole("radiogroup", { name: "Режим" }).count(),
      0,
    );
    await side.getByRole("switch", { name: "Без вокала" }).waitFor();
    await shot(page, "music-lyria");

    await page.getByRole("radio", { name: /Suno/ }).click();
    await side.getByRole("radio", { name: "Свой трек" }).click();
    // The mode is one radio group: the arrows move the choice and the focus with it.
    await page.keyboard.press("ArrowLeft");
    await side
      .getByRole("radio", { name: "Свой текст", checked: true })
      .waitFor();
    await page.keyboard.press("End");
    await side
      .getByRole("radio", { name: "Свой трек", checked: true })
      .waitFor();
    await side.evaluate((el) => {
      const data = new DataTransfer();
      data.items.add(
        new File(["текст"], "заметки.txt", { type: "text/plain" }),
      );
      el.dispatchEvent(
        new DragEvent("drop", {
          dataTransfer: data,
          bubbles: true,
          cancelable: true,
        }),
      );
    });
    await page.getByText("Нужен аудиофайл: MP3, WAV или M4A").waitFor();
    assert.deepEqual(await requests("POST", "/api/upload"), []);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("an own track is uploaded and sent; «Просто» drops it", async () => {
    const { page } = await musicStudio();
    const side = page.getByRole("complementary", { name: "Настройки трека" });
    await side.getByRole("radio", { name: "Свой трек" }).click();
    const chooser = page.waitForEvent("filechooser");
    await side.getByRole("button", { name: /Загрузите свой трек/ }).click();
    await (
      await chooser
    ).setFiles({
      name: "демо.mp3",
      mimeType: "audio/mpeg",
      buffer: Buffer.alloc(2048, 1),
    });
    await side.getByRole("button", { name: "Убрать трек" }).waitFor();
    assert.match(
      await side.locator(".st-trackcard").textContent(),
      /демо\.mp3Ваш трек · 0,0 МБ/,
    );
    await side.getByRole("radio", { name: "Добавить вокал" }).click();
    await side
      .getByRole("textbox", { name: "Текст песни" })
      .fill("[Куплет]\nмой голос поверх минуса");
    assert.equal(
      await side.getByRole("switch", { name: "Без вокала" }).count(),
      0,
    );
    await page.keyboard.press("Control+Enter");
    await until(
      async () => (await chatPosts()).length === 1,
      "the track request",
    );
    const [post] = await chatPosts();
    assert.equal(post.json.attachments.length, 1);
    assert.equal(post.json.attachments[0].name, "демо.mp3");
    assert.deepEqual(post.json.media, {
      version: "V6",
      lyrics: "[Куплет]\nмой голос поверх минуса",
      input: "vocals",
    });

    await side.getByRole("radio", { name: "Просто" }).click();
    await side.getByRole("radio", { name: "Свой трек" }).click();
    await side.getByRole("button", { name: /Загрузите свой трек/ }).waitFor();
    assert.equal(
      await side.getByRole("button", { name: "Убрать трек" }).count(),
      0,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("one Suno request gives two rows with «Ещё»; WAV runs at once, a cover needs a style", async () => {
    const { page } = await musicStudio({
      viewport: { width: 921, height: 691 },
    });
    await page
      .getByRole("complementary", { name: "Настройки трека" })
      .getByRole("textbox")
      .first()
      .fill("Песня о море");
    await page.getByRole("button", { name: /Сочинить/ }).click();
    const rows = page.locator(".st-track");
    await until(
      async () => (await rows.locator(".aplayer").count()) === 2,
      "two tracks",
    );
    assert.equal(await rows.getByRole("button", { name: "Ещё" }).count(), 2);
    await shot(page, "music-tracks-921");
    const [first] = await chatPosts();
    assert.deepEqual(first.json.models, ["suno"]);
    assert.deepEqual(first.json.media, { version: "V6", instrumental: false });

    const second = rows.nth(1);
    await second.getByRole("button", { name: "Ещё" }).click();
    await second.getByRole("button", { name: "Кавер" }).click();
    const sheet = page.getByRole("group", { name: "Кавер" });
    await sheet.getByRole("button", { name: "Кавер" }).click();
    await page
      .getByText("Напишите новый стиль - в нём модель перепоёт трек")
      .waitFor();
    assert.equal((await chatPosts()).length, 1);

    await second.getByRole("button", { name: "WAV" }).click();
    await until(
      async () => (await chatPosts()).length === 2,
      "the WAV request",
    );
    const wav = (await chatPosts())[1].json;
    assert.deepEqual(wav.models, ["suno"]);
    assert.equal(wav.content, "");
    assert.equal(wav.media.action.type, "wav");
    assert.equal(wav.media.action.idx, 1);
    assert.match(wav.media.action.msg, /^m\d+$/);
    assert.ok(
      wav.chatId,
      "the action goes to the session the first request made",
    );
    // The WAV file comes back as a new generation whose track cannot be worked on further.
    const wavRow = page.locator(".st-track", { hasText: "Трек WAV" });
    await wavRow.locator(".aplayer").waitFor();
    await wavRow.getByRole("button", { name: "WAV" }).waitFor();
    assert.equal(await wavRow.getByRole("button", { name: "Ещё" }).count(), 0);
    assert.equal(
      await wavRow.getByRole("button", { name: "Изменить" }).count(),
      0,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("video", () => {
  test("a 4K clip offers only «Продлить»; «В 4K» on a 1080p clip goes to the clip's model", async () => {
    const { page } = await videoStudio({
      chats: [
        clipChat("veo-3.1-lite", { res: "4K", sound: true }),
        clipChat("veo-3.1-lite", { res: "1080p", sound: true }),
      ],
    });
    const card = page.locator(".st-card");
    await card.locator("video").first().waitFor();
    const acts = await card
      .first()
      .locator(".st-card-actions button")
      .allTextContents();
    assert.deepEqual(
      acts,
      ["Снять продолжение", "Продлить", "В 4K"],
      "the newest session: the 1080p clip",
    );
    await page.getByRole("button", { name: /История/ }).click();
    await page
      .getByRole("dialog", { name: "Сессии" })
      .getByRole("button")
      .nth(1)
      .click();
    await until(
      async () =>
        !(
          await card.first().locator(".st-card-actions").textContent()
        ).includes("В 4K"),
      "the 4K clip",
    );
    assert.deepEqual(
      await card.first().locator(".st-card-actions button").allTextContents(),
      ["Снять продолжение", "Продлить"],
    );

    await page.getByRole("button", { name: /История/ }).click();
    await page
      .getByRole("dialog", { name: "Сессии" })
      .getByRole("button")
      .nth(0)
      .click();
    await card.first().getByRole("button", { name: "В 4K" }).waitFor();
    await page.getByRole("radio", { name: /Kling 4$/ }).click();
    await card.first().getByRole("button", { name: "В 4K" }).click();
    await until(async () => (await chatPosts()).length === 1, "the 4K request");
    const [post] = await chatPosts();
    assert.deepEqual(post.json.models, ["veo-3.1-lite"]);
    assert.equal(post.json.media.action.type, "4k");
    assert.equal(post.json.media.action.idx, 0);
    assert.match(post.json.media.action.msg, /^m\d+$/);
    await until(async () => (await card.count()) === 2, "the 4K card");
    await card.first().locator("video").waitFor();
    assert.match(
      await card.first().locator(".st-card-text").textContent(),
      /^В 4K/,
    );
    assert.equal(
      await card.first().getByRole("button", { name: "Изменить" }).count(),
      0,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a 720p grok clip opens the upscale sheet at 1080p with 720p disabled", async () => {
    const { page } = await videoStudio({
      chats: [clipChat("grok-imagine", { res: "720p", sound: true })],
    });
    const card = page.locator(".st-card").first();
    await card.getByRole("button", { name: "Улучшить качество" }).click();
    const sheet = page.getByRole("group", { name: "Улучшить качество" });
    const quality = sheet.getByRole("radiogroup", {
      name: "До какого качества",
    });
    assert.equal(
      await quality
        .getByRole("radio", { name: "1080p" })
        .getAttribute("aria-checked"),
      "true",
    );
    assert.equal(
      await quality.getByRole("radio", { name: "720p" }).isDisabled(),
      true,
    );
    await shot(page, "video-upscale-sheet");
    await sheet.getByRole("button", { name: "Улучшить качество" }).click();
    await until(
      async () => (await chatPosts()).length === 1,
      "the upscale request",
    );
    const [post] = await chatPosts();
    assert.deepEqual(post.json.media.action, {
      type: "upscale",
      msg: post.json.media.action.msg,
      idx: 0,
      to: "1080p",
    });
    await page.context().close();
  });

  test("a failed extension repeats the same action; a pending one shows its timer until the clip comes", async () => {
    const { page } = await videoStudio({
      chats: [clipChat("veo-3.1-lite", { res: "720p", sound: true })],
    });
    const cards = page.locator(".st-card");
    await cards.first().locator("video").waitFor();
    await control.script({ path: "/api/chat", media: "error" });
    await cards.first().getByRole("button", { name: "Продлить" }).click();
    const sheet = page.getByRole("group", { name: "Продлить" });
    await sheet.getByRole("textbox").fill("Кот уходит");
    await sheet.getByRole("button", { name: "Продлить" }).click();
    const failed = cards.first().getByRole("alert");
    await failed
      .getByText("Модель не справилась с этим текстом - попробуйте иначе")
      .waitFor();
    assert.match(
      await cards.first().locator(".st-card-text").textContent(),
      /^Продлить: Кот уходит$/,
    );

    await control.script({ path: "/api/chat", media: "pending" });
    await failed.getByRole("button", { name: "Повторить" }).click();
    await cards
      .nth(0)
      .getByText("Работаю с роликом… обычно 1-3 минуты")
      .waitFor();
    const [first, again] = (await chatPosts()).map((p) => p.json);
    assert.deepEqual(again.media.action, first.media.action);
    assert.equal(again.content, "Кот уходит");
    assert.deepEqual(again.models, ["veo-3.1-lite"]);
    await cards.nth(0).locator("video").waitFor({ timeout: 15_000 });
    assert.equal(await cards.count(), 3);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("Veo references film only 8 s; the seed keeps nine digits", async () => {
    const { page } = await videoStudio({
      viewport: { width: 1920, height: 1080 },
    });
    const side = page.getByRole("complementary", { name: "Настройки ролика" });
    await side.getByRole("radio", { name: "Референсы" }).click();
    assert.deepEqual(
      await side
        .getByRole("radiogroup", { name: "Длительность" })
        .getByRole("radio")
        .allTextContents(),
      ["8 с"],
    );
    await shot(page, "video-refs-1920");
    await page.getByRole("radio", { name: /Seedance 2\.5/ }).click();
    await side.getByText("Ещё настройки").click();
    const seedField = side.getByRole("textbox", { name: "Сид" });
    await seedField.fill("12a34");
    assert.equal(await seedField.inputValue(), "1234");
    await seedField.fill("12345678901");
    assert.equal(await seedField.inputValue(), "123456789");
    await page.context().close();
  });

  test("«Снять продолжение» uploads the clip's last frame and starts the next clip from it", async () => {
    const { page } = await videoStudio({
      chats: [clipChat("veo-3.1-lite", { res: "720p", sound: true, dur: 5 })],
    });
    const side = page.getByRole("complementary", { name: "Настройки ролика" });
    await side.getByRole("textbox").first().fill("Старый сценарий");
    await page
      .locator(".st-card")
      .first()
      .getByRole("button", { name: "Снять продолжение" })
      .click();
    await page
      .getByText("Последний кадр стал первым - опишите, что происходит дальше")
      .waitFor();
    const [up] = await requests("POST", "/api/upload");
    assert.ok(up, "the frame was uploaded");
    const stored = await page.evaluate(async () => {
      const img = document.querySelector(".st-slot.filled img");
      await img.decode();
      return { alt: img.alt, w: img.naturalWidth, h: img.naturalHeight };
    });
    assert.deepEqual(stored, { alt: "последний-кадр.png", w: 192, h: 108 });
    assert.equal(await side.getByRole("textbox").first().inputValue(), "");
    assert.equal(
      await side
        .getByRole("radio", { name: "Кадры" })
        .getAttribute("aria-checked"),
      "true",
    );
    await side.getByText("Что происходит").waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("video hub", () => {
  test("the tabs in order; «Создать» has the bar in the studio header; a tool tab shows its page", async () => {
    const { page } = await signedIn({ viewport: { width: 921, height: 691 } });
    await command(page, "video-create");
    const bar = page.getByRole("tablist", { name: "Раздел «Видео»" });
    await page
      .locator(".st-videoform .st-header")
      .getByRole("tablist", { name: "Раздел «Видео»" })
      .waitFor();
    assert.deepEqual(await bar.getByRole("tab").allTextContents(), [
      "Создать",
      "Мои видео",
      "Режиссёр",
      "Сериалы",
      "Нарезка",
      "Дубляж",
      "Фирменный стиль",
    ]);
    await bar.getByRole("tab", { name: "Нарезка" }).click();
    await page.getByRole("tab", { name: "Нарезка", selected: true }).waitFor();
    await page.getByRole("heading", { name: "Нарезка" }).waitFor();
    assert.equal(await page.locator(".st-videoform").count(), 0);
    await shot(page, "hub-clips-921");
    await page.getByRole("tab", { name: "Создать" }).click();
    await page.locator(".st-videoform").waitFor();
    await page.context().close();
  });

  test("a library item whose link names «clips» opens the hub on «Нарезка» with its job", async () => {
    const clipTool = {
      type: "video",
      url: "/api/media/studio/clip.webm",
      title: "Нарезка подкаста",
      source: "clips",
      href: "/?tab=clips&job=j-3",
    };
    const { page } = await signedIn({
      chats: [
        {
          kind: "chat",
          title: "Нарезка",
          model_id: "veo-3.1-lite",
          messages: [
            { role: "user", content: "нарезка" },
            {
              role: "assistant",
              content: "",
              model_id: "veo-3.1-lite",
              media: [clipTool],
            },
          ],
        },
      ],
    });
    await page
      .getByRole("navigation", { name: "Разделы" })
      .getByRole("button", { name: "Медиатека" })
      .click();
    await page
      .locator(".library-card", { hasText: "Нарезка подкаста" })
      .getByRole("button", { name: "Открыть", exact: true })
      .click();
    await page.getByRole("tab", { name: "Нарезка", selected: true }).waitFor();
    await until(
      async () => (await requests("GET", "/api/tools/video/j-3")).length === 1,
      "the job opened",
    );
    await page.getByText("Задача не найдена").waitFor();
    await page.getByRole("tab", { name: "Нарезка" }).click();
    await page.locator(".vt-drop").waitFor();
    assert.equal((await requests("GET", "/api/tools/video/j-3")).length, 1);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("in a 480-px window the selected tab is scrolled into view", async () => {
    const { page } = await signedIn({ viewport: { width: 480, height: 700 } });
    await command(page, "video-brand");
    const tab = page.getByRole("tab", {
      name: "Фирменный стиль",
      selected: true,
    });
    await tab.waitFor();
    await until(
      () =>
        page.evaluate(() => {
          const bar = document.querySelector('[aria-label="Раздел «Видео»"]');
          const t = bar
            .querySelector('[aria-selected="true"]')
            .getBoundingClientRect();
          const b = bar.getBoundingClientRect();
          return (
            bar.scrollLeft > 0 && t.left >= b.left - 1 && t.right <= b.right + 1
          );
        }),
      "the selected tab in view",
    );
    await page.context().close();
  });
});
