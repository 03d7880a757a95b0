// The video hub's tools in Chromium against the stand-in: clips and dubbing from an uploaded
// video, the video library and the brand kit, checked through the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const seed = (body) => control.request("POST", "/__standin/seed", body);
const requests = async (method, prefix) =>
  (await control.log()).filter(
    (r) => r.method === method && r.path.startsWith(prefix),
  );

async function until(check, what) {
  for (let i = 0; i < 200; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out waiting for " + what);
}

/** A signed-in page on one tab of the video hub. */
async function hubTab(tab, { viewport = { width: 1280, height: 900 } } = {}) {
  const user = await seed({ email: "anna@example.org", name: "Анна" });
  const page = await newPage(browser);
  await page.setViewportSize(viewport);
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page.getByRole("navigation", { name: "Разделы" }).waitFor();
  await page.evaluate(
    (id) =>
      window.dispatchEvent(new CustomEvent("qelt:cmd", { detail: { id } })),
    "video-" + tab,
  );
  await page.getByRole("tab", { selected: true }).waitFor();
  page.token = user.token;
  return page;
}

/** Picks a file in the upload box through the page's file chooser. */
async function upload(page, name, size = 2048) {
  const chooser = page.waitForEvent("filechooser");
  await page.locator(".vt-drop").click();
  await (
    await chooser
  ).setFiles({ name, mimeType: "video/mp4", buffer: Buffer.alloc(size, 7) });
}

/** Advances a job on the stand-in by GETs of its own, as the page's poll would. */
const advance = (page, id, times = 1) =>
  page.evaluate(
    async ([id, times, token]) => {
      let job;
      for (let i = 0; i < times; i++) {
        const reply = await fetch("/api/tools/video/" + id, {
          headers: { Authorization: "Bearer " + token },
        });
        job = (await reply.json()).job;
      }
      return job;
    },
    [id, times, page.token],
  );

describe("clips", () => {
  test("a sound file is refused; a video uploads; a second upload drops the open draft", async () => {
    const page = await hubTab("clips");
    await page
      .getByRole("heading", { name: "Нарезка на Reels и Shorts" })
      .waitFor();
    await upload(page, "talk.mp3");
    await page
      .getByText("Нужно видео: mp4, mov, webm, mkv, avi или m4v")
      .waitFor();
    assert.equal((await requests("POST", "/api/tools/video")).length, 0);

    await upload(page, "interview.mov");
    await page.locator(".vt-jobhead", { hasText: "interview.mov" }).waitFor();
    const posts = await requests("POST", "/api/tools/video?");
    assert.deepEqual(
      posts.map((r) => r.path),
      ["/api/tools/video?tool=clips&name=interview.mov"],
    );
    await until(
      async () =>
        (await requests("GET", "/api/tools/video?tool=clips")).length > 0,
      "the list",
    );
    await page.getByRole("heading", { name: "Ваши задачи" }).waitFor();

    await page.getByRole("button", { name: "Другое видео" }).click();
    await until(
      async () => (await requests("DELETE", "/api/tools/video/")).length === 1,
      "the draft deleted",
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("aborting a browser upload clears the box with no error and no job", async () => {
    const page = await hubTab("clips");
    await control.script({
      method: "POST",
      path: "/api/tools/video",
      delayMs: 4000,
    });
    await upload(page, "interview.mov");
    await page.getByRole("button", { name: "Отменить загрузку" }).click();
    await page.locator(".vt-drop").waitFor();
    await new Promise((r) => setTimeout(r, 4500));
    assert.equal(await page.locator(".errline").count(), 0);
    assert.equal(await page.locator(".vt-jobhead").count(), 0);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a 2-minute video caps the count at 4; a running job grows its clips; saves and the zip", async () => {
    const page = await hubTab("clips");
    await upload(page, "short-120s.mp4");
    const slider = page.getByRole("slider", { name: "Сколько клипов" });
    await slider.waitFor();
    assert.equal(await slider.getAttribute("max"), "4");
    await page.getByRole("button", { name: "Другое видео" }).click();

    await upload(page, "podcast-600s.mp4");
    await slider.waitFor();
    await slider.focus();
    await page.keyboard.press("ArrowRight");
    await page.getByText("Сколько клипов: 6").waitFor();
    await page.getByRole("button", { name: "Сделать клипы" }).click();
    await page.locator(".vt-card[aria-live=polite]").waitFor();
    const [start] = (await requests("POST", "/api/tools/video/")).filter(
      (r) => r.json?.action === "start",
    );
    assert.equal(start.json.opts.count, 6);
    const id = start.path.split("/").pop();

    // queued -> audio -> stt -> pick -> render:0/6 -> two clips
    await advance(page, id, 6);
    await page
      .getByRole("heading", { name: /^Готово \d из 6$/ })
      .waitFor({ timeout: 10000 });
    const heading = await page.locator(".vt-resulthead h3").textContent();
    assert.match(heading, /^Готово [23] из 6$/);
    assert.equal(
      await page.getByRole("button", { name: "Сохранить все (zip)" }).count(),
      0,
    );

    await advance(page, id, 6);
    await page
      .getByRole("heading", { name: "6 клипов готовы" })
      .waitFor({ timeout: 10000 });
    const zip = page.waitForEvent("download");
    await page.getByRole("button", { name: "Сохранить все (zip)" }).click();
    const z = await zip;
    assert.equal(z.suggestedFilename(), "Клипы - podcast-600s.zip");
    assert.equal(new URL(z.url()).pathname, `/api/tools/video/${id}/zip`);

    const third = page.locator(".vt-clip").nth(2);
    const clip = page.waitForEvent("download");
    await third.getByRole("button", { name: "Сохранить" }).click();
    assert.equal(
      (await clip).suggestedFilename(),
      "03 Момент 3 главное из «podcast-600s».mp4",
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a poll answered 404 stops polling and shows the reply's text", async () => {
    const page = await hubTab("clips");
    await upload(page, "gone-90s.mp4");
    await page.getByRole("button", { name: "Сделать клипы" }).click();
    await page.locator(".vt-card[aria-live=polite]").waitFor();
    const [start] = (await requests("POST", "/api/tools/video/")).filter(
      (r) => r.json?.action === "start",
    );
    await control.script({
      method: "GET",
      path: start.path,
      status: 404,
      body: { error: "Задача удалена" },
      times: 0,
    });
    await page.getByText("Задача удалена").first().waitFor({ timeout: 10000 });
    const polls = (await requests("GET", start.path)).length;
    await new Promise((r) => setTimeout(r, 3500));
    assert.equal((await requests("GET", start.path)).length, polls);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("removing a finished job asks first; a draft goes without a question", async () => {
    const page = await hubTab("clips");
    await upload(page, "a-60s.mp4");
    await page.getByRole("button", { name: "Сделать клипы" }).click();
    await page.locator(".vt-card[aria-live=polite]").waitFor();
    const [start] = (await requests("POST", "/api/tools/video/")).filter(
      (r) => r.json?.action === "start",
    );
    await advance(page, start.path.split("/").pop(), 12);
    await page
      .getByRole("heading", { name: /готовы?$/ })
      .waitFor({ timeout: 10000 });
    const asked = [];
    page.on("dialog", (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    await page.getByRole("button", { name: "Убрать из списка" }).click();
    await until(() => asked.length === 1, "the question");
    assert.equal(
      asked[0],
      "Убрать «a-60s.mp4» из списка? Готовый результат удалится насовсем.",
    );
    assert.equal((await requests("DELETE", "/api/tools/video/")).length, 0);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

/** Uploads a video to a tool straight to the stand-in, as another window would have done. */
const makeJob = (page, tool, name) =>
  page.evaluate(
    async ([tool, name, token]) => {
      const reply = await fetch(
        `/api/tools/video?tool=${tool}&name=${encodeURIComponent(name)}`,
        {
          method: "POST",
          headers: {
            Authorization: "Bearer " + token,
            "Content-Type": "application/octet-stream",
          },
          body: new Uint8Array(64),
        },
      );
      return (await reply.json()).job;
    },
    [tool, name, page.token],
  );

describe("video library", () => {
  test("the filter shows only sources with items; a running item reloads the list", async () => {
    const page = await hubTab("create");
    await makeJob(page, "dub", "lecture.mp4");
    await control.script({
      method: "GET",
      path: "/api/video/library",
      status: 200,
      body: {
        items: [
          {
            id: "d1",
            source: "director",
            title: "Фильм",
            created_at: 1,
            status: "running",
            progress: 42.6,
            href: "/?tab=director&job=d1",
          },
        ],
      },
    });
    await page.getByRole("tab", { name: "Мои видео" }).click();
    await page.getByText("В работе · 43%").waitFor();
    // The next reload, 8 s later, brings the real list: one studio video and one dubbing job.
    await page
      .getByRole("button", { name: "Дубляж 1" })
      .waitFor({ timeout: 15000 });
    const filter = page.getByRole("group", { name: "Откуда видео" });
    assert.deepEqual(await filter.getByRole("button").allTextContents(), [
      "Все 2",
      "Студия 1",
      "Дубляж 1",
    ]);
    assert.equal((await requests("GET", "/api/video/library")).length, 2);
    await filter.getByRole("button", { name: "Дубляж 1" }).click();
    assert.equal(await page.locator(".vl-item").count(), 1);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("an unfinished clip job opens «Нарезка» on that job; a foreign link is refused", async () => {
    const page = await hubTab("create");
    const job = await makeJob(page, "clips", "stream-300s.mp4");
    await control.script({
      method: "GET",
      path: "/api/video/library",
      status: 200,
      body: {
        items: [
          {
            id: "s1",
            source: "studio",
            title: "Чужая",
            created_at: 2,
            status: "done",
            href: "https://evil.example/?x=1",
          },
          {
            id: job.id,
            source: "clips",
            title: "stream-300s.mp4",
            created_at: 1,
            status: "draft",
            href: `/?tab=clips&job=${job.id}`,
          },
        ],
      },
    });
    await page.getByRole("tab", { name: "Мои видео" }).click();
    await page
      .locator(".vl-item", { hasText: "Чужая" })
      .getByRole("button", { name: "В студии" })
      .click();
    await page.getByText("Не получилось открыть").waitFor();

    await page
      .getByRole("button", { name: "Открыть: stream-300s.mp4" })
      .click();
    await page.getByRole("tab", { name: "Нарезка", selected: true }).waitFor();
    await page.locator(".vt-jobhead", { hasText: "stream-300s.mp4" }).waitFor();
    assert.equal(
      (await requests("GET", "/api/tools/video/" + job.id)).length,
      1,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("dubbing", () => {
  test("a new speech model resets the voice; the subtitles save under the language's name", async () => {
    const page = await hubTab("dub");
    await upload(page, "lecture.mp4");
    const voice = page.getByRole("combobox", { name: "Голос" });
    await voice.waitFor();
    const models = page
      .getByRole("radiogroup", { name: "Озвучка" })
      .getByRole("radio");
    assert.ok((await models.count()) >= 2);
    await models.nth(1).click();
    await voice.selectOption({ index: 1 });
    assert.notEqual(await voice.inputValue(), "auto");
    await models.nth(0).click();
    assert.equal(await voice.inputValue(), "auto");
    assert.equal(
      await voice.locator("option:checked").textContent(),
      "Подобрать по голосу спикера",
    );

    await page.getByRole("button", { name: "Сделать дубляж" }).click();
    await page.locator(".vt-card[aria-live=polite]").waitFor();
    const [start] = (await requests("POST", "/api/tools/video/")).filter(
      (r) => r.json?.action === "start",
    );
    assert.equal(start.json.opts.lang, "en");
    await advance(page, start.path.split("/").pop(), 8);
    await page
      .getByRole("heading", { name: "Дубляж готов: Английский" })
      .waitFor({ timeout: 10000 });
    const saved = [];
    for (const name of ["Субтитры перевода .srt", "Субтитры оригинала .srt"]) {
      const download = page.waitForEvent("download");
      await page.getByRole("button", { name }).click();
      const d = await download;
      saved.push([d.suggestedFilename(), new URL(d.url()).search]);
    }
    assert.deepEqual(saved, [
      ["lecture - Английский.srt", "?lang=tr"],
      ["lecture - оригинал.srt", "?lang=src"],
    ]);
    await page.getByText(/^Голоса: спикер 1 - .+, спикер 2 - .+\.$/).waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

/** A small PNG as the stand-in reads it: the signature and an RGBA header. */
function png(size) {
  const b = Buffer.alloc(size);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(b);
  b[25] = 6;
  return b;
}

async function pickLogo(page, buffer) {
  const chooser = page.waitForEvent("filechooser");
  await page
    .getByRole("button", { name: /^(Загрузить PNG|Заменить)$/ })
    .click();
  await (
    await chooser
  ).setFiles({ name: "logo.png", mimeType: "image/png", buffer });
}

const previews = () => requests("POST", "/api/tools/brand/preview");

describe("brand kit", () => {
  test("a 3 MB logo is refused before any PUT; opacity saves once, as a fraction", async () => {
    const page = await hubTab("brand");
    await page.getByRole("button", { name: "Загрузить PNG" }).waitFor();
    await pickLogo(page, png(3 * 1024 * 1024));
    await page.getByText("Логотип больше 2 МБ").waitFor();
    assert.equal((await requests("PUT", "/api/tools/brand")).length, 0);

    await pickLogo(page, png(2048));
    const slider = page.getByRole("slider").nth(1);
    await page.getByText("Непрозрачность: 90%").waitFor();
    await slider.focus();
    for (let i = 0; i < 45; i++) await page.keyboard.down("ArrowLeft");
    await page.getByText("Непрозрачность: 45%").waitFor();
    assert.equal(
      (await requests("POST", "/api/tools/brand")).filter(
        (r) => r.path === "/api/tools/brand",
      ).length,
      0,
    );
    await page.keyboard.up("ArrowLeft");
    const saves = await until(async () => {
      const list = (await requests("POST", "/api/tools/brand")).filter(
        (r) => r.path === "/api/tools/brand",
      );
      return list.length > 0 && list;
    }, "the save");
    assert.deepEqual(
      saves.map((r) => r.json),
      [{ logoOpacity: 0.45 }],
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("the horizontal frame asks for a 16:9 preview and saves nothing", async () => {
    const page = await hubTab("brand");
    await until(
      async () => (await previews()).length === 1,
      "the first preview",
    );
    await page
      .getByRole("img", { name: "Предпросмотр субтитров и логотипа" })
      .waitFor();
    await page.getByRole("radio", { name: "Горизонтальный 16:9" }).click();
    const list = await until(async () => {
      const l = await previews();
      return l.length === 2 && l;
    }, "the horizontal preview");
    assert.equal(list[0].json.format, "9:16");
    assert.equal(list[1].json.format, "16:9");
    assert.equal(
      (await requests("POST", "/api/tools/brand")).filter(
        (r) => r.path === "/api/tools/brand",
      ).length,
      0,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("three style changes of the clip form within 450 ms send one preview", async () => {
    const page = await hubTab("clips");
    await upload(page, "talk-300s.mp4");
    await until(
      async () => (await previews()).length === 1,
      "the first preview",
    );
    await page.getByRole("radiogroup", { name: "Стиль субтитров" }).waitFor();
    // Three clicks in one go, so that a slow machine still makes them within 450 ms.
    await page.evaluate(() => {
      const group = document.querySelector('[aria-label="Стиль субтитров"]');
      for (const name of ["На плашке", "Неон", "Караоке"]) {
        [...group.querySelectorAll("button")]
          .find((b) => b.textContent.includes(name))
          .click();
      }
    });
    const list = await until(async () => {
      const l = await previews();
      return l.length === 2 && l;
    }, "one more preview");
    assert.equal(list[1].json.style, "karaoke");
    await new Promise((r) => setTimeout(r, 900));
    assert.equal((await previews()).length, 2);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
